// The software menu renderer: golden frames (hash and probe pixels) at scale 1 and 2, and the
// layout rules behind them. A frame that differs is written as a PNG to look at; with
// KV_MENU_PNG_DIR set every golden frame is written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/menu/menu_png.h"
#include "host/menu/runtime_ui_state.h"
#include "host/runtime_ui_fake.h"

namespace {

using kvtest::MenuFake;

// Lets unique_ptr release the menu through the C API's own destroy call; an empty Menu, as
// GoldenFrames starts with, never reaches it.
struct MenuDeleter {
    void operator()(RecompRuntimeUi* ui) const { recomp_runtime_ui_destroy(ui); }
};
using Menu = std::unique_ptr<RecompRuntimeUi, MenuDeleter>;

// Fill colour of a fresh frame, so a pixel that still holds it was not drawn. Under the default
// backdrop (black at alpha 130) each channel keeps 125/255: 0x33, 0x66, 0x99 become 0x19, 0x32,
// 0x4B, the 0xFF19324B that several tests probe.
constexpr uint32_t kBackground = 0xFF336699;
constexpr uint64_t kSessionFeatures = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 10) | (1u << 11) |
                                      (1u << 12) | (1u << 13) | (1u << 14) | (1u << 18);

// An opaque ARGB picture stored row by row with no padding, so pixel (x, y) sits at y * width + x.
struct Frame {
    int width, height;
    std::vector<uint32_t> pixels;
    Frame(int w, int h, uint32_t fill = kBackground) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    // There is no bounds check here: callers must keep x and y inside the frame.
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // The renderer takes its stride in bytes, not pixels, hence width * 4. Rendering does not
    // clear the buffer first, so a second render blends over the first one.
    void render(RecompRuntimeUi* ui) { recomp_runtime_ui_render_argb8888(ui, pixels.data(), width, height, width * 4); }
};

// Hashes each pixel from its low byte to its high byte by shifting, so the result does not depend
// on the host's byte order: 0xFF336699 feeds 0x99, 0x66, 0x33, 0xFF. The product wraps at 64 bits.
// Any change here invalidates every stored golden hash.
uint64_t fnv1a(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
    return h;
}

// Builds the standard menu on fixed values so that its frames repeat exactly. Callers declare the
// fake before the Menu, so the menu is destroyed first.
Menu session_menu(MenuFake& fake, const char* theme = "gba", const char* subtitle = "Game Boy Advance runtime settings") {
    RecompRuntimeUiStandardParams p{};
    p.subtitle = subtitle;
    p.theme_name = theme;
    p.features = kSessionFeatures;
    p.view_modes = 0x6;
    fake.wire(p);
    // These values show up in the golden frames. The window scale of 3 is the one page_scale1
    // raises to 4.
    fake.values = {{"display.fullscreen", 1}, {"display.window_scale", 3}, {"display.view_mode", 2},
                   {"graphics.linear_filter", 1}, {"audio.enabled", 0}, {"audio.volume", 85}};
    return Menu(recomp_runtime_ui_create_standard(&p));
}

