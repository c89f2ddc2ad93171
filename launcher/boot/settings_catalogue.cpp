/*
 * Moves settings between an ini file and the settings record, driven by one table that ties a
 * section and key to a byte offset, a value kind, a range and the offer that must be on. Loading
 * goes through the file line by line, remembers the current section, finds the matching row and
 * converts the text; a value that does not convert leaves its field as it was. Saving walks the
 * same table, compares the record with an earlier copy and passes changed, valid values to the ini
 * writer. Both do nothing unless the configuration carries the supported system label.
 */
#include "launcher/boot/settings_catalogue.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text_parse.h"
#include "launcher/binds/ini/ini_kv_write.h"

namespace {

using kelvarune::trim;

enum class Kind { integer, boolean, text, output_method, vsync, display_aspect };

// The configuration offer a row needs; `none` rows always apply.
enum class Gate { none, shader, display_aspect, frame_blend, vsync, renderer, msu1, run_ahead, rewind };

// Byte offsets let one loop serve fields of different types, so `kind` must agree with the field
// behind it: any kind but `text` is read and written as an int32_t. `size` matters for text alone,
// and `min` and `max`, both inclusive, for the rest.
struct Row {
    const char* section;
    const char* key;
    size_t offset;
    size_t size;
    Gate gate;
    Kind kind;
    int min;
    int max;
};

#define KV_FIELD(f) offsetof(RecompLauncherCSettings, f), sizeof(RecompLauncherCSettings::f)
// Addresses one element of an array field: slot 1 lies one element past the field's start, and the
// row's size is that of the element, not of the whole array.
#define KV_SLOT(f, i) offsetof(RecompLauncherCSettings, f) + (i) * sizeof(RecompLauncherCSettings::f[0]), \
                      sizeof(RecompLauncherCSettings::f[0])

// Loading and saving share these rows. For the kinds stored as words, the range must cover just
// the values that have a word, because save_text gives an empty text for any other.
constexpr Row kSettings[] = {
    {"Graphics", "WindowScale", KV_FIELD(window_scale), Gate::none, Kind::integer, 1, 8},
    {"Graphics", "Fullscreen", KV_FIELD(fullscreen), Gate::none, Kind::integer, 0, 2},
    {"Graphics", "IgnoreAspectRatio", KV_FIELD(ignore_aspect_ratio), Gate::none, Kind::boolean, 0, 1},
    {"Graphics", "LinearFiltering", KV_FIELD(linear_filter), Gate::none, Kind::boolean, 0, 1},
    {"Graphics", "OutputMethod", KV_FIELD(output_method), Gate::none, Kind::output_method, 0, 2},
    {"Graphics", "Shader", KV_FIELD(shader_path), Gate::shader, Kind::text, 0, 0},
    {"Graphics", "DisplayAspect", KV_FIELD(aspect_index), Gate::display_aspect, Kind::display_aspect, 0, 2},
    {"Graphics", "FrameBlend", KV_FIELD(frame_blend), Gate::frame_blend, Kind::boolean, 0, 1},
    {"Graphics", "VSync", KV_FIELD(vsync), Gate::vsync, Kind::vsync, 1, 3},
    {"Graphics", "Renderer", KV_FIELD(renderer_id), Gate::renderer, Kind::text, 0, 0},
    {"Sound", "EnableAudio", KV_FIELD(audio_enabled), Gate::none, Kind::boolean, 0, 1},
    {"Sound", "AudioFreq", KV_FIELD(audio_freq), Gate::none, Kind::integer, 8000, 96000},
    {"Sound", "Volume", KV_FIELD(volume), Gate::none, Kind::integer, 0, 100},
    {"Sound", "Msu1Enabled", KV_FIELD(msu1_enabled), Gate::msu1, Kind::boolean, 0, 1},
    {"Sound", "Msu1Dir", KV_FIELD(msu1_dir), Gate::msu1, Kind::text, 0, 0},
    {"General", "SkipLauncher", KV_FIELD(skip_launcher), Gate::none, Kind::boolean, 0, 1},
    {"General", "RunAhead", KV_FIELD(run_ahead), Gate::run_ahead, Kind::integer, 0, 4},
    {"Rewind", "Enabled", KV_FIELD(rewind_enabled), Gate::rewind, Kind::boolean, 0, 1},
    {"Rewind", "Depth", KV_FIELD(rewind_depth), Gate::rewind, Kind::integer, 1, 600},
    {"Rewind", "Interval", KV_FIELD(rewind_interval), Gate::rewind, Kind::integer, 1, 60},
    {"Controller", "SourceP1", KV_SLOT(player_source, 0), Gate::none, Kind::integer, 0, 2},
    {"Controller", "SourceP2", KV_SLOT(player_source, 1), Gate::none, Kind::integer, 0, 2},
    {"GamepadMap", "Deadzone", KV_SLOT(deadzone, 0), Gate::none, Kind::integer, 0, 100},
    {"GamepadMap", "DeadzoneP2", KV_SLOT(deadzone, 1), Gate::none, Kind::integer, 0, 100},
    {"Controller", "GuidP1", KV_SLOT(pad_guid, 0), Gate::none, Kind::text, 0, 0},
    {"Controller", "GuidP2", KV_SLOT(pad_guid, 1), Gate::none, Kind::text, 0, 0},
};

#undef KV_FIELD
#undef KV_SLOT

struct Word {
    const char* text;
    int value;
};

constexpr Word kOutputWords[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
// The stored values start at 1, so "0" and "false" load as 2, and save_text turns 2 back into "0".
constexpr Word kVsyncWords[] = {{"1", 1}, {"true", 1}, {"0", 2}, {"false", 2}, {"adaptive", 3}};
constexpr Word kAspectWords[] = {{"4:3", 0},          {"CRT", 0}, {"0", 0},           {"8:7", 1}, {"SquarePixels", 1},
                                 {"1", 1},            {"1:1", 2}, {"SquareFrame", 2}, {"2", 2}};
// The digits need no entry here: convert falls back to parse_decimal with the row's range of 0 to
// 1.
constexpr Word kBoolWords[] = {{"true", 1}, {"false", 0}};

constexpr size_t kMaxLine = 2047;
constexpr size_t kMaxSection = 63;

bool gate_open(Gate gate, const RecompLauncherCConfig& c) {
    switch (gate) {
    case Gate::none: return true;
    case Gate::shader: return c.shader_offered != 0;
    // The record has no flag of its own for the aspect choice: the aspects it offers stand for it.
    case Gate::display_aspect: return c.aspect_mask != 0;
    case Gate::frame_blend: return c.frame_blend_offered != 0;
    case Gate::vsync: return c.vsync_offered != 0;
    case Gate::renderer: return c.renderer_offered != 0;
    case Gate::msu1: return c.msu1_offered != 0;
    case Gate::run_ahead: return c.run_ahead_offered != 0;
    case Gate::rewind: return c.rewind_offered != 0;
    }
    return false;
}

// Leaves `value` untouched when no word matches, so convert can try another reading of the same
// text.
template <size_t N> bool find_word(const Word (&words)[N], const std::string& text, int* value) {
    for (const Word& w : words) {
        if (equal(w.text, text.c_str())) {
            *value = w.value;
            return true;
        }
    }
    return false;
}

bool parse_decimal(const std::string& text, int min, int max, int* value) {
    // strtol turns an empty text into 0 with `end` at the terminator, which would pass as a real 0
    // wherever the range includes it.
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Trailing characters refuse the whole text, so "48000Hz" is not taken as 48000. A number too
    // large for long comes back as LONG_MAX or LONG_MIN, which lies outside the table's ranges, so
    // the narrowing below loses nothing.
    if (*end != '\0' || v < min || v > max) return false;
    *value = static_cast<int>(v);
    return true;
}

bool convert(const Row& row, const std::string& text, int* value) {
    switch (row.kind) {
    case Kind::integer: return parse_decimal(text, row.min, row.max, value);
    case Kind::boolean: return find_word(kBoolWords, text, value) || parse_decimal(text, row.min, row.max, value);
    case Kind::output_method: return find_word(kOutputWords, text, value);
    case Kind::vsync: return find_word(kVsyncWords, text, value);
    case Kind::display_aspect: return find_word(kAspectWords, text, value);
    case Kind::text: return false;
    }
    return false;
}

const char* config_file(const RecompLauncherCConfig& config) {
    return config.config_path && config.config_path[0] ? config.config_path : "config.ini";
}

int32_t& int_field(RecompLauncherCSettings& s, const Row& row) {
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&s) + row.offset);
}
int32_t int_field(const RecompLauncherCSettings& s, const Row& row) {
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&s) + row.offset);
}
char* text_field(RecompLauncherCSettings& s, const Row& row) { return reinterpret_cast<char*>(&s) + row.offset; }
const char* text_field(const RecompLauncherCSettings& s, const Row& row) {
    return reinterpret_cast<const char*>(&s) + row.offset;
}

