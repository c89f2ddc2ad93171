/*
 * Starts the program. The translated code is registered first, then a help request is answered and
 * ends the run. Otherwise the game's fixed options are built and passed, with an owned copy of the
 * command line, to the pre-boot step. That step can end the process with status 0; if it does not,
 * the session receives an argument array rebuilt from the same list and its result becomes the
 * exit status.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/thornvale_extended_view.h"
#include "game/translated_code.h"
#include "launcher/boot/preboot.h"
#include "runtime/config/run_options.h"
#include "runtime/session/runtime.h"
#include "runtime/session/start/session_help.h"

namespace {

// The digest and CRC-32 of the image the translated code was made from are build settings.
constexpr const char kExpectedRomSha1[] = KV_EXPECTED_ROM_SHA1;
constexpr uint32_t kExpectedRomCrc32 = KV_EXPECTED_ROM_CRC32;

// The launcher's pre-boot step takes these before the session reads the rest.
const std::vector<kelvarune::OptionHelp> kPrebootOptions = {
    {"--launcher", "show the launcher even where config.ini or KELVARUNE_NO_LAUNCHER turns it off"},
    {"--no-launcher", "start the game at once, without the launcher"},
};

// Index 0, the program name, is skipped. Each other position counts, so "--rom --help" also asks
// for help.
bool help_requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

kelvarune::RunOptions thornvale_options() {
    kelvarune::RunOptions options{};
    options.title = "Thornvale";
    // A build with a translation expects the ROM it was made from.
    const bool translated = game_translated_rom_sha1()[0] != '\0';
    // One flag picks both the digest and the CRC-32, so the two describe the same image.
    options.expected_rom_sha1 = translated ? game_translated_rom_sha1() : kExpectedRomSha1;
    options.expected_rom_crc32 = translated ? game_translated_rom_crc32() : kExpectedRomCrc32;
    options.game_id = "thornvale-us";
    options.extended_view_opt_in = 1;
    options.max_view_width = 480;
    options.resize_max_width = 480;
    options.resize_max_height = 160;
    options.resize_view_supported = 1;
    options.install_extended_view = thornvale::install_extended_view;
    options.pixel_size_mm = 0.3f;
    options.assist_default = 1;
    options.replay_capture_default = 1;
    options.fast_forward_default = 4;
    options.state_slots = 9;
    options.rewind_interval = 15;
    options.onscreen_pad_default = -1;
    options.gyro_calibration = 1.0f;
    options.region = "USA";
    options.config_name = "game.toml";
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    // The translated code's tables, registered before anything can dispatch into them.
    game_register_translated_code();
    if (help_requested(argc, argv)) {
        const std::string help =
            kelvarune::session_help("ThornvaleRecomp [--bios <path>] [--rom <path>] [game.toml]", kPrebootOptions);
        std::fputs(help.c_str(), stdout);
        return 0;
    }
    const kelvarune::RunOptions options = thornvale_options();
    std::vector<std::string> arguments(argv, argv + argc);
    if (game_launcher_preboot(arguments, options)) return 0;
    // The pointers are taken only after the pre-boot step, which can change the list and so move
    // its strings. From here on `arguments` must stay unchanged and alive until run_game returns.
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    // Ends the array as argv ends; the count passed below leaves this null out.
    pointers.push_back(nullptr);
    return kelvarune::run_game(static_cast<int>(arguments.size()), pointers.data(), options);
}
