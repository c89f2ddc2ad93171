/*
 * Turns the user's selection into line-based text and back. parse_state cuts the text into lines,
 * lets switch_section pick the table and gives other lines to read_key, which passes key and value
 * to the reader for that section; StateReader carries the current package and item from line to
 * line. state_text writes packages, then features with their values, then assets, and puts the ids
 * of an entry before the keys that depend on them. Reading merges into the given map: later lines
 * overwrite earlier ones and nothing is removed.
 */
#include "mods/manifest/mod_state_file.h"

#include "base/text_parse.h"
#include "mods/manifest/mod_manifest.h"
#include "mods/manifest/mod_validation.h"

namespace kelvarune::mods {

namespace {

enum class Section { none, package, feature, values, asset };

// item_id holds a feature id or an asset id, depending on the section. The two flags tell whether
// the current entry has named its package and item yet; keys that need them are dropped until it
// has, so they cannot land in the previous entry.
struct StateReader {
    explicit StateReader(ById<PackageSelection>& out) : selection(out) {}

    ById<PackageSelection>& selection;
    Section section = Section::none;
    std::string package_id;
    std::string item_id;
    bool has_package = false;
    bool has_item = false;
};

struct Header {
    const char* text;
    Section section;
};

// A header must match one of these texts exactly once comment and outer blanks are gone. A line
// such as "[[other]]" matches none and has no '=', so it is skipped and the section before it
// stays current.
constexpr Header kHeaders[] = {
    {"[[package]]", Section::package},
    {"[[feature]]", Section::feature},
    {"[[asset]]", Section::asset},
    {"[feature.values]", Section::values},
};

bool switch_section(StateReader& r, const std::string& line) {
    for (const Header& header : kHeaders) {
        if (line != header.text) continue;
        r.section = header.section;
        // Values belong to the feature entry just read; every other header starts a new entry.
        if (header.section != Section::values) r.has_package = r.has_item = false;
        return true;
    }
    return false;
}

PackageSelection& current_package(StateReader& r) { return r.selection[r.package_id]; }

// The entry is created at once, so a package whose table holds just an id is still recorded, with
// an empty version.
void set_package(StateReader& r, std::string id) {
    r.package_id = std::move(id);
    r.has_package = true;
    current_package(r);
}

void read_package_key(StateReader& r, const std::string& key, const std::string& value) {
    std::string text;
    if (!parse_string(value, text)) return;
    if (key == "id") set_package(r, std::move(text));
    // A version that comes before the id in its table has no package to go to and is dropped.
    if (key == "version" && r.has_package) current_package(r).version = std::move(text);
}

void read_feature_key(StateReader& r, const std::string& key, const std::string& value) {
    if (key == "enabled") {
        bool enabled = false;
        if (!r.has_package || !r.has_item || !parse_bool(value, enabled)) return;
        FeatureSelection& feature = current_package(r).features[r.item_id];
        feature.enabled = enabled;
        // The mere presence of a readable "enabled" marks a choice by the user, so "enabled =
        // false" also overrides a feature that is on by default.
        feature.explicit_choice = true;
        return;
    }
    std::string text;
    if (!parse_string(value, text)) return;
    if (key == "package_id") set_package(r, std::move(text));
    if (key != "id") return;
    r.item_id = std::move(text);
    r.has_item = true;
    // If the id comes before package_id nothing is created yet, but the id is remembered, and an
    // "enabled" after both still creates the entry.
    if (r.has_package) current_package(r).features[r.item_id];
}

// The key is the option id as written, and the map is not checked against the manifest here. A
// repeated key keeps its last value.
void read_value_key(StateReader& r, const std::string& key, const std::string& value) {
    std::string text;
    if (!r.has_package || !r.has_item || !parse_string(value, text)) return;
    current_package(r).features[r.item_id].values[key] = std::move(text);
}

void read_asset_key(StateReader& r, const std::string& key, const std::string& value) {
    std::string text;
    if (!parse_string(value, text)) return;
    if (key == "package_id") set_package(r, std::move(text));
    // Unlike in a feature table, the id counts only after package_id. The path starts out empty,
    // which write_assets treats as nothing to write.
    if (key == "id" && r.has_package) {
        r.item_id = std::move(text);
        r.has_item = true;
        current_package(r).asset_paths[r.item_id];
    }
    if (key == "path" && r.has_package && r.has_item) current_package(r).asset_paths[r.item_id] = std::move(text);
}

void read_key(StateReader& r, const std::string& line) {
    // The split is at the first '=', so path = "a=b" gives the key path and leaves the second '='
    // inside the value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return;
    const std::string key = trim(std::string_view(line).substr(0, equals));
    const std::string value = trim(std::string_view(line).substr(equals + 1));
    switch (r.section) {
        // Keys before the first header, such as the format_version line that state_text writes,
        // end here.
        case Section::none: return;
        case Section::package: return read_package_key(r, key, value);
        case Section::feature: return read_feature_key(r, key, value);
        case Section::values: return read_value_key(r, key, value);
        case Section::asset: return read_asset_key(r, key, value);
    }
}

// The value goes out as given: callers quote strings and pass booleans bare, the forms
// parse_string and parse_bool are asked to read.
void add_line(std::string& out, const std::string& key, const std::string& value) { out += key + " = " + value + "\n"; }

void add_table(std::string& out, const char* header) { out += std::string("\n") + header + "\n"; }

void write_packages(const Runtime& runtime, std::string& out) {
    for (const auto& [id, selection] : runtime.selection) {
        add_table(out, "[[package]]");
        add_line(out, "id", quote_toml(id));
        add_line(out, "version", quote_toml(selection.version));
    }
}

// The switch in force for a feature of the installed version, else what the file said.
bool enabled_in_force(Runtime& runtime, const std::string& package_id, const std::string& feature_id,
                      const FeatureSelection& stored) {
    const Package* package = selected_package(runtime, package_id);
    const Feature* feature = package ? find_feature(*package, feature_id) : nullptr;
    // feature_enabled may insert into the selection maps while write_features is walking them.
    // std::map insertion leaves iterators and references valid; a hash map in their place could
    // rehash under the loop.
    return feature ? feature_enabled(runtime, *package, *feature) : stored.enabled;
}

void write_features(Runtime& runtime, std::string& out) {
    for (const auto& [package_id, selection] : runtime.selection) {
        for (const auto& [feature_id, feature] : selection.features) {
            add_table(out, "[[feature]]");
            add_line(out, "package_id", quote_toml(package_id));
            add_line(out, "id", quote_toml(feature_id));
            add_line(out, "enabled", enabled_in_force(runtime, package_id, feature_id, feature) ? "true" : "false");
            if (feature.values.empty()) continue;
            // This table names no feature of its own. It must directly follow its [[feature]]
            // table, because the reader files the values under the ids it read last.
            add_table(out, "[feature.values]");
            for (const auto& [option_id, value] : feature.values) add_line(out, option_id, quote_toml(value));
        }
    }
}

void write_assets(const Runtime& runtime, std::string& out) {
    for (const auto& [package_id, selection] : runtime.selection) {
        for (const auto& [asset_id, path] : selection.asset_paths) {
            if (path.empty()) continue;
            add_table(out, "[[asset]]");
            add_line(out, "package_id", quote_toml(package_id));
            add_line(out, "id", quote_toml(asset_id));
            add_line(out, "path", quote_toml(path));
        }
    }
}

}  // namespace

void parse_state(std::string_view text, ById<PackageSelection>& selection) {
    StateReader reader(selection);
    size_t start = 0;
    // With <= the loop also takes a last line that has no newline, and ends because start moves
    // past the end. "a\n" gives "a" and one empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // The comment goes before the trim so that the blanks in front of it go too: "[[asset]] #
        // x" becomes "[[asset]]" and matches its header.
        const std::string line = trim(strip_comment(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty() || switch_section(reader, line)) continue;
        read_key(reader, line);
    }
}

std::string state_text(Runtime& runtime) {
    std::string out = "format_version = 1\n";
    write_packages(runtime, out);
    write_features(runtime, out);
    write_assets(runtime, out);
    return out;
}

}  // namespace kelvarune::mods