// The gate is part of the match: a known key whose offer is off gives null, and load_line passes
// over it as it does an unknown key.
const Row* find_row(const std::string& section, const std::string& key, const RecompLauncherCConfig& config) {
    for (const Row& row : kSettings) {
        if (equal(row.section, section.c_str()) && equal(row.key, key.c_str()) && gate_open(row.gate, config)) {
            return &row;
        }
    }
    return nullptr;
}

void apply_value(RecompLauncherCSettings& s, const Row& row, const std::string& value) {
    if (row.kind == Kind::text) {
        // The strict comparison leaves room for the terminator that the + 1 copies. A text that
        // does not fit is dropped whole rather than cut, and the field keeps its earlier value.
        if (value.size() < row.size) std::memcpy(text_field(s, row), value.c_str(), value.size() + 1);
        return;
    }
    int v = 0;
    // Cuts a trailing remark first, so "80 ; quiet" converts as "80". Text rows have returned
    // above, so a '#' or ';' inside a path survives.
    if (convert(row, trim(value.substr(0, value.find_first_of("#;"))), &v)) int_field(s, row) = v;
}

// One line of the file; sections and keys are tracked across calls through `section`.
void load_line(const std::string& raw, std::string* section, RecompLauncherCSettings& s,
               const RecompLauncherCConfig& config) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // In "[Sound]" the bracket is at position 6, so five characters from position 1 are taken.
        // A header without a closing bracket clears the section; no row has an empty one, so the
        // keys below it are ignored until the next header.
        const size_t close = line.find(']');
        *section = close == std::string::npos ? std::string() : trim(line.substr(1, close - 1)).substr(0, kMaxSection);
        return;
    }
    // Splits at the first '=', so later ones stay in the value. When a key is repeated, the last
    // acceptable value wins.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    if (const Row* row = find_row(*section, trim(line.substr(0, eq)), config)) apply_value(s, *row, trim(line.substr(eq + 1)));
}