const char* const kDepthLabels[] = {"Shallow", "Deep"};
// Slashes in the second field nest folders, here two levels below "Video". The rows mix toggle,
// choice, range and action, and the folder_scale2_nes golden greys one out by listing "v.off" in
// the fake's disabled set.
const RecompRuntimeUiItem kFolderItems[] = {
    {"v.top", "Video", "Top level", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"v.shader", "Video/Shaders", "Scanline depth", "How strong the scanlines are.", RECOMP_RUNTIME_UI_CHOICE, 0, 1, 1,
     kDepthLabels, 2, nullptr},
    {"v.gamma", "Video/Shaders", "Gamma", nullptr, RECOMP_RUNTIME_UI_RANGE, 0, 10, 1, nullptr, 0, nullptr},
    {"v.off", "Video/Shaders", "Disabled one", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"v.more", "Video/Shaders/Extra", "More", nullptr, RECOMP_RUNTIME_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
};

// One pixel with its exact expected colour. When a hash differs, the probes help tell which part
// of the picture moved.
struct Probe {
    int x, y;
    uint32_t argb;
};

// A stored frame: setup fills an empty Menu and leaves it ready to draw, the hash covers the whole
// picture, and the probes name a few telling pixels.
struct Golden {
    const char* name;
    int width, height;
    std::function<void(MenuFake&, Menu&)> setup;
    uint64_t hash;
    std::vector<Probe> probes;
};

// The cursor is written last, straight into the state, so neither call before it can move it.
// Nothing here checks it against the number of rows.
void open_section(RecompRuntimeUi* ui, uint64_t section, uint64_t cursor) {
    recomp_runtime_ui_open(ui);
    recomp_runtime_ui_enter_section(ui, section);
    ui->cursor = cursor;
}

// The table behind GoldenFrames. A deliberate change to the drawing needs new hashes, which the
// failing test prints, and new probes where colours or positions moved.
std::vector<Golden> goldens() {
    return {
        {"sections_scale1", 256, 192,
         [](MenuFake& fake, Menu& ui) {
             ui = session_menu(fake);
             recomp_runtime_ui_open(ui.get());
             // Set directly, so the second row is selected without going through the navigation
             // calls.
             ui->section_index = 1;
         },
         0x8cba2dde6f6fef26,
         {{6, 6, 0xFF766CF0},      // panel outline, GBA accent
          {2, 2, 0xFF19324B},      // backdrop: black at alpha 130
          {8, 100, 0xFF17162C},    // panel at alpha 238 over the backdrop
          {11, 61, 0xFF292545},    // selection bar of the second row, below the two-line header
          {15, 40, 0xFF342F52},    // header rule, moved down
          {15, 30, 0xFF17162C}}},
        {"page_scale1", 256, 192,
         [](MenuFake& fake, Menu& ui) {
             ui = session_menu(fake);
             // Cursor 1 is the second row. Under a two-line header the first bar starts at 45 and
             // each is 15 high, so this one covers 60 to 74 and the probe at y 61 falls inside it.
             open_section(ui.get(), 0, 1);
             recomp_runtime_ui_adjust_current(ui.get(), 1, 0, 0);  // window scale 3 -> 4, "Applied for this run"
         },
         0xd2562ce54506d789, {{6, 6, 0xFF766CF0}, {11, 61, 0xFF292545}, {15, 154, 0xFF342F52}}},
        {"folder_scale2_nes", 512, 448,
         [](MenuFake& fake, Menu& ui) {
             // At 512x448 the scale is 2: the outline starts at 6 x 2 = 12 and is 2 thick, so the
             // probes at 12 and 13 hit the accent and the one at 14 hits the panel.
             RecompRuntimeUiParams p = fake.params(kFolderItems, std::size(kFolderItems));
             // Upper case on purpose: the accent must match the lower-case "nes" in the palette
             // test.
             p.theme_name = "NES";
             p.subtitle = "Video settings of the port";
             ui.reset(recomp_runtime_ui_create(&p));
             fake.values = {{"v.top", 1}, {"v.shader", 1}, {"v.gamma", 7}, {"v.off", 0}};
             fake.disabled = {"v.off"};
             open_section(ui.get(), 0, 1);
             recomp_runtime_ui_enter_folder(ui.get(), 1);
         },
         0xe009290ea04d5603,
         {{12, 12, 0xFFE43127}, {13, 13, 0xFFE43127}, {14, 14, 0xFF181C21}, {21, 71, 0xFF2C2F36}, {30, 60, 0xFF33373C}}},
        {"toast_over_menu_scale2", 512, 448,
         [](MenuFake& fake, Menu& ui) {
             // "ps2" is not in the palette test's table; the probes expect the same accent as
             // "Ps1" and "psp".
             ui = session_menu(fake, "ps2");
             open_section(ui.get(), 3, 0);
             // The widest line, "Feb 12 10:41", has 12 characters: 12 x 6 + 8 = 80, doubled to
             // 160. Centred in 512 that puts the left edge at 176, and the top margin of 4 doubles
             // to 8, which is the second probe.
             recomp_runtime_ui_set_toast(ui.get(), "Saved state", "Slot 1\nFeb 12 10:41");
         },
         0x6f27510a2fcedb6f, {{12, 300, 0xFF2D7CFF}, {176, 8, 0xFF2D7CFF}}},
    };
}

// Returns void because a fatal gtest assertion needs it. A failed write marks the test as failed
// but only leaves this helper, so the remaining frames are still checked.
void maybe_write_png(const std::string& dir, const std::string& name, const Frame& f) {
    std::string error;
    const std::string path = dir + "/menu_" + name + ".png";
    ASSERT_TRUE(kelvarune::menu::write_argb_png(path, f.pixels.data(), f.width, f.height, f.width * 4, &error)) << error;
    std::printf("wrote %s\n", path.c_str());
}

TEST(RuntimeUiRender, GoldenFrames) {
    const char* dir = std::getenv("KV_MENU_PNG_DIR");
    for (const Golden& g : goldens()) {
        MenuFake fake;
        Menu ui;
        g.setup(fake, ui);
        // Stops the whole test when creation failed, since the lines below need a menu to draw.
        ASSERT_TRUE(ui) << g.name;
        Frame f(g.width, g.height);
        f.render(ui.get());
        for (const Probe& p : g.probes)
            EXPECT_EQ(f.at(p.x, p.y), p.argb) << g.name << " at " << p.x << "," << p.y;
        const uint64_t hash = fnv1a(f.pixels);
        // The message prints the new hash in hex, in the form the table uses.
        EXPECT_EQ(hash, g.hash) << g.name << ": 0x" << std::hex << hash;
        // With the folder set, matching frames are written too; otherwise just those whose hash
        // differs, into gtest's temp folder.
        if (dir) maybe_write_png(dir, g.name, f);
        else if (hash != g.hash) maybe_write_png(::testing::TempDir(), g.name, f);
    }
}

// Looks for an exact colour in a half-open box: x1 and y1 are excluded. The box must lie inside
// the frame.
bool any_pixel(const Frame& f, int x0, int y0, int x1, int y1, uint32_t argb) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (f.at(x, y) == argb) return true;
    return false;
}

