#pragma once
#include "runtime/config/run_options.h"

namespace kvtest {

inline constexpr char kThornvaleTestDigest[] = "0123456789abcdef0123456789abcdef01234567";

// What main fills for this game, less its game id: without one, no mod runtime starts.
inline kelvarune::RunOptions thornvale_options(const char* sha1 = kThornvaleTestDigest) {
    kelvarune::RunOptions o{};
    o.title = "Thornvale";
    o.expected_rom_sha1 = sha1;
    o.max_view_width = 480;
    o.resize_max_width = 480;
    o.resize_view_supported = 1;
    o.assist_default = 1;
    o.fast_forward_default = 4;
    o.region = "USA";
    o.config_name = "game.toml";
    return o;
}

}  // namespace kvtest
