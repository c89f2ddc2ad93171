// The launcher's shared widgets in a headless ImGui: fitted pictures, paths shortened from the
// left, the call-to-action button's states, the background's scan lines and the label rows.
#include "launcher/ui/widgets/launcher_widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "launcher/ui/frame/launcher_backend.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// One character but three bytes in UTF-8, which is why the tests below find the kept tail at
// offset 3.
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// Each test passes a lambda that draws its widget. frames() runs it in a fixed window with the
// given mouse state, and the test then reads the recorded items or the window's vertices. Both
// hold the last frame only, so they have to be read before the next call that draws.
class Widgets : public testing::Test {
protected:
    // The widgets take their colours through this global pointer. It refers to the harness's own
    // theme, so a test can change h.theme between frames, and TearDown clears it before the
    // harness is destroyed.
    void SetUp() override { g_th = &h.theme; }
    void TearDown() override { g_th = nullptr; }

    // Frames of one window holding `draw`, the mouse at `mouse`.
    template <class Draw> void frames(int n, Draw draw, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        for (int i = 0; i < n; ++i) {
            // NewFrame reads the mouse state, so it is set before h.frame. The default position of
            // -1, -1 lies outside the window and hovers nothing.
            ImGui::GetIO().MousePos = mouse;
            ImGui::GetIO().MouseDown[0] = down;
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 400));
                ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoTitleBar);
                draw();
                ImGui::End();
            });
        }
    }
    // A press and release over the centre of the recorded item `label`, drawing `draw` throughout.
    template <class Draw> void click(const char* label, Draw draw) {
        // The item must have been drawn by the last frame. Its centre is copied because the next
        // frame clears the recorded items.
        const ImVec2 c = h.item(label)->rect.GetCenter();
        // The pointer rests on the item for one frame before the press, and the release gets a
        // frame of its own, as ImGui sees a click as changes between frames.
        frames(1, draw, c);
        frames(1, draw, c, true);
        frames(1, draw, c);
    }

    ui_test::Harness h;
};

TEST_F(Widgets, PicturesFitTheirBoxKeepingTheAspectAndAMissingOneKeepsTheSpace) {
    struct Case {
        LauncherTexture texture;
        float max_w, max_h;
        float w, h;
    };
    // The smaller of the two ratios sets the scale: 600 x 300 in 130 x 32 is limited by 32 / 300,
    // giving 64 x 32, and 100 x 400 in 50 x 50 by 50 / 400, giving 12.5 x 50. Without a texture
    // id, or with a zero side, the whole box is reserved so the layout does not move.
    const Case cases[] = {
        {{1, 600, 300}, 130, 32, 64, 32},
        {{1, 100, 400}, 50, 50, 12.5f, 50},
        {{0, 600, 300}, 130, 32, 130, 32},
        {{1, 0, 300}, 130, 32, 130, 32},
        {{1, 600, 0}, 130, 32, 130, 32},
    };
    for (const Case& c : cases) {
        frames(1, [&] { image_fit(c.texture, c.max_w, c.max_h); });
        const RecordedItem* item = h.item("image");
        ASSERT_NE(item, nullptr);
        EXPECT_FLOAT_EQ(item->rect.GetWidth(), c.w) << c.texture.id << " " << c.texture.width << "x" << c.texture.height;
        EXPECT_FLOAT_EQ(item->rect.GetHeight(), c.h) << c.texture.id << " " << c.texture.width << "x" << c.texture.height;
    }
}

