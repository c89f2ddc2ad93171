/*
 * Builds one constant record of launcher traits for each console and picks the record that fits
 * the host's configuration. Name tables become button rows, builder functions fill zeroed records
 * with pointers into those tables, and the compiler evaluates the results into constants. A lookup
 * then walks a table of labels and hands back a pointer to one of the constants with a player
 * limit, so a caller has nothing to free. When no label matches, the rows the host offers decide
 * between two fallbacks. Nothing here changes at run time, so the lookups may be called in any
 * order.
 */
#include "launcher/launcher_system_profile.h"

#include <array>
#include <cstddef>

namespace {

// A pad's rows are its buttons in display order, each with its row index as id.
template <size_t N> constexpr std::array<LauncherPadButton, N> pad(const char* const (&names)[N]) {
    // The id is the position in the name list: in kGbNames "A" stands fifth and gets id 4. The
    // settings index key_bind and pad_bind by button number, so moving a name makes an existing
    // binding mean another button.
    std::array<LauncherPadButton, N> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = {names[i], static_cast<int32_t>(i)};
    return rows;
}

constexpr const char* kGbaNames[] = {"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"};
// Serves both the Game Boy family and the NES, so a change here reaches both.
constexpr const char* kGbNames[] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
// Serves the SNES, the DS and the plain consoles alike.
constexpr const char* kSnesNames[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
// The first eight names are the whole 3-button pad. X, Y, Z and Mode must stay behind them,
// because a pad type narrows the list by count alone.
constexpr const char* kGenesisNames[] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
constexpr const char* kN64Names[] = {"A", "B", "Z", "Start", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
                                     "L", "R", "C-Up", "C-Down", "C-Left", "C-Right", "Stick Up", "Stick Down",
                                     "Stick Left", "Stick Right"};
// These 24 names fill kLauncherMaxButtons exactly. The binding rows in the settings have no room
// for another, and the capture code clamps its count to the same limit.
constexpr const char* kPsxNames[] = {"Up", "Down", "Left", "Right", "Triangle", "Circle", "Cross", "Square",
                                     "L1", "L2", "R1", "R2", "L3", "R3", "Start", "Select",
                                     "L-Stick Up", "L-Stick Down", "L-Stick Left", "L-Stick Right",
                                     "R-Stick Up", "R-Stick Down", "R-Stick Left", "R-Stick Right"};

// The rows need static storage, because the profiles keep bare pointers from data() and outlive
// the builder functions that take them.
constexpr auto kGbaPadButtons = pad(kGbaNames);
constexpr auto kGbPadButtons = pad(kGbNames);
constexpr auto kNesPadButtons = pad(kGbNames);
constexpr auto kNdsPadButtons = pad(kSnesNames);
constexpr auto kSnesPadButtons = pad(kSnesNames);
constexpr auto kGenesisPadButtons = pad(kGenesisNames);
constexpr auto kN64PadButtons = pad(kN64Names);
constexpr auto kPsxPadButtons = pad(kPsxNames);

// The last number is how many leading rows of kGenesisNames can be bound: 8 ends at Start, 12 ends
// at Mode.
constexpr LauncherPadType kGenesisPadModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// Each entry is a button id from kN64Names, and each id from 0 to 17 appears once. The order
// begins with 4, "D-Pad Up", reaches the stick at the ninth place with 14, and ends with L and R.
constexpr int32_t kN64GamepadBindOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
// The identity order: the ids run just as kSnesNames lists them.
constexpr int32_t kSnesGamepadBindOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Panel lists go into a profile without a count, unlike the file patterns, so a new panel has to
// be placed before the closing null.
constexpr const char* kPanelsDashboardCommon[] = {"game", "controller", nullptr};
constexpr const char* kPanelsDashboardNds[] = {"game", "controller", "identity", nullptr};
constexpr const char* kPanelsDashboardN64[] = {"game", "controller", "tpak", nullptr};
constexpr const char* kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
// A settings list that names "hotkeys" goes with a profile that sets hotkey_mask; the profiles
// using the other lists leave the mask at 0. Adding the panel to a console therefore calls for a
// mask too.
constexpr const char* kPanelsSettingsGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsVideoAudio[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsNds[] = {"video", "audio", "input", nullptr};
constexpr const char* kPanelsSettingsNes[] = {"video", "audio", "system", nullptr};
constexpr const char* kPanelsSettingsN64[] = {"video", "audio", "tpak", nullptr};
constexpr const char* kPanelsSettingsPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsStub[] = {"video", "audio", "hotkeys", nullptr};
constexpr const char* kPanelsControllerCommon[] = {"controller_config", nullptr};

constexpr const char* kGbaScreenKindNames[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
constexpr const char* kGbScreenKindNames[] = {"DMG", "Game Boy Pocket", "Game Boy Light", "Black & White",
                                              "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};

constexpr const char* kNdsPatterns[] = {"*.nds", "*.srl"};
constexpr const char* kGbPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
constexpr const char* kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
constexpr const char* kNesPatterns[] = {"*.nes"};
constexpr const char* kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
constexpr const char* kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
constexpr const char* kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
constexpr const char* kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

// The profile stores no count for this list, so it has to hold exactly two names.
constexpr const char* kNesRendererLabels[] = {"Accelerated", "Software"};

// Reads the length from the array's type, so a count follows its list when a row is added. A plain
// pointer does not compile here, which keeps a wrong length out. The second overload takes the
// rows built by pad().
template <class T, size_t N> constexpr int32_t count(const T (&)[N]) { return static_cast<int32_t>(N); }
template <class T, size_t N> constexpr int32_t count(const std::array<T, N>&) { return static_cast<int32_t>(N); }

}  // namespace

// Stands outside the unnamed namespace so that it is the same object the header declares extern;
// inside, it would be a separate one that other files could not link to.
const char* const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};

namespace {

// Each profile names the fields it sets, in the record's order; the others are none or 0.

// The flag words holding 1, counted from 1.
template <size_t N> constexpr void set_flag_words(int32_t (&flags)[16], const int32_t (&words)[N]) {
    // Words run from 1 to 16, so {1, 3} sets flags[0] and flags[2]. A 0 or a 17 would index
    // outside the array, which the compiler rejects while it evaluates a constexpr profile.
    for (int32_t word : words) flags[word - 1] = 1;
}

// VIRTUAL BOY and MASTER SYSTEM differ only in their names.
constexpr LauncherSystemProfile plain_console() {
    // The braces zero the whole record. A builder relies on this for the fields it skips: here
    // short_id and file_patterns stay null and save_panel stays 0, meaning none.
    LauncherSystemProfile p{};
    p.media_noun = "ROM";
    p.buttons = kSnesPadButtons.data();
    p.button_count = count(kSnesPadButtons);
    p.pad_image = "pad.tga";
    p.max_players = 2;
    set_flag_words(p.reserved_flags, {1, 3});
    // 2047 has bits 0 to 10 set, so hotkeys 11 and up stay hidden.
    p.hotkey_mask = kHotkeyMaskAll;
    p.panels_dashboard = kPanelsDashboardCommon;
    p.panels_settings = kPanelsSettingsStub;
    p.panels_controller = kPanelsControllerCommon;
    return p;
}

constexpr LauncherSystemProfile vb() {
    // Starts from a copy of the shared record and overwrites only the names, so a change in
    // plain_console reaches both consoles.
    LauncherSystemProfile p = plain_console();
    p.id = "vb";
    p.label = "VIRTUAL BOY";
    return p;
}

constexpr LauncherSystemProfile smsgg() {
    LauncherSystemProfile p = plain_console();
    p.id = "smsgg";
    p.label = "MASTER SYSTEM";
    return p;
}

constexpr LauncherSystemProfile nds() {
    LauncherSystemProfile p{};
    p.id = "nds";
    p.label = "NINTENDO DS";
    p.short_id = "nds";
    p.media_noun = "ROM";
    p.buttons = kNdsPadButtons.data();
    p.button_count = count(kNdsPadButtons);
    p.pad_image = "pad_nds.tga";
    // One player, and with save_panel left at 0 this console shows no save panel.
    p.max_players = 1;
    set_flag_words(p.reserved_flags, {1, 2, 6, 11, 15});
    p.panels_dashboard = kPanelsDashboardNds;
    p.panels_settings = kPanelsSettingsNds;
    p.panels_controller = kPanelsControllerCommon;
    p.file_patterns = kNdsPatterns;
    p.file_pattern_count = count(kNdsPatterns);
    p.file_filter_label = "Nintendo DS ROM (.nds .srl)";
    p.fixed_sample_rate = 1;
    p.brand_image = "brand_nds.tga";
    return p;
}

// GAME BOY and GAME BOY COLOR share all but their names, pictures and filter label.
constexpr LauncherSystemProfile game_boy_family() {
    // Holds what both handhelds share. id and label are still null here, so the result is not
    // usable until gbc() or gb() has filled them in.
    LauncherSystemProfile p{};
    p.media_noun = "ROM";
    p.buttons = kGbPadButtons.data();
    p.button_count = count(kGbPadButtons);
    p.max_players = 1;
    p.key_slots = 2;
    p.save_panel = 1;
    p.save_count = 1;
    set_flag_words(p.reserved_flags, {1, 2, 3});
    p.panels_dashboard = kPanelsDashboardCommon;
    p.panels_settings = kPanelsSettingsVideoAudio;
    p.panels_controller = kPanelsControllerCommon;
    p.screen_kinds = kGbScreenKindNames;
    p.screen_kind_count = count(kGbScreenKindNames);
    p.file_patterns = kGbPatterns;
    p.file_pattern_count = count(kGbPatterns);
    return p;
}

constexpr LauncherSystemProfile gbc() {
    LauncherSystemProfile p = game_boy_family();
    p.id = "gbc";
    p.label = "GAME BOY COLOR";
    p.short_id = "gbc";
    p.pad_image = "pad_gbc.tga";
    p.file_filter_label = "Game Boy Color ROM (.gbc/.gb)";
    p.brand_image = "brand_gbc.tga";
    return p;
}

constexpr LauncherSystemProfile gb() {
    LauncherSystemProfile p = game_boy_family();
    p.id = "gb";
    p.label = "GAME BOY";
    p.short_id = "gb";
    p.pad_image = "pad_gb.tga";
    p.file_filter_label = "Game Boy ROM (.gb/.gbc)";
    p.brand_image = "brand_gb.tga";
    return p;
}

constexpr LauncherSystemProfile genesis() {
    LauncherSystemProfile p{};
    p.id = "genesis";
    p.label = "SEGA GENESIS";
    p.short_id = "genesis";
    p.media_noun = "ROM";
    p.buttons = kGenesisPadButtons.data();
    // This is the larger pad's count, 12. A matching entry in pad_types replaces it for the
    // controller view, giving 8 in 3-button mode.
    p.button_count = count(kGenesisPadButtons);
    p.pad_image = "pad_genesis.tga";
    p.max_players = 4;
    p.players_flag = 1;
    p.key_slots = 1;
    p.pad_types = kGenesisPadModes;
    p.pad_type_count = count(kGenesisPadModes);
    p.pad_binding_column = 1;
    p.save_panel = 1;
    p.save_count = 1;
    set_flag_words(p.reserved_flags, {1, 2, 3, 4});
    p.ws_cells = 1;
    p.panels_dashboard = kPanelsDashboardCommon;
    p.panels_settings = kPanelsSettingsVideoAudio;
    p.panels_controller = kPanelsControllerCommon;
    p.file_patterns = kGenesisPatterns;
    p.file_pattern_count = count(kGenesisPatterns);
    p.file_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)";
    p.brand_image = "brand_genesis.tga";
    return p;
}

constexpr LauncherSystemProfile nes() {
    LauncherSystemProfile p{};
    p.id = "nes";
    p.label = "NINTENDO ENTERTAINMENT SYSTEM";
    p.short_id = "nes";
    p.media_noun = "ROM";
    p.buttons = kNesPadButtons.data();
    p.button_count = count(kNesPadButtons);
    p.pad_image = "pad_nes.tga";
    p.max_players = 4;
    p.save_panel = 1;
    p.save_count = 1;
    set_flag_words(p.reserved_flags, {1, 2, 3, 4});
    p.panels_dashboard = kPanelsDashboardCommon;
    p.panels_settings = kPanelsSettingsNes;
    p.panels_controller = kPanelsControllerCommon;
    p.file_patterns = kNesPatterns;
    p.file_pattern_count = count(kNesPatterns);
    p.file_filter_label = "NES ROM (.nes)";
    p.renderer_names = kNesRendererLabels;
    p.fixed_sample_rate = 1;
    p.brand_image = "brand_nes.tga";
    return p;
}

constexpr LauncherSystemProfile n64() {
    LauncherSystemProfile p{};
    p.id = "n64";
    p.label = "NINTENDO 64";
    p.short_id = "n64";
    p.media_noun = "ROM";
    p.buttons = kN64PadButtons.data();
    p.button_count = count(kN64PadButtons);
    p.pad_image = "pad_n64.tga";
    p.max_players = 4;
    p.key_slots = 1;
    p.pad_binding_column = 1;
    p.pad_bind_order = kN64GamepadBindOrder;
    // 3 times 6 is 18, the number of N64 rows, which is the condition for the grid to be used.
    // Adding a button without changing these two would turn the grid off.
    p.pad_grid[0] = 3;
    p.pad_grid[1] = 6;
    p.pak_ports_from_players = 1;
    p.save_panel = 1;
    p.save_count = 1;
    set_flag_words(p.reserved_flags, {2, 4, 5, 6, 11});
    p.panels_dashboard = kPanelsDashboardN64;
    p.panels_settings = kPanelsSettingsN64;
    p.panels_controller = kPanelsControllerCommon;
    p.file_patterns = kN64Patterns;
    p.file_pattern_count = count(kN64Patterns);
    p.file_filter_label = "N64 ROM (.z64 .n64 .v64)";
    p.brand_image = "";
    p.wordmark_image = "wordmark_n64.tga";
    return p;
}

constexpr LauncherSystemProfile gba() {
    LauncherSystemProfile p{};
    p.id = "gba";
    p.label = "GAME BOY ADVANCE";
    p.short_id = "gba";
    p.media_noun = "ROM";
    p.buttons = kGbaPadButtons.data();
    p.button_count = count(kGbaPadButtons);
    p.pad_image = "pad_gba.tga";
    p.max_players = 1;
    p.save_panel = 1;
    p.save_count = 1;
    set_flag_words(p.reserved_flags, {1, 2, 3, 4, 7, 15});
    // 1013 is 1023 less bits 1 and 3, so hotkeys 0, 2 and 4 to 9 are shown. By
    // launcher_hotkey_name the two left out are Reset and Pause (dimmed).
    p.hotkey_mask = 1013;
    p.panels_dashboard = kPanelsDashboardCommon;
    p.panels_settings = kPanelsSettingsGba;
    p.panels_controller = kPanelsControllerCommon;
    p.screen_kinds = kGbaScreenKindNames;
    p.screen_kind_count = count(kGbaScreenKindNames);
    p.file_patterns = kGbaPatterns;
    p.file_pattern_count = count(kGbaPatterns);
    p.file_filter_label = "Game Boy Advance ROM (.gba)";
    return p;
}

constexpr LauncherSystemProfile psx() {
    LauncherSystemProfile p{};
    p.id = "psx";
    p.label = "PLAYSTATION";
    p.short_id = "psx";
    p.media_noun = "Disc";
    p.buttons = kPsxPadButtons.data();
    // No pad types are listed for this console, so all 24 rows stay bindable whatever pad_mode
    // holds.
    p.button_count = count(kPsxPadButtons);
    p.pad_image = "pad.tga";
    p.pad_image_analog = "pad_analog.tga";
    p.pad_image_digital = "pad_digital.tga";
    // Eight equals kLauncherMaxPlayers, the length of the per-player arrays in the settings, so it
    // cannot grow without them.
    p.max_players = 8;
    p.players_flag = 1;
    p.key_slots = 2;
    p.save_panel = 2;
    // Two cards, matching the two entries of memcard_path and memcard_enabled in the settings.
    p.save_count = 2;
    set_flag_words(p.reserved_flags, {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    p.reserved_word = 1;
    p.disc_media = 1;
    // 181137 is 1 + 16 + 128 + 256 + 512 + 16384 + 32768 + 131072, so it shows hotkeys 0, 4, 7, 8,
    // 9, 14, 15 and 17, from Fullscreen to Fast-forward toggle.
    p.hotkey_mask = 181137;
    p.panels_dashboard = kPanelsDashboardPsx;
    p.panels_settings = kPanelsSettingsPsx;
    p.panels_controller = kPanelsControllerCommon;
    p.file_patterns = kPsxPatterns;
    p.file_pattern_count = count(kPsxPatterns);
    p.file_filter_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)";
    p.brand_image = "brand_psx.tga";
    return p;
}

constexpr LauncherSystemProfile snes() {
    LauncherSystemProfile p{};
    p.id = "snes";
    p.label = "SUPER NINTENDO";
    p.media_noun = "ROM";
    p.buttons = kSnesPadButtons.data();
    p.button_count = count(kSnesPadButtons);
    p.pad_image = "pad.tga";
    p.max_players = 2;
    p.key_slots = 1;
    p.pad_binding_column = 1;
    p.pad_bind_order = kSnesGamepadBindOrder;
    // 3 times 4 matches the 12 rows, so this grid is used as well.
    p.pad_grid[0] = 3;
    p.pad_grid[1] = 4;
    p.save_panel = 1;
    p.save_count = 1;
    set_flag_words(p.reserved_flags, {1, 2, 3, 4});
    // 51199 is 2047 + 16384 + 32768: hotkeys 0 to 10, then 14 (Rewind) and 15 (Save states menu).
    p.hotkey_mask = 51199;
    p.panels_dashboard = kPanelsDashboardCommon;
    p.panels_settings = kPanelsSettingsStub;
    p.panels_controller = kPanelsControllerCommon;
    p.file_patterns = kSnesPatterns;
    p.file_pattern_count = count(kSnesPatterns);
    p.file_filter_label = "SNES ROM (.sfc .smc .fig .swc)";
    return p;
}

}  // namespace

// Built at compile time, so other files' start-up code may read them.
constexpr LauncherSystemProfile kSystemProfile_vb = vb();
// The header's extern declarations give these constants external linkage. constexpr alone would
// keep them local to this file, so a new profile needs its declaration there too.
constexpr LauncherSystemProfile kSystemProfile_smsgg = smsgg();
constexpr LauncherSystemProfile kSystemProfileNds = nds();
constexpr LauncherSystemProfile kSystemProfileGbc = gbc();
constexpr LauncherSystemProfile kSystemProfileGb = gb();
constexpr LauncherSystemProfile kSystemProfileGenesis = genesis();
constexpr LauncherSystemProfile kSystemProfileNes = nes();
constexpr LauncherSystemProfile kSystemProfileN64 = n64();
constexpr LauncherSystemProfile kSystemProfileGba = gba();
constexpr LauncherSystemProfile kSystemProfilePsx = psx();
constexpr LauncherSystemProfile kSystemProfileSnes = snes();

namespace {

// Ties a host's label to a profile. The lookup reads this label and limit, not the profile's own
// label and max_players, so the two places have to be changed together. Several labels may lead to
// one profile, as with the NES.
struct LabelRow {
    const char* label;
    const LauncherSystemProfile* profile;
    int32_t player_limit;
};

// First match wins, so the order is part of the rule.
const LabelRow kLabelRows[] = {
    {"PLAYSTATION", &kSystemProfilePsx, 8},
    {"SUPER NINTENDO", &kSystemProfileSnes, 2},
    {"NINTENDO 64", &kSystemProfileN64, 4},
    {"SEGA GENESIS", &kSystemProfileGenesis, 4},
    {"genesis", &kSystemProfileGenesis, 4},
    {"GAME BOY ADVANCE", &kSystemProfileGba, 1},
    {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes, 4},
    {"nintendo", &kSystemProfileNes, 4},
    {"FAMICOM", &kSystemProfileNes, 4},
    {"FAMICOM DISK SYSTEM", &kSystemProfileNes, 4},
    {"GAME BOY COLOR", &kSystemProfileGbc, 1},
    {"GAME BOY", &kSystemProfileGb, 1},
    {"NINTENDO DS", &kSystemProfileNds, 1},
    {"MASTER SYSTEM", &kSystemProfile_smsgg, 2},
    {"VIRTUAL BOY", &kSystemProfile_vb, 2},
};

// Changes only A to Z and ignores the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_label(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    }
    // The loop ends when either text does, so the two are equal here only if both have ended. That
    // keeps "GAME BOY" from matching "GAME BOY COLOR".
    return *a == *b;
}

}  // namespace

// Tries the rows from the top, so "Game Boy" yields kSystemProfileGb with a limit of 1. An empty
// label matches no row and falls through like a null one. The profile pointer in the result is
// never null.
LauncherProfileChoice launcher_profile_for_label(const char* label, bool disc_console_rows) {
    if (label) {
        for (const LabelRow& row : kLabelRows) {
            if (same_label(label, row.label)) return {row.profile, row.player_limit};
        }
    }
    return disc_console_rows ? LauncherProfileChoice{&kSystemProfilePsx, 8} : LauncherProfileChoice{&kSystemProfileSnes, 2};
}

LauncherProfileChoice launcher_profile_for_config(const RecompLauncherCConfig* config) {
    if (!config) return launcher_profile_for_label(nullptr, false);
    // One offered row is enough. The flag counts only when the label finds no row: a "SEGA
    // GENESIS" host that uses a BIOS still gets the Genesis profile.
    const bool disc_console_rows = config->pad_types_offered || config->window_size_offered ||
                                   config->renderer_offered || config->resolution_offered || config->bios_used;
    return launcher_profile_for_label(config->system_label, disc_console_rows);
}
