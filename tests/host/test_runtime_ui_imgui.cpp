// The menu's ImGui renderer in a headless ImGui context: layout sizes and touch factors, the
// theme's colours on the window, clicks and hovering, text editing, the status countdown and the
// toast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "host/imgui_harness.h"
#include "host/menu/runtime_ui_imgui_draw.h"
#include "host/runtime_ui_fake.h"

namespace {

using kvtest::ImGuiHarness;
using kvtest::MenuFake;

// Pairs the create call with its destroy call, so that a menu is released even when an ASSERT
// leaves a test early.
struct MenuDeleter {
    void operator()(RecompRuntimeUi* ui) const { recomp_runtime_ui_destroy(ui); }
};
using Menu = std::unique_ptr<RecompRuntimeUi, MenuDeleter>;

// Indexed by the value of v.filter, which has no value table: 0 is Nearest and 1 is Linear.
const char* const kFilters[] = {"Nearest", "Linear"};
// The order is part of the tests, since Entry numbers the Video page by it. The path
// "Video/Advanced" makes a folder entry on that page instead of a section, so the sections are
// Video, Audio and Input.
const RecompRuntimeUiItem kItems[] = {
    {"v.fullscreen", "Video", "Fullscreen", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"v.scale", "Video", "Window scale", nullptr, RECOMP_RUNTIME_UI_RANGE, 1, 8, 1, nullptr, 0, nullptr},
    {"v.filter", "Video", "Filter", nullptr, RECOMP_RUNTIME_UI_CHOICE, 0, 1, 1, kFilters, 2, nullptr},
    {"v.reset", "Video", "Reset video", "Back to the defaults.", RECOMP_RUNTIME_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
    {"v.name", "Video", "Profile name", nullptr, RECOMP_RUNTIME_UI_TEXT, 0, 0, 0, nullptr, 0, nullptr},
    {"v.adv", "Video/Advanced", "Vsync", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"v.locked", "Video", "Locked", "Set by the game.", RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {"a.volume", "Audio", "Volume", nullptr, RECOMP_RUNTIME_UI_RANGE, 0, 100, 5, nullptr, 0, nullptr},
    {"i.pad", "Input", "Pad", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
};
constexpr uint64_t kSectionCount = 3;
// Positions on the Video page. v.adv is represented there by its folder, so kFolder stands in its
// place and kLocked follows it. A Video item added to kItems needs its entry here at the same
// position.
enum Entry : uint64_t { kToggle, kRange, kChoice, kAction, kText, kFolder, kLocked, kEntryCount };

// An opened menu over kItems together with a headless ImGui context. Members are destroyed in
// reverse order, so the context goes first, then the menu, and the fake that serves the menu goes
// last.
struct Fixture {
    MenuFake fake;
    Menu ui;
    ImGuiHarness imgui;

    Fixture(float w, float h, uint32_t flags = 0, const char* theme = "GBA") : imgui(w, h) {
        RecompRuntimeUiParams p = fake.params(kItems, std::size(kItems));
        p.subtitle = "Runtime settings";
        p.theme_name = theme;
        p.layout_flags = flags;
        ui.reset(recomp_runtime_ui_create(&p));
        // The starting values that the expected logs build on: v.scale at 3 steps to 2 or 4,
        // v.filter at 1 wraps to 0, and v.fullscreen at 0 flips to 1.
        fake.values = {{"v.fullscreen", 0}, {"v.scale", 3}, {"v.filter", 1}, {"v.adv", 0},
                       {"v.locked", 1},     {"a.volume", 50}, {"i.pad", 1}};
        fake.texts = {{"v.name", "Alpha"}};
        fake.disabled = {"v.locked"};
        recomp_runtime_ui_open(ui.get());
        // Drops the "open 1" entry, so that a test's first take_log() shows its own actions only.
        fake.take_log();
    }

    RecompRuntimeUi* menu() { return ui.get(); }
    void frame(int count = 1) { imgui.frame(menu(), count); }

    // The heights over which hovering at `x` in `pane` hovers the widget `id`, scanned pixel by
    // pixel; empty when it never does.
    struct Span {
        // Pixel positions on the display start at 0, so -1 can mark a span that was not found.
        float top = -1.0f, bottom = -1.0f;
        bool found() const { return top >= 0.0f; }
        float middle() const { return 0.5f * (top + bottom); }
        // Both ends are hovered pixels, hence the + 1: a top of 10 and a bottom of 53 make 44
        // pixels.
        float height() const { return bottom - top + 1.0f; }
    };
    Span find_widget(const char* pane, ImGuiID id, float x) {
        // A frame has to run first, so that the pane exists and its position and size are current.
        frame();
        const ImGuiWindow* w = ImGuiHarness::window(pane);
        Span s;
        if (!w) return s;
        // The scan moves the real pointer. It ends just below the widget or at the pane's end, and
        // the menu's highlight may have followed it; callers that need the pointer on the widget
        // must move it back.
        for (float y = std::floor(w->Pos.y); y < w->Pos.y + w->Size.y; y += 1.0f) {
            imgui.move(menu(), ImVec2(x, y));
            const bool on = GImGui->HoveredId == id;
            // Stops at the first pixel past the widget, so the rows below are not scanned.
            if (!on && s.found()) break;
            if (on && !s.found()) s.top = y;
            if (on) s.bottom = y;
        }
        return s;
    }

    // The rows of a page are selectables "##setting" (items) or named by the folder, each under
    // the entry's index.
    static ImGuiID row_id(const char* pane, uint64_t entry, const char* label = "##setting") {
        // ImGui hashes an integer ID by the bytes of an int, so the 64-bit index has to be
        // narrowed first; hashing eight bytes would give another ID.
        const int n = static_cast<int>(entry);
        // Rebuilds the ID in the way ImGui nests them: the window's ID seeds the hash of the
        // index, and that seeds the hash of the label. The length 0 means up to the terminator.
        // The pane must already exist.
        return ImHashStr(label, 0, ImHashData(&n, sizeof n, ImGuiHarness::window(pane)->ID));
    }

    // The middle height of `entry`'s row in the pane, found by hovering down its left part; -1
    // if no hovering puts the cursor there.
    float find_row(const char* pane, uint64_t entry, const char* label = "##setting") {
        frame();
        const ImGuiWindow* w = ImGuiHarness::window(pane);
        if (!w) return -1.0f;
        // At 30% of the width the pointer is over the row's label, clear of the "-" and "+"
        // buttons at the right end.
        const Span s = find_widget(pane, row_id(pane, entry, label), w->Pos.x + 0.3f * w->Size.x);
        if (!s.found()) return -1.0f;
        // The scan left the pointer past the row, so it is put back on the middle. On success the
        // caller therefore finds both the pointer and the cursor on this row.
        imgui.move(menu(), ImVec2(w->Pos.x + 0.3f * w->Size.x, s.middle()));
        // Being hovered is not enough: the row must also have taken the menu's cursor, which a
        // disabled row does not.
        return ui->in_section && ui->cursor == entry ? s.middle() : -1.0f;
    }

    // Right edge of a row in a pane: the selectable reaches half the item spacing past the
    // work area.
    static float row_right(const char* pane, float spacing) {
        // The spacing must be passed already scaled for touch.
        return ImGuiHarness::window(pane)->WorkRect.Max.x + 0.5f * spacing;
    }
};

// --- layout --------------------------------------------------------------------------------

struct LayoutCase {
    // Window, row and padding sizes are the expected pixels after scaling. sections_w is 0 where
    // there is one pane and is not checked there. font_scale is the wanted font height divided by
    // 13.
    const char* name;
    float width, height;
    uint32_t flags;
    float window_w, window_h;
    bool two_pane;
    float row, padding, sections_w, font_scale;
};

// On the desktop the window is the display less 48, up to 780 by 680: 1280 - 48 = 1232 is cut to
// 780, while 600 - 48 = 552 stays. The touch sizes fit a margin on each side of 2.5% of the
// shorter side: 27 at 1080, so 1920 - 54 = 1866, and 54 at 2160.
const LayoutCase kLayouts[] = {
    // 720 - 48 = 672; wide enough for two panes.
    {"desktop_1280x720", 1280, 720, 0, 780, 672, true, 44, 24, 190, 1},
    {"desktop_600_one_pane", 600, 400, 0, 552, 352, false, 44, 24, 0, 1},
    {"desktop_small_caps", 2000, 1500, 0, 780, 680, true, 44, 24, 190, 1},
    // 0.085 x 1080 = 91.8 is raised to 92: factor 92/44, padding 24 x 92/44 = 50.18.
    {"touch_1920x1080", 1920, 1080, RECOMP_RUNTIME_UI_LAYOUT_TOUCH, 1866, 1026, true, 92, 24 * 92 / 44.0f,
     1866 * 0.2f, 0.036f * 1080 / 13},
    // Portrait: the margin is 20, and 760 is too narrow for two panes on touch.
    {"touch_portrait", 800, 1280, RECOMP_RUNTIME_UI_LAYOUT_TOUCH, 760, 1240, false, 92, 24 * 92 / 44.0f, 0,
     34.0f / 13},
    // The factor stops at 124/44; the font at 48 pixels; the section pane at 520.
    {"touch_large", 3840, 2160, RECOMP_RUNTIME_UI_LAYOUT_TOUCH, 3732, 2052, true, 124, 24 * 124 / 44.0f, 520,
     48.0f / 13},
};

// Used by the TEST_P below only. The plain TESTs under the same suite name run without it and
// build their own Fixture.
class ImGuiMenuLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ImGuiMenuLayout, WindowPanesAndRowsFollowTheDisplay) {
    const LayoutCase& c = GetParam();
    Fixture f(c.width, c.height, c.flags);
    f.frame(2);  // content sizes settle on the second frame
    const ImGuiWindow* w = ImGuiHarness::window("##recomp-runtime-ui");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, c.window_w);
    EXPECT_FLOAT_EQ(w->Size.y, c.window_h);
    EXPECT_NEAR(w->Pos.x, 0.5f * (c.width - c.window_w), 0.5f);
    EXPECT_NEAR(w->Pos.y, 0.5f * (c.height - c.window_h), 0.5f);
    EXPECT_NEAR(w->WindowPadding.x, c.padding, 1e-3);
    // The rounding grows with the row height: 14 on the desktop and 14 x 92/44 = 29.3 on a touch
    // row of 92.
    EXPECT_NEAR(w->WindowRounding, 14 * c.row / 44, 1e-3);
    EXPECT_NEAR(w->FontWindowScale, c.font_scale, 1e-3);
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoNav) << "the menu's own input model drives the keys";

    // With one pane the section list is drawn in "##content", and "##items" must not exist at all.
    const ImGuiWindow* sections = ImGuiHarness::window(c.two_pane ? "##sections" : "##content");
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(ImGuiHarness::window("##items") != nullptr, c.two_pane);
    if (c.two_pane) {
        EXPECT_NEAR(sections->Size.x, c.sections_w, 1.0f);
    }
    // Three section rows of the row height with the item spacing (8, scaled) between them.
    const float spacing = 8 * c.row / 44;
    // On the desktop this is 3 x 44 + 2 x 8 = 148. The touch row heights are measured by hovering
    // in the next test.
    if (!c.flags) {
        EXPECT_NEAR(sections->ContentSize.y, 3 * c.row + 2 * spacing, 1.0f);
    }
}

// The case's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImGuiMenuLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Rows are the row height high, a description adds the small spacing, and a selectable reaches
// over the item spacing (8, scaled on touch) between rows.
TEST(ImGuiMenuLayout, RowHeightsOnDesktopAndTouch) {
    struct Case {
        uint32_t flags;
        float width, height, k;
    };
    // Portrait, so that the whole page fits in the touch pane.
    const Case cases[] = {{0, 1280, 720, 1.0f}, {RECOMP_RUNTIME_UI_LAYOUT_TOUCH, 1080, 1920, 92.0f / 44}};
    for (const Case& c : cases) {
        Fixture f(c.width, c.height, c.flags);
        const float spacing = 8 * c.k;
        // The label must be the text the widget was made with, as it goes into the ID: "##setting"
        // for items, the folder's name with two spaces and ">" for a folder, the section's name in
        // the section list.
        const auto height_of = [&](const char* pane, uint64_t entry, const char* label) {
            f.frame();
            const ImGuiWindow* w = ImGuiHarness::window(pane);
            return f.find_widget(pane, Fixture::row_id(pane, entry, label), w->Pos.x + 0.3f * w->Size.x).height();
        };
        // The hovered height includes the spacing: 44 + 8 = 52 on the desktop, and about 92 + 16.7
        // = 108.7 on touch.
        EXPECT_NEAR(height_of("##items", kToggle, "##setting"), 44 * c.k + spacing, 1.5f) << c.flags;
        EXPECT_NEAR(height_of("##items", kFolder, "Advanced  >"), 44 * c.k + spacing, 1.5f) << c.flags;
        // The description makes the row 44 + 8 = 52 high, and the spacing brings the hovered
        // height to 60 on the desktop.
        EXPECT_NEAR(height_of("##items", kAction, "##setting"), 52 * c.k + spacing, 1.5f) << "described, " << c.flags;
        // Last, as hovering on past the first section makes the next one current.
        EXPECT_NEAR(height_of("##sections", 0, "Video"), 44 * c.k + spacing, 1.5f) << c.flags;
    }
}

// The backdrop dims the whole display by the menu's dim; the window and pane backgrounds take
// the theme's colours, faded by the menu's opacity.
TEST(ImGuiMenuLayout, BackdropAndBackgroundsFollowTheThemeAndTheMenu) {
    struct Case {
        const char* theme;
        const char* same_as;  // the theme name that must give the same colours
        float dim, opacity;
        int backdrop_alpha;
    };
    const Case cases[] = {
        {"GBA", "gba", 0.5f, 1.0f, 128},        // 127.5 + 0.5 rounds up
        {"snes", nullptr, 0.2f, 0.5f, 51},      // the default theme
        {"n64", "N64", 1.0f, 0.25f, 255},
        {"Genesis", "ge", 0.0f, 0.75f, 0},      // no dim draws no backdrop
        {"GB pocket", "gb", 150.0f / 255, 1.0f, 150},
    };
    for (const Case& c : cases) {
        Fixture f(1280, 720, 0, c.theme);
        // The values are set on the live menu and must show in the frames drawn after it.
        recomp_runtime_ui_set_backdrop(f.menu(), c.dim, c.opacity);
        f.frame(2);
        const ImDrawData* data = ImGui::GetDrawData();
        const ImDrawList* backdrop = nullptr;
        for (int i = 0; i < data->CmdListsCount; ++i)
            if (std::string(data->CmdLists[i]->_OwnerName) == "##Background") backdrop = data->CmdLists[i];
        if (c.backdrop_alpha == 0) {
            // Both forms of drawing nothing are accepted: no background list in the draw data, or
            // a list without vertices.
            EXPECT_TRUE(!backdrop || backdrop->VtxBuffer.empty()) << c.theme;
        } else {
            ASSERT_NE(backdrop, nullptr) << c.theme;
            // One plain filled rectangle has four vertices. Vertex 0 is its top left corner and
            // vertex 2 its bottom right, so these two show that it covers the display.
            ASSERT_EQ(backdrop->VtxBuffer.Size, 4) << c.theme;
            EXPECT_EQ(backdrop->VtxBuffer[0].col, IM_COL32(0, 0, 0, c.backdrop_alpha)) << c.theme;
            EXPECT_EQ(backdrop->VtxBuffer[0].pos.x, 0.0f);
            EXPECT_EQ(backdrop->VtxBuffer[2].pos.x, 1280.0f);
            EXPECT_EQ(backdrop->VtxBuffer[2].pos.y, 720.0f);
        }
        LauncherTheme t;
        // The expected colours are looked up under the other spelling, which checks that "GBA" and
        // "gba", or "Genesis" and "ge", lead to the same theme.
        launcher_theme_by_name(&t, c.same_as ? c.same_as : "default");
        // The opacity scales the alpha alone. At 0.5 the window gets 0.98 x 0.5 = 0.49 of its
        // colour's alpha and a pane 0.96 x 0.5 = 0.48.
        const auto colour = [](const LauncherColor& col, float alpha) {
            return ImGui::ColorConvertFloat4ToU32(ImVec4(col.r, col.g, col.b, col.a * alpha));
        };
        // A window's first vertex is its background's.
        EXPECT_EQ(ImGuiHarness::window("##recomp-runtime-ui")->DrawList->VtxBuffer[0].col,
                  colour(t.bg, 0.98f * c.opacity))
            << c.theme;
        // A pane's background goes into its parent's list, ahead of the pane's own.
        const ImDrawList* parent = ImGuiHarness::window("##recomp-runtime-ui")->DrawList;
        const ImU32 pane = colour(t.panel, 0.96f * c.opacity);
        // The whole list is searched because the pane's vertices come after the window's own, at
        // an index the test does not fix.
        EXPECT_TRUE(std::any_of(parent->VtxBuffer.begin(), parent->VtxBuffer.end(),
                                [&](const ImDrawVert& v) { return v.col == pane; }))
            << c.theme;
    }
}

TEST(ImGuiMenu, DrawsNothingWithoutAMenuAContextOrAFrame) {
    Fixture f(1280, 720);
    recomp_runtime_ui_render_imgui(f.menu());  // outside NewFrame/Render: no window, no assertion
    // A complete ImGui frame, but with a null menu.
    f.imgui.frame(nullptr);
    EXPECT_EQ(ImGuiHarness::window("##recomp-runtime-ui"), nullptr);
    // The context is put back right after the call, since the harness needs it for the frames
    // below and for its own end.
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    recomp_runtime_ui_render_imgui(f.menu());
    ImGui::SetCurrentContext(context);
    recomp_runtime_ui_close(f.menu());
    f.frame();
    EXPECT_EQ(ImGuiHarness::window("##recomp-runtime-ui"), nullptr) << "closed, no toast";
    // Opened again first, so that the empty display is the only reason left for drawing nothing.
    recomp_runtime_ui_open(f.menu());
    f.imgui.io().DisplaySize = ImVec2(0, 720);
    f.frame();
    EXPECT_EQ(ImGuiHarness::window("##recomp-runtime-ui"), nullptr) << "empty display";
}

// --- clicks and hovering -------------------------------------------------------------------

TEST(ImGuiMenu, HoverMovesTheHighlightThatKeysThenAdjust) {
    Fixture f(1280, 720);
    // Finding the row already hovers it, and that alone enters the section and moves the cursor.
    // Nothing else selects the row before the key press.
    const float y = f.find_row("##items", kRange);
    ASSERT_GT(y, 0.0f);
    EXPECT_EQ(f.ui->in_section, 1u);
    EXPECT_EQ(f.fake.take_log(), "") << "hovering changes nothing";
    // The key acts on the row the pointer highlighted, stepping v.scale from 3 to 4.
    recomp_runtime_ui_handle_input(f.menu(), RECOMP_RUNTIME_UI_INPUT_RIGHT, 1, 0);
    EXPECT_EQ(f.fake.take_log(), "set v.scale=4; changed");
}

struct ClickCase {
    const char* name;
    uint64_t entry;
    int where;  // 0 the row's label, -1 the "-" button, +1 the "+" button
    // The exact log the click must leave; an empty string means that no value was set and no
    // action ran.
    const char* log;
};

// A click on a range row's label changes nothing because its two buttons do the stepping. The
// choice goes from its last index, 1, round to 0. The action runs on a single click and logs no
// "changed".
const ClickCase kClicks[] = {
    {"range_row_only_selects", kRange, 0, ""},
    {"minus_steps_down", kRange, -1, "set v.scale=2; changed"},
    {"plus_steps_up", kRange, 1, "set v.scale=4; changed"},
    {"toggle_flips", kToggle, 0, "set v.fullscreen=1; changed"},
    {"choice_steps", kChoice, 0, "set v.filter=0; changed"},
    {"action_runs", kAction, 0, "action v.reset"},
};

// Each click case runs once per layout, so six cases make twelve tests. The second value is handed
// to the fixture as its layout flags, and non-zero is treated as touch.
class ImGuiMenuClick : public testing::TestWithParam<std::tuple<ClickCase, uint32_t>> {};

TEST_P(ImGuiMenuClick, ActsOnTheClickedRow) {
    const ClickCase& c = std::get<0>(GetParam());
    const bool touch = std::get<1>(GetParam()) != 0;
    Fixture f(touch ? 1920 : 1280, touch ? 1080 : 720, std::get<1>(GetParam()));
    const float y = f.find_row("##items", c.entry);
    ASSERT_GT(y, 0.0f);
    const ImGuiWindow* w = ImGuiHarness::window("##items");
    const float k = touch ? 92.0f / 44 : 1.0f;
    LauncherTheme t;
    launcher_theme_by_name(&t, "GBA");
    // The buttons are placed from the row's right edge, so the click positions are counted back
    // from it.
    const float right = Fixture::row_right("##items", t.space_sm * k);
    // On touch a button is 0.9 x 92 = 82.8 wide, more than the minimum of 76; on the desktop it is
    // 38. The gap between the two is 12 or 6.
    const float b = touch ? std::max(76.0f, 0.9f * 92) : 38.0f;
    const float g = touch ? 12.0f : 6.0f;
    float x = w->Pos.x + 0.3f * w->Size.x;
    // The middle of "-": past the padding, both buttons and the gap, then half a button back. With
    // a spacing of 8 this is 8 + 76 + 6 - 19 = 71 left of the edge on the desktop.
    if (c.where == -1) x = right - t.space_sm * k - 2 * b - g + 0.5f * b;
    // The middle of "+", the outer button: 8 + 19 = 27 left of the edge on the desktop.
    if (c.where == 1) x = right - t.space_sm * k - 0.5f * b;
    f.imgui.click(f.menu(), ImVec2(x, y));
    // Finding the row logged nothing, so this is the click's work alone.
    EXPECT_EQ(f.fake.take_log(), c.log);
    EXPECT_EQ(f.ui->cursor, c.entry);
    EXPECT_EQ(f.ui->in_section, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImGuiMenuClick, testing::Combine(testing::ValuesIn(kClicks), testing::Values(0u, 1u)),
                         [](const testing::TestParamInfo<std::tuple<ClickCase, uint32_t>>& info) {
                             // The suffix keeps the names apart, as each click case appears in
                             // both layouts.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_touch" : "_desktop");
                         });

TEST(ImGuiMenu, ClickingAFolderEntersItAndBackLeaves) {
    Fixture f(1280, 720);
    const float y = f.find_row("##items", kFolder, "Advanced  >");
    ASSERT_GT(y, 0.0f);
    // Entering the folder opens a page of its own, so the cursor starts again at 0.
    f.imgui.click(f.menu(), ImVec2(ImGuiHarness::window("##items")->Pos.x + 100, y));
    EXPECT_STREQ(f.ui->folder_path, "Advanced");
    EXPECT_EQ(f.ui->cursor, 0u);
    // "< Back" is the first widget of the pane.
    const ImGuiWindow* w = ImGuiHarness::window("##items");
    f.imgui.click(f.menu(), ImVec2(w->WorkRect.Min.x + 10, w->WorkRect.Min.y + 5));
    EXPECT_STREQ(f.ui->folder_path, "");
    EXPECT_EQ(f.ui->cursor, static_cast<uint64_t>(kFolder)) << "the cursor comes back to the folder";
}

TEST(ImGuiMenu, DisabledRowsNeitherTakeTheCursorNorChange) {
    Fixture f(1280, 720);
    // The row exists and is scanned like the others, but hovering it does not give it the cursor,
    // and so find_row reports -1.
    EXPECT_LT(f.find_row("##items", kLocked), 0.0f);
    EXPECT_EQ(f.fake.take_log(), "");
}

TEST(ImGuiMenu, SectionClicksKeepOrMoveTheFocusByLayout) {
    {
        Fixture f(1280, 720);  // two panes: the focus stays on the section list
        const ImGuiWindow* w = ImGuiHarness::window("##sections");
        f.frame();
        w = ImGuiHarness::window("##sections");
        // The distance from one section row to the next: the row height and the item spacing, 52
        // together.
        const float row = 44 + 8;
        // 52 + 20 = 72 falls inside the second row, which runs from 52 to 96.
        f.imgui.click(f.menu(), ImVec2(w->Pos.x + 50, w->WorkRect.Min.y + row + 20));
        EXPECT_EQ(f.ui->section_index, 1u);
        EXPECT_EQ(f.ui->in_section, 0u);
        f.imgui.click(f.menu(), ImVec2(w->Pos.x + 50, w->WorkRect.Min.y + row + 20));
        EXPECT_EQ(f.ui->in_section, 0u) << "the current section again does nothing";
    }
    {
        // The window is 600 - 48 = 552 wide, too narrow for two panes, so the sections and their
        // pages take turns in "##content".
        Fixture f(600, 400);  // one pane: a click enters the section
        f.frame();
        const ImGuiWindow* w = ImGuiHarness::window("##content");
        ASSERT_NE(w, nullptr);
        const float row = 44 + 8;
        // 2 x 52 + 20 = 124 falls inside the third row, Input.
        f.imgui.click(f.menu(), ImVec2(w->Pos.x + 50, w->WorkRect.Min.y + 2 * row + 20));
        EXPECT_EQ(f.ui->section_index, 2u);
        EXPECT_EQ(f.ui->in_section, 1u);
        // The same pane now shows the section's page, with "< Back" where the first section row
        // was.
        f.imgui.click(f.menu(), ImVec2(w->WorkRect.Min.x + 10, w->WorkRect.Min.y + 5));
        EXPECT_EQ(f.ui->in_section, 0u) << "< Back leaves the section";
        EXPECT_EQ(f.ui->section_index, 2u);
    }
}

// "Resume" sits at the right end of the footer; touch makes it a large target.
TEST(ImGuiMenu, ResumeClosesTheMenu) {
    struct Case {
        uint32_t flags;
        float width, height, button_h, min_w;
    };
    const Case cases[] = {{0, 1280, 720, 19, 48}, {RECOMP_RUNTIME_UI_LAYOUT_TOUCH, 1920, 1080, 0.82f * 92, 320}};
    for (const Case& c : cases) {
        Fixture f(c.width, c.height, c.flags);
        f.frame();
        ImGuiWindow* w = ImGuiHarness::window("##recomp-runtime-ui");
        // The button is not under an entry's index, so its label is hashed with the window's ID
        // alone.
        const ImGuiID id = ImHashStr("Resume", 0, w->ID);
        const float right = w->ContentRegionRect.Max.x;
        const Fixture::Span s = f.find_widget("##recomp-runtime-ui", id, right - 10);
        ASSERT_TRUE(s.found()) << c.flags;
        EXPECT_NEAR(s.height(), c.button_h, 1.5f) << c.flags;
        EXPECT_GT(s.bottom, w->Pos.y + 0.9f * w->Size.y) << "in the footer";
        // Two pixels inside the smallest allowed width: if the button still hovers here, it
        // reaches at least that far to the left.
        f.imgui.move(f.menu(), ImVec2(right - c.min_w + 2, s.middle()));
        EXPECT_EQ(GImGui->HoveredId, id) << "at least " << c.min_w << " wide";
        // Takes the log before the click, which proves that hovering the button did nothing.
        EXPECT_EQ(f.fake.take_log(), "");
        f.imgui.click(f.menu(), ImVec2(right - 10, s.middle()));
        EXPECT_EQ(f.ui->open, 0u) << c.flags;
        EXPECT_EQ(f.fake.take_log(), "open 0");
        f.frame();
        EXPECT_EQ(ImGuiHarness::window("##recomp-runtime-ui"), nullptr);
    }
}

// --- keys and the pointer together -------------------------------------------------------

void press(Fixture& f, int code) {
    // The release makes the next press a fresh one. The three frames then run with the pointer at
    // rest, giving a wrongly applied hover the chance to take the cursor back before the test
    // looks.
    recomp_runtime_ui_handle_input(f.menu(), code, 1, 0);
    recomp_runtime_ui_handle_input(f.menu(), code, 0, 0);
    f.frame(3);
}

// A click on a section and on a row, then the pointer moved to another row and left there: the
// keys move the highlight from there and Escape steps back out; the resting pointer takes
// nothing back. Only a pointer that moves again takes the highlight.
TEST(ImGuiMenu, KeysKeepWorkingAfterClicksWhereverThePointerRests) {
    Fixture f(1280, 720);
    // Starts from the section list, so that the click below is what picks the section.
    recomp_runtime_ui_leave_section(f.menu());
    f.frame();
    const ImGuiWindow* sections = ImGuiHarness::window("##sections");
    ASSERT_NE(sections, nullptr);
    f.imgui.click(f.menu(), ImVec2(sections->Pos.x + 40, sections->Pos.y + 30));
    // Both heights are measured before the clicks that matter, because find_row moves the pointer
    // and the cursor itself.
    const float toggle = f.find_row("##items", kToggle);
    const float choice = f.find_row("##items", kChoice);
    ASSERT_GT(toggle, 0.0f);
    ASSERT_GT(choice, 0.0f);
    const float x = ImGuiHarness::window("##items")->Pos.x + 60;
    f.imgui.click(f.menu(), ImVec2(x, toggle));
    EXPECT_EQ(f.fake.take_log(), "set v.fullscreen=1; changed");
    f.imgui.move(f.menu(), ImVec2(x, choice));
    ASSERT_EQ(f.ui->cursor, kChoice);
    press(f, RECOMP_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(f.ui->cursor, kAction) << "Down moves on from the row under the pointer";
    // Two presses, from the action past the choice to the range. The pointer rests on the choice
    // row all the while and must not hold the cursor there.
    press(f, RECOMP_RUNTIME_UI_INPUT_UP);
    press(f, RECOMP_RUNTIME_UI_INPUT_UP);
    EXPECT_EQ(f.ui->cursor, kRange);
    press(f, RECOMP_RUNTIME_UI_INPUT_BACK);
    EXPECT_EQ(f.ui->in_section, 0u) << "Escape leaves the page, and the pointer does not bring it back";
    press(f, RECOMP_RUNTIME_UI_INPUT_BACK);
    EXPECT_EQ(f.ui->open, 0u);
    // The menu opens again under a pointer that still rests on the choice row. The cursor must
    // come from the keys: entry 0, then 1 after Down.
    recomp_runtime_ui_open(f.menu());
    recomp_runtime_ui_enter_section(f.menu(), 0);
    f.frame(2);
    press(f, RECOMP_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(f.ui->cursor, 1u);
    // One pixel of movement within the same row is enough for the pointer to take over again.
    f.imgui.move(f.menu(), ImVec2(x, choice + 1));
    EXPECT_EQ(f.ui->cursor, kChoice) << "a moving pointer takes the highlight again";
}

// At twice the native size the menu shows one pane, shorter than the page: the highlight moved
// by the keys stays in sight, to the last row and back to the first.
TEST(ImGuiMenu, TheOnePaneFollowsTheHighlightOffItsEdge) {
    // The window is 432 by 272 here, while seven rows of 44 with six gaps of 8 already need 356,
    // so the page must scroll.
    Fixture f(480, 320);
    recomp_runtime_ui_enter_section(f.menu(), 0);
    f.frame(2);
    const ImGuiWindow* pane = ImGuiHarness::window("##content");
    ASSERT_NE(pane, nullptr);
    ASSERT_GT(pane->ScrollMax.y, 0.0f) << "the page is taller than the pane";
    // Six presses lead from entry 0 to entry 6. That last one is the disabled row: the keys can
    // reach it although hovering cannot.
    for (uint64_t i = 1; i < kEntryCount; ++i) press(f, RECOMP_RUNTIME_UI_INPUT_DOWN);
    ASSERT_EQ(f.ui->cursor, kEntryCount - 1);
    pane = ImGuiHarness::window("##content");
    EXPECT_FLOAT_EQ(pane->Scroll.y, pane->ScrollMax.y) << "the last row is in sight";
    // Down on the last entry wraps to the first, and the pane has to scroll all the way back with
    // it.
    press(f, RECOMP_RUNTIME_UI_INPUT_DOWN);
    EXPECT_EQ(f.ui->cursor, 0u);
    EXPECT_FLOAT_EQ(ImGuiHarness::window("##content")->Scroll.y, 0.0f) << "the first row is in sight";
}

// A range row's description stops short of its "-" and "+" buttons, which span both lines.
TEST(ImGuiMenu, ADescriptionStopsBeforeTheRangeButtons) {
    // The menu is built without the Fixture, since it needs a single range item with a description
    // long enough to run into the buttons if nothing stopped it.
    const RecompRuntimeUiItem items[] = {{"s.slot", "System", "State slot",
                                          "The slot Save state and Load state use, a description long enough to "
                                          "reach far past the buttons of the row",
                                          RECOMP_RUNTIME_UI_RANGE, 1, 9, 1, nullptr, 0, nullptr}};
    MenuFake fake;
    fake.values = {{"s.slot", 1}};
    RecompRuntimeUiParams p = fake.params(items, std::size(items));
    p.theme_name = "GBA";
    Menu ui(recomp_runtime_ui_create(&p));
    recomp_runtime_ui_open(ui.get());
    recomp_runtime_ui_enter_section(ui.get(), 0);
    ImGuiHarness imgui(1280, 720);
    imgui.frame(ui.get(), 2);
    const ImGuiWindow* w = ImGuiHarness::window("##items");
    ASSERT_NE(w, nullptr);
    LauncherTheme theme;
    launcher_theme_by_name(&theme, "GBA");
    // The description is drawn in the theme's dim text colour, and that is how its vertices are
    // told apart in the draw list.
    const ImU32 dim = kelvarune::menu::to_u32(theme.text_dim);
    // The left edge of "-", counted as in the click test: the row's right edge less the padding,
    // two buttons of 38 and the gap of 6.
    const float buttons_left = w->WorkRect.Max.x + 0.5f * theme.space_sm - theme.space_sm - 2 * 38.0f - 6.0f;
    float rightmost = 0.0f;
    size_t glyphs = 0;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
        if (v.col != dim) continue;
        ++glyphs;
        rightmost = std::max(rightmost, v.pos.x);
    }
    // The counter runs over vertices, and a glyph has four, so more than 100 means over 25
    // characters. Without this check an absent description would pass the test below.
    ASSERT_GT(glyphs, 100u) << "the description is drawn";
    EXPECT_LT(rightmost, buttons_left);
}

// --- text editing --------------------------------------------------------------------------

Fixture* start_editing(Fixture& f) {
    // Returns null when the row cannot be found, so the callers can wrap the call in ASSERT_TRUE
    // and stop there.
    const float y = f.find_row("##items", kText);
    if (y < 0.0f) return nullptr;
    f.imgui.click(f.menu(), ImVec2(ImGuiHarness::window("##items")->Pos.x + 60, y));
    f.imgui.io().MousePos = ImVec2(-1, -1);  // the mouse leaves so that hovering moves nothing
    f.frame(2);                               // the field takes the keyboard focus
    return &f;
}

TEST(ImGuiMenuText, EnterCommitsOnceWithTheTypedText) {
    Fixture f(1280, 720);
    ASSERT_TRUE(start_editing(f));
    EXPECT_EQ(f.ui->text_active, 1);
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(f.menu()), 1);
    EXPECT_STREQ(f.ui->text_buffer, "Alpha");
    // While the field is open the window lets ImGui handle the keyboard; the flag is back once the
    // edit ends, as the cancel tests check.
    EXPECT_FALSE(ImGuiHarness::window("##recomp-runtime-ui")->Flags & ImGuiWindowFlags_NoNav);
    f.imgui.type(f.menu(), "Zed");  // the whole text was selected, so typing replaces it
    f.imgui.key(f.menu(), ImGuiHarness::kEnter);
    EXPECT_EQ(f.fake.take_log(), "set_text v.name=Zed; changed");
    EXPECT_EQ(f.ui->text_active, 0);
    EXPECT_STREQ(f.ui->status_text, "Applied for this run");
    // Further frames must not store the text a second time.
    f.frame(3);
    EXPECT_EQ(f.fake.take_log(), "");
}

// Each way out of an edit but Enter stores nothing, and the field does not take the focus back;
// a click on another row acts on that row.
struct CancelCase {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything. The toggle row's
    // height is handed in because it has to be measured before the edit starts.
    void (*leave)(Fixture& f, float toggle_y);
    const char* log;
};

const CancelCase kCancels[] = {
    {"escape", [](Fixture& f, float) { f.imgui.key(f.menu(), ImGuiHarness::kEscape); }, ""},
    {"click_on_another_row",
     [](Fixture& f, float toggle_y) {
         // One click does two things: it ends the edit without storing and flips the toggle it
         // lands on.
         f.imgui.click(f.menu(), ImVec2(ImGuiHarness::window("##items")->Pos.x + 60, toggle_y));
     },
     "set v.fullscreen=1; changed"},
    {"click_outside_the_menu", [](Fixture& f, float) { f.imgui.click(f.menu(), ImVec2(5, 5)); }, ""},
};

class ImGuiMenuTextCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(ImGuiMenuTextCancel, LeavesTheTextAsItWas) {
    Fixture f(1280, 720);
    // Measured first, as searching for a row moves the pointer, and during an edit that could end
    // it.
    const float toggle_y = f.find_row("##items", kToggle);
    ASSERT_GT(toggle_y, 0.0f);
    ASSERT_TRUE(start_editing(f));
    ASSERT_EQ(f.ui->text_active, 1);
    // Without this check the test could pass although the field had not taken the keyboard and
    // there was nothing to give back.
    ASSERT_TRUE(GImGui->ActiveId != 0) << "the field has the keyboard";
    f.imgui.type(f.menu(), "Zed");
    GetParam().leave(f, toggle_y);
    EXPECT_EQ(f.ui->text_active, 0);
    // The pointer leaves before the settling frames, so that no hover or second click can account
    // for what follows.
    f.imgui.io().MousePos = ImVec2(-1, -1);
    f.frame(3);
    EXPECT_EQ(f.ui->text_active, 0);
    EXPECT_EQ(GImGui->ActiveId, 0u) << "no field is left holding the keyboard";
    EXPECT_EQ(f.fake.take_log(), GetParam().log) << "nothing stored";
    // The fake's stored text is checked as well as the log, so a write by either route would show.
    EXPECT_EQ(f.fake.texts["v.name"], "Alpha");
    EXPECT_TRUE(ImGuiHarness::window("##recomp-runtime-ui")->Flags & ImGuiWindowFlags_NoNav);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImGuiMenuTextCancel, testing::ValuesIn(kCancels),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// The mouse can reach another row in the frame before the new field takes the keyboard; the
// edit then ends, rather than leaving the menu waiting for text with no field shown.
TEST(ImGuiMenuText, MovingTheCursorOffTheRowEndsTheEdit) {
    Fixture f(1280, 720);
    const float toggle_y = f.find_row("##items", kToggle);
    const float text_y = f.find_row("##items", kText);
    ASSERT_GT(toggle_y, 0.0f);
    const float x = ImGuiHarness::window("##items")->Pos.x + 60;
    // Clicks directly instead of using start_editing, whose extra frames would let the field take
    // the focus. The move below has to come before that.
    f.imgui.click(f.menu(), ImVec2(x, text_y));
    ASSERT_EQ(f.ui->text_active, 1);
    f.imgui.move(f.menu(), ImVec2(x, toggle_y));
    f.frame(3);
    EXPECT_EQ(f.ui->cursor, static_cast<uint64_t>(kToggle));
    EXPECT_EQ(f.ui->text_active, 0);
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(f.menu()), 0);
    EXPECT_EQ(f.fake.take_log(), "");
}

// --- status line ---------------------------------------------------------------------------

TEST(ImGuiMenu, StatusCountsDownInRealTime) {
    // The count of 180 stands for three seconds at 60 frames a second. So 1/30 s needs 90 frames,
    // 0.25 s needs 12 and 1/144 s needs 432, while a single step of 100 s clears it at once.
    struct Case {
        float dt;
        int frames_to_clear;
    };
    const Case cases[] = {{1.0f / 60, 180}, {1.0f / 30, 90}, {0.25f, 12}, {1.0f / 144, 432}, {100.0f, 1}};
    for (const Case& c : cases) {
        Fixture f(1280, 720);
        f.imgui.io().DeltaTime = c.dt;
        recomp_runtime_ui_set_status(f.menu(), "Hello");
        // Stops two frames early, to show that the text has not gone too soon. In the 100 s case
        // the count is -1, and the status must still stand.
        f.frame(c.frames_to_clear - 2);
        EXPECT_GT(f.ui->status_frames, 0) << c.dt;
        f.frame(3);  // float steps may need one frame more
        EXPECT_EQ(f.ui->status_frames, 0) << c.dt;
        // The part of a frame carried from one step to the next must be cleared too, or it would
        // shorten the next message.
        EXPECT_EQ(f.ui->status_fraction, 0.0f) << c.dt;
    }
}

// --- toast ---------------------------------------------------------------------------------

TEST(ImGuiMenuToast, ShowsWhileClosedAndTakesNoMouse) {
    Fixture f(1280, 720);
    // With the menu closed, the toast window must appear on its own.
    recomp_runtime_ui_close(f.menu());
    recomp_runtime_ui_set_toast(f.menu(), "Saved state", "Slot 1");
    f.frame(2);
    EXPECT_EQ(ImGuiHarness::window("##recomp-runtime-ui"), nullptr);
    const ImGuiWindow* toast = ImGuiHarness::window("##recomp-runtime-ui-toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_FLOAT_EQ(toast->Pos.y, 24.0f);
    // Centred across the display: half of 1280 is 640.
    EXPECT_NEAR(toast->Pos.x + 0.5f * toast->Size.x, 640.0f, 1.0f);
    EXPECT_FLOAT_EQ(toast->WindowPadding.x, 16.0f);
    // The pointer is put on the toast itself; ImGui must still leave the mouse to the game.
    f.imgui.move(f.menu(), ImVec2(640, toast->Pos.y + 10));
    f.frame();
    EXPECT_FALSE(f.imgui.io().WantCaptureMouse);
}

TEST(ImGuiMenuToast, StaysAboveTheMenuAfterAClick) {
    Fixture f(1280, 720);
    // A toast with a null title is valid and shows its body alone.
    recomp_runtime_ui_set_toast(f.menu(), nullptr, "Body only");
    f.frame();
    const ImGuiWindow* menu = ImGuiHarness::window("##recomp-runtime-ui");
    // ImGui brings a clicked window to the front, which could put the menu over the toast.
    f.imgui.click(f.menu(), ImVec2(menu->Pos.x + 40, menu->Pos.y + menu->Size.y - 40));
    int menu_at = -1;
    int toast_at = -1;
    // ImGui keeps its windows in drawing order from back to front, so the higher index is the one
    // on top.
    for (int i = 0; i < GImGui->Windows.Size; ++i) {
        if (GImGui->Windows[i] == menu) menu_at = i;
        if (GImGui->Windows[i] == ImGuiHarness::window("##recomp-runtime-ui-toast")) toast_at = i;
    }
    EXPECT_GT(toast_at, menu_at);
}

// --- value texts ---------------------------------------------------------------------------

TEST(ImGuiMenu, ValueTexts) {
    const char* const labels[] = {"Low", "High", nullptr};
    // The value table for the items that have one: a stored 20 is found at index 1 and shows
    // "High", 25 is not in the table, and 30 leads to the null label.
    const int32_t values[] = {10, 20, 30};
    // The items come in pairs of a good and a bad case where that applies. For idx the label index
    // is the value less min: 6 - 5 = 1 gives "High", while for idx_out 7 - 5 = 2 is past the two
    // labels.
    const RecompRuntimeUiItem items[] = {
        {"act", "S", "A", nullptr, RECOMP_RUNTIME_UI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
        {"text", "S", "T", nullptr, RECOMP_RUNTIME_UI_TEXT, 0, 0, 0, nullptr, 0, nullptr},
        {"empty", "S", "T", nullptr, RECOMP_RUNTIME_UI_TEXT, 0, 0, 0, nullptr, 0, nullptr},
        {"on", "S", "O", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
        {"off", "S", "O", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
        {"idx", "S", "C", nullptr, RECOMP_RUNTIME_UI_CHOICE, 5, 6, 1, labels, 2, nullptr},
        {"idx_out", "S", "C", nullptr, RECOMP_RUNTIME_UI_CHOICE, 5, 6, 1, labels, 2, nullptr},
        {"val", "S", "C", nullptr, RECOMP_RUNTIME_UI_CHOICE, 0, 0, 1, labels, 2, values},
        {"val_miss", "S", "C", nullptr, RECOMP_RUNTIME_UI_CHOICE, 0, 0, 1, labels, 2, values},
        {"null_label", "S", "C", nullptr, RECOMP_RUNTIME_UI_CHOICE, 0, 0, 1, labels, 3, values},
        {"input.gyro_sensitivity", "S", "G", nullptr, RECOMP_RUNTIME_UI_RANGE, 10, 300, 5, nullptr, 0, nullptr},
        {"range", "S", "R", nullptr, RECOMP_RUNTIME_UI_RANGE, -10, 10, 1, nullptr, 0, nullptr},
        {"odd_kind", "S", "K", nullptr, 9, 0, 10, 1, nullptr, 0, nullptr},
        {"missing", "S", "M", nullptr, RECOMP_RUNTIME_UI_RANGE, 0, 10, 1, nullptr, 0, nullptr},
    };
    // Matched to items by position, so the two lists must change together. The action has no value
    // text at all, hence the null.
    const char* const want[] = {nullptr, "Hello", "(not set)",   "On",          "Off",   "High", "Unavailable",
                                "High",  "Unavailable", "Unavailable", "1.25x", "-7",   "4",    "Unavailable"};
    MenuFake fake;
    // "missing" is left out here and "empty" has no text below, which gives "Unavailable" and
    // "(not set)". A toggle holding 2 still reads "On", and the gyro's 125 reads as "1.25x".
    fake.values = {{"on", 2},       {"off", 0},      {"idx", 6},        {"idx_out", 7},
                   {"val", 20},     {"val_miss", 25}, {"null_label", 30}, {"input.gyro_sensitivity", 125},
                   {"range", -7},   {"odd_kind", 4}};
    fake.texts = {{"text", "Hello"}};
    RecompRuntimeUiParams p = fake.params(items, std::size(items));
    Menu ui(recomp_runtime_ui_create(&p));
    for (size_t i = 0; i < std::size(items); ++i) {
        char buf[128];
        // EXPECT_STREQ accepts two null pointers as equal, which covers the action. The text may
        // lie in buf, so it is compared before the buffer goes out of scope.
        EXPECT_STREQ(kelvarune::menu::imgui_value_text(ui.get(), items[i], buf), want[i]) << items[i].key;
    }
}

}  // namespace
