/*
 * Turns the per-game TOML settings into fields of Args. scan_config_path finds the file's name in
 * the arguments, then load_config applies the main file and, if that names a region, the region
 * files in its "config" folder. Each file goes line by line through apply_line, which tracks the
 * section, and apply_key, which looks the pair up in kTomlKeys and calls that row's setter. Args
 * is the shared state: a later key overwrites an earlier one, and a failure stops the load with
 * the lines before it already applied.
 */
#include "runtime/config/game_config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "base/fail.h"
#include "runtime/config/save_config.h"
#include "base/regular_file.h"
#include "base/text_parse.h"

namespace fs = std::filesystem;

namespace kelvarune {

namespace {

// The file a key line came from: relative paths in it start at its folder.
struct TomlSource {
    fs::path folder;
    std::string path_text;
    // Null while a region file is applied, so a region file cannot lead on to another region.
    std::string* default_region;
    int line = 0;  // of the key being applied

    // Where a refused value stands, as the translator's list reader names it.
    std::string where() const { return path_text + ":" + std::to_string(line); }
};

using KeyApply = bool (*)(Args&, const std::string& value, const TomlSource& source, std::string* error);

// The match is exact: "True", "yes" and "on" count as false and raise no error.
bool toml_bool(const std::string& value) { return value == "true" || value == "1"; }

// The field is a template argument, so each instantiation has the plain KeyApply signature and
// fits in the table. An empty value is stored too, unlike in set_path.
template <std::string Args::*Field>
bool set_text(Args& args, const std::string& value, const TomlSource&, std::string*) {
    args.*Field = value;
    return true;
}

template <std::string Args::*Field>
bool set_lower(Args& args, const std::string& value, const TomlSource&, std::string*) {
    args.*Field = lower_ascii(value);
    return true;
}

// Stores whatever parse_hex_u32 returns; this setter never refuses a value.
template <uint32_t Args::*Field>
bool set_hex(Args& args, const std::string& value, const TomlSource&, std::string*) {
    args.*Field = parse_hex_u32(value);
    return true;
}

template <bool Args::*Field>
bool set_bool(Args& args, const std::string& value, const TomlSource&, std::string*) {
    args.*Field = toml_bool(value);
    return true;
}

// An empty value, which is also what "TBD" becomes, keeps the path set earlier, so a region file
// with a blank entry does not wipe the main file's.
template <std::string Args::*Field>
bool set_path(Args& args, const std::string& value, const TomlSource& source, std::string*) {
    if (!value.empty()) args.*Field = resolve_config_path(source.folder, value);
    return true;
}

// Writes to the caller's string instead of Args, because the region only chooses which files
// load_config reads next.
bool set_region(Args&, const std::string& value, const TomlSource& source, std::string*) {
    if (source.default_region) *source.default_region = value;
    return true;
}

bool set_skip_intro(Args& args, const std::string& value, const TomlSource&, std::string*) {
    args.bios_skip_intro = toml_bool(value) ? 1 : 0;
    return true;
}

// Parses into a local first, so a refused name leaves args.save_type as it was. Empty means not
// configured, while any other unknown name fails the whole load.
bool set_save_type(Args& args, const std::string& value, const TomlSource& source, std::string* error) {
    if (value.empty()) return true;
    gba::SaveType type{};
    if (!parse_save_type(value, &type)) {
        return fail(error, "invalid [save].type value \"" + value + "\" in " + source.where() +
                               " (expected sram|eeprom|flash512|flash1m)");
    }
    args.save_type = type;
    return true;
}

// Unsigned, automatic base; a sign, a unit or anything after the number is refused.
bool parse_size(const std::string& text, uint64_t& out) {
    // strtoull itself would skip leading spaces and accept a sign, turning "-1" into a huge
    // number, so the first character must be a digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtoull sets errno only on failure, so a stale ERANGE from an earlier call has to be
    // cleared.
    errno = 0;
    // Base 0 reads the prefix: "8192", "0x2000" and the octal "020000" all give 8192.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // The number must reach the end of the text: "8K" stops at the K and is refused.
    if (errno == ERANGE || end != text.c_str() + text.size()) return false;
    out = value;
    return true;
}

// Only the form of the number is checked here, not whether the size suits the save type.
bool set_save_size(Args& args, const std::string& value, const TomlSource& source, std::string* error) {
    if (value.empty()) return true;
    if (!parse_size(value, args.save_size)) return fail(error, "invalid [save].size value in " + source.where());
    return true;
}

// Unusable widths are ignored here; only the command line reports them.
bool set_view_width(Args& args, const std::string& value, const TomlSource&, std::string*) {
    int32_t width = 0;
    if (parse_int(value, width) && width >= kNativeViewWidth) args.view_width = width;
    return true;
}

// The result is dropped on purpose of the return value: a bad margin leaves view_width alone and
// the load goes on. This key and view_width write the same field, so the later line wins.
bool set_widescreen(Args& args, const std::string& value, const TomlSource&, std::string*) {
    widescreen_view_width(value, args.view_width);
    return true;
}

struct TomlKey {
    std::string_view section;
    std::string_view key;
    KeyApply apply;
};

// Section and key are compared exactly, including case. Each pair occurs once, so the order of the
// rows does not matter.
constexpr TomlKey kTomlKeys[] = {
    {"game", "short_name", set_text<&Args::short_name>},
    {"game", "default_region", set_region},
    {"rom", "path", set_path<&Args::rom_path>},
    {"rom", "sha1", set_lower<&Args::rom_sha1>},
    {"rom", "crc32", set_hex<&Args::rom_crc32>},
    {"bios", "path", set_path<&Args::bios_path>},
    {"bios", "sha1", set_lower<&Args::bios_sha1>},
    {"bios", "crc32", set_hex<&Args::bios_crc32>},
    {"bios", "hle", set_bool<&Args::bios_hle>},
    {"bios", "hle_keep_intro", set_bool<&Args::bios_hle_keep_intro>},
    {"bios", "skip_intro", set_skip_intro},
    {"save", "path", set_path<&Args::save_path>},
    {"save", "type", set_save_type},
    {"save", "size", set_save_size},
    {"video", "screen", set_text<&Args::screen>},
    {"video", "view_width", set_view_width},
    {"video", "widescreen", set_widescreen},
    {"video", "resize_view", set_bool<&Args::resize_view>},
    {"video", "sharp_filter", set_bool<&Args::sharp_filter>},
    {"video", "affine_filter", set_bool<&Args::affine_filter>},
    {"audio", "shadow", set_bool<&Args::audio_shadow>},
};

// Strips one pair of double quotes and processes no escapes. The size test keeps a lone quote
// character from counting as both ends. "TBD", quoted or bare, stands for a value not filled in
// yet and becomes empty.
std::string unquote(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value == "TBD" ? std::string() : value;
}

// A pair without a row is accepted silently, so a misspelt key has no effect and gives no error.
bool apply_key(const std::string& section, const std::string& key, const std::string& value, Args& args,
               const TomlSource& source, std::string* error) {
    for (const TomlKey& row : kTomlKeys) {
        if (row.section == section && row.key == key) return row.apply(args, value, source, error);
    }
    return true;
}

bool apply_line(std::string_view raw, std::string& section, Args& args, const TomlSource& source,
                std::string* error) {
    // The comment goes first, then the spaces it leaves behind; otherwise a header followed by a
    // comment would not end in a bracket.
    const std::string line = trim(strip_comment(raw));
    if (line.empty()) return true;
    // The two characters differ, so a match has at least two of them and size() - 2 cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
        section = trim(std::string_view(line).substr(1, line.size() - 2));
        return true;
    }
    // Splits at the first equals sign; any later one belongs to the value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return true;
    const std::string key = trim(std::string_view(line).substr(0, equals));
    // Trimming comes before unquoting, so spaces inside the quotes survive.
    const std::string value = unquote(trim(std::string_view(line).substr(equals + 1)));
    return apply_key(section, key, value, args, source, error);
}

// exists() also counts a file whose type could not be determined, hence the extra test. A
// directory counts as present here.
bool file_present(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && status.type() != fs::file_type::unknown;
}

// Falls back to the path as given when it cannot be made absolute. The clean-up is purely textual,
// so symbolic links are not resolved.
fs::path absolute_normal(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// Region files live in "config" beside the main file; the list is fixed before any of them is read.
std::vector<fs::path> region_files(const fs::path& main_file, const std::string& region,
                                   const std::string& short_name) {
    // For /g/game.toml, region "usa" and short name "my_game" the list is usa.toml,
    // my_game_usa.toml and mygame_usa.toml, all in /g/config. They are applied in this order, so
    // the more specific names override the plain region file.
    const fs::path folder = main_file.parent_path() / "config";
    std::vector<fs::path> files{folder / (region + ".toml")};
    if (!short_name.empty()) files.push_back(folder / (short_name + "_" + region + ".toml"));
    // Without an underscore the joined name would equal the one above and the same file would be
    // applied twice.
    if (short_name.find('_') != std::string::npos) {
        std::string joined;
        for (char c : short_name) {
            if (c != '_') joined += c;
        }
        files.push_back(folder / (joined + "_" + region + ".toml"));
    }
    return files;
}

}  // namespace

void scan_config_path(int argc, const char* const* argv, Args& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Uses the same flag list as parse_cli, so in "--rom a.gba" the value is not mistaken for
        // a positional path. A value flag at the very end falls through and is ignored here;
        // parse_cli reports it.
        if (cli_flag_takes_value(arg) && i + 1 < argc) {
            if (arg == "--config") args.config_path = argv[i + 1];
            ++i;
        } else if (!arg.empty() && arg.front() != '-') {
            args.config_path = std::string(arg);
        }
    }
}

