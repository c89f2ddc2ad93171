/*
 * Turns manifest text into a Package in two stages: the lines are read into it one by one, then
 * check_package judges the whole and index_package runs on what passed. A [[name]] line goes
 * through kTables, which sets up the object the next keys fill, and a key = value line goes
 * through kFields, whose setter parses the value. Reader carries the current section and a pending
 * plugin from line to line. Checks that need other keys or tables wait until the end, as keys may
 * come in any order within a table.
 */
#include "mods/manifest/mod_manifest.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/fail.h"
#include "base/regular_file.h"
#include "base/text_parse.h"

namespace kelvarune::mods {

namespace {

constexpr size_t kMaxExtensionLength = 16;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The five escapes of a basic string: the byte and the letter after the backslash.
struct Escape {
    char raw;
    char letter;
};
constexpr Escape kEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};

// One table serves both directions: parse_string looks up by letter and quote_toml by raw byte, so
// an escape added to it is both read and written.
template <typename Match>
const Escape* find_escape(Match match) {
    const auto found = std::find_if(std::begin(kEscapes), std::end(kEscapes), match);
    return found == std::end(kEscapes) ? nullptr : found;
}

// The first `wanted` outside a double-quoted string, where a backslash takes the next byte along.
size_t find_unquoted(std::string_view text, char wanted) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Skipping the escaped byte keeps an escaped quote from closing the string. In the
            // line "a # b" # c the '#' at index 3 is quoted, so a search for '#' gives 8.
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == wanted) {
            return i;
        }
    }
    return std::string_view::npos;
}

enum class Section { top, target, feature, option, choice, plugin, asset };

// What is carried from line to line. The Package is filled in place, so a manifest refused halfway
// leaves what was read until then in the caller's object.
struct Reader {
    explicit Reader(Package& filled) : package(filled) {}
    Package& package;
    Section section = Section::top;
    // A [[plugin]] table's two keys, appended to the feature once the table ends.
    std::string plugin_feature;
    std::string plugin_id;
    // The first feature of each id among the first `indexed` features. A feature is final once a
    // later table has opened, so the index only ever grows.
    std::unordered_map<std::string, size_t> feature_at;
    size_t indexed = 0;
};

Feature* earlier_feature(Reader& r, const std::string& id) {
    std::vector<Feature>& features = r.package.features;
    // Takes in the features appended since the last call, so each is indexed once however many
    // plugins there are. emplace keeps the first of two equal ids; features_ok refuses the
    // duplicate later.
    for (; r.indexed < features.size(); ++r.indexed) r.feature_at.emplace(features[r.indexed].id, r.indexed);
    const auto found = r.feature_at.find(id);
    return found == r.feature_at.end() ? nullptr : &features[found->second];
}

// These give the setters the object to write to. The back() calls need a list that is not empty,
// which open_table ensures by appending before it switches the section. pending_plugin returns the
// Reader itself, as a plugin's keys wait there.
Package& package_of(Reader& r) { return r.package; }
Target& last_target(Reader& r) { return r.package.targets.back(); }
Feature& last_feature(Reader& r) { return r.package.features.back(); }
Option& last_option(Reader& r) { return r.package.options.back(); }
Choice& last_choice(Reader& r) { return r.package.options.back().choices.back(); }
Reader& pending_plugin(Reader& r) { return r; }
RequiredAsset& last_asset(Reader& r) { return r.package.assets.back(); }

// Last picks the object and Member the field in it, both at compile time, so each instance is a
// plain function that fits Setter. A repeated key overwrites the earlier value.
template <auto Last, auto Member>
bool set_string(Reader& r, std::string_view value) {
    return parse_string(value, Last(r).*Member);
}

template <auto Last, auto Member>
bool set_int(Reader& r, std::string_view value) {
    return parse_int(value, Last(r).*Member);
}

template <auto Last, auto Member>
bool set_bool(Reader& r, std::string_view value) {
    return parse_bool(value, Last(r).*Member);
}

bool set_format_version(Reader& r, std::string_view value) {
    int64_t version = 0;
    if (!parse_int(value, version) || version != 1) return false;
    r.package.format_version = 1;
    return true;
}

// The key is checked and then dropped: only "declarative" is accepted, and nothing is stored.
bool check_resolver(Reader&, std::string_view value) {
    std::string text;
    return parse_string(value, text) && text == "declarative";
}

bool check_string(Reader&, std::string_view value) {
    std::string text;
    return parse_string(value, text);
}

