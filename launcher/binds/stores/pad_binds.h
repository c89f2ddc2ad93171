#pragma once
// The gamepad bind store: for one system, which gamepad control drives each input, as a default
// mapping for every pad plus a remembered mapping, name and dead zone per pad (keyed by its SDL
// joystick GUID text), all kept in an input.ini the system's game reads too. A constant spec
// describes the system; its address is the store's identity. Sources are SDL game-controller
// binding names ("a", "dpup", "leftx-" ...), "" unbound. Calls without a store, a pad id or room
// for a new pad do nothing; changes rewrite the file and answer 1 when it was written.
#include <cstdint>

#define LKS_PAD_MAX_STORES 4

extern "C" {

typedef struct lks_pad_spec {
    const char* const* input_names;      // the inputs' keys in the file
    const char* const* default_sources;  // one per input
    int32_t input_count;                 // at most 24 are used; negative means none
    int32_t cardinal_count;              // consecutive d-pad inputs repaired on loading
    int32_t default_deadzone;            // 0..100
    int32_t key_width;                   // 0 or less: the longest input name, at least 11
    const char* seed_text;               // the top of a new file
    const char* const* layout_probes;    // null-ended line prefixes a current file has, or null
    int32_t cardinal_start;              // the first d-pad input
} lks_pad_spec;

// Reads the file again (null path: "input.ini").
void lks_pad_binds_init(const lks_pad_spec* spec, const char* path);
// A pad that was used: a custom name is only filled while empty; "Gamepad" is never stored; a
// negative dead zone keeps the stored one.
int lks_pad_binds_remember(const lks_pad_spec* spec, const char* path, const char* pad_id, const char* name,
                           int deadzone);
// A negative dead zone means the spec's default.
int lks_pad_binds_save_profile(const lks_pad_spec* spec, const char* path, const char* pad_id, const char* name,
                               int custom, int deadzone);
int lks_pad_binds_rename(const lks_pad_spec* spec, const char* path, const char* pad_id, const char* name);
int lks_pad_binds_delete(const lks_pad_spec* spec, const char* path, const char* pad_id);
// kind 1: button `code`; kind 2: axis `code`, '-' for a negative direction, else '+'; any other
// kind unbinds.
int lks_pad_binds_set(const lks_pad_spec* spec, const char* path, const char* pad_id, int input, int kind, int code,
                      int direction);
// The pad's inputs back to the spec's defaults.
int lks_pad_binds_reset(const lks_pad_spec* spec, const char* path, const char* pad_id);

// The pad's own source, else the file's default mapping, else the spec's, else "(unbound)".
void lks_pad_binds_label(const lks_pad_spec* spec, const char* path, const char* pad_id, int input, char* out,
                         int out_size);
int lks_pad_binds_known_count(const lks_pad_spec* spec, const char* path);
// The index-th remembered pad, with a made-up name when it has none; 0 when there is none.
int lks_pad_binds_known_at(const lks_pad_spec* spec, const char* path, int index, char* id_out, int id_size,
                           char* name_out, int name_size);
void lks_pad_binds_name(const lks_pad_spec* spec, const char* path, const char* pad_id, char* out, int size);
int lks_pad_binds_name_is_custom(const lks_pad_spec* spec, const char* path, const char* pad_id);
// The spec's default for an unknown pad; `spec` must not be null.
int lks_pad_binds_deadzone(const lks_pad_spec* spec, const char* path, const char* pad_id);

// The file called `name` in the folder of `file_path` ('/' or '\\', the later one).
void lks_pad_binds_sibling_path(const char* file_path, const char* name, char* out, int size);
}
