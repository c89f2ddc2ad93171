#include "launcher/launcher_system_profile.h"

#include <array>
#include <cstddef>

namespace {

// A pad's rows are its buttons in display order, each with its row index as id.
template <size_t N> constexpr std::array<LauncherPadButton, N> pad(const char* const (&names)[N]) {
    std::array<LauncherPadButton, N> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = {names[i], static_cast<int32_t>(i)};
    return rows;
}

constexpr const char* kGbaNames[] = {"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"};
constexpr const char* kGbNames[] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
constexpr const char* kSnesNames[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
constexpr const char* kGenesisNames[] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
constexpr const char* kN64Names[] = {"A", "B", "Z", "Start", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
                                     "L", "R", "C-Up", "C-Down", "C-Left", "C-Right", "Stick Up", "Stick Down",
                                     "Stick Left", "Stick Right"};
constexpr const char* kPsxNames[] = {"Up", "Down", "Left", "Right", "Triangle", "Circle", "Cross", "Square",
                                     "L1", "L2", "R1", "R2", "L3", "R3", "Start", "Select",
                                     "L-Stick Up", "L-Stick Down", "L-Stick Left", "L-Stick Right",
                                     "R-Stick Up", "R-Stick Down", "R-Stick Left", "R-Stick Right"};

constexpr auto kGbaPadButtons = pad(kGbaNames);
constexpr auto kGbPadButtons = pad(kGbNames);
constexpr auto kNesPadButtons = pad(kGbNames);
constexpr auto kNdsPadButtons = pad(kSnesNames);
constexpr auto kSnesPadButtons = pad(kSnesNames);
constexpr auto kGenesisPadButtons = pad(kGenesisNames);
constexpr auto kN64PadButtons = pad(kN64Names);
constexpr auto kPsxPadButtons = pad(kPsxNames);

constexpr LauncherPadType kGenesisPadModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

constexpr int32_t kN64GamepadBindOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
constexpr int32_t kSnesGamepadBindOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr const char* kPanelsDashboardCommon[] = {"game", "controller", nullptr};
constexpr const char* kPanelsDashboardNds[] = {"game", "controller", "identity", nullptr};
constexpr const char* kPanelsDashboardN64[] = {"game", "controller", "tpak", nullptr};
constexpr const char* kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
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

constexpr const char* kNesRendererLabels[] = {"Accelerated", "Software"};

template <class T, size_t N> constexpr int32_t count(const T (&)[N]) { return static_cast<int32_t>(N); }
template <class T, size_t N> constexpr int32_t count(const std::array<T, N>&) { return static_cast<int32_t>(N); }

}  // namespace

const char* const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// Columns: id, label, short id, media; buttons; pad pictures; players, players flag, key slots;
// pad types; pad column, bind order, grid, pak ports; save panel and count, card inspector;
// reserved flags; ws cells, reserved word, disc media, disc identify; hotkeys; panels; screen
// kinds; patterns and their label; renderer names, fixed rate; brand and word mark.
const LauncherSystemProfile kSystemProfile_vb = {
    "vb", "VIRTUAL BOY", nullptr, "ROM", kSnesPadButtons.data(), count(kSnesPadButtons),
    "pad.tga", nullptr, nullptr, 2, 0, 0, nullptr, 0, 0, nullptr, {0, 0}, 0, 0, 0, nullptr,
    {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, kHotkeyMaskAll,
    kPanelsDashboardCommon, kPanelsSettingsStub, kPanelsControllerCommon, nullptr, 0,
    nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr};

const LauncherSystemProfile kSystemProfile_smsgg = {
    "smsgg", "MASTER SYSTEM", nullptr, "ROM", kSnesPadButtons.data(), count(kSnesPadButtons),
    "pad.tga", nullptr, nullptr, 2, 0, 0, nullptr, 0, 0, nullptr, {0, 0}, 0, 0, 0, nullptr,
    {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, kHotkeyMaskAll,
    kPanelsDashboardCommon, kPanelsSettingsStub, kPanelsControllerCommon, nullptr, 0,
    nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr};

const LauncherSystemProfile kSystemProfileNds = {
    "nds", "NINTENDO DS", "nds", "ROM", kNdsPadButtons.data(), count(kNdsPadButtons),
    "pad_nds.tga", nullptr, nullptr, 1, 0, 0, nullptr, 0, 0, nullptr, {0, 0}, 0, 0, 0, nullptr,
    {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 0, 0, 0, nullptr, 0,
    kPanelsDashboardNds, kPanelsSettingsNds, kPanelsControllerCommon, nullptr, 0,
    kNdsPatterns, count(kNdsPatterns), "Nintendo DS ROM (.nds .srl)", nullptr, 1, "brand_nds.tga", nullptr};

const LauncherSystemProfile kSystemProfileGbc = {
    "gbc", "GAME BOY COLOR", "gbc", "ROM", kGbPadButtons.data(), count(kGbPadButtons),
    "pad_gbc.tga", nullptr, nullptr, 1, 0, 2, nullptr, 0, 0, nullptr, {0, 0}, 0, 1, 1, nullptr,
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, 0,
    kPanelsDashboardCommon, kPanelsSettingsVideoAudio, kPanelsControllerCommon,
    kGbScreenKindNames, count(kGbScreenKindNames), kGbPatterns, count(kGbPatterns),
    "Game Boy Color ROM (.gbc/.gb)", nullptr, 0, "brand_gbc.tga", nullptr};

const LauncherSystemProfile kSystemProfileGb = {
    "gb", "GAME BOY", "gb", "ROM", kGbPadButtons.data(), count(kGbPadButtons),
    "pad_gb.tga", nullptr, nullptr, 1, 0, 2, nullptr, 0, 0, nullptr, {0, 0}, 0, 1, 1, nullptr,
    {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, 0,
    kPanelsDashboardCommon, kPanelsSettingsVideoAudio, kPanelsControllerCommon,
    kGbScreenKindNames, count(kGbScreenKindNames), kGbPatterns, count(kGbPatterns),
    "Game Boy ROM (.gb/.gbc)", nullptr, 0, "brand_gb.tga", nullptr};

const LauncherSystemProfile kSystemProfileGenesis = {
    "genesis", "SEGA GENESIS", "genesis", "ROM", kGenesisPadButtons.data(), count(kGenesisPadButtons),
    "pad_genesis.tga", nullptr, nullptr, 4, 1, 1, kGenesisPadModes, count(kGenesisPadModes),
    1, nullptr, {0, 0}, 0, 1, 1, nullptr,
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, nullptr, 0,
    kPanelsDashboardCommon, kPanelsSettingsVideoAudio, kPanelsControllerCommon, nullptr, 0,
    kGenesisPatterns, count(kGenesisPatterns), "Sega Genesis ROM (.bin/.md/.gen/.smd)", nullptr, 0,
    "brand_genesis.tga", nullptr};

const LauncherSystemProfile kSystemProfileNes = {
    "nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", kNesPadButtons.data(), count(kNesPadButtons),
    "pad_nes.tga", nullptr, nullptr, 4, 0, 0, nullptr, 0, 0, nullptr, {0, 0}, 0, 1, 1, nullptr,
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, 0,
    kPanelsDashboardCommon, kPanelsSettingsNes, kPanelsControllerCommon, nullptr, 0,
    kNesPatterns, count(kNesPatterns), "NES ROM (.nes)", kNesRendererLabels, 1, "brand_nes.tga", nullptr};

const LauncherSystemProfile kSystemProfileN64 = {
    "n64", "NINTENDO 64", "n64", "ROM", kN64PadButtons.data(), count(kN64PadButtons),
    "pad_n64.tga", nullptr, nullptr, 4, 0, 1, nullptr, 0, 1, kN64GamepadBindOrder, {3, 6}, 1, 1, 1, nullptr,
    {0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, 0,
    kPanelsDashboardN64, kPanelsSettingsN64, kPanelsControllerCommon, nullptr, 0,
    kN64Patterns, count(kN64Patterns), "N64 ROM (.z64 .n64 .v64)", nullptr, 0, "", "wordmark_n64.tga"};

const LauncherSystemProfile kSystemProfileGba = {
    "gba", "GAME BOY ADVANCE", "gba", "ROM", kGbaPadButtons.data(), count(kGbaPadButtons),
    "pad_gba.tga", nullptr, nullptr, 1, 0, 0, nullptr, 0, 0, nullptr, {0, 0}, 0, 1, 1, nullptr,
    {1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0, 0, 0, nullptr, 1013,
    kPanelsDashboardCommon, kPanelsSettingsGba, kPanelsControllerCommon,
    kGbaScreenKindNames, count(kGbaScreenKindNames), kGbaPatterns, count(kGbaPatterns),
    "Game Boy Advance ROM (.gba)", nullptr, 0, nullptr, nullptr};

const LauncherSystemProfile kSystemProfilePsx = {
    "psx", "PLAYSTATION", "psx", "Disc", kPsxPadButtons.data(), count(kPsxPadButtons),
    "pad.tga", "pad_analog.tga", "pad_digital.tga", 8, 1, 2, nullptr, 0, 0, nullptr, {0, 0}, 0, 2, 2, nullptr,
    {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 1, 1, nullptr, 181137,
    kPanelsDashboardPsx, kPanelsSettingsPsx, kPanelsControllerCommon, nullptr, 0,
    kPsxPatterns, count(kPsxPatterns), "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", nullptr, 0,
    "brand_psx.tga", nullptr};

const LauncherSystemProfile kSystemProfileSnes = {
    "snes", "SUPER NINTENDO", nullptr, "ROM", kSnesPadButtons.data(), count(kSnesPadButtons),
    "pad.tga", nullptr, nullptr, 2, 0, 1, nullptr, 0, 1, kSnesGamepadBindOrder, {3, 4}, 0, 1, 1, nullptr,
    {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, nullptr, 51199,
    kPanelsDashboardCommon, kPanelsSettingsStub, kPanelsControllerCommon, nullptr, 0,
    kSnesPatterns, count(kSnesPatterns), "SNES ROM (.sfc .smc .fig .swc)", nullptr, 0, nullptr, nullptr};

namespace {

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

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_label(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    }
    return *a == *b;
}

}  // namespace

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
    const bool disc_console_rows = config->pad_types_offered || config->window_size_offered ||
                                   config->renderer_offered || config->resolution_offered || config->bios_used;
    return launcher_profile_for_label(config->system_label, disc_console_rows);
}