constexpr std::string_view kOptionTypes[] = {"boolean", "choice", "integer"};  // by OptionType

bool set_option_type(Reader& r, std::string_view value) {
    std::string text;
    if (!parse_string(value, text)) return false;
    const auto found = std::find(std::begin(kOptionTypes), std::end(kOptionTypes), text);
    if (found == std::end(kOptionTypes)) return false;
    // The position in kOptionTypes is cast straight to the enum, so the two must keep the same
    // order: "integer" at index 2 gives the enumerator of value 2.
    last_option(r).type = static_cast<OptionType>(found - std::begin(kOptionTypes));
    return true;
}

// A string is kept as written, a boolean or an integer as its text.
bool set_option_default(Reader& r, std::string_view value) {
    std::string& out = last_option(r).default_value;
    bool flag = false;
    int64_t number = 0;
    // The option's type is not consulted, as its key may come later; option_ok tests the text once
    // everything is read. The values 5, +5 and "5" all end up as the text 5.
    if (parse_string(value, out)) return true;
    if (parse_bool(value, flag)) {
        out = flag ? "true" : "false";
        return true;
    }
    if (!parse_int(value, number)) return false;
    out = std::to_string(number);
    return true;
}

bool set_asset_size(Reader& r, std::string_view value) {
    int64_t size = 0;
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (!parse_int(value, size) || size <= 0) return false;
    last_asset(r).size = static_cast<uint64_t>(size);
    return true;
}

// A one-line array of strings; a trailing comma is allowed.
bool set_asset_extensions(Reader& r, std::string_view value) {
    std::vector<std::string>& extensions = last_asset(r).extensions;
    extensions.clear();
    if (value.size() < 2 || value.front() != '[' || value.back() != ']') return false;
    std::string rest = trim(value.substr(1, value.size() - 2));
    while (!rest.empty()) {
        // A comma inside quotes does not split, so "a,b" stays one element. For ["gba", "zip",]
        // the rest is first "gba", "zip", then "zip", and then empty, which ends the loop; nothing
        // between two commas fails in parse_string.
        const size_t comma = find_unquoted(rest, ',');
        std::string element;
        if (!parse_string(std::string_view(rest).substr(0, comma), element)) return false;
        extensions.push_back(std::move(element));
        // Without this, npos + 1 would wrap to 0 and the last element would be read again without
        // end.
        if (comma == std::string_view::npos) break;
        rest = trim(std::string_view(rest).substr(comma + 1));
    }
    return true;
}

using Setter = bool (*)(Reader&, std::string_view value);

struct Field {
    Section section;
    std::string_view key;
    Setter set;
};

// A key is known only together with its section: "id" stands in five rows, each writing to another
// place. A key with no row here makes read_line refuse the manifest.
constexpr Field kFields[] = {
    {Section::top, "format_version", set_format_version},
    {Section::top, "id", set_string<package_of, &Package::id>},
    {Section::top, "version", set_string<package_of, &Package::version>},
    {Section::top, "name", set_string<package_of, &Package::name>},
    {Section::top, "author", set_string<package_of, &Package::author>},
    {Section::top, "description", set_string<package_of, &Package::description>},
    {Section::top, "license", set_string<package_of, &Package::license>},
    {Section::top, "resolver", check_resolver},
    {Section::top, "save_compatibility", check_string},
    {Section::target, "game_id", set_string<last_target, &Target::game_id>},
    {Section::target, "rom_sha1", set_string<last_target, &Target::rom_sha1>},
    {Section::feature, "id", set_string<last_feature, &Feature::id>},
    {Section::feature, "name", set_string<last_feature, &Feature::name>},
    {Section::feature, "description", set_string<last_feature, &Feature::description>},
    {Section::feature, "group", set_string<last_feature, &Feature::group>},
    {Section::feature, "default_enabled", set_bool<last_feature, &Feature::default_enabled>},
    {Section::option, "feature", set_string<last_option, &Option::feature>},
    {Section::option, "id", set_string<last_option, &Option::id>},
    {Section::option, "label", set_string<last_option, &Option::label>},
    {Section::option, "description", set_string<last_option, &Option::description>},
    {Section::option, "group", set_string<last_option, &Option::group>},
    {Section::option, "type", set_option_type},
    {Section::option, "default", set_option_default},
    {Section::option, "min", set_int<last_option, &Option::min>},
    {Section::option, "max", set_int<last_option, &Option::max>},
    {Section::option, "step", set_int<last_option, &Option::step>},
    {Section::choice, "value", set_string<last_choice, &Choice::value>},
    {Section::choice, "label", set_string<last_choice, &Choice::label>},
    {Section::plugin, "feature", set_string<pending_plugin, &Reader::plugin_feature>},
    {Section::plugin, "id", set_string<pending_plugin, &Reader::plugin_id>},
    {Section::asset, "feature", set_string<last_asset, &RequiredAsset::feature>},
    {Section::asset, "id", set_string<last_asset, &RequiredAsset::id>},
    {Section::asset, "name", set_string<last_asset, &RequiredAsset::name>},
    {Section::asset, "sha1", set_string<last_asset, &RequiredAsset::sha1>},
    {Section::asset, "purpose", set_string<last_asset, &RequiredAsset::purpose>},
    {Section::asset, "size", set_asset_size},
    {Section::asset, "extensions", set_asset_extensions},
};