// Checks the panel's corners and edges instead of a hash, so each layout rule fails separately.
TEST(RuntimeUiRender, ScaleAndPanelFollowTheBufferSize) {
    struct Case {
        int width, height;
        int panel_x, panel_w, s;
    };
    // The panel is 244 x s wide and centred when that fits: (600 - 488) / 2 = 56. Otherwise it
    // leaves 6 x s on each side: 400 - 24 = 376, starting at 12.
    const Case cases[] = {
        {300, 223, 28, 244, 1},  // 223 rows still scale 1
        {200, 150, 6, 188, 1},   // narrow: width - 12s
        {600, 448, 56, 488, 2},
        {400, 448, 12, 376, 2},  // narrow at scale 2: width - 24
        {900, 700, 84, 732, 3},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        Menu ui = session_menu(fake);
        recomp_runtime_ui_open(ui.get());
        Frame f(c.width, c.height);
        f.render(ui.get());
        // The margin above and below the panel is 6 x s as well.
        const int top = 6 * c.s;
        EXPECT_EQ(f.at(c.panel_x, top), 0xFF766CF0u) << c.width << "x" << c.height;
        EXPECT_EQ(f.at(c.panel_x + c.panel_w - 1, top + 20), 0xFF766CF0u) << c.width << "x" << c.height;
        // The innermost column of the left outline on the panel's last row, which pins both the
        // thickness and the bottom margin.
        EXPECT_EQ(f.at(c.panel_x + c.s - 1, c.height - top - 1), 0xFF766CF0u) << c.width << "x" << c.height;
        EXPECT_NE(f.at(c.panel_x + c.s, top + c.s), 0xFF766CF0u) << "outline is s thick";
        // Keeps the lookup below from using x = -1, should a case be added whose panel touches the
        // left edge.
        if (c.panel_x > 0) {
            EXPECT_EQ(f.at(c.panel_x - 1, top), 0xFF19324Bu) << c.width << "x" << c.height;
        }
    }
}

