/*
 * Keeps the settings as a small text file, built as one string and swapped in through a temporary
 * file, then read back line by line. The writer and read_line share the same three keys, so a key
 * has to change in both.
 */
#include "launcher/ui/netplay/browser/network_settings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/durable_file.h"
#include "launcher/launcher_text.h"

namespace kelvarune::launcher {
namespace {

constexpr int kLineSize = 320;  // lines of up to 319 bytes

void read_line(LauncherModel* m, char* line) {
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
    // Splits at the first '=', so later ones stay in the value: "lobby_url=a=b" gives "a=b".
    char* eq = std::strchr(line, '=');
    if (!eq || !eq[1]) return;
    *eq = '\0';
    const char* value = eq + 1;
    if (std::strcmp(line, "lobby_url") == 0) {
        launcher_text_set(m->netplay_service_text, value);
    } else if (std::strcmp(line, "preferred_ip") == 0) {
        // One saved address fills both fields; in return, saving falls back to host_ip when
        // preferred_ip is empty.
        launcher_text_set(m->host_ip, value);
        launcher_text_set(m->preferred_ip, value);
    } else if (std::strcmp(line, "preferred_port") == 0) {
        launcher_text_set(m->preferred_port, value);
    }
}

}  // namespace

void np_save_network_settings(const LauncherModel* m) {
    if (!m) return;
    // The error is ignored because a folder that could not be made shows up as a failed write
    // below.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(kNpNetworkSettingsPath).parent_path(), ignored);
    const std::string text = std::string("lobby_url=") + m->netplay_service_text + "\npreferred_ip=" +
                             (m->preferred_ip[0] ? m->preferred_ip : m->host_ip) +
                             "\npreferred_port=" + m->preferred_port + "\n";
    // The old file stays whole until the new one is complete.
    const std::string tmp = std::string(kNpNetworkSettingsPath) + ".tmp";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (debug::write_file_synced(tmp, bytes, text.size()) != debug::WriteResult::kOk) return;
    if (!debug::commit_replacement(tmp, kNpNetworkSettingsPath, nullptr)) std::remove(tmp.c_str());
}

bool np_load_network_settings(LauncherModel* m) {
    if (!m) return false;
    std::FILE* file = std::fopen(kNpNetworkSettingsPath, "rb");
    if (!file) return false;
    char line[kLineSize];
    while (std::fgets(line, sizeof line, file)) read_line(m, line);
    std::fclose(file);
    return true;
}

}  // namespace kelvarune::launcher
