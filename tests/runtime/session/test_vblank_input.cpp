// The VBlank-input hook: touch batches through the game's mapping into KEYINPUT.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "host/menu/runtime_ui.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/input/frame_input.h"
#include "runtime/session/input/vblank_input.h"

namespace {

using kelvarune::TouchHub;
using kelvarune::TouchMappingInput;

// What the mapping saw on its last call, and what it answers.
struct Mapping {
    int calls = 0;
    TouchMappingInput seen{};
    // Taken during the call, so tests need not follow the event list afterwards. It stays 0 when
    // the batch is empty.
    uint64_t first_event_seq = 0;
    // All ten KEYINPUT bits set means no key is pressed, because the register is active low.
    uint16_t answer = 0x3FF;
};
// The provider is a plain function pointer without a user argument, so its record has to be
// global. Each Machine resets it.
Mapping g_mapping;

uint16_t record_mapping(const TouchMappingInput* input) {
    ++g_mapping.calls;
    g_mapping.seen = *input;
    if (input->event_count) g_mapping.first_event_seq = input->events[0].seq;
    return g_mapping.answer;
}

// A 1280 x 720 drawable with the picture at 160, where a width of 960 is exactly 240 x 4. Only the
// width varies, so that callers can pass zero or negative ones. The four insets differ, which
// makes a mixed-up side visible.
kelvarune::TouchPresentation presentation(int32_t rect_w) {
    kelvarune::TouchPresentation p{};
    p.drawable_w = 1280;
    p.drawable_h = 720;
    p.rect_x = 160;
    p.rect_y = 0;
    p.rect_w = rect_w;
    p.rect_h = 720;
    p.integer_factor = 4;
    p.view_w = 240;
    p.view_h = 160;
    p.px_per_mm = 8.0f;
    p.inset_left = 1;
    p.inset_top = 2;
    p.inset_right = 3;
    p.inset_bottom = 4;
    return p;
}

struct Machine {
    // The options are filled in after m was built from them, and the tests rely on the machine
    // seeing these later values. The options object must therefore outlive m, which the
    // declaration order ensures.
    Machine() {
        g_mapping = Mapping{};
        options.touch_provider = record_mapping;
        options.touch_claims = 0x22;
    }
    // The hook is global. Clearing it here, before the members are destroyed, keeps a later test
    // from calling into a machine that is gone.
    ~Machine() { runtime_set_vblank_input_hook({}); }
    kelvarune::SessionStart start;
    kelvarune::RunOptions options{};
    std::unique_ptr<kelvarune::SessionMachine> m = std::make_unique<kelvarune::SessionMachine>(start, options);
    TouchHub hub;
};

// A finger going down, with view coordinates a quarter of the drawable ones, so (400, 300) becomes
// (100, 75). The sequence number is left unset here, and the first event submitted to a new hub is
// expected to arrive as number 1.
kelvarune::TouchEvent touch_down(float x, float y) {
    kelvarune::TouchEvent e;
    e.phase = kelvarune::kTouchDown;
    e.dx = x;
    e.dy = y;
    e.vx = x / 4;
    e.vy = y / 4;
    e.in_view = 1;
    return e;
}

TEST(VBlankInput, TheMappingSeesTheFrameTheViewAndTheBatch) {
    const struct {
        int32_t rect_w;
        float game_px_per_mm;  // view width x px/mm / rect width, or a quarter of px/mm
    } rows[] = {{960, 2.0f}, {0, 2.0f}, {-5, 2.0f}, {480, 4.0f}};
    for (const auto& r : rows) {
        Machine h;
        // Uneven margins show whether each side reaches its own field. The view size below still
        // reads 240 x 160, without the margins added.
        h.m->ppu.set_view_margins(8, 16, 0, 4);
        h.m->bus.io.set_keyinput(0x3F7);
        h.hub.set_presentation(presentation(r.rect_w));
        h.hub.submit(touch_down(400, 300));
        kelvarune::synthesize_vblank_input(*h.m, h.hub, false, r.rect_w == 480);
        const TouchMappingInput& in = g_mapping.seen;
        ASSERT_EQ(g_mapping.calls, 1) << r.rect_w;
        EXPECT_EQ(in.frame, h.m->ppu.frame_counter());
        EXPECT_EQ(in.host_keys, 0x3F7);
        EXPECT_EQ(in.reserved, 0);
        EXPECT_EQ(in.view_w, 240u);
        EXPECT_EQ(in.view_h, 160u);
        EXPECT_EQ(in.margin_left, 8u);
        EXPECT_EQ(in.margin_right, 16u);
        EXPECT_EQ(in.margin_bottom, 4u);
        EXPECT_EQ(in.drawable_w, 1280);
        EXPECT_EQ(in.rect_w, r.rect_w);
        EXPECT_EQ(in.integer_factor, 4);
        EXPECT_FLOAT_EQ(in.px_per_mm, 8.0f);
        EXPECT_FLOAT_EQ(in.game_px_per_mm, r.game_px_per_mm) << r.rect_w;
        EXPECT_EQ(in.inset_right, 3);
        EXPECT_EQ(in.pad_visible, r.rect_w == 480 ? 1 : 0) << "the window's on-screen pad, as it draws it";
        EXPECT_EQ(in.event_count, 1u);
        EXPECT_EQ(g_mapping.first_event_seq, 1u);
        EXPECT_EQ(in.point_count, 1u) << "the finger is still down";
    }
}

// The mapping's answer is cut to ten bits and then combined with the host keys by AND. As a
// pressed key is a 0 bit, a key counts as pressed if either side presses it: 0x3F7 & 0x3FE =
// 0x3F6.
TEST(VBlankInput, TheAnswerIsMaskedComposedWithTheHostKeysAndRecorded) {
    const struct {
        uint16_t host, answer, synth, composed;
    } rows[] = {
        {0x3FF, 0x3FE, 0x3FE, 0x3FE},
        {0x3F7, 0x3FE, 0x3FE, 0x3F6},
        {0x3FF, 0xFC0F, 0x00F, 0x00F},  // bits above the ten keys are dropped
        {0x3FF, 0x3FF, 0x3FF, 0x3FF},
    };
    for (const auto& r : rows) {
        Machine h;
        h.m->bus.io.set_keyinput(r.host);
        // Must follow the construction of Machine, which resets g_mapping and with it the answer.
        g_mapping.answer = r.answer;
        kelvarune::synthesize_vblank_input(*h.m, h.hub, false, false);
        EXPECT_EQ(h.m->bus.io.synth_keys, r.synth);
        // 0x130 is the offset of KEYINPUT in the I/O area, so this checks what the guest itself
        // would read.
        EXPECT_EQ(h.m->bus.io.read16(0x130) & 0x3FF, r.composed);
        // The sample has to carry host, synthesized and composed keys separately, in decimal,
        // under the PPU's current frame.
        const std::string want = "{\"frame\":" + std::to_string(h.m->ppu.frame_counter()) +
                                 ",\"host\":" + std::to_string(r.host) + ",\"synth\":" + std::to_string(r.synth) +
                                 ",\"composed\":" + std::to_string(r.composed) + "}";
        EXPECT_NE(h.hub.key_synth_json(0, 0).find(want), std::string::npos) << h.hub.key_synth_json(0, 0);
    }
}

// Gives the menu's single item a constant value, 0, which lies inside its range of 0 to 10.
int no_item_get(void*, const RecompRuntimeUiItem*, int* value) {
    *value = 0;
    return 1;
}

TEST(VBlankInput, AnOpenMenuOrAnInputReplayPressesNoSynthesizedKey) {
    static const RecompRuntimeUiItem kItems[] = {{"volume", nullptr, "Volume", nullptr, RECOMP_RUNTIME_UI_RANGE, 0, 10, 1,
                                                  nullptr, 0, nullptr}};
    RecompRuntimeUiParams params{};
    params.title = "t";
    params.items = kItems;
    params.item_count = 1;
    params.get = no_item_get;
    // One menu serves all rows and is freed through its C destroy function. Its open state carries
    // over between rows, so each row opens or closes it explicitly.
    std::unique_ptr<RecompRuntimeUi, void (*)(RecompRuntimeUi*)> menu(recomp_runtime_ui_create(&params),
                                                                      recomp_runtime_ui_destroy);
    ASSERT_TRUE(menu);
    const struct {
        // The last column is the expected result: the mapping runs unless the attached menu is
        // open or an input replay is active. A closed menu does not block it.
        bool menu, open, replaying, mapped;
    } rows[] = {
        {false, false, false, true},
        {true, false, false, true},
        {true, true, false, false},
        {false, false, true, false},
        {true, true, true, false},
    };
    for (const auto& r : rows) {
        Machine h;
        h.m->bus.io.set_synthesized_keyinput(0x3F0);  // a stale press from the frame before
        g_mapping.answer = 0x3FE;
        if (r.open) recomp_runtime_ui_open(menu.get());
        else recomp_runtime_ui_close(menu.get());
        h.m->menu = r.menu ? menu.get() : nullptr;
        h.hub.submit(touch_down(10, 10));
        kelvarune::synthesize_vblank_input(*h.m, h.hub, r.replaying, false);
        EXPECT_EQ(g_mapping.calls, r.mapped ? 1 : 0) << r.menu << r.open << r.replaying;
        // When the mapping is skipped, the stale 0x3F0 has to be replaced by 0x3FF, or the old
        // keys would stay pressed.
        EXPECT_EQ(h.m->bus.io.synth_keys, r.mapped ? 0x3FE : 0x3FF);
        const std::string sample = h.hub.key_synth_json(0, 0);
        // The skipped frames are recorded too, with all keys released: 1022 is 0x3FE and 1023 is
        // 0x3FF.
        EXPECT_NE(sample.find(r.mapped ? "\"synth\":1022" : "\"synth\":1023"), std::string::npos) << sample;
        // Touches left in the hub would otherwise reach the game later, once the menu closes.
        EXPECT_TRUE(h.hub.drain(h.m->ppu.frame_counter(), 0).events.empty()) << "the batch is drained either way";
    }
}

TEST(VBlankInput, OnlyAGameWithAMappingGetsThePolicyLineAndTheMappingCalls) {
    const struct {
        bool mapping, quiet, replaying;
        const char* line;
    } rows[] = {
        {false, false, false, ""},
        {true, false, false, "touch_policy=ENABLED claims=0x22\n"},
        {true, false, true, "touch_policy=ENABLED claims=0x22 (suspended: input replay)\n"},
        {true, true, false, ""},
    };
    for (const auto& r : rows) {
        Machine h;
        // FrameInput works on the process-wide hub and not on h.hub, so that one is reset before
        // and after each row to keep claims from leaking.
        TouchHub::instance().reset_for_tests();
        if (!r.mapping) h.options.touch_provider = nullptr;
        h.m->args.quiet = r.quiet;
        kelvarune::InputTraces traces;
        // A single event with no key pressed is enough to make the run count as a replay.
        if (r.replaying) traces.replay.emplace(std::vector<kelvarune::InputTraceEvent>{{0, 0x3FF}});
        // Capturing starts before FrameInput is built because its constructor prints the policy
        // line.
        testing::internal::CaptureStdout();
        {
            const kelvarune::FrameInput input(*h.m, {&traces, nullptr, {}});
            EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
            ASSERT_TRUE(static_cast<bool>(g_vblank_input_hook)) << "every run's keys come at the VBlank";
            // The claims are registered for every game with a mapping, even when the run is quiet
            // or a replay keeps the mapping from being called.
            EXPECT_EQ(TouchHub::instance().claims(), r.mapping ? 0x22u : 0u);
            g_mapping.answer = 0x3FD;
            // Calls the installed hook directly, standing in for the guest reaching its VBlank.
            // Without a mapping, or during a replay, the synthesized keys must read as released.
            g_vblank_input_hook();
            EXPECT_EQ(g_mapping.calls, r.mapping && !r.replaying ? 1 : 0);
            EXPECT_EQ(h.m->bus.io.synth_keys, r.mapping && !r.replaying ? 0x3FD : 0x3FF);
        }
        EXPECT_FALSE(static_cast<bool>(g_vblank_input_hook)) << "the hook goes with the run";
        TouchHub::instance().reset_for_tests();
    }
}

}  // namespace
