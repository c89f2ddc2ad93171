// Software renderer of the runtime menu into 0xAARRGGBB pixels, for hosts that composite the
// game picture themselves. Three primitives: blended fill, outline, 5x7 text.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host/menu/menu_font.h"
#include "host/menu/runtime_ui_state.h"

namespace {

using namespace kelvarune::menu;

// Colours are 0xRRGGBB; Canvas adds the opaque alpha byte when it writes. Prefixes must be upper
// case, because has_prefix raises only the theme name.
struct Palette {
    const char* prefix;
    uint32_t separator, selection, accent, panel, dim, text;
};

// Matched on the theme name's first letters, in this order; the last row is the default.
constexpr Palette kPalettes[] = {
    {"PS", 0x283147, 0x202C45, 0x2D7CFF, 0x121725, 0x7D89A2, 0xE8EBF5},
    {"GBA", 0x342F52, 0x292545, 0x766CF0, 0x17152A, 0x8582A4, 0xEBEAF4},
    {"GBC", 0x3B2943, 0x2D1F34, 0x9A5CFF, 0x1A121D, 0x97899E, 0xEEEAF0},
    {"GB", 0x2D381F, 0x232C18, 0x9A5CFF, 0x141A0F, 0x8A9279, 0xE9ECDF},
    {"GE", 0x25344B, 0x1F2C43, 0x16A1E6, 0x111725, 0x7E8AA3, 0xE9ECF5},
    {"NDS", 0x343B44, 0x212A30, 0x5392EC, 0x13151A, 0x8E97A2, 0xEBEFF4},
    {"N64", 0x34363B, 0x2C2E34, 0x3473DF, 0x181A1D, 0x898E97, 0xECEDF0},
    {"NES", 0x33373C, 0x2C2F36, 0xE43127, 0x181B1E, 0x898E95, 0xEBEBED},
    {"", 0x2B3550, 0x242F46, 0x9A5CFF, 0x131A28, 0x8690A8, 0xEBEDF6},
};

constexpr const char* kListHint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
constexpr const char* kFolderHint = "ENTER OPEN  ESC BACK";

// A name shorter than the prefix fails at its terminator, so nothing past its end is read. The
// empty prefix matches any name.
bool has_prefix(const char* name, const char* prefix) {
    for (; *prefix; ++prefix, ++name)
        if (std::toupper(static_cast<unsigned char>(*name)) != *prefix) return false;
    return true;
}

// The first match wins, which is why the "GBA" and "GBC" rows must stay ahead of "GB": "gbc" would
// otherwise take the shorter prefix. A null theme skips every row and gets the last one.
const Palette& palette_for(const char* theme) {
    for (const Palette& p : kPalettes)
        if (theme && has_prefix(theme, p.prefix)) return p;
    return kPalettes[std::size(kPalettes) - 1];
}

// The caller's buffer; every write is clipped to it.
struct Canvas {
    uint32_t* pixels;
    int width, height;
    size_t stride;  // bytes