TEST_F(Widgets, PathsAreShortenedFromTheLeftToTheLongestTailThatFits) {
    frames(1, [&] {
        const char* path = "/home/player/games/gba/roms/thornvale (europe) (rev 1).gba";
        const float full = ImGui::CalcTextSize(path).x;
        char out[128];
        // A limit of exactly the full width still counts as fitting, so no ellipsis appears.
        elide_left(path, full, out, sizeof out);
        EXPECT_STREQ(out, path);

        const float max = full / 2;
        elide_left(path, max, out, sizeof out);
        ASSERT_EQ(std::strncmp(out, kEllipsis, 3), 0) << out;
        const std::string tail = out + 3;
        EXPECT_LE(ImGui::CalcTextSize(out).x, max);
        EXPECT_EQ(std::string(path).substr(std::strlen(path) - tail.size()), tail);
        // The ellipsis with one more byte of the path has to be too wide, which proves the tail is
        // the longest that fits. The path is plain ASCII, so one byte is one character.
        const std::string longer = kEllipsis + std::string(path).substr(std::strlen(path) - tail.size() - 1);
        EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, max);

        // Eight bytes hold seven and the terminator: the three of the ellipsis and the first four
        // of the tail. A short buffer therefore cuts the end of the result, not its start.
        char small[8];
        elide_left(path, max, small, sizeof small);
        EXPECT_EQ(std::strlen(small), 7u);
        EXPECT_EQ(std::strncmp(small, out, 7), 0);

        // One pixel beyond the ellipsis leaves no room for a character, so the ellipsis stands
        // alone.
        elide_left(path, ImGui::CalcTextSize(kEllipsis).x + 1, out, sizeof out);
        EXPECT_STREQ(out, kEllipsis);
    });
}

TEST_F(Widgets, AShortenedTextNeverStartsInsideACharacter) {
    frames(1, [&] {
        // Eight two-byte characters, so half of the possible cuts among them would split one.
        const char* text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 saves";
        char out[64];
        for (float max = 20; max < ImGui::CalcTextSize(text).x; max += 3) {
            elide_left(text, max, out, sizeof out);
            const unsigned char after = static_cast<unsigned char>(out[3]);
            // UTF-8 continuation bytes have 10 as their top bits. A cut before 0xA9 would give
            // 0x80 here and fail, while 0xC3 gives 0xC0. With the ellipsis alone the byte is the
            // terminator, which passes too.
            EXPECT_NE(after & 0xC0, 0x80) << "max " << max << ": " << out;
        }
    });
}

// The distinct vertex colours of the window's draw list after the last frame.
std::set<ImU32> colours() {
    std::set<ImU32> out;
    // The name has to be the one frames() gives its window.
    const ImDrawList* list = ImGui::FindWindowByName("widgets")->DrawList;
    for (const ImDrawVert& v : list->VtxBuffer) out.insert(v.col);
    return out;
}

TEST_F(Widgets, AnEnabledCallToActionGlowsWhenHoveredAndPresses) {
    bool pressed = false;
    // The button reports a press in a single frame, so the results are gathered over all the
    // frames of the click.
    const auto draw = [&] { pressed |= neon_cta("##play", "PLAY", ImVec2(210, 46), true, true); };
    // ImGui finds the hovered window from the layout of the frame before, so the widget is drawn
    // twice before its colours are compared.
    frames(2, draw);
    const std::set<ImU32> idle = colours();
    const ImVec2 c = h.item("PLAY")->rect.GetCenter();
    frames(2, draw, c);
    EXPECT_NE(colours(), idle);
    click("PLAY", draw);
    EXPECT_TRUE(pressed);
}

TEST_F(Widgets, ADisabledCallToActionIgnoresHoverAndClicks) {
    bool pressed = false;
    const auto draw = [&] { pressed |= neon_cta("##play", "PLAY", ImVec2(210, 46), false, false); };
    frames(2, draw);
    const std::set<ImU32> idle = colours();
    ASSERT_FALSE(h.item("PLAY")->enabled);
    frames(2, draw, h.item("PLAY")->rect.GetCenter());
    // The same colours with the pointer on the button as without it: a disabled button shows no
    // hover.
    EXPECT_EQ(colours(), idle);
    click("PLAY", draw);
    EXPECT_FALSE(pressed);
}

TEST_F(Widgets, ScanLinesAreDrawnOverEverythingOnlyWhenTheThemeHasThem) {
    for (const uint32_t scanlines : {0u, 1u}) {
        h.theme.scanlines = scanlines;
        size_t front = 0, back = 0;
        frames(1, [&] {
            draw_crt_background(ImVec2(0, 0), ImVec2(600, 30));
            // The background goes to the back list in both cases, while the scan lines go to the
            // foreground list, above all windows. That list must stay empty when the theme turns
            // them off.
            front = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
            back = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
        });
        EXPECT_GT(back, 0u);
        EXPECT_EQ(front > 0, scanlines != 0);
    }
}

