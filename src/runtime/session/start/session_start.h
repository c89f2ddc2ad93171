#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gba/bios/gba_bios.h"
#include "gba/cart/gba_rom_header.h"
#include "runtime/config/run_options.h"
#include "runtime/config/session_args.h"

namespace kelvarune {

// What the first phase of a session hands to the machine start-up.
struct SessionStart {
    Args args;
    std::string program_path;  // argv[0], or empty
    std::vector<std::string> command_line;  // every argument from the program path on
    gba::GbaBios bios;
    std::vector<uint8_t> rom;
    gba::RomHeader header;
    std::string rom_sha1;  // computed, lower-case hex
    float gyro_calibration = 1.0f;
    bool mods_in_use = false;
    bool no_display = false;  // no run mode was chosen and there is no display: one headless frame
};

// Options, mods, the BIOS and the ROM, checked and parsed, and the mod selection committed. The
// exit code when the session ends here: 1 after the one line of a failure, or a netplay boot's.
std::optional<int> start_session(int argc, char** argv, const RunOptions& options, SessionStart& start);

}  // namespace kelvarune
