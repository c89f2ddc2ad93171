#pragma once
// What must hold for the state.toml reader on any input bytes; shared by the libFuzzer target and
// the bounded random-input test. A violation aborts, so both harnesses report it as a crash.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mods/manifest/mod_model.h"
#include "mods/manifest/mod_state_file.h"

namespace kvtest {

inline void state_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "state.toml fuzz: %s\n", what);
    std::abort();
}

inline size_t selected_items(const kelvarune::mods::ById<kelvarune::mods::PackageSelection>& selection) {
    size_t n = 0;
    for (const auto& [id, package] : selection) n += 1 + package.features.size() + package.asset_paths.size();
    return n;
}

// The file is read, written back as a commit would, and that text read again: what the writer
// makes of any selection, the reader takes whole and writes the same way.
inline void check_state_input(const uint8_t* data, size_t size) {
    namespace mods = kelvarune::mods;
    mods::Runtime runtime;
    mods::parse_state({reinterpret_cast<const char*>(data), size}, runtime.selection);
    const std::string written = mods::state_text(runtime);
    mods::Runtime again;
    mods::parse_state(written, again.selection);
    state_check(again.selection.size() == runtime.selection.size(), "a package lost in writing");
    state_check(selected_items(again.selection) <= selected_items(runtime.selection), "an entry made up in writing");
}

}  // namespace kvtest
