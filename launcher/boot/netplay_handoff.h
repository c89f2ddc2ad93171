#pragma once
// A match negotiated by another program and handed to this one as a launch record file: the
// game's netplay service accepts it, the mods are cleared for the match, and a status file
// beside the record tells the other program how it went.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/launcher_config.h"
#include "launcher/launcher_settings.h"

namespace kelvarune::launcher {

constexpr size_t kNetplaySessionSize = sizeof(RecompLauncherCSettings::netplay_launch);

// What the hand-off needs of the netplay service; any member may be null.
struct NetplayHandoffOps {
    void* user = nullptr;
    int (*accept_launch_record)(void* user, const char* text, char* error, size_t error_size) = nullptr;
    int (*accepted_session)(void* user, uint8_t* record) = nullptr;  // 248 bytes
    void (*launch_started)(void* user) = nullptr;
    const char* (*last_error)(void* user) = nullptr;
};

// The hand-off operations of an attached service table (null: none). This program attaches none.
NetplayHandoffOps netplay_handoff_ops(const RecompLauncherCNetplayCallbacks* table);

struct NetplayHandoff {
    const char* record_path;
    NetplayHandoffOps ops;
    const RecompLauncherCModProvider* mods;  // may be null
    const char* rom_path;                    // may be null
    RecompLauncherCSettings* settings;       // may be null
    char* launch_path;                       // may be null
    size_t launch_path_size;
};

// 0 when the match may start, 1 when it failed; either way the status file is written.
int run_netplay_handoff(const NetplayHandoff& handoff);

// The status file's one line: {"ok":true} or {"ok":false,"why":"..."}, with a line feed.
std::string netplay_status_line(bool ok, const std::string& why);

}  // namespace kelvarune::launcher