bool load_config(Args& args, std::string* error) {
    if (args.config_path.empty()) return true;
    if (!file_present(args.config_path)) {
        // Compared as text: a missing "./game.toml" is an error, a missing "game.toml" is not.
        if (args.config_path == "game.toml") return true;
        return fail(error, "config file does not exist: " + args.config_path);
    }
    const fs::path main_file = absolute_normal(args.config_path);
    std::string region;
    if (!apply_toml_file(main_file, args, &region, error)) return false;
    if (region.empty()) return true;
    // The short name is the one in force after the main file, which may have replaced the default.
    // Region files that do not exist are skipped.
    for (const fs::path& file : region_files(main_file, region, args.short_name)) {
        if (file_present(file) && !apply_toml_file(file, args, nullptr, error)) return false;
    }
    return true;
}

bool apply_toml_file(const fs::path& path, Args& args, std::string* default_region, std::string* error) {
    const fs::path file = absolute_normal(path);
    TomlSource source{file.parent_path(), file.string(), default_region};
    std::string whole;
    switch (read_regular_text(source.path_text, whole)) {
        case ReadResult::kOk: break;
        case ReadResult::kOpenFailed: return fail(error, "could not open config " + source.path_text);
        case ReadResult::kNotRegular: return fail(error, "config " + not_regular_message(source.path_text));
        case ReadResult::kTooLarge:
        case ReadResult::kReadFailed: return fail(error, "could not read config " + source.path_text);
    }
    std::istringstream in(whole);
    // Starts empty, and no row has an empty section, so keys above the first header are ignored.
    std::string section;
    std::string line;
    while (std::getline(in, line)) {
        // Counted before the line is applied, so numbers start at 1 and include blank and comment
        // lines.
        ++source.line;
        if (!apply_line(line, section, args, source, error)) return false;
    }
    return true;
}

// With base /g/config, "../rom/a.gba" becomes /g/rom/a.gba; an absolute value ignores the base.
std::string resolve_config_path(const fs::path& base, std::string_view value) {
    const fs::path path(value);
    return (path.is_absolute() ? path : base / path).lexically_normal().string();
}

}  // namespace kelvarune
