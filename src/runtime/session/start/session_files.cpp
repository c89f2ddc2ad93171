/*
 * Works out where the battery save, the save states and the suspend files live, from the ROM's
 * path or a chosen state folder. Only clearing the suspend marker touches the disk.
 */
#include "runtime/session/start/session_files.h"

#include <filesystem>
#include <system_error>

namespace kelvarune {

namespace {

// Replaces just the last extension: "a.b.gba" with ".sav" gives "a.b.sav".
std::string beside_rom(const std::string& rom_path, const char* extension) {
    return std::filesystem::path(rom_path).replace_extension(extension).string();
}

}  // namespace

std::string default_save_path(const std::string& rom_path) { return beside_rom(rom_path, ".sav"); }

std::string suspend_marker_path(const std::string& rom_path) { return beside_rom(rom_path, ".suspend.pending"); }

std::string suspend_state_path(const std::string& rom_path) { return beside_rom(rom_path, ".suspend.state"); }

std::string state_slot_path(const std::string& state_dir, const std::string& rom_path, int slot) {
    const std::string number = std::to_string(slot);
    // The ROM's name plays no part here.
    if (!state_dir.empty()) return (std::filesystem::path(state_dir) / ("state" + number)).string();
    return beside_rom(rom_path, (".state" + number).c_str());
}

void clear_suspend_marker(const std::string& rom_path) {
    std::error_code ignored;
    std::filesystem::remove(suspend_marker_path(rom_path), ignored);
}

}  // namespace kelvarune