// What a [[name]] line opens: append adds the empty object its keys will fill, and count, where
// set, gives the list length that open_table holds to kMaxManifestEntries.
struct Table {
    std::string_view name;
    Section section;
    void (*append)(Package&);
    size_t (*count)(const Package&);  // null: bounded by the manifest's size alone
    std::string_view counted;         // the plural the limit's message names
};

// The plugin row appends nothing, because its keys wait in Reader until complete_plugin finds
// their feature. The choice row's back() needs an option, which open_table checks for first.
constexpr Table kTables[] = {
    {"target", Section::target, [](Package& p) { p.targets.emplace_back(); }, nullptr, ""},
    {"feature", Section::feature, [](Package& p) { p.features.emplace_back(); },
     [](const Package& p) { return p.features.size(); }, "features"},
    {"option", Section::option, [](Package& p) { p.options.emplace_back(); },
     [](const Package& p) { return p.options.size(); }, "options"},
    {"option.choice", Section::choice, [](Package& p) { p.options.back().choices.emplace_back(); }, nullptr, ""},
    {"plugin", Section::plugin, [](Package&) {}, nullptr, ""},
    {"asset", Section::asset, [](Package& p) { p.assets.emplace_back(); }, nullptr, ""},
};

// Attaches the pending plugin to its feature. It runs when the table ends, since "feature" and
// "id" may come in either order, and the feature must stand earlier in the manifest.
bool complete_plugin(Reader& r, std::string* error) {
    if (r.plugin_feature.empty() && r.plugin_id.empty()) return true;
    Feature* feature = earlier_feature(r, r.plugin_feature);
    if (!feature || !valid_id(r.plugin_id)) return fail(error, "plugin has an invalid feature or id");
    feature->plugins.push_back(std::move(r.plugin_id));
    // Cleared so that a later plugin table with a key left out cannot inherit this one's.
    r.plugin_feature.clear();
    r.plugin_id.clear();
    return true;
}

bool open_table(Reader& r, const std::string& name, std::string* error) {
    // Must come before the append below: earlier_feature indexes the whole list, and a feature
    // opened by this very line would be indexed before its id is read and then never be found by
    // it.
    if (r.section == Section::plugin && !complete_plugin(r, error)) return false;
    const auto table =
        std::find_if(std::begin(kTables), std::end(kTables), [&](const Table& t) { return t.name == name; });
    if (table == std::end(kTables)) return fail(error, "unsupported manifest section [[" + name + "]]");
    if (table->section == Section::choice && r.package.options.empty()) {
        return fail(error, "option.choice appears before option");
    }
    if (table->count && table->count(r.package) >= kMaxManifestEntries) {
        return fail(error, "manifest has more than " + std::to_string(kMaxManifestEntries) + " " +
                               std::string(table->counted));
    }
    table->append(r.package);
    r.section = table->section;
    return true;
}

// The minimum of four keeps the size() - 4 in read_line from wrapping. "[[]]" passes with an empty
// name, which open_table then finds in no row.
bool is_header(std::string_view line) {
    return line.size() >= 4 && line.substr(0, 2) == "[[" && line.substr(line.size() - 2) == "]]";
}