    // The stride counts bytes and may exceed width * 4, so the step is made on a byte pointer. y
    // is not checked here; rect passes only clipped rows.
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + stride * y); }

    void rect(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t rgb, int alpha) const {
        const int x0 = static_cast<int>(std::max<int64_t>(x, 0)), y0 = static_cast<int>(std::max<int64_t>(y, 0));
        // Clipping moves the edges, not the size: x = -3 with w = 10 fills columns 0 to 6.
        const int x1 = static_cast<int>(std::min<int64_t>(x + w, width));
        const int y1 = static_cast<int>(std::min<int64_t>(y + h, height));
        for (int yy = y0; yy < y1; ++yy) {
            uint32_t* p = row(yy);
            if (alpha >= 255) {
                // A rectangle wholly off one side can leave x1 below x0; the max turns that into
                // an empty range instead of a reversed one.
                std::fill(p + x0, p + std::max(x0, x1), 0xFF000000u | rgb);
                continue;
            }
            for (int xx = x0; xx < x1; ++xx) p[xx] = blend(p[xx], rgb, static_cast<uint32_t>(alpha));
        }
    }

    // Weighted average per channel, rounded down: new 200 over old 100 at a = 128 gives (25600 +
    // 12700) / 255 = 150. `a` must stay within 0 to 255, or 255 - a wraps. The result is opaque
    // whatever alpha the old pixel had.
    static uint32_t blend(uint32_t old, uint32_t rgb, uint32_t a) {
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = (rgb >> shift) & 0xFF, o = (old >> shift) & 0xFF;
            out |= ((c * a + o * (255 - a)) / 255) << shift;
        }
        return out;
    }

    // The border lies inside the rectangle. Its corners are painted twice, which does not show
    // because the fill is opaque.
    void outline(int64_t x, int64_t y, int64_t w, int64_t h, int64_t t, uint32_t rgb) const {
        rect(x, y, w, t, rgb, 255);
        rect(x, y + h - t, w, t, rgb, 255);
        rect(x, y, t, h, rgb, 255);
        rect(x + w - t, y, t, h, rgb, 255);
    }

    // Stops at the first glyph that would end past `limit`; returns the pen position.
    int64_t text(int64_t x, int64_t y, int s, uint32_t rgb, const char* str, size_t len, int64_t limit) const {
        for (size_t i = 0; i < len; ++i) {
            uint64_t glyph = 0;
            // A character without a glyph is skipped and takes no space.
            if (!font_glyph(static_cast<unsigned char>(str[i]), &glyph)) continue;
            if (x + 5 * s > limit) break;
            // Each row holds five bits, the top row lowest and the left column highest within its
            // row: top left is bit 4, bottom right is bit 30. Every set bit becomes an s by s
            // square.
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col)
                    if ((glyph >> (r * 5 + 4 - col)) & 1) rect(x + col * s, y + r * s, s, s, rgb, 255);
            // Five columns of glyph and one of gap.
            x += 6 * s;
        }
        return x;
    }

    int64_t text(int64_t x, int64_t y, int s, uint32_t rgb, const char* str, int64_t limit) const {
        return text(x, y, s, rgb, str, str ? std::strlen(str) : 0, limit);
    }
};

// Bytes from 128 up add no width. The gap after the last glyph is included: "On" at scale 2
// measures 24 pixels, though its ink cell ends at 22.
int64_t text_width(const char* str, size_t len, int s) {
    int64_t n = 0;
    for (size_t i = 0; i < len; ++i) n += static_cast<unsigned char>(str[i]) < 128;
    return n * 6 * s;
}

int64_t text_width(const char* str, int s) { return str ? text_width(str, std::strlen(str), s) : 0; }

// The menu's geometry for one frame.
struct Layout {
    // `s` is the number of screen pixels per font pixel. `X` and `W` are the panel's left edge and
    // width; `L` and `R` bound the text, 8 * s inside the panel.
    int s;
    int64_t W, X, L, R;
};

// A slice of the toast's text, not terminated at `len`, so it must be drawn and measured with the
// length.
struct Line {
    const char* text;
    size_t len;
};

void render_toast(const RecompRuntimeUi* ui, const Canvas& c, const Palette& pal, int s) {
    Line lines[8];
    int count = 0;
    if (ui->toast_title[0]) lines[count++] = {ui->toast_title, std::strlen(ui->toast_title)};
    // The title uses one of the eight slots, and body lines that find no slot are dropped. An
    // empty line between two newlines keeps its row, but a newline at the very end adds none.
    for (const char* p = ui->toast_body; *p && count < 8;) {
        const char* end = std::strchr(p, '\n');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        lines[count++] = {p, len};
        p += len + (end ? 1 : 0);
    }
    int64_t widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, text_width(lines[i].text, lines[i].len, s));
    const int64_t w = std::min<int64_t>(widest + 8 * s, c.width - 2 * s);
    // Rows are 9 * s apart for glyphs 7 * s high. The extra 6 * s leaves 4 * s free above the
    // first row and below the last.
    const int64_t h = 9 * s * count + 6 * s;
    const int64_t x = (c.width - w) / 2;
    c.rect(x, 4 * s, w, h, pal.panel, static_cast<int>(230.0f * ui->backdrop_opacity));
    // Halving a scale of 1 would give a border of no thickness.
    c.outline(x, 4 * s, w, h, s == 1 ? 1 : s / 2, pal.accent);
    for (int i = 0; i < count; ++i) {
        const bool heading = i == 0 && ui->toast_title[0];
        c.text(x + 4 * s, 8 * s + 9 * s * i, s, heading ? pal.accent : pal.text, lines[i].text, lines[i].len,
               x + w - 4 * s);
    }
}