TEST(RuntimeUiRender, BackdropAndPanelOpacity) {
    struct Case {
        float dim, opacity;
        uint32_t backdrop, panel;
    };
    // Over white: black at alpha 130 leaves 125, at 221 leaves 34, at 0 all; then the GBA
    // panel colour 0x17152A at alpha 238 (x1.0) or 119 (x0.5).
    auto over = [](uint32_t rgb, uint32_t alpha, uint32_t below) {
        // Blends each channel with truncating integer division and keeps the result opaque. For
        // 0x17 at alpha 238 over 0x7D: (23 * 238 + 125 * 17) / 255 = 29, or 0x1D.
        uint32_t out = 0xFF000000;
        for (int shift = 0; shift <= 16; shift += 8)
            out |= ((((rgb >> shift) & 0xFF) * alpha + ((below >> shift) & 0xFF) * (255 - alpha)) / 255) << shift;
        return out;
    };
    // The backdrop alpha is dim x 221, so 150/255 gives 130. The first case yields the same
    // alphas, 130 and 238, that the goldens show without any call to set_backdrop.
    const Case cases[] = {
        {150.0f / 255.0f, 1.0f, 0xFF7D7D7D, over(0x17152A, 238, 0xFF7D7D7D)},
        {1.0f, 1.0f, 0xFF222222, over(0x17152A, 238, 0xFF222222)},
        {0.0f, 0.5f, 0xFFFFFFFF, over(0x17152A, 119, 0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        Menu ui = session_menu(fake);
        recomp_runtime_ui_open(ui.get());
        recomp_runtime_ui_set_backdrop(ui.get(), c.dim, c.opacity);
        // White makes the arithmetic plain: what remains of 255 is 255 minus the alpha.
        Frame f(256, 192, 0xFFFFFFFF);
        f.render(ui.get());
        EXPECT_EQ(f.at(2, 2), c.backdrop) << c.dim;
        EXPECT_EQ(f.at(8, 100), c.panel) << c.dim;
    }
}

// Names match in any letter case. A null name and the lone "g" get 0xFF9A5CFF, the accent that
// "gb" and "snes" also use.
TEST(RuntimeUiRender, PaletteFollowsTheThemeName) {
    struct Case {
        const char* theme;
        uint32_t accent;
    };
    const Case cases[] = {
        {"gba", 0xFF766CF0}, {"GBC", 0xFF9A5CFF}, {"gb", 0xFF9A5CFF},   {"GBX", 0xFF9A5CFF}, {"genesis", 0xFF16A1E6},
        {"nds", 0xFF5392EC}, {"N64", 0xFF3473DF}, {"nes", 0xFFE43127},  {"Ps1", 0xFF2D7CFF}, {"psp", 0xFF2D7CFF},
        {"snes", 0xFF9A5CFF}, {"g", 0xFF9A5CFF},  {nullptr, 0xFF9A5CFF},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        Menu ui = session_menu(fake, c.theme);
        recomp_runtime_ui_open(ui.get());
        Frame f(256, 192);
        f.render(ui.get());
        EXPECT_EQ(f.at(6, 6), c.accent) << (c.theme ? c.theme : "(null)");
    }
}

// Everything but the title is fixed, so equal hashes mean that two titles drew the same pixels.
uint64_t hash_with_title(const char* title) {
    static const RecompRuntimeUiItem item = {"k", "S", "Item", nullptr, RECOMP_RUNTIME_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr};
    MenuFake fake;
    RecompRuntimeUiParams p = fake.params(&item, 1);
    p.title = title;
    Menu ui(recomp_runtime_ui_create(&p));
    recomp_runtime_ui_open(ui.get());
    Frame f(256, 192);
    f.render(ui.get());
    return fnv1a(f.pixels);
}

TEST(RuntimeUiRender, TextCaseAndBytesAboveAscii) {
    EXPECT_EQ(hash_with_title("abc xyz"), hash_with_title("ABC XYZ"));
    // The two UTF-8 bytes of one accented letter take up no space at all. The literal is split
    // because B is a hex digit and would otherwise be read as part of the \xA9 escape.
    EXPECT_EQ(hash_with_title("A\xC3\xA9" "B"), hash_with_title("AB"));
    EXPECT_NE(hash_with_title("A?B"), hash_with_title("A\"B"));  // the fallback is not the question mark
    EXPECT_EQ(hash_with_title("A\"B"), hash_with_title("A$B"));
    // The backquote (0x60) and @ (0x40) are 32 apart, just like a and A, and must look the same.
    EXPECT_EQ(hash_with_title("A`B"), hash_with_title("A@B"));
}

TEST(RuntimeUiRender, LongLabelsStopBeforeTheValue) {
    // Sixty glyphs of 6 pixels need 360, far more than the row has. M suits the test because its
    // left and right columns are both lit, so the last glyph's two ends can be probed.
    static const std::string label(60, 'M');
    const RecompRuntimeUiItem item = {"k", "S", label.c_str(), nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr};
    MenuFake fake;
    fake.values["k"] = 1;
    RecompRuntimeUiParams p = fake.params(&item, 1);
    Menu ui(recomp_runtime_ui_create(&p));
    open_section(ui.get(), 0, 0);
    Frame f(256, 192);
    f.render(ui.get());
    // Scale 1: text from 14, value "On" at 230, so the label may end at 222: 34 glyphs, the
    // last covering 212..216.
    const int row = 38;
    constexpr uint32_t kText = 0xFFEBEDF6, kBar = 0xFF242F46, kAccent = 0xFF9A5CFF;
    EXPECT_EQ(f.at(212, row), kText);
    EXPECT_EQ(f.at(216, row), kText);
    // The cut leaves no partial glyph: the columns between the label and the value hold no text
    // colour.
    EXPECT_FALSE(any_pixel(f, 217, row, 230, row + 7, kText));
    EXPECT_TRUE(any_pixel(f, 230, row, 242, row + 7, kAccent));
    // The selection bar still fills that gap.
    EXPECT_EQ(f.at(220, row), kBar);
}

TEST(RuntimeUiRender, ListScrollsToKeepTheSelectionVisible) {
    std::vector<std::string> labels;
    std::vector<RecompRuntimeUiItem> items;
    // All labels are stored before any c_str() is taken. Growing the vector later could move short
    // strings and leave the items with dangling pointers.
    for (int i = 0; i < 20; ++i) labels.push_back("Item " + std::to_string(i));
    for (const std::string& l : labels) items.push_back({"k", "S", l.c_str(), nullptr, RECOMP_RUNTIME_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr});
    // Cursor 7 is the last row that fits without scrolling. Cursor 19 scrolls until it is the
    // bottom row: eighth of eight at 35 + 105 = 140, or seventh of seven at 45 + 90 = 135.
    struct Case {
        const char* subtitle;
        uint64_t cursor;
        int bar_top;
    };
    // 256x192 at scale 1: eight rows from 38, or seven from 48 under a two-line header.
    const Case cases[] = {
        {nullptr, 0, 35}, {nullptr, 7, 35 + 7 * 15}, {nullptr, 19, 35 + 7 * 15},
        {"A subtitle that is far too long to share the line", 19, 45 + 6 * 15},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        RecompRuntimeUiParams p = fake.params(items.data(), items.size());
        p.subtitle = c.subtitle;
        Menu ui(recomp_runtime_ui_create(&p));
        open_section(ui.get(), 0, c.cursor);
        Frame f(256, 192);
        f.render(ui.get());
        constexpr uint32_t kBar = 0xFF242F46;
        // The bar is 15 high. Its first and last lines must be lit and the lines just outside must
        // not, which fixes its exact position.
        EXPECT_EQ(f.at(11, c.bar_top), kBar) << c.cursor;
        EXPECT_EQ(f.at(11, c.bar_top + 14), kBar) << c.cursor;
        EXPECT_NE(f.at(11, c.bar_top - 1), kBar) << c.cursor;
        EXPECT_NE(f.at(11, c.bar_top + 15), kBar) << c.cursor;
    }
}

TEST(RuntimeUiRender, ToastAloneTouchesOnlyItsBox) {
    MenuFake fake;
    Menu ui = session_menu(fake);
    // The menu is never opened, so the toast has to draw by itself and without a backdrop. The
    // trailing newline adds no fourth line to the height.
    recomp_runtime_ui_set_toast(ui.get(), nullptr, "ONE\nTWO\nTHREE\n");
    Frame f(256, 192);
    f.render(ui.get());
    // Widest line 30 + 8 wide, 3 x 9 + 6 high, centred, 4 from the top.
    const int x0 = (256 - 38) / 2, y0 = 4, x1 = x0 + 38, y1 = y0 + 33;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                // Fatal, so a misplaced box reports one pixel and not thousands.
                ASSERT_EQ(f.at(x, y), kBackground) << x << "," << y;
            }
    constexpr uint32_t kAccent = 0xFF766CF0, kText = 0xFFEBEAF4;
    EXPECT_EQ(f.at(x0, y0), kAccent);
    EXPECT_EQ(f.at(x1 - 1, y1 - 1), kAccent);
    EXPECT_TRUE(any_pixel(f, x0 + 4, 8, x1 - 4, 15, kText));  // with no title, the first line is text
    // The third line starts two steps of 9 below the first: 8 + 18 = 26.
    EXPECT_TRUE(any_pixel(f, x0 + 4, 26, x1 - 4, 33, kText));
    // The accent is confined to the one-pixel outline.
    EXPECT_FALSE(any_pixel(f, x0 + 1, y0 + 1, x1 - 1, y1 - 1, kAccent));
    // Empty strings remove the toast, so the next frame shows no outline.
    recomp_runtime_ui_set_toast(ui.get(), "", "");
    Frame blank(256, 192);
    blank.render(ui.get());
    EXPECT_FALSE(any_pixel(blank, 0, 0, 256, 192, kAccent));
}

// A status lasts 180 rendered frames, counted by render calls and not by time. The 180th still
// shows the text and brings the counter to 0; the 181st does not.
TEST(RuntimeUiRender, StatusCountsDownPerRenderedFrame) {
    MenuFake fake;
    Menu ui = session_menu(fake);
    recomp_runtime_ui_open(ui.get());
    recomp_runtime_ui_set_status(ui.get(), "HELLO");
    Frame f(256, 192);
    for (int i = 0; i < 179; ++i) f.render(ui.get());
    EXPECT_EQ(ui->status_frames, 1);
    // A fresh frame, because the text of earlier renders is still in the old buffer.
    Frame last(256, 192);
    last.render(ui.get());
    // "HELLO" is 5 x 6 = 30 wide and ends at 242, so it lies within this box.
    EXPECT_TRUE(any_pixel(last, 200, 192 - 18, 242, 192 - 11, 0xFF766CF0));
    EXPECT_EQ(ui->status_frames, 0);
    Frame gone(256, 192);
    gone.render(ui.get());
    EXPECT_FALSE(any_pixel(gone, 200, 192 - 18, 242, 192 - 11, 0xFF766CF0));
}

TEST(RuntimeUiRender, BadBuffersAreLeftAlone) {
    MenuFake fake;
    Menu ui = session_menu(fake);
    recomp_runtime_ui_open(ui.get());
    Frame f(16, 16);
    // A row of 16 pixels needs 64 bytes, so a stride of 60 is refused. The next calls try zero
    // width, negative height, null pixels and a null menu.
    recomp_runtime_ui_render_argb8888(ui.get(), f.pixels.data(), 16, 16, 60);
    recomp_runtime_ui_render_argb8888(ui.get(), f.pixels.data(), 0, 16, 64);
    recomp_runtime_ui_render_argb8888(ui.get(), f.pixels.data(), 16, -1, 64);
    recomp_runtime_ui_render_argb8888(ui.get(), nullptr, 16, 16, 64);
    recomp_runtime_ui_render_argb8888(nullptr, f.pixels.data(), 16, 16, 64);
    EXPECT_FALSE(any_pixel(f, 0, 0, 16, 16, 0xFF000000));
    for (uint32_t p : f.pixels) ASSERT_EQ(p, kBackground);
    // A tiny buffer is drawn clipped, never overrun; a wider stride leaves the padding alone.
    std::vector<uint32_t> padded(20 * 10, 0x12345678);
    // Ten rows are fewer than the panel's two margins of 6 together, so the layout has no room
    // left. The stride of 20 pixels leaves 4 of padding per row, which must keep their value.
    recomp_runtime_ui_render_argb8888(ui.get(), padded.data(), 16, 10, 20 * 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 16; x < 20; ++x) ASSERT_EQ(padded[y * 20 + x], 0x12345678u);
    std::string error;
    EXPECT_FALSE(kelvarune::menu::write_argb_png(::testing::TempDir() + "/x.png", nullptr, 1, 1, 4, &error));
    EXPECT_EQ(error, "menu_png: bad pixel buffer");
    // The writer does not create missing folders; it reports the full path.
    const std::string missing = ::testing::TempDir() + "/kv_no_such_folder/x.png";
    const uint32_t pixel = 0xFF102030;
    EXPECT_FALSE(kelvarune::menu::write_argb_png(missing, &pixel, 1, 1, 4, &error));
    EXPECT_EQ(error, "menu_png: cannot write " + missing);
    // A write that fails leaves the earlier picture whole.
    const std::string kept = ::testing::TempDir() + "/kv_menu_kept.png";
    ASSERT_TRUE(kelvarune::menu::write_argb_png(kept, &pixel, 1, 1, 4, &error)) << error;
    std::ifstream before_file(kept, std::ios::binary);
    // The extra parentheses stop this line from being parsed as a function declaration.
    const std::string before((std::istreambuf_iterator<char>(before_file)), {});
    // A folder under the temporary file's name blocks that file, so the write fails before the
    // finished picture can be replaced.
    std::filesystem::create_directory(kept + ".tmp");
    EXPECT_FALSE(kelvarune::menu::write_argb_png(kept, &pixel, 1, 1, 4, &error));
    std::ifstream after_file(kept, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_file)), {}), before);
    // Left in place, this folder would make the first write to the same path fail on the next run.
    std::filesystem::remove_all(kept + ".tmp");
}

}  // namespace
