/*
 * Installs a shell script that poses as a desktop picker and reads back what it was called with.
 * Script and reader share only files in the scratch folder: numbered call records, two counters
 * and the list of picks.
 */
#include "support/files/recorded_calls.h"

#include <filesystem>

namespace kvtest {

namespace {

// Calls and picks are counted apart: with picks a and b, the calls pick, warning, pick write
// call.1 to call.3 and answer a, nothing, b. A further pick finds no line and exits 1.
constexpr char kStandInPicker[] = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
dir=$(dirname "$0")/..
n=$(cat "$dir/calls" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$dir/calls"
printf '%s\0' "$(basename "$0")" "$@" > "$dir/call.$n"
case "$*" in
  *--warning*|*--sorry*) exit 0;;
esac
p=$(cat "$dir/picked" 2>/dev/null || echo 0); p=$((p+1)); echo $p > "$dir/picked"
line=$(sed -n "${p}p" "$dir/picks")
[ -n "$line" ] || exit 1
printf '%s\n' "$line"
)sh";

}  // namespace

void install_stand_in_picker(const ScratchDir& dir, const std::string& program, const std::string& picks) {
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::permissions(dir.write("bin/" + program, kStandInPicker), std::filesystem::perms::owner_all);
    dir.write("picks", picks);
}

std::vector<std::vector<std::string>> recorded_calls(const ScratchDir& dir) {
    std::vector<std::vector<std::string>> all;
    for (int n = 1; dir.exists("call." + std::to_string(n)); ++n) {
        const std::string raw = dir.read("call." + std::to_string(n));
        std::vector<std::string> args;
        // Every argument ends in a NUL, so empty arguments are kept; the first is the program's
        // own name.
        for (size_t start = 0, end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(raw.substr(start, end - start));
        all.push_back(args);
    }
    return all;
}

}  // namespace kvtest
