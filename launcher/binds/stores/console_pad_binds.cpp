/*
 * Supplies the per-system data and the C entry points for the PlayStation and N64 gamepad
 * bindings. Each spec bundles a table of input names, a parallel table of default sources, the
 * counts and the seed text. The functions stamped out by the macro keep no state here: they hand
 * their arguments and the address of one spec to the shared lks_pad_binds_ code, so the two
 * systems differ only in their specs. An input number is an index into both tables of its system.
 */
#include "launcher/binds/stores/console_pad_binds.h"

namespace {

// The position in this table is the input number that callers pass, so entries may not be
// reordered without changing what every caller's number means. For example, input 0 is "up", input
// 9 is "l2" and input 16 is "ls_up".
constexpr const char* kPsxPadKeyName[] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right",
};

// Read in parallel with the names above: input 4, "triangle", starts on "y" and input 6, "cross",
// on "a", which pairs the face buttons by position, not by letter. Stick directions are half axes,
// and SDL's vertical axes grow downwards, so "ls_up" at index 16 takes "lefty-".
constexpr const char* kPsxPadDefaults[] = {
    "dpup", "dpdown", "dpleft", "dpright", "y", "b", "a", "x", "leftshoulder", "lefttrigger", "rightshoulder",
    "righttrigger", "leftstick", "rightstick", "start", "back", "lefty-", "lefty+", "leftx-", "leftx+",
    "righty-", "righty+", "rightx-", "rightx+",
};

// These names have their own order, with the buttons first, then the C buttons from 10 and the
// stick from 14. A number taken from the PlayStation table therefore selects a different input
// here.
constexpr const char* kN64PadKeyName[] = {
    "a", "b", "z", "start", "dpad_up", "dpad_down", "dpad_left", "dpad_right", "l", "r",
    "c_up", "c_down", "c_left", "c_right", "stick_up", "stick_down", "stick_left", "stick_right",
};

// The C buttons start on the right stick, so input 10, "c_up", takes "righty-", while the N64
// stick follows the left one. The trigger at index 2 carries a plus sign here, though the
// PlayStation table spells its triggers without one.
constexpr const char* kN64PadDefaults[] = {
    "a", "b", "lefttrigger+", "start", "dpup", "dpdown", "dpleft", "dpright", "leftshoulder", "rightshoulder",
    "righty-", "righty+", "rightx-", "rightx+", "lefty-", "lefty+", "leftx-", "leftx+",
};

// Both sides are arrays of pointers, so equal sizes mean equal counts. That catches a name added
// without its default, but not two entries in the wrong order, nor a mismatch with the counts 24
// and 18 written by hand in the specs below.
static_assert(sizeof kPsxPadKeyName == sizeof kPsxPadDefaults && sizeof kN64PadKeyName == sizeof kN64PadDefaults);

// The [controller] section is the game's own; the store keeps it as it keeps any foreign lines.
constexpr char kPsxSeed[] =
    "; Dunmorrow input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "\n";

// Made of comment lines and blank lines only; unlike the PlayStation seed it opens no section. The
// adjacent literals join into one string, so each line has to bring its own newline.
constexpr char kN64Seed[] =
    "; quarnish input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here — they stay in the runners' own input.cfg.\n"
    "\n"
    "\n";

// A file without any stick line predates the stick inputs and is completed on opening.
constexpr const char* kPsxProbes[] = {"ls_", "rs_", nullptr};

}  // namespace

// The count 24 must follow the length of the two tables. A namespace-level const object would
// normally be private to its source file; the extern declaration in the header is what makes this
// one visible to others.
const lks_pad_spec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxProbes, 0};
// Its stick inputs are named "stick_", which neither PlayStation probe matches, and it passes null
// in place of a probe list. The count 18 must follow the N64 tables.
const lks_pad_spec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// One system's forwarders: each passes its arguments on with the system's spec.
#define LKS_CONSOLE_PAD_BINDS(sys, spec, label)                                                                      \
    void lks_##sys##_pad_binds_init(const char* path) { lks_pad_binds_init(&spec, path); }                          \
    void lks_##sys##_pad_binds_##label(const char* path, const char* pad_id, int input, char* out, int size) {      \
        lks_pad_binds_label(&spec, path, pad_id, input, out, size);                                                 \
    }                                                                                                                \
    int lks_##sys##_pad_binds_set(const char* path, const char* pad_id, int input, int kind, int code, int dir) {   \
        return lks_pad_binds_set(&spec, path, pad_id, input, kind, code, dir);                                      \
    }                                                                                                                \
    int lks_##sys##_pad_binds_reset(const char* path, const char* pad_id) {                                        \
        return lks_pad_binds_reset(&spec, path, pad_id);                                                            \
    }                                                                                                                \
    int lks_##sys##_pad_binds_remember(const char* path, const char* pad_id, const char* name, int deadzone) {      \
        return lks_pad_binds_remember(&spec, path, pad_id, name, deadzone);                                         \
    }                                                                                                                \
    int lks_##sys##_pad_binds_save_profile(const char* path, const char* pad_id, const char* name, int custom,     \
                                           int deadzone) {                                                          \
        return lks_pad_binds_save_profile(&spec, path, pad_id, name, custom, deadzone);                             \
    }                                                                                                                \
    int lks_##sys##_pad_binds_rename(const char* path, const char* pad_id, const char* name) {                     \
        return lks_pad_binds_rename(&spec, path, pad_id, name);                                                     \
    }                                                                                                                \
    int lks_##sys##_pad_binds_delete(const char* path, const char* pad_id) {                                       \
        return lks_pad_binds_delete(&spec, path, pad_id);                                                           \
    }                                                                                                                \
    int lks_##sys##_pad_binds_known_count(const char* path) { return lks_pad_binds_known_count(&spec, path); }     \
    int lks_##sys##_pad_binds_known_at(const char* path, int index, char* id_out, int id_size, char* name_out,     \
                                       int name_size) {                                                             \
        return lks_pad_binds_known_at(&spec, path, index, id_out, id_size, name_out, name_size);                    \
    }                                                                                                                \
    void lks_##sys##_pad_binds_name(const char* path, const char* pad_id, char* out, int size) {                   \
        lks_pad_binds_name(&spec, path, pad_id, out, size);                                                         \
    }                                                                                                                \
    int lks_##sys##_pad_binds_name_is_custom(const char* path, const char* pad_id) {                               \
        return lks_pad_binds_name_is_custom(&spec, path, pad_id);                                                   \
    }                                                                                                                \
    int lks_##sys##_pad_binds_deadzone(const char* path, const char* pad_id) {                                     \
        return lks_pad_binds_deadzone(&spec, path, pad_id);                                                         \
    }

// The last argument only names the function that describes a binding: "label" here and "source"
// for the N64, both ending in lks_pad_binds_label. The definitions take their C linkage from the
// header's declarations, so a parameter type changed in the macro alone would define a separate
// C++ overload and leave the declared function without a body.
LKS_CONSOLE_PAD_BINDS(psx, kPsxPadSpec, label)
LKS_CONSOLE_PAD_BINDS(n64, kN64PadSpec, source)

#undef LKS_CONSOLE_PAD_BINDS

void lks_n64_pad_binds_path(const char* input_cfg_path, char* out, int size) {
    // Needs no spec, because it only works on the path. The pad file sits beside the keyboard
    // file, and its path, not that of input.cfg, is what the other lks_n64_ calls are meant to
    // receive.
    lks_pad_binds_sibling_path(input_cfg_path, "input.ini", out, size);
}
