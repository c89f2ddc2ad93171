#pragma once
// This program's own mod runtime for the mods screens' end-to-end tests: a mods folder of the
// test's for the game, a stand-in ROM's digest as the packages' target and one activation plugin
// the manifests can name.
#include <filesystem>
#include <string>

#include "base/sha1.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"

namespace mods_test {

inline constexpr char kGame[] = "thornvale-us";
inline constexpr char kPlugin[] = "test.mods-screens";

inline std::string rom_sha1() {
    constexpr char kRom[] = "a stand-in ROM image";
    return gba::sha1(kRom, sizeof kRom - 1).hex();
}

// The manifest's head: format, id, version, name, the package's other top-level lines `top` and
// the target this runtime accepts; features and options follow it.
inline std::string manifest_head(const std::string& id, const std::string& version, const std::string& name,
                                 const std::string& top = "") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + name +
           "\"\n" + top + "[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha1 = \"" + rom_sha1() + "\"\n";
}

// A feature whose plugin is kPlugin.
inline std::string manifest_feature(const std::string& id, const std::string& name, const std::string& extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + name + "\"\n" + extra + "[[plugin]]\nfeature = \"" + id +
           "\"\nid = \"" + kPlugin + "\"\n";
}

// Loads `mods_root` for the game, with kPlugin registered; false with the reason.
inline bool start_own_mods(const std::filesystem::path& mods_root, std::string* error) {
    static const bool registered = gba_mod_register_activation_plugin(kPlugin, [] { return 0; });
    if (!registered) return *error = "the test plugin did not register", false;
    return kelvarune::mod_runtime_initialize(mods_root, kGame, rom_sha1(), error);
}

inline void stop_own_mods() { kelvarune::mod_runtime_initialize("", "", "", nullptr); }

}  // namespace mods_test
