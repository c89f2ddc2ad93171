/*
 * Holds 72 entries (2 devices, 18 inputs, 2 indexes), fills them from built-in defaults, lays a
 * text file over them and writes them all back after a change. The first get, set or reset loads
 * the file through ensure_loaded; after that the path given to a call decides only where a change
 * is saved, and init is what reads a file again. Kind numbers tie the parts together: they index
 * the words used by the parser and the writer, and they choose the label's form. Labels are made
 * from their arguments alone and need no loading.
 */
#include "launcher/binds/stores/n64_binds.h"

#include <SDL.h>

#include <iterator>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "launcher/binds/ini/ini_text.h"
#include "launcher/launcher_text.h"

namespace {

namespace binds = kelvarune::binds;

constexpr int kDevices = 2;
constexpr int kInputs = 18;
constexpr int kIndexes = 2;

// `kind` says how to read `value` and is also the position of its word in kFieldWord.
struct Entry {
    int32_t kind;
    int32_t value;
};

// Not the same as a zero-filled Entry, whose value would be 0 instead of -1.
constexpr Entry kNone = {0, -1};
constexpr Entry key(int32_t code) { return {1, code}; }
constexpr Entry button(int32_t b) { return {2, b}; }
constexpr Entry axis_plus(int32_t a) { return {3, a}; }
constexpr Entry axis_minus(int32_t a) { return {4, a}; }

using DeviceTable = Entry[kInputs][kIndexes];

// The order sets the input numbers, so both default tables must follow it row by row. The names
// are also what the file stores; a renamed input no longer matches lines saved earlier.
constexpr const char* kN64InputKey[kInputs] = {
    "A",       "B",        "Z",       "START",  "DPAD_UP",    "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",
    "R",       "C_UP",     "C_DOWN",  "C_LEFT", "C_RIGHT",    "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT",
};

// Z and START have a second key; the other inputs leave index 1 empty.
constexpr DeviceTable kN64DefaultsKb = {
    {key(SDL_SCANCODE_X), kNone},      {key(SDL_SCANCODE_Z), kNone},
    {key(SDL_SCANCODE_LSHIFT), key(SDL_SCANCODE_SPACE)},
    {key(SDL_SCANCODE_RETURN), key(SDL_SCANCODE_KP_ENTER)},
    {key(SDL_SCANCODE_UP), kNone},     {key(SDL_SCANCODE_DOWN), kNone},
    {key(SDL_SCANCODE_LEFT), kNone},   {key(SDL_SCANCODE_RIGHT), kNone},
    {key(SDL_SCANCODE_Q), kNone},      {key(SDL_SCANCODE_E), kNone},
    {key(SDL_SCANCODE_I), kNone},      {key(SDL_SCANCODE_K), kNone},
    {key(SDL_SCANCODE_J), kNone},      {key(SDL_SCANCODE_L), kNone},
    {key(SDL_SCANCODE_W), kNone},      {key(SDL_SCANCODE_S), kNone},
    {key(SDL_SCANCODE_A), kNone},      {key(SDL_SCANCODE_D), kNone},
};

// SDL's vertical axes grow downward, so C_UP and STICK_UP take the minus side. Either trigger
// works as Z.
constexpr DeviceTable kN64DefaultsPad = {
    {button(SDL_CONTROLLER_BUTTON_A), kNone},
    {button(SDL_CONTROLLER_BUTTON_B), kNone},
    {axis_plus(SDL_CONTROLLER_AXIS_TRIGGERLEFT), axis_plus(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)},
    {button(SDL_CONTROLLER_BUTTON_START), kNone},
    {button(SDL_CONTROLLER_BUTTON_DPAD_UP), kNone},
    {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), kNone},
    {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), kNone},
    {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), kNone},
    {button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), kNone},
    {button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), kNone},
    {axis_minus(SDL_CONTROLLER_AXIS_RIGHTY), kNone},
    {axis_plus(SDL_CONTROLLER_AXIS_RIGHTY), kNone},
    {axis_minus(SDL_CONTROLLER_AXIS_RIGHTX), kNone},
    {axis_plus(SDL_CONTROLLER_AXIS_RIGHTX), kNone},
    {axis_minus(SDL_CONTROLLER_AXIS_LEFTY), kNone},
    {axis_plus(SDL_CONTROLLER_AXIS_LEFTY), kNone},
    {axis_minus(SDL_CONTROLLER_AXIS_LEFTX), kNone},
    {axis_plus(SDL_CONTROLLER_AXIS_LEFTX), kNone},
};

