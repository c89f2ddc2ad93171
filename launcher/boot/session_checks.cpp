/*
 * Checks before Play that the chosen ROM and BIOS would be accepted by the session, so that a
 * refusal appears in the launcher with a reason. The expected digests are worked out first, by
 * applying the built-in defaults, the configuration file and the command line in that order and
 * noting which one set each value. The result is then handed as `user` to the play check, which
 * tests the files against it.
 */
#include "launcher/boot/session_checks.h"

#include <filesystem>
#include <system_error>

#include "base/file_read.h"
#include "base/sha1.h"
#include "base/text_parse.h"
#include "base/utf8_text.h"
#include "gba/bios/gba_bios.h"
#include "gba/cart/gba_rom_header.h"
#include "runtime/config/game_config.h"

namespace kelvarune::launcher {

namespace {

namespace fs = std::filesystem;

// The layer that set a digest last names it.
void take(ExpectedDigest& digest, const std::string& sha1, const std::string& source) {
    const std::string lower = lower_ascii(sha1);
    if (lower != digest.sha1) digest = {lower, source};
}

void take_both(SessionExpectations& e, const Args& args, const std::string& rom, const std::string& bios) {
    take(e.rom, args.rom_sha1, rom);
    take(e.bios, args.bios_sha1, bios);
}

// Always false, so a caller can set the reason and fail in one return statement.
bool refuse(std::string* reason, const std::string& text) {
    *reason = text;
    return false;
}

bool rom_passes(const SessionExpectations& e, const char* path, std::string* reason) {
    // A null path means there is no ROM to check and passes; an empty one goes on and fails at
    // file_size.
    if (!path) return true;
    if (e.rom.sha1.empty()) {
        return refuse(reason, "No expected ROM SHA-1 is set, and the game does not start without one: "
                              "add [rom] sha1 to game.toml or pass --rom-sha1.");
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return refuse(reason, std::string("The ROM cannot be read: ") + path);
    // Tested before reading, so an oversized file is never loaded into memory. A ROM of exactly
    // the maximum size passes.
    if (size > gba::kRomImageMaxSize) {
        return refuse(reason, "The ROM is " + std::to_string(size) + " bytes; the game maps at most 64 MiB.");
    }
    std::string error;
    std::vector<uint8_t> rom;
    if (!read_file(path, rom, error)) return refuse(reason, error);
    const gba::RomHeader header = gba::parse_rom(rom.data(), rom.size());
    if (!header.valid) return refuse(reason, "The ROM is not a Game Boy Advance image: " + header.error);
    const std::string sha1 = gba::sha1(rom.data(), rom.size()).hex();
    // A plain text comparison; the expected side was put in lower case when it was taken.
    if (sha1 == e.rom.sha1) return true;
    return refuse(reason, "ROM SHA-1 " + sha1 + " does not match " + e.rom.sha1 + ", expected by " + e.rom.source +
                              ".");
}

// The session takes any image of the BIOS's size; its digest was the launcher's own check.
bool bios_passes(const char* path, std::string* reason) {
    if (!path || !*path) return refuse(reason, "No BIOS is selected.");
    gba::GbaBios bios;
    std::string error;
    return bios.load_from_file(path, "", &error) || refuse(reason, error);
}

}  // namespace

// `args` gathers all the layers, so after each one a changed digest shows which layer set it.
SessionExpectations session_expectations(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<const char*> argv;
    // These pointers borrow from `arguments`, which must stay unchanged while argv is in use.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    const int argc = static_cast<int>(argv.size());
    Args args = default_args(options);
    SessionExpectations e{{lower_ascii(args.rom_sha1), "this build"}, {lower_ascii(args.bios_sha1), "the retail BIOS"}};
    // The path has to be known before load_config, since the command line may name another file.
    scan_config_path(argc, argv.data(), args);
    // A configuration the session cannot read stops the session with its own message; here it
    // only leaves the digests it did not reach.
    std::string error;
    load_config(args, &error);
    const std::string file = fs::path(args.config_path).filename().string();
    take_both(e, args, file + " [rom] sha1", file + " [bios] sha1");
    // Parsed after the file so that command-line options override it.
    parse_cli(argc, argv.data(), args, &error);
    take_both(e, args, "--rom-sha1", "--bios-sha1");
    return e;
}

int session_play_check(void* user, const char* rom_path, const char* bios_path, char* message, int message_size) {
    const auto* e = static_cast<const SessionExpectations*>(user);
    if (!e) return 0;
    std::string reason;
    // The ROM comes first and a failure stops there, so the message names one problem even when
    // both files are bad.
    if (rom_passes(*e, rom_path, &reason) && bios_passes(bios_path, &reason)) return 1;
    if (message && message_size > 0) {
        // One byte is kept for the terminator, which std::string::copy does not write: a size of
        // 64 leaves room for 63 bytes of text.
        const size_t n = utf8_prefix(reason, static_cast<size_t>(message_size) - 1);
        reason.copy(message, n);
        message[n] = '\0';
    }
    return 0;
}

}  // namespace kelvarune::launcher
