#pragma once
// What differs between the consoles the shared launcher serves and does not come from the host:
// one constant profile per console, chosen once by the configuration's system label.
#include <cstdint>

#include "launcher/launcher_config.h"

struct LauncherModel;
struct LauncherDiscIdentity;

struct LauncherPadButton {
    const char* name;
    int32_t id;
};

struct LauncherPadType {
    int32_t id;
    const char* label;
    int32_t button_count;  // bindable buttons of this type
};

struct LauncherSystemProfile {
    const char* id;  // "psx", "n64", "nes", "genesis", "gb" and "gbc" choose special behaviour
    const char* label;
    const char* short_id;
    const char* media_noun;  // "ROM" or "Disc"
    const LauncherPadButton* buttons;
    int32_t button_count;
    const char* pad_image;
    const char* pad_image_analog;
    const char* pad_image_digital;
    int32_t max_players;
    int32_t players_flag;
    int32_t key_slots;  // 2: primary and alternate key, mouse buttons allowed; else one key
    const LauncherPadType* pad_types;
    int32_t pad_type_count;
    int32_t pad_binding_column;
    const int32_t* pad_bind_order;
    int32_t pad_grid[2];  // used only when the product equals button_count
    int32_t pak_ports_from_players;
    int32_t save_panel;  // 0 none, 1 battery save when a save path is known, 2 memory cards
    int32_t save_count;
    bool (*memcard_inspector)(LauncherModel* model, int slot);
    int32_t reserved_flags[16];
    int32_t ws_cells;
    int32_t reserved_word;
    int32_t disc_media;
    bool (*disc_identify)(LauncherModel* model, LauncherDiscIdentity* identity);  // true: it filled it
    uint32_t hotkey_mask;  // bit n shows hotkey n
    const char* const* panels_dashboard;  // each panel list ends with a null
    const char* const* panels_settings;
    const char* const* panels_controller;
    const char* const* screen_kinds;
    int32_t screen_kind_count;
    const char* const* file_patterns;
    int32_t file_pattern_count;
    const char* file_filter_label;
    const char* const* renderer_names;  // two names, or none
    int32_t fixed_sample_rate;
    const char* brand_image;
    const char* wordmark_image;
};

extern const LauncherSystemProfile kSystemProfile_vb;
extern const LauncherSystemProfile kSystemProfile_smsgg;
extern const LauncherSystemProfile kSystemProfileNds;
extern const LauncherSystemProfile kSystemProfileGbc;
extern const LauncherSystemProfile kSystemProfileGb;
extern const LauncherSystemProfile kSystemProfileGenesis;
extern const LauncherSystemProfile kSystemProfileNes;
extern const LauncherSystemProfile kSystemProfileN64;
extern const LauncherSystemProfile kSystemProfileGba;
extern const LauncherSystemProfile kSystemProfilePsx;
extern const LauncherSystemProfile kSystemProfileSnes;

// The colour models of a profile that names none of its own.
extern const char* const kScreenKindNames[4];
constexpr int32_t kScreenKindCount = 4;

// The hotkey mask when there is no profile.
constexpr uint32_t kHotkeyMaskAll = 2047;

struct LauncherProfileChoice {
    const LauncherSystemProfile* profile;
    int32_t player_limit;
};

// The whole label, compared case-insensitively; an unknown or null label falls to PLAYSTATION
// when the host offers a disc console's rows (`disc_console_rows`), else to SUPER NINTENDO.
LauncherProfileChoice launcher_profile_for_label(const char* label, bool disc_console_rows);

// The configuration's choice; rows a disc console has (pad types, window size, renderer,
// resolution, a BIOS) stand for PLAYSTATION when the label names no profile. No configuration
// gives SUPER NINTENDO.
LauncherProfileChoice launcher_profile_for_config(const RecompLauncherCConfig* config);