// Value text of an item row: ">" for actions, On/Off, a choice label, the number, or "?".
void value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char (&out)[16], const char** label) {
    *label = out;
    // Set first, so that a failed value lookup, an unmatched choice or a null choice label still
    // shows something.
    std::strcpy(out, "?");
    if (item->kind == RECOMP_RUNTIME_UI_ACTION) {
        std::strcpy(out, ">");
        return;
    }
    int value = 0;
    if (!recomp_runtime_ui_current_value(ui, item, &value)) return;
    if (item->kind == RECOMP_RUNTIME_UI_TOGGLE) {
        std::strcpy(out, value ? "On" : "Off");
    } else if (item->kind == RECOMP_RUNTIME_UI_CHOICE && item->choices) {
        // Without an explicit count the range decides: min 0 and max 3 make four choices. The sum
        // is 64-bit so that a wide range cannot overflow.
        const int64_t n = item->choice_count ? static_cast<int64_t>(item->choice_count) : int64_t{item->max} - item->min + 1;
        int64_t index = -1;
        if (item->choice_values) {
            for (int64_t i = 0; i < n && index < 0; ++i)
                if (item->choice_values[i] == value) index = i;
        } else if (value >= item->min && n > 0) {
            // Without a value table the offset from min is the index: min 1 and value 3 give index
            // 2. Values beyond the last label show the last one.
            index = std::min<int64_t>(int64_t{value} - item->min, n - 1);
        }
        if (index >= 0 && item->choices[index]) *label = item->choices[index];
    } else {
        std::snprintf(out, sizeof out, "%d", value);
    }
}

void render_item_row(const RecompRuntimeUi* ui, const Canvas& c, const Palette& pal, const Layout& g, int64_t y,
                     const RecompRuntimeUiItem* item, bool selected) {
    char buf[16];
    const char* value = nullptr;
    value_text(ui, item, buf, &value);
    // A disabled item stays dim even when selected; only the bar from render_list marks it.
    const bool bright = selected && recomp_runtime_ui_item_enabled(ui, item);
    // The value is placed first, from the right edge, and the label is cut 8 * s before it, so a
    // long label cannot run into the value.
    const int64_t value_x = g.R - text_width(value, g.s);
    c.text(g.L, y, g.s, bright ? pal.text : pal.dim, item->label, value_x - 8 * g.s);
    c.text(value_x, y, g.s, bright ? pal.accent : pal.dim, value, g.R);
}

void render_name_row(const Canvas& c, const Palette& pal, const Layout& g, int64_t y, const char* name, size_t len,
                     bool selected) {
    c.text(g.L, y, g.s, selected ? pal.text : pal.dim, name, len, g.R - 12 * g.s);
    // Starts exactly one glyph before `R`, the last position that text() still accepts for that
    // limit.
    c.text(g.R - 5 * g.s, y, g.s, selected ? pal.accent : pal.dim, ">", g.R);
}

void render_list(const RecompRuntimeUi* ui, const Canvas& c, const Palette& pal, const Layout& g, int64_t top) {
    const int s = g.s;
    // The 34 * s at the bottom is kept for the footer. At height 224, scale 1 and top 38 this
    // gives 152 / 15 = 10 rows; a very low picture still gets one.
    const int64_t visible = std::max<int64_t>(1, (c.height - 34 * s - top) / (15 * s));
    const uint64_t count = ui->in_section ? page_entry_count(ui) : ui->section_count;
    const uint64_t selection = ui->in_section ? ui->cursor : ui->section_index;
    // Scrolls just far enough to keep the selection on the last visible row: selection 12 with 10
    // rows starts at 3.
    const uint64_t first = selection >= static_cast<uint64_t>(visible) ? selection - visible + 1 : 0;
    for (uint64_t i = first; i < count && i < first + static_cast<uint64_t>(visible); ++i) {
        const int64_t y = top + 15 * s * static_cast<int64_t>(i - first);
        const bool selected = i == selection;
        if (selected) c.rect(g.X + 4 * s, y - 3 * s, g.W - 8 * s, 15 * s, pal.selection, 255);
        if (!ui->in_section) {
            render_name_row(c, pal, g, y, ui->sections[i], std::strlen(ui->sections[i]), selected);
            continue;
        }
        PageEntry e{};
        if (!page_entry(ui, i, &e)) break;
        if (e.item)
            render_item_row(ui, c, pal, g, y, e.item, selected);
        else
            render_name_row(c, pal, g, y, e.folder, e.folder_len, selected);
    }
}