bool read_line(Reader& r, std::string_view raw, size_t number, std::string* error) {
    const std::string line = trim(strip_comment(raw));
    if (line.empty()) return true;
    if (is_header(line)) return open_table(r, trim(std::string_view(line).substr(2, line.size() - 4)), error);
    // The first '=' splits the line and later ones belong to the value: name = "A=B" gives the key
    // name and the value "A=B", still with its quotes.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return fail(error, "invalid manifest line " + std::to_string(number));
    const std::string key = trim(std::string_view(line).substr(0, equals));
    const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                    [&](const Field& f) { return f.section == r.section && f.key == key; });
    if (field == std::end(kFields) || !field->set(r, trim(std::string_view(line).substr(equals + 1)))) {
        return fail(error, "invalid or unsupported manifest field '" + key + "' on line " + std::to_string(number));
    }
    return true;
}

// The ids a package's checks have met so far; each check is one look-up.
using Seen = std::unordered_set<std::string>;

bool first_of_kind(Seen& seen, std::string key) { return seen.insert(std::move(key)).second; }

bool required_fields_ok(const Package& p) {
    return p.format_version == 1 && valid_id(p.id) && !p.version.empty() && !p.name.empty() && !p.targets.empty() &&
           !p.features.empty();
}

bool targets_ok(const Package& p) {
    return std::all_of(p.targets.begin(), p.targets.end(),
                       [](const Target& t) { return !t.game_id.empty() && valid_sha1(t.rom_sha1); });
}

// Fills the set as it checks. option_ok and assets_ok look their feature up in it, so this has to
// run before them.
bool features_ok(const Package& p, Seen& features) {
    for (const Feature& f : p.features) {
        if (!valid_id(f.id) || f.name.empty() || !first_of_kind(features, f.id)) return false;
    }
    return true;
}

bool choices_ok(const Option& o) {
    return !o.choices.empty() && std::all_of(o.choices.begin(), o.choices.end(), [](const Choice& c) {
        return !c.value.empty() && !c.label.empty();
    });
}

bool option_ok(const Option& o, const Seen& features, Seen& options, std::string* why) {
    // The key joins the feature and the option id, so two features may each have an option of the
    // same id, while one feature may not repeat it.
    if (features.count(o.feature) == 0 || !valid_id(o.id) || o.label.empty() ||
        !first_of_kind(options, id_pair(o.feature, o.id))) {
        return fail(why, "manifest has an invalid option");
    }
    // Testing the default also tests the option itself: an integer option with min above max or a
    // step of 0 lets no value through, and a choice option without choices matches none.
    if (!validate_option_value(o, o.default_value, why)) return false;
    if (o.type == OptionType::choice && !choices_ok(o)) return fail(why, "choice option has no valid choices");
    return true;
}

bool extension_ok(const std::string& e) {
    return !e.empty() && e.size() <= kMaxExtensionLength && std::all_of(e.begin(), e.end(), ascii_alnum);
}

bool assets_ok(const Package& p, const Seen& features) {
    Seen assets;
    for (const RequiredAsset& a : p.assets) {
        // Asset ids are unique across the whole package, unlike option ids, which are counted per
        // feature.
        if (features.count(a.feature) == 0 || !valid_id(a.id) || a.name.empty() || !valid_sha1(a.sha1) ||
            a.size == 0 || a.extensions.empty() || a.purpose.empty() || !first_of_kind(assets, a.id) ||
            !std::all_of(a.extensions.begin(), a.extensions.end(), extension_ok)) {
            return false;
        }
    }
    return true;
}

bool check_package(const Package& p, std::string* error) {
    if (!required_fields_ok(p)) return fail(error, "manifest is missing required package fields");
    // The version names the folder the package is installed in.
    if (!valid_version(p.version)) return fail(error, "manifest has an invalid version");
    if (!targets_ok(p)) return fail(error, "manifest has an invalid target");
    Seen features;
    if (!features_ok(p, features)) return fail(error, "manifest has an invalid or duplicate feature");
    Seen options;
    for (const Option& o : p.options) {
        std::string why;
        if (!option_ok(o, features, options, &why)) return fail(error, why);
    }
    if (!assets_ok(p, features)) return fail(error, "manifest has an invalid or duplicate required asset");
    return true;
}

bool integer_in_range(const Option& o, std::string_view value) {
    int64_t number = 0;
    // The step is tested here so that the remainder below never divides by 0.
    if (!parse_int(value, number) || number < o.min || number > o.max || o.step <= 0) return false;
    // number >= min, so the unsigned difference is exact even across the whole i64 range.
    const uint64_t offset = static_cast<uint64_t>(number) - static_cast<uint64_t>(o.min);
    // Steps count from min, not from 0: with min 1, max 10 and step 3, the value 7 has offset 6
    // and passes, while 6 has offset 5 and fails.
    return offset % static_cast<uint64_t>(o.step) == 0;
}

