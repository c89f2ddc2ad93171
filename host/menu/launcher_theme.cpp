// The console themes, as rows of data: the colours that differ between consoles, then the values
// every theme shares.
#include <cctype>
#include <iterator>

#include "host/menu/launcher_theme.h"

namespace {

// Colours are stored without alpha; opaque() adds an alpha of 1.0 when a row is copied into a
// theme.
struct Rgb {
    float r, g, b;
};

// bg, bg_alt, panel, panel_hover, control, control_hover, border, accent, accent_dim, on_accent,
// highlight, text, text_dim; every one opaque.
struct ThemeRow {
    // Must be upper case: has_prefix raises only the letters of the name, so a lower-case letter
    // here would match nothing.
    const char* prefix;
    // Order is the only link between a colour and its field. launcher_theme_by_name pairs entry i
    // with pointer i of its own list, so a reordering here must be repeated there. A row with
    // fewer than 13 entries still compiles, and the rest become black.
    Rgb colours[13];
    // Copied unchanged into the theme, where 1 turns the scan lines on and 0 leaves them off.
    uint32_t scanlines;
};

// Matched on the name's first letters, in this order; the last row is the default.
constexpr ThemeRow kThemes[] = {
    {"PS", {
      {0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.11f, 0.153f, 0.251f},
      {0.086f, 0.114f, 0.18f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.18f, 0.49f, 1.0f},
      {0.102f, 0.353f, 0.839f}, {1.0f, 1.0f, 1.0f}, {0.18f, 0.49f, 1.0f}, {0.91f, 0.925f, 0.961f},
      {0.494f, 0.541f, 0.639f}},
     0u},
    {"GBA", {
      {0.047f, 0.043f, 0.09f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
      {0.118f, 0.11f, 0.2f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
      {0.325f, 0.29f, 0.741f}, {1.0f, 1.0f, 1.0f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
      {0.525f, 0.51f, 0.647f}},
     0u},
    {"GBC", {
      {0.055f, 0.039f, 0.063f}, {0.09f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
      {0.129f, 0.09f, 0.145f}, {0.18f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
      {0.643f, 0.157f, 0.451f}, {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.937f, 0.918f, 0.945f},
      {0.596f, 0.541f, 0.62f}},
     0u},
    {"GB", {
      {0.043f, 0.055f, 0.031f}, {0.071f, 0.09f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
      {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.18f, 0.22f, 0.125f}, {0.545f, 0.675f, 0.059f},
      {0.376f, 0.51f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.0f}, {0.914f, 0.929f, 0.878f},
      {0.545f, 0.573f, 0.475f}},
     0u},
    {"GE", {
      {0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
      {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.09f, 0.635f, 0.902f},
      {0.055f, 0.451f, 0.702f}, {1.0f, 1.0f, 1.0f}, {0.09f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
      {0.498f, 0.545f, 0.643f}},
     1u},
    {"NDS", {
      {0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
      {0.094f, 0.11f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
      {0.047f, 0.553f, 0.667f}, {0.02f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
      {0.557f, 0.596f, 0.639f}},
     0u},
    {"N64", {
      {0.075f, 0.078f, 0.086f}, {0.106f, 0.11f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
      {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
      {0.686f, 0.145f, 0.114f}, {1.0f, 1.0f, 1.0f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
      {0.541f, 0.557f, 0.596f}},
     0u},
    {"NES", {
      {0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.18f},
      {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.2f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
      {0.659f, 0.118f, 0.09f}, {1.0f, 1.0f, 1.0f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
      {0.541f, 0.557f, 0.588f}},
     1u},
    {"", {
      {0.039f, 0.051f, 0.086f}, {0.071f, 0.09f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
      {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.0f},
      {0.431f, 0.247f, 0.812f}, {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.925f, 0.933f, 0.965f},
      {0.529f, 0.565f, 0.659f}},
     1u},
};

// These four colours do not depend on the console, so they stay out of the rows and are assigned
// one by one.
constexpr LauncherColor kGood{0.275f, 0.89f, 0.608f, 1.0f};
constexpr LauncherColor kWarn{0.961f, 0.698f, 0.235f, 1.0f};
constexpr LauncherColor kFocus{0.22f, 0.882f, 0.902f, 1.0f};
// Black at alpha 0.18, the one colour of a theme that is not opaque.
constexpr LauncherColor kScanline{0.0f, 0.0f, 0.0f, 0.18f};

// True when the name starts with the prefix, whatever follows: "gbc" matches both "GBC" and "GB".
// The cast to unsigned char is needed because toupper is undefined for negative char values other
// than EOF.
bool has_prefix(const char* name, const char* prefix) {
    // A name shorter than the prefix stops the loop by itself: its terminating NUL differs from
    // the prefix letter, so "G" against "GB" returns false at the second step and nothing past the
    // end is read.
    for (; *prefix; ++prefix, ++name)
        if (std::toupper(static_cast<unsigned char>(*name)) != *prefix) return false;
    return true;
}

// The returned reference points into the constant table, so it stays valid for the whole run.
const ThemeRow& row_for(const char* name) {
    // The first match wins, so a longer prefix must stand before a shorter one that begins it.
    // With "GB" ahead of "GBA", the name "gba" would get the GB colours.
    for (const ThemeRow& row : kThemes)
        if (name && has_prefix(name, row.prefix)) return row;
    // A null name fails the test for each row and ends here, on the last row. A new console
    // therefore has to be added above that row.
    return kThemes[std::size(kThemes) - 1];
}

constexpr LauncherColor opaque(const Rgb& c) { return {c.r, c.g, c.b, 1.0f}; }

}  // namespace

// The caller owns the record and need not initialise it, since each field is overwritten. The name
// is read only during the call.
extern "C" LauncherTheme* launcher_theme_by_name(LauncherTheme* theme, const char* name) {
    if (!theme) return nullptr;
    const ThemeRow& row = row_for(name);
    // Destinations in the order of ThemeRow::colours. For "ps2" the PS row is chosen, and its
    // entry 7, {0.18, 0.49, 1.0}, lands in accent, the eighth pointer.
    LauncherColor* colours[] = {&theme->bg,         &theme->bg_alt,    &theme->panel,         &theme->panel_hover,
                                &theme->control,    &theme->control_hover, &theme->border,    &theme->accent,
                                &theme->accent_dim, &theme->on_accent, &theme->highlight,     &theme->text,
                                &theme->text_dim};
    // Stops the build when one list grows without the other, which would make the loop run past
    // the shorter one. It checks the count only, not the order.
    static_assert(std::size(colours) == std::size(ThemeRow{}.colours));
    for (size_t i = 0; i < std::size(colours); ++i) *colours[i] = opaque(row.colours[i]);
    theme->good = kGood;
    theme->warn = kWarn;
    theme->focus = kFocus;
    theme->scanline = kScanline;
    // Sizes are the same for all consoles, so switching themes changes colours but never the
    // layout. A 34-pixel control leaves 10 pixels spare in a 44-pixel row.
    theme->space_xs = 4.0f;
    theme->space_sm = 8.0f;
    theme->space_md = 16.0f;
    theme->space_lg = 24.0f;
    theme->radius_sm = 6.0f;
    theme->radius_lg = 14.0f;
    theme->row_height = 44.0f;
    theme->font_size = 18.0f;
    theme->control_height = 34.0f;
    theme->small_font_size = 13.0f;
    theme->line_width = 2.5f;
    // Apart from the 13 colours, this is the only value taken from the row.
    theme->scanlines = row.scanlines;
    return theme;
}