// Pointers to whole tables, so an entry is read as (*kDefaults[device])[input][index].
constexpr const DeviceTable* kDefaults[kDevices] = {&kN64DefaultsKb, &kN64DefaultsPad};
constexpr const char* kDeviceName[kDevices] = {"kb", "pad"};

// The field word of kinds 1..7; kind 0 is "none".
constexpr const char* kFieldWord[] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
// Eight, "none" included; a kind must be below this to index kFieldWord.
constexpr int32_t kKinds = static_cast<int32_t>(std::size(kFieldWord));

constexpr char kHeader[] =
    "# Ashgrove input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

// All zero until load_file has run, which is why the calls that read or change it load first.
Entry s_binds[kDevices][kInputs][kIndexes];
bool s_init = false;

std::string path_or_default(const char* path) { return path && *path ? path : "input.cfg"; }

// The casts turn a negative number into a huge one, so one comparison checks both ends.
bool in_range(int device, int input, int index) {
    return static_cast<unsigned>(device) < kDevices && static_cast<unsigned>(input) < kInputs &&
           static_cast<unsigned>(index) < kIndexes;
}

// Changes memory only and expects a device of 0 or 1; saving is left to the caller.
void default_device(int device) {
    for (int i = 0; i < kInputs; ++i) {
        for (int x = 0; x < kIndexes; ++x) s_binds[device][i][x] = (*kDefaults[device])[i][x];
    }
}

// On false, `entry` may already be partly filled, so the caller must drop it.
bool parse_field(std::string_view field, Entry& entry) {
    if (field == "none") {
        entry = kNone;
        return true;
    }
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos || !binds::scan_int(field.substr(colon + 1), entry.value)) return false;
    // The search starts after "none": "axis+" is found at 2 and becomes kind 3. An unknown word
    // ends as kind 0 and is refused, and so is "none" with a number after it.
    entry.kind = binds::index_of(field.substr(0, colon), kFieldWord + 1, kKinds - 1) + 1;
    return entry.kind > 0;
}

// "<dev>.<input>.<idx>=<field>" exactly: nothing is trimmed, names match case and all.
void apply_line(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq);
    // For "pad.C_UP.1" the dots are at 3 and 8, so the input name is the 4 characters from
    // position 4. A key with a single dot has no index and is ignored.
    const size_t first = key.find('.');
    const size_t last = key.rfind('.');
    if (first == std::string_view::npos || first == last) return;
    const int device = binds::index_of(key.substr(0, first), kDeviceName);
    const int input = binds::index_of(key.substr(first + 1, last - first - 1), kN64InputKey);
    int32_t index = -1;
    Entry entry{};
    // The whole line is checked before anything is stored, so a bad line leaves the entry as it
    // was.
    if (device < 0 || input < 0 || !binds::scan_int(key.substr(last + 1), index) || !in_range(device, input, index) ||
        !parse_field(line.substr(eq + 1), entry)) {
        return;
    }
    // Since index 0 also clears index 1, a line for index 1 counts only after the one for index 0.
    // A file with just "kb.Z.0=key:29" therefore loses the default Space on Z.
    s_binds[device][input][index] = entry;
    // An input named only at index 0 has a single binding.
    if (index == 0) s_binds[device][input][1] = kNone;
}

void load_file(const std::string& path) {
    // Done before the read, so a missing or unreadable file leaves a complete set of defaults.
    for (int d = 0; d < kDevices; ++d) default_device(d);
    std::string text;
    if (binds::read_existing(path, text) != binds::Existing::kRead) return;
    // Line ends are cut off here because apply_line trims nothing: "none" followed by a carriage
    // return would not match.
    for (std::string_view line : binds::line_pieces(text)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') apply_line(line);
    }
}

