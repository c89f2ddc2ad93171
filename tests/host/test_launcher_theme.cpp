// The console themes: which name picks which row, and the values every theme shares.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "host/menu/launcher_theme.h"

namespace {

struct ThemeCase {
    const char* name;
    // The colours that tell the consoles apart in the name test. The table rows fill them in this
    // order, so two swapped colours in a row would compile and only fail at run time.
    LauncherColor bg, accent, highlight, on_accent;
    uint32_t scanlines;
};

// Comes before the rows because most of them use it as on_accent.
constexpr LauncherColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ThemeCase kGba{"GBA", {0.047f, 0.043f, 0.09f, 1}, {0.463f, 0.427f, 0.945f, 1}, {0.463f, 0.427f, 0.945f, 1}, kWhite, 0};
constexpr ThemeCase kGbc{"GBC", {0.055f, 0.039f, 0.063f, 1}, {0.859f, 0.239f, 0.616f, 1}, {0.604f, 0.361f, 1, 1}, kWhite, 0};
// GB is one of the two rows with a dark on_accent; it repeats its own background colour, while NDS
// has a separate dark tone.
constexpr ThemeCase kGb{"GB", {0.043f, 0.055f, 0.031f, 1}, {0.545f, 0.675f, 0.059f, 1}, {0.604f, 0.361f, 1, 1},
                        {0.043f, 0.055f, 0.031f, 1}, 0};
constexpr ThemeCase kGenesis{"GE", {0.035f, 0.047f, 0.075f, 1}, {0.09f, 0.635f, 0.902f, 1}, {0.09f, 0.635f, 0.902f, 1}, kWhite, 1};
constexpr ThemeCase kNds{"NDS", {0.035f, 0.043f, 0.055f, 1}, {0.078f, 0.788f, 0.886f, 1}, {0.329f, 0.573f, 0.929f, 1},
                         {0.02f, 0.043f, 0.055f, 1}, 0};
constexpr ThemeCase kN64{"N64", {0.075f, 0.078f, 0.086f, 1}, {0.878f, 0.227f, 0.184f, 1}, {0.204f, 0.451f, 0.878f, 1}, kWhite, 0};
constexpr ThemeCase kNes{"NES", {0.051f, 0.055f, 0.063f, 1}, {0.898f, 0.196f, 0.153f, 1}, {0.898f, 0.196f, 0.153f, 1}, kWhite, 1};
constexpr ThemeCase kPs{"PS", {0.039f, 0.047f, 0.078f, 1}, {0.18f, 0.49f, 1, 1}, {0.18f, 0.49f, 1, 1}, kWhite, 0};
// The row for any name that no console claims, including an empty or null one.
constexpr ThemeCase kDefault{"", {0.039f, 0.051f, 0.086f, 1}, {0.604f, 0.361f, 1, 1}, {0.604f, 0.361f, 1, 1}, kWhite, 1};

// Compares all four channels and tells in the failure message which colour of which theme was
// wrong. The name may be null, since one of the cases asks for a theme without a name.
void expect_colour(const LauncherColor& got, const LauncherColor& want, const char* what, const char* name) {
    EXPECT_FLOAT_EQ(got.r, want.r) << what << " of " << (name ? name : "(null)");
    EXPECT_FLOAT_EQ(got.g, want.g) << what << " of " << (name ? name : "(null)");
    EXPECT_FLOAT_EQ(got.b, want.b) << what << " of " << (name ? name : "(null)");
    EXPECT_FLOAT_EQ(got.a, want.a) << what << " of " << (name ? name : "(null)");
}

TEST(LauncherTheme, NamesPickTheirConsoleByTheFirstLetters) {
    struct Case {
        const char* name;
        const ThemeCase* theme;
    };
    // Letter case does not matter and anything after the matched letters is ignored, so "GbA-sp"
    // is GBA. The three-letter names have to win over the shorter "GB": if that were tried first,
    // "GBA" and "gbcolor" would both become GB, which is left only for names such as "GBX". The
    // match starts at the first letter, so "snes" is not NES, and a name that is too short, like
    // "N6", gets the default.
    const Case cases[] = {
        {"GBA", &kGba},       {"gba", &kGba},     {"GbA-sp", &kGba}, {"GBC", &kGbc},      {"gbcolor", &kGbc},
        {"GB", &kGb},         {"gb", &kGb},       {"GBX", &kGb},     {"Genesis", &kGenesis}, {"ge", &kGenesis},
        {"NDS", &kNds},       {"nds lite", &kNds}, {"N64", &kN64},   {"NES", &kNes},      {"nes", &kNes},
        {"PS", &kPs},         {"ps2", &kPs},      {"snes", &kDefault}, {"G", &kDefault},  {"N6", &kDefault},
        {"", &kDefault},      {nullptr, &kDefault}, {"xGBA", &kDefault},
    };
    for (const Case& c : cases) {
        LauncherTheme theme{};
        // The call returns the record it was given, already filled.
        ASSERT_EQ(launcher_theme_by_name(&theme, c.name), &theme);
        expect_colour(theme.bg, c.theme->bg, "bg", c.name);
        expect_colour(theme.accent, c.theme->accent, "accent", c.name);
        expect_colour(theme.highlight, c.theme->highlight, "highlight", c.name);
        expect_colour(theme.on_accent, c.theme->on_accent, "on_accent", c.name);
        EXPECT_EQ(theme.scanlines, c.theme->scanlines) << (c.name ? c.name : "(null)");
    }
}

TEST(LauncherTheme, EveryThemeSharesItsSizesAndStateColours) {
    // One name for each console, plus "other" for the default theme.
    for (const char* name : {"GBA", "GBC", "GB", "GE", "NDS", "N64", "NES", "PS", "other"}) {
        LauncherTheme theme;
        // All bits set make a float NaN, which fails every comparison below, so a field that is
        // left unwritten cannot pass by chance.
        std::memset(&theme, 0xFF, sizeof theme);  // every field must be written
        launcher_theme_by_name(&theme, name);
        expect_colour(theme.good, {0.275f, 0.89f, 0.608f, 1}, "good", name);
        expect_colour(theme.warn, {0.961f, 0.698f, 0.235f, 1}, "warn", name);
        expect_colour(theme.focus, {0.22f, 0.882f, 0.902f, 1}, "focus", name);
        expect_colour(theme.scanline, {0, 0, 0, 0.18f}, "scanline", name);
        // Listed in the same order as want, since the two arrays are compared by index.
        const float sizes[] = {theme.space_xs, theme.space_sm, theme.space_md, theme.space_lg,
                               theme.radius_sm, theme.radius_lg, theme.row_height, theme.font_size,
                               theme.control_height, theme.small_font_size, theme.line_width};
        const float want[] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
        for (size_t i = 0; i < std::size(want); ++i) EXPECT_FLOAT_EQ(sizes[i], want[i]) << name << " size " << i;
        // These colours differ between themes, so only what they have in common is checked: a red
        // channel within 0 to 1 and full opacity. The scanline colour above is left out because it
        // is meant to be translucent, black at 0.18.
        for (const LauncherColor* c : {&theme.bg, &theme.bg_alt, &theme.panel, &theme.panel_hover, &theme.control,
                                       &theme.control_hover, &theme.border, &theme.accent_dim, &theme.text,
                                       &theme.text_dim}) {
            EXPECT_GE(c->r, 0.0f) << name;
            EXPECT_LE(c->r, 1.0f) << name;
            EXPECT_FLOAT_EQ(c->a, 1.0f) << name;
        }
    }
}

TEST(LauncherTheme, GbaFillsEveryColourTheMenuReads) {
    LauncherTheme t{};
    launcher_theme_by_name(&t, "GBA");
    const struct {
        const char* field;
        // A reference into t, so the rows show what the call wrote there, and t has to outlive
        // them.
        const LauncherColor& got;
        LauncherColor want;
    } rows[] = {
        {"bg_alt", t.bg_alt, {0.082f, 0.075f, 0.145f, 1}},   {"panel", t.panel, {0.094f, 0.086f, 0.165f, 1}},
        {"panel_hover", t.panel_hover, {0.145f, 0.133f, 0.247f, 1}}, {"control", t.control, {0.118f, 0.11f, 0.2f, 1}},
        {"control_hover", t.control_hover, {0.161f, 0.149f, 0.271f, 1}},
        {"border", t.border, {0.204f, 0.188f, 0.325f, 1}}, {"accent_dim", t.accent_dim, {0.325f, 0.29f, 0.741f, 1}},
        {"text", t.text, {0.922f, 0.918f, 0.957f, 1}},     {"text_dim", t.text_dim, {0.525f, 0.51f, 0.647f, 1}},
    };
    for (const auto& row : rows) expect_colour(row.got, row.want, row.field, "GBA");
}

// Without a record to fill the function returns null, even though the name is a known one.
TEST(LauncherTheme, NullRecordIsRefused) { EXPECT_EQ(launcher_theme_by_name(nullptr, "GBA"), nullptr); }

}  // namespace
