#pragma once
// manifest.toml and the small TOML subset it shares with state.toml: one key = value per line,
// [[table]] headers, basic strings with five escapes, base-10 integers, booleans, and one-line
// arrays of strings.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "mods/manifest/mod_model.h"

namespace kelvarune::mods {

// What one manifest may hold: a larger file, or more features or options, is refused with a
// message that names the limit, so no archive can make every later start slow.
constexpr uint64_t kMaxManifestBytes = uint64_t{4} << 20;
constexpr size_t kMaxManifestEntries = 65536;

// False when the file is no usable manifest; the package is then half filled and must be
// discarded. Errors name the line where the reader stopped.
bool read_manifest(const std::filesystem::path& path, Package& package, std::string* error);

// read_manifest on text already in memory.
bool parse_manifest(std::string_view text, Package& package, std::string* error);

// The line up to the first '#' outside a double-quoted string; nothing is trimmed.
std::string_view strip_comment(std::string_view line);

// Each trims first. `out` is written only on success.
bool parse_int(std::string_view text, int64_t& out);
bool parse_bool(std::string_view text, bool& out);
bool parse_string(std::string_view text, std::string& out);

// The basic-string form parse_string reads back unchanged.
std::string quote_toml(std::string_view text);

// Whether `value` suits the option; the error names the option's label.
bool validate_option_value(const Option& option, std::string_view value, std::string* error);

}  // namespace kelvarune::mods
