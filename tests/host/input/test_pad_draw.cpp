// The pad, its toggle and the long-press ring as lists of overlay calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/input/pad_draw.h"
#include "host/touch/touch_hub.h"
#include "support/files/golden_file.h"

namespace {

using kelvarune::HostOverlay;
using kelvarune::OverlayAlign;
using kelvarune::OverlayColor;
using kelvarune::OverlayInsets;
using kelvarune::OverlayPoint;
using kelvarune::OverlayRect;
using kelvarune::OverlaySpace;
using kelvarune::TouchHub;
using namespace kelvarune::input;

// Writes one line per drawing call; a wrong space is visible in every line.
class RecordingOverlay : public HostOverlay {
public:
    // `text` is what text_supported() answers, so one class can stand for an overlay with fonts
    // and one without.
    explicit RecordingOverlay(bool text) : text_(text) {}

    std::string calls;
    // Arcs are also kept as numbers, because the text in `calls` is rounded to three decimals and
    // awkward to compare with a tolerance.
    struct Arc {
        float cx, cy, radius, thickness, start, end;
        OverlayColor color;
    };
    std::vector<Arc> arcs;

    int drawable_width() const override { return 1920; }
    int drawable_height() const override { return 1080; }
    // A 240 x 160 picture scaled by 6.75 gives 1620 x 1080, which leaves 150 px free on each side
    // of a 1920 px wide screen.
    OverlayRect game_rect() const override { return {150, 0, 1620, 1080, 0}; }
    int view_width() const override { return 240; }
    int view_height() const override { return 160; }
    float drawable_px_per_mm() const override { return 6; }
    OverlayInsets safe_insets() const override { return {}; }
    uint32_t host_ms() const override { return 0; }
    // Passes coordinates through unchanged in both spaces, so a mix-up of spaces does not show in
    // the numbers but only in the last word of each recorded line.
    void to_drawable(float x, float y, OverlaySpace, float* ox, float* oy) const override {
        *ox = x;
        *oy = y;
    }

