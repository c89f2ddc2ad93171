#pragma once
// What the session will hold the ROM and BIOS against, found with the session's own option
// rules, and its start-up checks of the two files, made before the launcher closes for Play.
#include <string>
#include <vector>

#include "runtime/config/run_options.h"

namespace kelvarune::launcher {

struct ExpectedDigest {
    std::string sha1;    // lower-case hex; empty when none
    std::string source;  // where it comes from, as a refusal names it
};

struct SessionExpectations {
    ExpectedDigest rom;
    ExpectedDigest bios;
};

// The game's options, then its configuration file (the one the arguments name, else
// "game.toml"), then the command line: the last to name a digest wins, as in the session.
SessionExpectations session_expectations(const std::vector<std::string>& arguments, const RunOptions& options);

// The configuration record's play check; `user` is the SessionExpectations. A null ROM path
// skips the ROM, which was checked when it was patched.
int session_play_check(void* user, const char* rom_path, const char* bios_path, char* message, int message_size);

}  // namespace kelvarune::launcher
