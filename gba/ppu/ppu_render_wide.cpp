// The extended view: rows wider and more of them than the console's picture. What the console's
// rules extend by themselves (wrapping text layers, affine transforms, objects outside 0..239)
// comes from the shared steps; this file adds the margins' windows, the providers the game and
// the probes install, and the margins that must stay black.
#include <algorithm>
#include <array>
#include <cstring>

#include "gba/ppu/extended_view.h"
#include "gba/ppu/ppu_scanline.h"

namespace gba::scanline {
namespace {

using namespace ppu_geometry;

constexpr int32_t kWidth = static_cast<int32_t>(kScreenWidth);
constexpr int32_t kHeight = static_cast<int32_t>(kScreenHeight);

bool native_x(int32_t x) { return x >= 0 && x < kWidth; }
bool native_position(int32_t x, int32_t y) { return native_x(x) && y >= 0 && y < kHeight; }
bool layer_bit(uint32_t mask, uint32_t n) { return (mask >> n) & 1u; }

uint8_t outside_mask(const Scanline& s) { return static_cast<uint8_t>(s.io16(ppu_io::kWinOut) & 0x3F); }

// The window mask of a line other than the row's own, at native column x.
uint8_t window_of_line(const Scanline& s, int32_t x, int32_t y) {
    if (y >= 0 && y < kHeight && native_x(x)) {
        const uint32_t line = static_cast<uint32_t>(y);
        const uint32_t column = static_cast<uint32_t>(x);
        const uint16_t win_in = s.io16(ppu_io::kWinIn);
        if (window_span(s.disp.win0(), WindowRange{s.io16(ppu_io::kWin0H)}, WindowRange{s.io16(ppu_io::kWin0V)}, line)
                .contains(column))
            return static_cast<uint8_t>(win_in & 0x3F);
        if (window_span(s.disp.win1(), WindowRange{s.io16(ppu_io::kWin1H)}, WindowRange{s.io16(ppu_io::kWin1V)}, line)
                .contains(column))
            return static_cast<uint8_t>((win_in >> 8) & 0x3F);
    }
    return s.disp.obj_window() ? 0 : outside_mask(s);
}

// Where a text layer's pixel at one column comes from, and the window mask its effects follow.
struct ColumnSource {
    int32_t x, y;
    uint8_t win;
};

bool remapped_xy(const Scanline& s, uint32_t n, int32_t native, ColumnSource& src, bool& taken) {
    taken = false;
    if (!g_ws_bg_xy_provider || !layer_bit(g_ws_bg_xy_provider_layers, n)) return true;
    int x = native;
    int y = s.line;
    const int r = g_ws_bg_xy_provider(static_cast<int>(n), native, s.line, &x, &y);
    if (r < 0) return false;
    if (r == 0) return true;
    const uint8_t win = window_at(s, x, y);
    if (native_x(x) && !layer_bit(win, n)) return false;
    src = ColumnSource{x, y, win};
    taken = true;
    return true;
}

// False where the column shows nothing of layer n.
bool column_source(const Scanline& s, uint32_t n, uint32_t column, ColumnSource& src) {
    const int32_t native = static_cast<int32_t>(column) - s.left;
    src = ColumnSource{native, s.line, s.window[column]};
    bool taken = false;
    if (!remapped_xy(s, n, native, src, taken)) return false;
    if (taken) return true;
    // Authored margins are drawn whatever the windows say.
    const bool bypass = g_ws_authored_margin_layers && s.margin_column(column);
    if (!bypass && !layer_bit(src.win, n)) return false;
    if (!g_ws_bg_x_provider || !layer_bit(g_ws_bg_x_provider_layers, n)) return true;
    int x = native;
    const int r = g_ws_bg_x_provider(static_cast<int>(n), static_cast<int>(column), s.line, &x);
    if (r < 0) return false;
    if (r == 0) return true;
    if (!native_x(native) && native_x(x) && !layer_bit(window_at(s, x, s.line), n)) return false;
    src.x = x;
    return true;
}

// The BG palette index at a source position, 0 where nothing shows.
uint32_t text_index_at(const Scanline& s, uint32_t n, BgCnt cnt, const TextLine& own, int32_t x, int32_t y) {
    const TextLine t = y == s.line ? own : text_line_at(s, n, cnt, y);
    const uint32_t u = (t.hofs + static_cast<uint32_t>(x)) & (t.width - 1);
    uint16_t entry = text_map_entry(s.vram, t, u);
    if (!native_position(x, y) && g_ws_tilemap_provider) {
        uint16_t supplied = 0;
        const int r = g_ws_tilemap_provider(static_cast<int>(n), x, y, &supplied);
        if (r == 1) {
            entry = supplied;
        } else if (r != 2) {
            return 0;
        }
    }
    uint32_t indices[8];
    text_tile_row(s.vram, cnt, entry, t.y, indices);
    return indices[u % 8];
}

void fill_margins(Scanline& s, uint8_t value) {
    std::fill(s.window.begin(), s.window.begin() + s.left, value);
    std::fill(s.window.begin() + s.left + kWidth, s.window.begin() + s.width, value);
}

// Zero bytes over columns [first, end) of an RGB888 row.
void black_columns(uint8_t* row, int32_t first, int32_t end) {
    if (end > first) std::memset(row + 3 * first, 0, static_cast<size_t>(end - first) * 3);
}

void blacken_margins(const Scanline& s, uint8_t* row) {
    const int32_t width = static_cast<int32_t>(s.width);
    const int32_t right = s.left + kWidth;
    const bool any_background = (s.disp.raw & 0x0F00) != 0;
    if (s.black_margins || (any_background && g_ws_pillarbox)) {
        if (!s.visible()) {
            black_columns(row, 0, width);
            return;
        }
        black_columns(row, 0, s.left);
        black_columns(row, right, width);
        return;
    }
    if (!any_background) return;
    if (g_ws_pillarbox_left) black_columns(row, 0, s.left);
    if (g_ws_pillarbox_right) black_columns(row, right, width);
}

// Margin rows stay black unless the game authors what lies above and below the picture.
bool margin_row_drawn() { return g_ws_authored_margin_layers && g_ws_tilemap_provider && !g_ws_pillarbox; }

}  // namespace

uint8_t window_at(const Scanline& s, int32_t x, int32_t y) {
    if (s.windowless) return kAllLayers;
    if (y != s.line) return window_of_line(s, x, y);
    if (s.visible() && native_x(x)) return s.window[static_cast<uint32_t>(s.left + x)];
    return outside_mask(s);
}

void build_wide_window_mask(Scanline& s, const LineObjects& objects) {
    s.windowless = !s.disp.any_window();
    if (s.windowless) {
        std::fill(s.window.begin(), s.window.begin() + s.width, kAllLayers);
        return;
    }
    uint8_t* native = s.window.data() + s.left;
    if (s.visible()) {
        std::array<uint8_t, kScreenWidth> obj_window{};
        if (s.disp.obj_window()) mark_obj_window_scanline(s, objects, obj_window.data());
        combine_window_mask_into(s, obj_window.data(), native);
    } else {
        // No window reaches the rows above and below the picture.
        std::fill(native, native + kWidth, outside_mask(s));
    }
    if (!g_ws_tilemap_provider || g_ws_authored_margin_layers) {
        fill_margins(s, outside_mask(s));
        return;
    }
    // Supplied margins can follow a window only where it is the same across the whole line.
    const bool uniform = std::all_of(native, native + kWidth, [&](uint8_t m) { return m == native[0]; });
    fill_margins(s, uniform ? native[0] : 0);
    s.black_margins = !uniform;
}

bool margin_objects_may_blend(const Scanline& s) { return s.wide && g_ws_obj_margin_provider; }

bool text_layer_per_column(const Scanline& s, uint32_t n) {
    if (!s.wide) return false;
    return g_ws_tilemap_provider || g_ws_authored_margin_layers ||
           (g_ws_bg_x_provider && layer_bit(g_ws_bg_x_provider_layers, n)) ||
           (g_ws_bg_xy_provider && layer_bit(g_ws_bg_xy_provider_layers, n));
}

void text_layer_columns(Scanline& s, uint32_t n, BgCnt cnt) {
    const TextLine own = text_line(s, n, cnt);
    for (uint32_t column = 0; column < s.width; ++column) {
        s.texels[column] = 0;
        ColumnSource src;
        if (!column_source(s, n, column, src)) continue;
        const uint32_t index = text_index_at(s, n, cnt, own, src.x, src.y);
        if (index == 0) continue;
        s.texels[column] = kOpaque | s.bg_colour(index);
        s.gate[column] = static_cast<uint8_t>((1u << n) | (src.win & kWinEffectsBit));
    }
}

bool affine_layer_filtered(const Scanline& s, uint32_t n) {
    return s.wide && g_ws_affine_filter_enabled && g_ws_affine_filter_provider &&
           g_ws_affine_filter_provider(static_cast<int>(n), s.line) != 0;
}

}  // namespace gba::scanline

namespace gba {

void render_scanline_wide(uint8_t* frame, int32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* pal, uint32_t width, uint32_t left, uint32_t top) {
    width = std::clamp(width, kScreenWidth, kMaxRowWidth);
    left = std::min(left, width - kScreenWidth);
    if (g_ws_native_view_left >= 0) left = std::min(static_cast<uint32_t>(g_ws_native_view_left), width - kScreenWidth);
    const int64_t row_index = static_cast<int64_t>(line) + top;
    if (row_index < 0) return;
    uint8_t* row = frame + static_cast<size_t>(row_index) * width * 3;
    const bool visible = line >= 0 && line < static_cast<int32_t>(kScreenHeight);
    if (!visible && !scanline::margin_row_drawn()) {
        std::memset(row, 0, static_cast<size_t>(width) * 3);
        return;
    }
    const DispCnt disp{dispcnt};
    if (disp.forced_blank()) {
        std::memset(row, 0xFF, static_cast<size_t>(width) * 3);
        return;
    }
    const scanline::RowGeometry geometry{width, static_cast<int32_t>(left), true};
    scanline::Scanline s(line, geometry, disp, io, vram, oam, pal);
    scanline::draw_line(s, row);
    scanline::blacken_margins(s, row);
}

}  // namespace gba