    void line(float x0, float y0, float x1, float y1, float t, OverlayColor c, OverlaySpace s) override {
        add("line", {x0, y0, x1, y1, t}, c, s);
    }
    // Records the number of points but not where they lie, so the golden file does not notice a
    // moved point.
    void polyline(const OverlayPoint*, size_t count, float t, OverlayColor c, OverlaySpace s) override {
        add("polyline", {static_cast<float>(count), t}, c, s);
    }
    void fill_rect(float x, float y, float w, float h, float r, OverlayColor c, OverlaySpace s) override {
        add("fill_rect", {x, y, w, h, r}, c, s);
    }
    void stroke_rect(float x, float y, float w, float h, float r, float t, OverlayColor c, OverlaySpace s) override {
        add("stroke_rect", {x, y, w, h, r, t}, c, s);
    }
    void fill_circle(float cx, float cy, float r, OverlayColor c, OverlaySpace s) override {
        add("fill_circle", {cx, cy, r}, c, s);
    }
    void stroke_circle(float cx, float cy, float r, float t, OverlayColor c, OverlaySpace s) override {
        add("stroke_circle", {cx, cy, r, t}, c, s);
    }
    void arc(float cx, float cy, float r, float t, float a0, float a1, OverlayColor c, OverlaySpace s) override {
        arcs.push_back({cx, cy, r, t, a0, a1, c});
        add("arc", {cx, cy, r, t, a0, a1}, c, s);
    }
    bool text_supported() const override { return text_; }
    // The alignment is written as its enum number, so reordering OverlayAlign changes the golden
    // file.
    void text(float x, float y, float size, OverlayColor c, const char* text, OverlayAlign align,
              OverlaySpace s) override {
        add(std::string("text \"") + text + "\" align=" + std::to_string(static_cast<int>(align)), {x, y, size}, c, s);
    }
    // Makes the width equal to the text size whatever the string is, so recorded positions do not
    // depend on a font.
    float text_width(const char*, float size, OverlaySpace) const override { return size; }

private:
    // Writes the name, the values in argument order, the colour and the space, then ends the line.
    // Fixed three-decimal output keeps small float differences out of the golden file.
    void add(const std::string& op, std::initializer_list<float> values, OverlayColor c, OverlaySpace s) {
        calls += op;
        char buf[32];
        for (float v : values) {
            std::snprintf(buf, sizeof buf, " %.3f", static_cast<double>(v));
            calls += buf;
        }
        std::snprintf(buf, sizeof buf, " rgba=%u,%u,%u,%u", c.r, c.g, c.b, c.a);
        calls += buf;
        calls += s == OverlaySpace::drawable ? " drawable\n" : " view\n";
    }
    bool text_;
};

// The landscape example: 1920 x 1080 at 6 px/mm with the picture centred.
PadGeometry example_geometry() {
    PadGeometry g;
    g.px_per_mm = 6;
    g.drawable_w = 1920;
    g.drawable_h = 1080;
    g.rect_x = 150;
    g.rect_w = 1620;
    g.rect_h = 1080;
    return g;
}

// Turns on what both the pad and its toggle need; tests switch single fields off from here.
TouchSettings pad_on() {
    TouchSettings t;
    t.touch_controls = t.pad_visible = true;
    t.game_touch_policy = true;
    return t;
}

FingerRecord finger(bool active, bool pad_touch, uint16_t bits) {
    FingerRecord r;
    r.active = active;
    r.pad_touch = pad_touch;
    r.pad_buttons = bits;
    return r;
}

TEST(PadDraw, CallListGolden) {
    const PadLayout layout = compute_pad_layout(pad_on(), example_geometry());
    FingerRecords pressed{};
    pressed[0] = finger(true, true, kPadUp);
    // One finger can hold several buttons at once, and finger 0 adds Up, so the drawing has to
    // join the bits of all fingers that count.
    pressed[3] = finger(true, true, kPadA | kPadStart | kPadL);
    pressed[4] = finger(false, true, kPadRight);  // lifted: draws nothing
    pressed[5] = finger(true, false, kPadDown);   // not a pad touch: draws nothing
    FingerRecords holding{};
    // Marks a finger as holding the toggle without any pad buttons, so only the toggle should look
    // pressed in that scene.
    holding[2].active = holding[2].holds_toggle = true;

    struct Scene {
        const char* name;
        TouchSettings touch;
        // Points at the local records above, which outlive the scene list.
        const FingerRecords* fingers;
        bool text;
    };
    TouchSettings hidden = pad_on();
    hidden.pad_visible = false;
    const FingerRecords none{};
    const Scene scenes[] = {
        {"pad idle, with text", pad_on(), &none, true},
        {"pad with Up, A, Start and L held, no text", pad_on(), &pressed, false},
        {"pad hidden, toggle idle", hidden, &none, true},
        {"toggle held", pad_on(), &holding, true},
    };
    std::string all;
    for (const Scene& s : scenes) {
        // A new overlay per scene starts with an empty call list. The pad is drawn before the
        // toggle, and the golden file fixes that order.
        RecordingOverlay overlay(s.text);
        draw_touch_pad(s.touch, layout, *s.fingers, 6, overlay);
        draw_pad_toggle(s.touch, layout, *s.fingers, overlay);
        all += std::string("# ") + s.name + "\n" + overlay.calls;
    }
    const std::string diff = kvtest::compare_with_golden(all, "host/input/golden/pad_draw_calls.txt");
    EXPECT_TRUE(diff.empty()) << diff;
}

TEST(PadDraw, WhatIsDrawnAtAll) {
    struct Case {
        const char* what;
        bool touch_controls, pad_visible, policy, emulation;
        bool pad, toggle;
    };
    // Taken together the rows say that the pad needs touch_controls and pad_visible, while the
    // toggle needs the game touch policy and either touch_controls or mouse emulation. Hiding the
    // pad must not hide the toggle, or the user could not bring the pad back.
    const Case cases[] = {
        {"everything on", true, true, true, false, true, true},
        {"pad hidden", true, false, true, false, false, true},
        {"no pad feature", false, false, true, false, false, false},
        {"no pad feature, mouse emulation", false, false, true, true, false, true},
        {"no game touch policy: no toggle", true, true, false, true, true, false},
    };
    const PadLayout layout = compute_pad_layout(pad_on(), example_geometry());
    for (const Case& c : cases) {
        TouchSettings t;
        t.touch_controls = c.touch_controls;
        t.pad_visible = c.pad_visible;
        t.game_touch_policy = c.policy;
        t.mouse_touch_emulation = c.emulation;
        RecordingOverlay pad(true);
        draw_touch_pad(t, layout, FingerRecords{}, 6, pad);
        EXPECT_EQ(!pad.calls.empty(), c.pad) << c.what;
        RecordingOverlay toggle(true);
        draw_pad_toggle(t, layout, FingerRecords{}, toggle);
        EXPECT_EQ(!toggle.calls.empty(), c.toggle) << c.what;
    }
}

class LongPressRing : public testing::Test {
protected:
    // TouchHub is one shared object, so it is reset before and after each test; fingers left down
    // by one test would otherwise draw rings in the next. The 650 is the long-press time in ms
    // that the expected ring fractions are based on.
    void SetUp() override {
        TouchHub::instance().reset_for_tests();
        TouchHub::instance().set_timing(350, 650);
    }
    void TearDown() override { TouchHub::instance().reset_for_tests(); }

