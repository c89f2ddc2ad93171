/*
 * Every public call finds the store for its spec's address, loads the ini file into it when
 * needed, then reads or edits one pad's record in memory. An edit ends by building the whole file
 * again from the records and the foreign lines still on disk, so the memory copy wins inside the
 * store's own sections. The stores are static and shared by all callers without a lock, and
 * pointers to records point into them, so their contents change with the next load. Loading goes
 * from defaults to file to repair, in that order, because each step builds on the one before.
 */
#include "launcher/binds/stores/pad_binds.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "base/text_format.h"
#include "base/text_parse.h"
#include "base/utf8_text.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/launcher_text.h"

namespace {

namespace binds = kelvarune::binds;

// Sizes the fixed source arrays; input_count clamps a spec to it, so a larger spec has its later
// inputs ignored rather than read past the end.
constexpr int kMaxInputs = 24;
constexpr int kMaxPads = 16;
// This limit and those below it count bytes, not characters. An id must be cut to this length
// before it is compared, since records hold the cut form.
constexpr size_t kMaxId = 39;
constexpr size_t kMaxName = 63;
constexpr size_t kMaxSource = 47;
constexpr size_t kMaxPath = 1023;
constexpr size_t kMaxSection = 95;
constexpr size_t kMaxKey = 31;
// The length of "name_custom", the longest fixed key in a pad section, so the equals signs line up
// even when all input names are short.
constexpr int kMinKeyWidth = 11;
// Holds the carriage return too, so a line from a file with Windows line ends strips clean.
constexpr std::string_view kSpaces = " \t\r\n\v\f";

using Sources = std::array<std::string, kMaxInputs>;

// One slot of the store's fixed array. A slot with used false is free, and its other fields then
// mean nothing. In sources an empty string is an unbound input, written to the file as "none".
struct PadMap {
    std::string id;
    std::string name;
    bool name_custom = false;
    int deadzone = 0;
    Sources sources;
    bool used = false;
};

// A null spec marks a free store. The path is kept because write_ini saves to it and ensure_init
// compares it to decide on a reload.
struct PadStore {
    const lks_pad_spec* spec = nullptr;
    Sources mapping;  // the file's [mapping]: what a new pad starts from
    std::array<PadMap, kMaxPads> maps;
    bool loaded = false;
    std::string path;
};

// A store stays with its spec once claimed; nothing here gives it back.
PadStore s_stores[LKS_PAD_MAX_STORES];

std::string cut(std::string_view text, size_t limit) {
    return std::string(text.substr(0, kelvarune::utf8_prefix(text, limit)));
}

std::string lower_cut(std::string_view text, size_t limit) { return kelvarune::lower_ascii(cut(text, limit)); }

std::string_view text_of(const char* s) { return s ? s : ""; }

// Clamps while the value is still a long, so a huge number in the file becomes 100 instead of
// wrapping when narrowed to int.
int clamp_deadzone(long v) { return static_cast<int>(std::clamp(v, 0L, 100L)); }

int input_count(const lks_pad_spec* spec) { return std::clamp(spec->input_count, 0, kMaxInputs); }

// Tests against the clamped count, so an index that passes is also within the source arrays.
bool valid_input(const lks_pad_spec* spec, int input) { return input >= 0 && input < input_count(spec); }

std::string_view default_source(const lks_pad_spec* spec, int i) {
    return spec->default_sources ? text_of(spec->default_sources[i]) : "";
}

// Compares ids exactly, case included. Ids read from the file are in lower case, as SDL writes its
// GUID text. An empty id matches nothing.
PadMap* find_map(PadStore& store, std::string_view id) {
    if (id.empty()) return nullptr;
    for (PadMap& m : store.maps) {
        if (m.used && m.id == id) return &m;
    }
    return nullptr;
}

// A record is made by the first mention of its pad; a new pad starts from the file's [mapping].
PadMap* alloc_map(PadStore& store, std::string_view id_text) {
    // Cut before the lookup, or an overlong id would miss its own stored record and take a second
    // slot.
    const std::string id = cut(id_text, kMaxId);
    if (id.empty()) return nullptr;
    if (PadMap* found = find_map(store, id)) return found;
    // Takes the lowest free slot, so a pad added after a deletion can come before older ones in
    // the file and in lks_pad_binds_known_at. With all 16 slots used the new pad is refused.
    auto free = std::find_if(store.maps.begin(), store.maps.end(), [](const PadMap& m) { return !m.used; });
    if (free == store.maps.end()) return nullptr;
    *free = PadMap{};
    free->used = true;
    free->deadzone = clamp_deadzone(store.spec->default_deadzone);
    free->id = id;
    // Uses the mapping as it stands at this moment. A pad first named in a [gamepads] section
    // above [mapping] therefore starts from the spec's defaults, and its own section replaces them
    // later. An input unbound in [mapping] also takes the spec's default.
    for (int i = 0; i < input_count(store.spec); ++i)
        free->sources[i] = store.mapping[i].empty() ? std::string(default_source(store.spec, i)) : store.mapping[i];
    return &*free;
}

// Only the first of several comma-separated sources is kept.
void parse_mapping_line(const lks_pad_spec* spec, Sources& sources, std::string_view key, std::string_view value) {
    // The file's key is lowered but the spec's name is not, so input names in a spec have to be in
    // lower case to match.
    const std::string name = lower_cut(key, kMaxKey);
    for (int i = 0; i < input_count(spec); ++i) {
        if (name != text_of(spec->input_names[i])) continue;
        std::string_view v = std::string_view(value).substr(0, kMaxSource);
        // For example "DPUP, leftx-" is cut at the comma to "DPUP" and stored as "dpup".
        v = binds::strip(v.substr(0, v.find(',')), kSpaces, kSpaces);
        std::string source = kelvarune::lower_ascii(std::string(v));
        // append_sources writes "none" for an unbound input, and this turns it back into the empty
        // string used in memory.
        if (source == "none" || source == "disabled") source.clear();
        sources[i] = cut(source, kMaxSource);
        return;
    }
}

// A d-pad direction that took over another direction's default, while that direction still holds
// it, goes back to its own default.
bool heal_cardinals(const lks_pad_spec* spec, Sources& sources) {
    // Negative starts and counts become 0 and the end stops at the input count, so a bad range in
    // the spec leaves the loop with fewer inputs or none.
    const int start = std::max(spec->cardinal_start, 0);
    const int end = std::min(input_count(spec), start + std::max(spec->cardinal_count, 0));
    bool changed = false;
    for (int i = start; i < end; ++i) {
        // An unbound direction is left alone, as is one that already holds its own default.
        if (sources[i].empty() || sources[i] == default_source(spec, i)) continue;
        for (int j = start; j < end; ++j) {
            // With up and down both on "dpdown", up goes back to "dpup". A deliberate swap, up on
            // "dpdown" and down on "dpup", is kept, because down no longer holds its own default.
            if (j != i && sources[i] == default_source(spec, j) && sources[j] == default_source(spec, j)) {
                sources[i] = std::string(default_source(spec, i));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// As atoi reads it, saturating instead of overflowing.
long leading_int(std::string_view value) { return std::strtol(std::string(value).c_str(), nullptr, 10); }

// Handles one key of a [mapping.<id>] section. A dead zone without leading digits, such as "abc",
// reads as 0, and "12x" reads as 12; a key that is none of the three fixed words is tried as an
// input name.
void apply_pad_key(PadMap& map, const lks_pad_spec* spec, std::string_view key, std::string_view value) {
    const std::string word = lower_cut(key, kMaxKey);
    if (word == "deadzone") {
        map.deadzone = clamp_deadzone(leading_int(value));
    } else if (word == "name_custom") {
        map.name_custom = leading_int(value) != 0;
    } else if (word == "name") {
        // Only fills a gap, while a [gamepads] line overwrites. A non-empty name there wins
        // whichever section comes first.
        if (map.name.empty()) map.name = cut(value, kMaxName);
    } else {
        parse_mapping_line(spec, map.sources, key, value);
    }
}

// The section being read. The pad is held by id rather than by pointer, so apply_line looks it up
// again and simply ignores the lines of a pad that found no room.
struct Section {
    std::string name;
    std::string pad_id;  // for "mapping.<id>"
};

// The line must start with '['. Without a closing bracket the rest of the line is the name. Text
// after the bracket is ignored.
Section section_of(PadStore& store, std::string_view line) {
    std::string_view name = line.substr(1);
    Section s{lower_cut(name.substr(0, name.find(']')), kMaxSection), {}};
    constexpr std::string_view kPadPrefix = "mapping.";
    // The length test keeps "[mapping.]" from counting as a pad with an empty id.
    if (s.name.size() > kPadPrefix.size() && s.name.compare(0, kPadPrefix.size(), kPadPrefix) == 0) {
        s.pad_id = cut(std::string_view(s.name).substr(kPadPrefix.size()), kMaxId);
        // Makes the record at once, so a pad whose section has no keys is still remembered.
        alloc_map(store, s.pad_id);
    }
    return s;
}

void apply_line(PadStore& store, const Section& section, std::string_view line) {
    // Splits at the first equals sign, so a pad's name may contain others. A line without one is
    // ignored.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = binds::strip(line.substr(0, eq), "", kSpaces);
    const std::string_view value = binds::strip(line.substr(eq + 1), kSpaces, "");
    if (section.name == "mapping") {
        parse_mapping_line(store.spec, store.mapping, key, value);
    } else if (!section.pad_id.empty()) {
        if (PadMap* map = find_map(store, section.pad_id)) apply_pad_key(*map, store.spec, key, value);
    } else if (section.name == "gamepads") {
        if (PadMap* map = alloc_map(store, lower_cut(key, kMaxId))) map->name = cut(value, kMaxName);
    }
}

// Later lines override earlier ones for a source, dead zone or custom flag. Keys above the first
// section header belong to no section and have no effect.
void load_ini(PadStore& store, std::string_view text) {
    Section section;
    for (std::string_view piece : binds::line_pieces(text)) {
        const std::string_view line = binds::strip(piece, kSpaces, kSpaces);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[')
            section = section_of(store, line);
        else
            apply_line(store, section, line);
    }
}

// Run before each load, so nothing from an earlier path survives. Sources beyond the spec's count
// are emptied rather than left stale.
void reset_store(PadStore& store) {
    for (int i = 0; i < kMaxInputs; ++i)
        store.mapping[i] = i < input_count(store.spec) ? std::string(default_source(store.spec, i)) : std::string();
    store.maps = {};
}

// Lowers and cuts the name just as section_of does, so the sections dropped from the kept text are
// those that file_text writes again. If the two differed, a section could be written twice or
// lost.
bool is_own_section(std::string_view line) {
    std::string_view name = line.substr(1);
    const std::string lower = lower_cut(name.substr(0, name.find(']')), kMaxSection);
    return lower == "mapping" || lower.compare(0, 8, "mapping.") == 0 || lower == "gamepads";
}

// The lines outside [gamepads] and the mapping sections, without blank lines.
std::string foreign_content(std::string_view text) {
    std::string kept;
    bool skipping = false;
    // Reads raw lines, so indentation is kept; only the line end is normalised to a plain newline.
    for (std::string_view line : binds::split_lines(text)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::string_view lead = binds::strip(line, " \t", "");
        // Only a header changes the state. Lines above the first header are kept, and a comment
        // inside [mapping] goes with its section. The empty test is for lines made of blanks
        // alone.
        if (!lead.empty() && lead[0] == '[') skipping = is_own_section(lead);
        if (skipping) continue;
        kept.append(line);
        kept += '\n';
    }
    return kept;
}

// With a longest input name of 6 characters the width is 11; with one of 14 it is 14. A positive
// width in the spec is used as given, and a key longer than it is not cut.
int key_width(const lks_pad_spec* spec) {
    if (spec->key_width >= 1) return spec->key_width;
    int width = kMinKeyWidth;
    for (int i = 0; i < input_count(spec); ++i)
        width = std::max(width, static_cast<int>(text_of(spec->input_names[i]).size()));
    return width;
}

void append_sources(std::string& out, const lks_pad_spec* spec, const Sources& sources, int width) {
    for (int i = 0; i < input_count(spec); ++i) {
        const std::string& s = sources[i];
        kelvarune::appendf(out, "%-*s = %s\n", width, spec->input_names[i], s.empty() ? "none" : s.c_str());
    }
}

// Kept lines go on top, then names, the default mapping and the pads. The seed text is used only
// when nothing was kept, so it is not added again on each write.
std::string file_text(const PadStore& store, std::string top) {
    const lks_pad_spec* spec = store.spec;
    const int width = key_width(spec);
    std::string out = top.empty() ? std::string(text_of(spec->seed_text)) : std::move(top);
    const bool named = std::any_of(store.maps.begin(), store.maps.end(),
                                   [](const PadMap& m) { return m.used && !m.name.empty(); });
    // The [gamepads] header is left out when no pad has a name.
    if (named) {
        out += "[gamepads]\n";
        for (const PadMap& m : store.maps) {
            if (m.used && !m.name.empty()) kelvarune::appendf(out, "%s = %s\n", m.id.c_str(), m.name.c_str());
        }
        out += '\n';
    }
    out += "[mapping]\n";
    append_sources(out, spec, store.mapping, width);
    out += '\n';
    for (const PadMap& m : store.maps) {
        if (!m.used) continue;
        kelvarune::appendf(out, "[mapping.%s]\n", m.id.c_str());
        kelvarune::appendf(out, "%-*s = %d\n", width, "deadzone", clamp_deadzone(m.deadzone));
        kelvarune::appendf(out, "%-*s = %d\n", width, "name_custom", m.name_custom ? 1 : 0);
        append_sources(out, spec, m.sources, width);
        out += '\n';
    }
    return out;
}

// Lines the game or the user added outside the store's sections survive; a file that is there
// but cannot be read is not replaced.
int write_ini(const PadStore& store) {
    std::string text;
    const binds::Existing found = binds::read_existing(store.path, text);
    if (found == binds::Existing::kUntouchable) return 0;
    return binds::write_replacing(store.path, file_text(store, foreign_content(text))) ? 1 : 0;
}

// One line that starts with one of the probes is enough. Case matters, and leading blanks do not.
// The caller must have checked that the probe list is not null.
bool has_probe_line(const lks_pad_spec* spec, std::string_view text) {
    for (std::string_view piece : binds::line_pieces(text)) {
        const std::string_view line = binds::strip(piece, kSpaces, "");
        for (const char* const* p = spec->layout_probes; *p; ++p) {
            if (line.substr(0, std::string_view(*p).size()) == *p) return true;
        }
    }
    return false;
}

// Loads the file and rewrites it when it is missing, was repaired or lacks the current layout.
void load(PadStore& store, const char* path) {
    // Set first, since both the read and the possible write below use the store's path.
    store.path = cut(text_of(path), kMaxPath);
    reset_store(store);
    std::string text;
    const binds::Existing found = binds::read_existing(store.path, text);
    if (found == binds::Existing::kRead) load_ini(store, text);
    // Runs after the whole file is read, because the repair compares directions with each other
    // and needs their final sources.
    bool healed = heal_cardinals(store.spec, store.mapping);
    for (PadMap& m : store.maps) {
        // The call stands before "|| healed" on purpose: the other way round, one repaired pad
        // would stop the rest from being repaired.
        if (m.used) healed = heal_cardinals(store.spec, m.sources) || healed;
    }
    const bool probes = store.spec->layout_probes && *store.spec->layout_probes;
    // A file that exists but cannot be read leads to no write, and the store then works from the
    // defaults.
    if (found == binds::Existing::kMissing ||
        (found == binds::Existing::kRead && (healed || (probes && !has_probe_line(store.spec, text)))))
        write_ini(store);
    // Set even when reading or writing failed, so a call with the same path does not try again
    // until lks_pad_binds_init clears it.
    store.loaded = true;
}

// Takes the first store without a spec. When all are taken the message goes to stderr and callers
// treat the null as nothing to do.
PadStore* claim_store(const lks_pad_spec* spec) {
    for (PadStore& s : s_stores) {
        if (!s.spec) {
            s = PadStore{};
            s.spec = spec;
            return &s;
        }
    }
    std::fprintf(stderr, "[pad_binds] no free store for spec %p — raise LKS_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
}

// The spec's store, claimed on its first use; null when none is free.
PadStore* store_of(const lks_pad_spec* spec) {
    // Free stores hold a null spec, so a null argument would match one of them; callers rule it
    // out first.
    for (PadStore& s : s_stores) {
        if (s.spec == spec) return &s;
    }
    return claim_store(spec);
}

// The store loaded from `path`: read again whenever the path changes.
PadStore* ensure_init(const lks_pad_spec* spec, const char* path) {
    PadStore* store = spec ? store_of(spec) : nullptr;
    if (!store) return nullptr;
    // Only a non-empty path equal to the stored one reuses the memory. A null path stands for
    // "input.ini" and loads the file on each call.
    if (store->loaded && path && !store->path.empty() && store->path == path) return store;
    load(*store, path ? path : "input.ini");
    return store;
}

// The pad's record, made when it is new; null when there is no store or no room.
struct Target {
    PadStore* store;
    PadMap* map;
};

// For calls that change a pad. The record it makes exists only in memory until the caller writes
// the file.
Target target(const lks_pad_spec* spec, const char* path, const char* pad_id) {
    PadStore* store = ensure_init(spec, path);
    if (!store || !pad_id || !*pad_id) return {nullptr, nullptr};
    return {store, alloc_map(*store, pad_id)};
}

// For calls that only ask: unlike target it never adds a record, so asking about a strange pad
// does not use up a slot.
const PadMap* known(const lks_pad_spec* spec, const char* path, const char* pad_id) {
    PadStore* store = ensure_init(spec, path);
    return store && pad_id ? find_map(*store, cut(pad_id, kMaxId)) : nullptr;
}

// The text is copied to a string first because a view need not end in a null, which the C-string
// call relies on.
void copy_out(char* out, int size, std::string_view text) {
    if (out && size > 0) launcher_text_set(out, static_cast<size_t>(size), std::string(text).c_str());
}

// Axis "leftx" with direction -1 gives "leftx-", and with 0 or 1 "leftx+". A button code SDL does
// not know gives the empty string, which unbinds the input.
std::string source_name(int kind, int code, int direction) {
    if (kind == 1) {
        const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
        return name ? name : "";
    }
    if (kind != 2) return "";
    const char* axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
    char text[32];
    std::snprintf(text, sizeof text, "%s%c", axis ? axis : "axis", direction < 0 ? '-' : '+');
    return text;
}

}  // namespace

void lks_pad_binds_init(const lks_pad_spec* spec, const char* path) {
    PadStore* store = spec ? store_of(spec) : nullptr;
    if (!store) return;
    // Without this ensure_init would return the records in memory when the path is unchanged.
    store->loaded = false;
    ensure_init(spec, path ? path : "input.ini");
}

int lks_pad_binds_remember(const lks_pad_spec* spec, const char* path, const char* pad_id, const char* name,
                           int deadzone) {
    const Target t = target(spec, path, pad_id);
    if (!t.map) return 0;
    const std::string_view given = text_of(name);
    // A name the user chose is kept, while one reported by the device may be replaced by a newer
    // report.
    if (!given.empty() && given != "Gamepad" && (!t.map->name_custom || t.map->name.empty()))
        t.map->name = cut(given, kMaxName);
    if (deadzone >= 0) t.map->deadzone = clamp_deadzone(deadzone);
    return write_ini(*t.store);
}

int lks_pad_binds_save_profile(const lks_pad_spec* spec, const char* path, const char* pad_id, const char* name,
                               int custom, int deadzone) {
    const Target t = target(spec, path, pad_id);
    if (!t.map) return 0;
    // An empty name keeps the stored one, but the custom flag below is still taken from the
    // caller.
    if (name && *name) t.map->name = cut(name, kMaxName);
    t.map->name_custom = custom != 0;
    t.map->deadzone = clamp_deadzone(deadzone < 0 ? spec->default_deadzone : deadzone);
    return write_ini(*t.store);
}

int lks_pad_binds_rename(const lks_pad_spec* spec, const char* path, const char* pad_id, const char* name) {
    // Checked before target, so a refused rename neither loads the file nor makes a record.
    if (!name || !*name) return 0;
    const Target t = target(spec, path, pad_id);
    if (!t.map) return 0;
    t.map->name = cut(name, kMaxName);
    // Marks the name as the user's, which stops lks_pad_binds_remember from replacing it.
    t.map->name_custom = true;
    return write_ini(*t.store);
}

int lks_pad_binds_delete(const lks_pad_spec* spec, const char* path, const char* pad_id) {
    PadStore* store = ensure_init(spec, path);
    // Looks the pad up without making it, so deleting an unknown pad writes nothing. Clearing the
    // record frees its slot, and the pad starts as a new one when next used.
    PadMap* map = store && pad_id ? find_map(*store, cut(pad_id, kMaxId)) : nullptr;
    if (!map) return 0;
    *map = PadMap{};
    return write_ini(*store);
}

int lks_pad_binds_set(const lks_pad_spec* spec, const char* path, const char* pad_id, int input, int kind, int code,
                      int direction) {
    // The input is checked before target, so a bad index does not leave a new record behind.
    if (!spec || !valid_input(spec, input)) return 0;
    const Target t = target(spec, path, pad_id);
    if (!t.map) return 0;
    t.map->sources[input] = source_name(kind, code, direction);
    return write_ini(*t.store);
}

int lks_pad_binds_reset(const lks_pad_spec* spec, const char* path, const char* pad_id) {
    const Target t = target(spec, path, pad_id);
    if (!t.map) return 0;
    // Goes to the spec's defaults, not to the file's [mapping] that a new pad starts from. Name
    // and dead zone stay.
    for (int i = 0; i < input_count(spec); ++i) t.map->sources[i] = std::string(default_source(spec, i));
    return write_ini(*t.store);
}

void lks_pad_binds_label(const lks_pad_spec* spec, const char* path, const char* pad_id, int input, char* out,
                         int out_size) {
    if (!out || out_size <= 0) return;
    PadStore* store = ensure_init(spec, path);
    // The view may point into the store's strings, so it is copied out before anything can load
    // the store again.
    std::string_view label = "(unbound)";
    if (store && valid_input(spec, input)) {
        const PadMap* map = pad_id ? find_map(*store, cut(pad_id, kMaxId)) : nullptr;
        if (map && !map->sources[input].empty())
            label = map->sources[input];
        else if (!store->mapping[input].empty())
            label = store->mapping[input];
        else if (!default_source(spec, input).empty())
            label = default_source(spec, input);
    }
    copy_out(out, out_size, label);
}

// The count is the upper bound for the index of lks_pad_binds_known_at.
int lks_pad_binds_known_count(const lks_pad_spec* spec, const char* path) {
    PadStore* store = ensure_init(spec, path);
    if (!store) return 0;
    const auto used = [](const PadMap& m) { return m.used; };
    return static_cast<int>(std::count_if(store->maps.begin(), store->maps.end(), used));
}

int lks_pad_binds_known_at(const lks_pad_spec* spec, const char* path, int index, char* id_out, int id_size,
                           char* name_out, int name_size) {
    PadStore* store = ensure_init(spec, path);
    if (!store || index < 0) return 0;
    for (const PadMap& m : store->maps) {
        // The index drops only on used slots, because the test stops early on free ones. With
        // index 2, two used records are passed over and the third is returned.
        if (!m.used || index-- > 0) continue;
        copy_out(id_out, id_size, m.id);
        std::string name = m.name;
        // The last eight characters of the id tell unnamed pads apart: "0123456789abcdef" gives
        // "Controller …89abcdef". The made-up name is not stored.
        if (name.empty() || name == "Gamepad")
            name = m.id.size() >= 8 ? "Controller …" + m.id.substr(m.id.size() - 8) : "Controller";
        copy_out(name_out, name_size, name);
        return 1;
    }
    return 0;
}

void lks_pad_binds_name(const lks_pad_spec* spec, const char* path, const char* pad_id, char* out, int size) {
    // Cleared first, so an unknown pad leaves an empty text and not the buffer's old contents.
    copy_out(out, size, "");
    const PadMap* map = known(spec, path, pad_id);
    if (map) copy_out(out, size, map->name);
}

int lks_pad_binds_name_is_custom(const lks_pad_spec* spec, const char* path, const char* pad_id) {
    const PadMap* map = known(spec, path, pad_id);
    return map && map->name_custom ? 1 : 0;
}

int lks_pad_binds_deadzone(const lks_pad_spec* spec, const char* path, const char* pad_id) {
    // Needed because the fallback below reads the spec.
    if (!spec) return 0;
    const PadMap* map = known(spec, path, pad_id);
    return map ? clamp_deadzone(map->deadzone) : spec->default_deadzone;
}

// "saves/game.ini" with "input.ini" gives "saves/input.ini"; a file path without a folder gives
// the bare name, and an empty name gives an empty result.
void lks_pad_binds_sibling_path(const char* file_path, const char* name, char* out, int size) {
    if (!out || size <= 0) return;
    const std::string_view file = text_of(file_path);
    const size_t sep = file.find_last_of("/\\");
    if (!name || !*name) return copy_out(out, size, "");
    if (sep == std::string_view::npos) return copy_out(out, size, name);
    copy_out(out, size, std::string(file.substr(0, sep + 1)) + name);
}
