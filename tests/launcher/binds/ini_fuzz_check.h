#pragma once
// What must hold for the launcher's INI readers on any file bytes: config.ini's seam sections
// and key writer, and the key and pad stores over keybinds.ini, input.ini, input.cfg and
// settings.ini. Shared by the libFuzzer target and the bounded random-input test; a violation
// aborts, so both harnesses report it as a crash.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/binds/ini/ini_kv_write.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/binds/stores/gb_binds.h"
#include "launcher/binds/stores/genesis_binds.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "launcher/binds/stores/n64_binds.h"
#include "launcher/binds/stores/nes_binds.h"
#include "launcher/binds/stores/pad_binds.h"
#include "launcher/binds/stores/psx_keyboard_binds.h"
#include "launcher/seam/launcher_seam.h"

namespace kvtest {

inline void ini_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "launcher ini fuzz: %s\n", what);
    std::abort();
}

// One folder for the whole run, in memory where the system has it (every store's write is
// flushed to the device, which on a disk would bound the run to a few inputs a second), removed
// when the run ends.
inline const std::string& ini_fuzz_folder() {
    static std::string folder;
    if (folder.empty()) {
        std::string name = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/kv-ini-fuzz-XXXXXX";
        ini_check(mkdtemp(name.data()) != nullptr, "no scratch folder");
        folder = name;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    return folder;
}

inline std::string ini_fuzz_file(const char* name, const uint8_t* data, size_t size) {
    const std::string path = ini_fuzz_folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ini_check(f != nullptr, "cannot write the input file");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

inline std::string ini_fuzz_read(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

inline void check_launcher_ini_input(const uint8_t* data, size_t size) {
    const std::string config = ini_fuzz_file("config.ini", data, size);
    kelvarune_seam::SeamConfig seam;
    kelvarune_seam::seam_config_load(config, &seam);
    kelvarune_seam::SeamSolar solar;
    kelvarune_seam::seam_solar_load(config, &solar);
    launcher_ini_kv_write(config.c_str(), "KeyMap", "Pause", "Shift+P");
    const std::string written = ini_fuzz_read(config);
    ini_check(written.find("Pause = Shift+P\n") != std::string::npos, "the key writer lost its key");
    kelvarune_seam::seam_config_save(config, seam);
    kelvarune_seam::SeamConfig back;
    kelvarune_seam::seam_config_load(config, &back);
    ini_check(back.scale == seam.scale && back.volume == seam.volume, "the seam section did not read back");

    const std::string keybinds = ini_fuzz_file("keybinds.ini", data, size);
    larkspan_keybinds_init(keybinds.c_str());
    for (int i = 0; i < 16; ++i) larkspan_keybinds_get_button(1, i);
    lks_nes_binds_init(keybinds.c_str());
    lks_nes_binds_get(keybinds.c_str(), 1, 0);
    ini_fuzz_file("keybinds.ini", data, size);
    lks_psx_binds_init(keybinds.c_str());
    lks_psx_binds_get(keybinds.c_str(), 1, 0);

    const std::string input_ini = ini_fuzz_file("input.ini", data, size);
    lks_pad_binds_init(&kPsxPadSpec, input_ini.c_str());
    const int known = lks_pad_binds_known_count(&kPsxPadSpec, input_ini.c_str());
    ini_check(known >= 0 && known <= 16, "more remembered pads than the store keeps");

    const std::string input_cfg = ini_fuzz_file("input.cfg", data, size);
    lks_n64_binds_init(input_cfg.c_str());
    int32_t kind = 0, value = 0;
    lks_n64_binds_get(input_cfg.c_str(), 0, 0, 0, &kind, &value);

    const std::string settings = ini_fuzz_file("settings.ini", data, size);
    lks_genesis_binds_init(settings.c_str());
    lks_genesis_binds_get_key(settings.c_str(), 1, 0);

    const std::string prefs = ini_fuzz_file("prefs.txt", data, size);
    lks_gb_binds_init(prefs.c_str());
    lks_gb_binds_get(prefs.c_str(), 0);
}

}  // namespace kvtest