    // A finger that went down `ago` ms before now at drawable (x, y).
    static void down(int32_t pointer, uint32_t ago, float x, float y) {
        kelvarune::TouchEvent e;
        // Moves the start of the touch into the past, so a test gets an old finger without
        // sleeping.
        e.t_ms = kelvarune::touch_clock_ms() - ago;
        e.pointer = pointer;
        e.phase = kelvarune::kTouchDown;
        e.dx = x;
        e.dy = y;
        TouchHub::instance().submit(e);
    }
};

TEST_F(LongPressRing, FillsFromOneHundredFiftyMillisecondsToTheLongPress) {
    down(1, 100000, 50, 60);  // long past the long press: a full ring
    down(2, 325, 300, 200);   // half way to 650 ms
    down(3, 0, 500, 500);     // too fresh
    down(4, 100000, 700, 700);
    kelvarune::TouchEvent slid;  // moved well past the tap slop: no long press to show
    slid.t_ms = kelvarune::touch_clock_ms();
    slid.pointer = 4;
    slid.phase = kelvarune::kTouchMove;
    slid.dx = 1200;
    slid.dy = 700;
    // Finger 4 went down at x 700 and is now at 1200, so it is old enough for a full ring and only
    // the movement can suppress it.
    TouchHub::instance().submit(slid);
    TouchSettings t = pad_on();
    RecordingOverlay o(true);
    draw_engine_long_press(t, true, TouchHub::instance(), 6, o);
    // Fingers 1 and 2 have rings, 3 and 4 have none. This has to be an ASSERT because the next
    // lines index both arcs.
    ASSERT_EQ(o.arcs.size(), 2u) << o.calls;
    // The order in which the hub lists its fingers is not relied on; x 50 identifies finger 1.
    const RecordingOverlay::Arc& full = o.arcs[0].cx == 50 ? o.arcs[0] : o.arcs[1];
    const RecordingOverlay::Arc& half = o.arcs[0].cx == 50 ? o.arcs[1] : o.arcs[0];
    EXPECT_FLOAT_EQ(full.cy, 60);
    // At 6 px/mm the radius of 42 is 7 mm and the thickness of 7.2 is 1.2 mm.
    EXPECT_FLOAT_EQ(full.radius, 42);
    EXPECT_FLOAT_EQ(full.thickness, 7.2f);
    EXPECT_FLOAT_EQ(full.start, 0);
    // 100000 ms is far more than 650, so the fraction has to be capped at 1.
    EXPECT_FLOAT_EQ(full.end, 1);
    EXPECT_EQ(full.color.r, 80);
    EXPECT_EQ(full.color.a, 200);
    // The fraction counts from the touch going down, 325 / 650 = 0.5, and not from the moment the
    // ring appears, which would give (325 - 150) / 500 = 0.35. The tolerance of 0.1 allows the
    // test to run 65 ms late.
    EXPECT_NEAR(half.end, 0.5f, 0.1f) << "the test may run late, never early";
    EXPECT_GE(half.end, 0.5f);
}

TEST_F(LongPressRing, NotDrawnWhenTheGameTakesLongPressOrThereIsNoMenu) {
    // This is the finger that gives a full ring in the test above, so an empty list here comes
    // from the claim or from the missing menu.
    down(1, 100000, 50, 60);
    TouchSettings claims = pad_on();
    claims.claims = TouchHub::kClaimLongPress;
    RecordingOverlay game(true);
    draw_engine_long_press(claims, true, TouchHub::instance(), 6, game);
    EXPECT_TRUE(game.arcs.empty());
    RecordingOverlay no_menu(true);
    draw_engine_long_press(pad_on(), false, TouchHub::instance(), 6, no_menu);
    EXPECT_TRUE(no_menu.arcs.empty());
}

}  // namespace