// A cleared entry is written as "none" rather than left out: left out, it would come back as
// its default on the next start.
void save_file(const std::string& path) {
    std::string out = kHeader;
    for (int d = 0; d < kDevices; ++d) {
        for (int i = 0; i < kInputs; ++i) {
            // Index 0 goes out before index 1, the order apply_line depends on. The left trigger
            // on Z becomes "pad.Z.0=axis+:4".
            for (int x = 0; x < kIndexes; ++x) {
                const Entry& e = s_binds[d][i][x];
                kelvarune::appendf(out, "%s.%s.%d=", kDeviceName[d], kN64InputKey[i], x);
                // lks_n64_binds_set stores any kind it is given. One outside 1..7 is written as
                // "none" instead of indexing past the words, and so reads as unbound after the
                // next load.
                if (e.kind > 0 && e.kind < kKinds) {
                    kelvarune::appendf(out, "%s:%d\n", kFieldWord[e.kind], e.value);
                } else {
                    out += "none\n";
                }
            }
        }
    }
    binds::write_replacing(path, out);
}

void ensure_loaded(const char* path) {
    if (!s_init) lks_n64_binds_init(path);
}

// Indexed by SDL's game-controller button number, so the order must stay SDL's.
constexpr const char* kButtonLabel[] = {
    "A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",      "L3",
    "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
};
// Indexed by SDL's axis number: 0 to 3 are the sticks, 4 and 5 the triggers. The triggers read the
// same in both tables.
constexpr const char* kAxisPlusLabel[] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
constexpr const char* kAxisMinusLabel[] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};

// N comes from the array, so each table is checked against its own length; a value of -1 turns
// into a huge unsigned number and gets `otherwise`.
template <size_t N>
const char* named(const char* const (&names)[N], int32_t value, const char* otherwise) {
    return static_cast<uint32_t>(value) < N ? names[value] : otherwise;
}

std::string label_text(int32_t kind, int32_t value) {
    std::string text;
    switch (kind) {
        case 1: {
            // SDL answers an empty string for a scancode without a name; the number is shown then.
            const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(value));
            if (name && *name) return name;
            kelvarune::appendf(text, "Key %d", value);
            return text;
        }
        // Kinds 2 to 4 fall back to a bare word: axis+ 4 reads "LT", axis+ 9 just "Axis+".
        case 2: return named(kButtonLabel, value, "Button");
        case 3: return named(kAxisPlusLabel, value, "Axis+");
        case 4: return named(kAxisMinusLabel, value, "Axis-");
        case 5: kelvarune::appendf(text, "Btn %d", value); return text;
        case 6: kelvarune::appendf(text, "Axis %d+", value); return text;
        case 7: kelvarune::appendf(text, "Axis %d-", value); return text;
        default: return "\xE2\x80\x94";  // an em dash
    }
}

}  // namespace

void lks_n64_binds_init(const char* path) {
    load_file(path_or_default(path));
    // Set even when no file was read, so later calls keep the defaults and do not try again.
    s_init = true;
}

void lks_n64_binds_get(const char* path, int device, int input, int index, int32_t* kind, int32_t* value) {
    // The outputs are filled first, so a call with numbers out of range still answers an unbound
    // entry.
    if (kind) *kind = kNone.kind;
    if (value) *value = kNone.value;
    ensure_loaded(path);
    if (!in_range(device, input, index)) return;
    if (kind) *kind = s_binds[device][input][index].kind;
    if (value) *value = s_binds[device][input][index].value;
}

void lks_n64_binds_set(const char* path, int device, int input, int index, int32_t kind, int32_t value) {
    // Needed before the change: the save writes all 72 entries, and without a load the others
    // would go out as "none".
    ensure_loaded(path);
    if (!in_range(device, input, index)) return;
    // Touches this one entry; setting index 0 here leaves index 1 alone, unlike a line in the
    // file.
    s_binds[device][input][index] = {kind, value};
    save_file(path_or_default(path));
}

void lks_n64_binds_reset_device(const char* path, int device) {
    ensure_loaded(path);
    if (static_cast<unsigned>(device) >= kDevices) return;
    default_device(device);
    save_file(path_or_default(path));
}

void lks_n64_binds_label(int32_t kind, int32_t value, char* out, int size) {
    // A negative size must stop here, as the cast to size_t would make it enormous.
    if (!out || size <= 0) return;
    launcher_text_set(out, static_cast<size_t>(size), label_text(kind, value).c_str());
}