std::string too_large_message() {
    return "manifest is larger than " + std::to_string(kMaxManifestBytes >> 20) + " MiB (" +
           std::to_string(kMaxManifestBytes) + " bytes)";
}

}  // namespace

bool parse_manifest(std::string_view text, Package& package, std::string* error) {
    if (text.size() > kMaxManifestBytes) return fail(error, too_large_message());
    Reader reader(package);
    size_t number = 0;
    // The <= lets the loop read the empty line after a final newline, or the single one of an
    // empty text; start then becomes size() + 1, which ends it.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!read_line(reader, text.substr(start, end - start), ++number, error)) return false;
        start = end + 1;
    }
    // A plugin in the last table has no later header to complete it.
    if (reader.section == Section::plugin && !complete_plugin(reader, error)) return false;
    if (!check_package(package, error)) return false;
    index_package(package);
    return true;
}

bool read_manifest(const std::filesystem::path& path, Package& package, std::string* error) {
    std::vector<uint8_t> bytes;
    switch (read_regular_file(path.string(), kMaxManifestBytes, bytes)) {
        case ReadResult::kOk: break;
        case ReadResult::kTooLarge: return fail(error, too_large_message());
        default: return fail(error, "cannot open manifest: " + path.string());
    }
    // The view points into bytes, which outlives the call; the setters store strings of their own.
    return parse_manifest({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, package, error);
}

// With no '#' outside quotes the length is npos, and substr keeps the whole line.
std::string_view strip_comment(std::string_view line) { return line.substr(0, find_unquoted(line, '#')); }

bool parse_int(std::string_view text, int64_t& out) {
    const std::string trimmed = trim(text);
    std::string_view digits = trimmed;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    // from_chars takes a '-' but no '+', so a '+' must be followed by a digit itself.
    if (digits.empty() || (plus && !ascii_digit(digits.front()))) return false;
    int64_t value = 0;
    const char* last = digits.data() + digits.size();
    const auto [end, ec] = std::from_chars(digits.data(), last, value);
    // The whole text must be used up, so "12x" and "0x10" fail, as does a number beyond 64 bits;
    // out then stays as it was.
    if (ec != std::errc() || end != last) return false;
    out = value;
    return true;
}

bool parse_bool(std::string_view text, bool& out) {
    const std::string trimmed = trim(text);
    if (trimmed != "true" && trimmed != "false") return false;
    out = trimmed == "true";
    return true;
}

bool parse_string(std::string_view text, std::string& out) {
    const std::string t = trim(text);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
    // Built apart and moved out at the end, so a failure leaves out unchanged.
    std::string result;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] != '\\') {
            result += t[i];
            continue;
        }
        // In "a\" the backslash is at 2 and the size is 4, so 2 + 2 reaches it and the string is
        // refused. In "\\" the pair starts at 1, is read whole and gives one backslash.
        if (i + 2 >= t.size()) return false;  // the backslash stands before the closing quote
        const char letter = t[++i];
        const Escape* escape = find_escape([&](const Escape& e) { return e.letter == letter; });
        if (!escape) return false;
        result += escape->raw;
    }
    out = std::move(result);
    return true;
}

// Writes what parse_string reads back: a"b becomes "a\"b". A line break is written as a backslash
// and an n, which keeps the value on one line, as read_line sees only one line at a time.
std::string quote_toml(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const Escape* escape = find_escape([&](const Escape& e) { return e.raw == c; });
        if (escape) quoted += {'\\', escape->letter};
        else quoted += c;
    }
    return quoted + '"';
}

// Compares the value as text, in the form set_option_default stores. The || leaves error alone
// unless the value is refused, and a type that is neither choice nor integer is treated as
// boolean.
bool validate_option_value(const Option& option, std::string_view value, std::string* error) {
    if (option.type == OptionType::choice) {
        const bool known = std::any_of(option.choices.begin(), option.choices.end(),
                                       [&](const Choice& c) { return c.value == value; });
        return known || fail(error, option.label + " has an unknown choice");
    }
    if (option.type == OptionType::integer) {
        return integer_in_range(option, value) || fail(error, option.label + " is outside its allowed range");
    }
    return value == "true" || value == "false" || fail(error, option.label + " must be true or false");
}

}  // namespace kelvarune::mods