// An empty page has no entry under the cursor and falls back to the general hint, as does an item
// without a description.
const char* footer_hint(const RecompRuntimeUi* ui) {
    PageEntry e{};
    if (!ui->in_section || !page_entry(ui, ui->cursor, &e)) return kListHint;
    if (!e.item) return kFolderHint;
    return e.item->description && e.item->description[0] ? e.item->description : kListHint;
}

void render_menu(RecompRuntimeUi* ui, const Canvas& c, const Palette& pal, int s) {
    // Sized first because the other edges derive from it. At width 320 and scale 1: W 244, X 38, L
    // 46, R 274.
    Layout g{s, std::min<int64_t>(244 * s, c.width - 12 * s), 0, 0, 0};
    g.X = (c.width - g.W) / 2;
    g.L = g.X + 8 * s;
    g.R = g.X + g.W - 8 * s;
    const int64_t panel_h = c.height - 12 * s;
    // 130 at the initial dim of 150/255, scaled with it.
    c.rect(0, 0, c.width, c.height, 0, std::min(255, static_cast<int>(130.0 * ui->backdrop_dim * 255.0 / 150.0)));
    c.rect(g.X, 6 * s, g.W, panel_h, pal.panel, static_cast<int>(238.0f * ui->backdrop_opacity));
    c.outline(g.X, 6 * s, g.W, panel_h, s, pal.accent);

    const char* heading = ui->params.title ? ui->params.title : "Settings";
    // Room for every path character to grow into the three of a separator.
    char title[kPagePathMax * 3 + 1];
    const char* right = ui->params.subtitle;
    if (ui->in_section && ui->folder_path[0]) {
        recomp_runtime_ui_page_title(ui, title, sizeof title);
        right = title;
    }
    const int64_t right_w = text_width(right, s);
    // When heading, right text and a 4 * s gap do not fit on one line, the right text drops to a
    // second line and the separator and list move down by 10 * s. At W 244 and scale 1 the room is
    // 228.
    const bool moved = text_width(heading, s) + right_w + 4 * s > g.W - 16 * s;
    const int64_t shift = moved ? 10 * s : 0;
    c.text(g.L, 14 * s, s, pal.accent, heading, g.R);
    // Text wider than the panel starts at the left edge and loses its end, not its beginning.
    c.text(std::max(g.R - right_w, g.L), moved ? 24 * s : 14 * s, s, pal.dim, right, g.R);
    c.rect(g.L, 30 * s + shift, g.W - 16 * s, s, pal.separator, 255);

    render_list(ui, c, pal, g, 38 * s + shift);

    c.rect(g.L, c.height - 38 * s, g.W - 16 * s, s, pal.separator, 255);
    c.text(g.L, c.height - 31 * s, s, pal.dim, footer_hint(ui), g.R);
    if (ui->status_frames != 0) {
        c.text(g.R - text_width(ui->status_text, s), c.height - 18 * s, s, pal.accent, ui->status_text, g.R);
        // Time is counted in calls that draw the menu, so rendering changes the record and must
        // run once per frame; the count stands still here while the menu is closed.
        --ui->status_frames;
    }
}

}  // namespace

extern "C" void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, uint32_t* pixels, int width, int height,
                                                  int stride) {
    // The product is 64-bit so that a large width cannot overflow. A width of 320 needs a stride
    // of at least 1280 bytes.
    if (!ui || !pixels || width <= 0 || height <= 0 || stride < 0 || static_cast<int64_t>(stride) < 4ll * width) return;
    const bool toast = recomp_runtime_ui_toast_visible(ui);
    if (!ui->open && !toast) return;
    const Canvas canvas{pixels, width, height, static_cast<size_t>(stride)};
    const Palette& pal = palette_for(ui->params.theme_name);
    // Whole-number scale from the height: 720 gives 3, and anything under 448 gives 1.
    const int s = std::max(1, height / 224);
    if (ui->open) render_menu(ui, canvas, pal, s);
    // Drawn last so that it lies over an open menu.
    if (toast) render_toast(ui, canvas, pal, s);
}