// Reads one line of at most kMaxLine characters; a longer one is consumed and reported as too long.
bool read_line(std::FILE* file, std::string* line, bool* too_long) {
    line->clear();
    *too_long = false;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // The 2048th character sets the flag, and the loop still runs on to the newline; otherwise
        // the tail would be taken for a line of its own.
        if (line->size() == kMaxLine) *too_long = true;
        if (!*too_long) line->push_back(static_cast<char>(c));
    }
    // An empty line counts as read because its newline was seen, and so does a last line without a
    // newline. False means that no character was left.
    return any;
}

// Searches within the field only, so save_row can turn down an unterminated buffer before strcmp
// would run past its end.
bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

template <size_t N> const char* word_of(const Word (&words)[N], int value) {
    for (const Word& w : words) {
        if (w.value == value) return w.text;
    }
    return "";
}

// Several words can load as the same value, so aspect and vsync have output tables with one word
// for each value. Integers and booleans are written as decimals: a boolean that was loaded from
// "true" is saved as "1" once it has changed.
std::string save_text(const Row& row, int value) {
    constexpr Word kAspectOut[] = {{"4:3", 0}, {"8:7", 1}, {"1:1", 2}};
    constexpr Word kVsyncOut[] = {{"1", 1}, {"0", 2}, {"adaptive", 3}};
    switch (row.kind) {
    case Kind::output_method: return word_of(kOutputWords, value);
    case Kind::display_aspect: return word_of(kAspectOut, value);
    case Kind::vsync: return word_of(kVsyncOut, value);
    default: return std::to_string(value);
    }
}

void save_row(const char* path, const Row& row, const RecompLauncherCSettings& now, const RecompLauncherCSettings& before) {
    if (row.kind == Kind::text) {
        const char* a = text_field(now, row);
        const char* b = text_field(before, row);
        if (!terminated(a, row.size) || !terminated(b, row.size) || std::strcmp(a, b) == 0) return;
        // A line break inside the value would split it over several lines of the file, and a later
        // load would read the rest as keys or headers.
        if (std::strpbrk(a, "\r\n")) return;
        launcher_ini_kv_write(path, row.section, row.key, a);
        return;
    }
    const int v = int_field(now, row);
    // A value outside the row's range is not written, so the file keeps the text it had.
    if (v == int_field(before, row) || v < row.min || v > row.max) return;
    launcher_ini_kv_write(path, row.section, row.key, save_text(row, v).c_str());
}

// Source 2 alone gives "true"; a change from 0 to 1 therefore writes "false".
void save_gamepad_switch(const char* path, const char* key, int now, int before) {
    if (now != before) launcher_ini_kv_write(path, "GamepadMap", key, now == 2 ? "true" : "false");
}

}  // namespace

extern "C" {

// The loop stops where the shorter text ends, and the last comparison holds only if both ended
// there: "Sound" against "Sounds" leaves a terminator facing 's'. Folding by hand keeps the result
// independent of the locale.
int equal(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return 0;
    }
    return *a == *b;
}

int launcher_settings_supported(const RecompLauncherCConfig* config) {
    return config && config->system_label && equal(config->system_label, "SUPER NINTENDO");
}

void launcher_settings_load(RecompLauncherCSettings* settings, const RecompLauncherCConfig* config) {
    if (!settings || !launcher_settings_supported(config)) return;
    std::FILE* file = std::fopen(config_file(*config), "rb");
    // Without a file the record keeps the values the caller put in it, so defaults must be set
    // before loading.
    if (!file) return;
    std::string line;
    std::string section;
    bool too_long = false;
    while (read_line(file, &line, &too_long)) {
        if (!too_long) load_line(line, &section, *settings, *config);
    }
    std::fclose(file);
}

void launcher_settings_save(const RecompLauncherCSettings* settings, const RecompLauncherCSettings* before,
                            const RecompLauncherCConfig* config) {
    if (!settings || !before || !launcher_settings_supported(config)) return;
    const char* path = config_file(*config);
    for (const Row& row : kSettings) {
        if (gate_open(row.gate, *config)) save_row(path, row, *settings, *before);
    }
    // The table has already saved these two sources as SourceP1 and SourceP2. The switches restate
    // them under keys that have no row, so loading does not read them back.
    save_gamepad_switch(path, "EnableGamepad1", settings->player_source[0], before->player_source[0]);
    save_gamepad_switch(path, "EnableGamepad2", settings->player_source[1], before->player_source[1]);
}
}
