/*
 * Hands the bytes to parse_manifest and holds its answer to a contract: success leaves the error
 * empty and gives a package that passes check_accepted_package, refusal comes with a text.
 * Whatever the outcome, the same bytes then go through quote_toml and parse_string, so quoting is
 * tried on text that no manifest could hold.
 */
#pragma once
// What must hold for the manifest reader on any input bytes; shared by the libFuzzer target and
// the bounded random-input test. A violation aborts, so both harnesses report it as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mods/manifest/mod_manifest.h"

namespace kvtest {

inline void manifest_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "manifest fuzz: %s\n", what);
    std::abort();
}

inline void check_accepted_package(const kelvarune::mods::Package& p) {
    namespace mods = kelvarune::mods;
    manifest_check(p.format_version == 1 && mods::valid_id(p.id), "accepted package without format or id");
    manifest_check(mods::valid_version(p.version), "accepted version that can leave its folder");
    manifest_check(!p.targets.empty() && !p.features.empty(), "accepted package without target or feature");
    for (const mods::Feature& f : p.features) {
        for (const std::string& plugin : f.plugins) manifest_check(mods::valid_id(plugin), "accepted plugin id");
        // Addresses are compared, not contents, so two features sharing an id fail too: the lookup
        // can return just one of them. The options below get the same test with their pair of ids.
        manifest_check(mods::find_feature(p, f.id) == &f, "a feature not found by its id");
    }
    for (const mods::Option& o : p.options) {
        // The default must pass the validation its own option imposes; the null says that no
        // message is wanted.
        manifest_check(mods::validate_option_value(o, o.default_value, nullptr), "accepted a bad default");
        manifest_check(mods::find_option(p, o.feature, o.id) == &o, "an option not found by its ids");
    }
    for (const mods::RequiredAsset& a : p.assets) manifest_check(a.size > 0, "accepted an empty asset");
}

inline void check_manifest_input(const uint8_t* data, size_t size) {
    namespace mods = kelvarune::mods;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mods::Package package;
    std::string error;
    if (mods::parse_manifest(text, package, &error)) {
        manifest_check(error.empty(), "accepted with an error text");
        check_accepted_package(package);
    } else {
        manifest_check(!error.empty(), "refused without an error text");
    }
    std::string back;
    manifest_check(mods::parse_string(mods::quote_toml(text), back) && back == text, "quoted text reads back");
}

}  // namespace kvtest