TEST_F(Widgets, EyebrowHeadingsAreTrackedByteByByte) {
    frames(1, [&] { eyebrow_tracked("CREDITS"); });
    const RecordedItem* item = h.item("CREDITS");
    ASSERT_NE(item, nullptr);
    float letters = 0;
    frames(1, [&] {
        // Each letter is measured alone, as the heading places them one by one.
        for (const char* c = "CREDITS"; *c; ++c) letters += ImGui::CalcTextSize(c, c + 1).x;
    });
    // The 2.2 of tracking follows each of the seven letters, the last included, so it adds 15.4 to
    // the letters and the fixed 10.
    EXPECT_NEAR(item->rect.GetWidth(), 10 + letters + 7 * 2.2f, 0.01f);
    EXPECT_FLOAT_EQ(item->rect.GetHeight(), ImGui::GetTextLineHeight());
}

TEST_F(Widgets, KeyValueRowsShowTheirMarkInTheThirdColumnOnlyWhenAsked) {
    struct Case {
        bool show_mark;
        bool ok;
        const char* mark;  // null: none
    };
    for (const Case c : {Case{true, true, "check"}, Case{true, false, "cross"}, Case{false, true, nullptr}}) {
        float third = 0;
        frames(1, [&] {
            ImGui::BeginTable("rows", 3);
            kv_row("BIOS", "gba_bios.bin", h.theme, c.show_mark, c.ok);
            // The row leaves the table open, so the start of the third column can be read as the
            // place where the mark belongs.
            ImGui::TableSetColumnIndex(2);
            third = ImGui::GetCursorScreenPos().x;
            ImGui::EndTable();
        });
        const RecordedItem* check = h.item("check");
        const RecordedItem* cross = h.item("cross");
        EXPECT_EQ(check != nullptr, c.mark && std::strcmp(c.mark, "check") == 0);
        EXPECT_EQ(cross != nullptr, c.mark && std::strcmp(c.mark, "cross") == 0);
        // At most one of the two is expected, and the row without a mark has neither, so its
        // position is not checked.
        if (const RecordedItem* mark = check ? check : cross) {
            EXPECT_FLOAT_EQ(mark->rect.Min.x, third);
            EXPECT_FLOAT_EQ(mark->rect.GetWidth(), ImGui::GetTextLineHeight());
            EXPECT_FLOAT_EQ(mark->rect.GetHeight(), ImGui::GetTextLineHeight());
        }
    }
}

constexpr SettingsChoice kRates[] = {{32768, "32 kHz"}, {44100, "44.1 kHz"}, {48000, "48 kHz"}};

TEST_F(Widgets, ASettingsComboEndsAtTheRightEdgeAndReturnsTheChosenValue) {
    struct Case {
        int value;  // 0: a value no choice has
        const char* choose;
        int result;
    };
    // A value outside the list, such as 0, comes back unchanged until something is chosen, so
    // drawing the row does not alter a setting.
    for (const Case c : {Case{44100, nullptr, 44100}, Case{0, nullptr, 0}, Case{0, "48 kHz", 48000},
                         Case{44100, "32 kHz", 32768}}) {
        int value = c.value;
        // The returned value goes in again on the next frame, as a caller would do with a stored
        // setting, so a choice has to survive the frames after the click.
        const auto draw = [&] { value = settings_combo_row("Output rate", h.theme, "##rate", kRates, 3, value); };
        frames(2, draw);
        const RecordedItem* combo = h.item("##rate");
        ASSERT_NE(combo, nullptr);
        // The window is 600 wide, so the combo's right edge lies one window padding short of that.
        EXPECT_FLOAT_EQ(combo->rect.Max.x, 600 - ImGui::GetStyle().WindowPadding.x);
        EXPECT_FLOAT_EQ(combo->rect.GetWidth(), 150);
        if (c.choose) {
            click("##rate", draw);
            frames(2, draw);  // the list settles after its first frame
            ASSERT_NE(h.item(c.choose), nullptr) << c.choose;
            click(c.choose, draw);
        }
        EXPECT_EQ(value, c.result) << (c.choose ? c.choose : "(nothing chosen)");
    }
}

}  // namespace
