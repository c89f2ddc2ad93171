/*
 * Hands a loaded ROM and BIOS to an embedding host that runs the session under its netplay.
 * netplay_handoff fills a GbaNetplayBoot from the session start, the run options and the command
 * line, then calls the host's netplay_boot with it. A failed check prints one line and gives exit
 * code 1 without calling the host.
 */
#include "runtime/session/servers/session_netplay.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/fail.h"
#include "host/exe_dir.h"
#include "runtime/session/servers/netplay_boot.h"
#include "base/text_parse.h"

namespace kelvarune {

namespace {

namespace fs = std::filesystem;

// Peers run the same translated code, so only the image it was made from, with the retail BIOS,
// plays identically on every side.
bool original_machine(const SessionStart& start, const RunOptions& options) {
    // Reads options.host without a null test, so netplay_boot_requested must have been true first.
    // Only the expected hash is lowered, so start.rom_sha1 must already be in lower case to match.
    return options.host->netplay_boot && options.expected_rom_sha1 &&
           lower_ascii(options.expected_rom_sha1) == start.rom_sha1 && start.bios.loaded &&
           start.bios.sha1_hex == gba::kRetailBiosSha1;
}

fs::path save_path_of(const Args& args) {
    if (!args.save_path.empty()) return args.save_path;
    return fs::path(args.rom_path).replace_extension(".sav");
}

bool fill_boot(const SessionStart& start, const RunOptions& options, const char* program_path, GbaNetplayBoot& boot,
               std::string* error) {
    const Args& args = start.args;
    if (!original_machine(start, options)) return fail(error, "netplay requires this build's original ROM and retail BIOS");
    // These point into `start` rather than copy the images, so `start` must live until the host's
    // callback returns.
    boot.bios = &start.bios;
    boot.rom = &start.rom;
    boot.rom_sha1 = options.expected_rom_sha1;
    boot.title = options.title ? options.title : "GBA";
    boot.screen = args.screen;
    boot.save_path = save_path_of(args);
    boot.executable_dir = executable_dir(program_path);
    boot.rom_path = args.rom_path;
    boot.bios_path = args.bios_path;
    boot.scale = args.scale;
    boot.fullscreen = args.fullscreen;
    boot.volume = args.volume;
    boot.frame_limit = args.frames_given ? args.frames : 0;
    boot.display_flags = {args.linear_filter, args.sharp_filter, options.fps_readout_default, args.affine_filter};
    // A limit of 0 means that --frames was absent, so a given 0 or negative count is refused
    // rather than read as no limit.
    if (args.frames_given && args.frames < 1) return fail(error, "invalid netplay frame limit");
    return resolve_save_configuration(start.header.save_type, args.save_type, args.save_size,
                                      std::getenv("KELVARUNE_SAVE_TYPE"), &boot.save, error);
}

int refuse(const std::string& text) {
    std::fprintf(stderr, "[kelvarune:netplay] %s\n", text.c_str());
    return 1;
}

}  // namespace

bool netplay_boot_requested(const RunOptions& options) { return options.host && options.host->netplay_active; }

int netplay_handoff(const SessionStart& start, const RunOptions& options, const char* program_path) {
    // The host's callback is outside code: whatever it throws ends the session here, not the program.
    try {
        GbaNetplayBoot boot;
        std::string error;
        if (!fill_boot(start, options, program_path, boot, &error)) return refuse(error);
        // `boot` is a local, so the pointer is good only during this call.
        return options.host->netplay_boot(options.host.get(), &boot);
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
}

}  // namespace kelvarune
