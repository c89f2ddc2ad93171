// Activation plugins, reset callbacks and the foreign-presentation calls of the mod interface.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/mod_audio.h"
#include "mods/mod_function_hooks.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"

namespace {

using kelvarune::mods::ResolvedPlugin;

// The registration tests compare the addresses of these two functions; no test here looks at what
// they return.
int activate_one() { return 1; }
int activate_two() { return 2; }

// Call log shared by the reset callbacks and the recording plugin. The callbacks are never
// unregistered here, so later activations can append too, and a test must clear the log before it
// reads it.
std::vector<int> g_calls;
void reset_first() { g_calls.push_back(1); }
void reset_second() { g_calls.push_back(2); }
int activate_recording() {
    g_calls.push_back(3);
    return 0;
}

// Committed by the fixture but not registered through the C interface, which shows that publishing
// looks at the committed list.
constexpr char kCommitted[] = "test.committed";

// A committed plugin to publish as, and nothing published when the test starts.
class ForeignPublish : public ::testing::Test {
protected:
    void SetUp() override {
        // Sets the committed list directly, without running the plugin, so activation cannot
        // disturb what a test publishes.
        kelvarune::mods::set_committed_plugins({ResolvedPlugin{kCommitted, "test-package", "feature", activate_one}});
        gba::foreign_presentation_internal::clear();
    }
    void TearDown() override {
        kelvarune::mods::set_committed_plugins({});
        // Published records are held by address, and several tests publish locals. Clearing here
        // keeps such an address from outliving its test.
        gba::foreign_presentation_internal::clear();
    }
};

TEST(ModPlugins, IdRuleDecidesRegistration) {
    struct Case {
        std::string id;
        int result;
    };
    const std::array<Case, 10> cases = {{
        {"example.adaptive-view", 1},
        {"a_b-c.9", 1},
        {"x", 1},
        {std::string(96, 'p'), 1},
        {std::string(97, 'q'), 0},
        {"", 0},
        {"Upper", 0},
        {".leading", 0},
        {"trailing.", 0},
        {"with space", 0},
    }};
    // The return value and the registry must agree: a refused id leaves no entry behind.
    for (const Case& c : cases) {
        EXPECT_EQ(gba_mod_register_activation_plugin(c.id.c_str(), activate_one), c.result) << c.id;
        EXPECT_EQ(kelvarune::mods::registered_plugin(c.id) != nullptr, c.result == 1) << c.id;
    }
    EXPECT_EQ(gba_mod_register_activation_plugin(nullptr, activate_one), 0);
    // The id is well formed here, so the refusal comes from the null function alone.
    EXPECT_EQ(gba_mod_register_activation_plugin("no-function", nullptr), 0);
    EXPECT_EQ(kelvarune::mods::registered_plugin("no-function"), nullptr);
}

TEST(ModPlugins, AnIdKeepsItsFirstFunction) {
    EXPECT_EQ(gba_mod_register_activation_plugin("twice", activate_one), 1);
    // Registering the same pair again succeeds and changes nothing. A different function under a
    // known id is refused, and the first one stays in place.
    EXPECT_EQ(gba_mod_register_activation_plugin("twice", activate_one), 1);
    EXPECT_EQ(gba_mod_register_activation_plugin("twice", activate_two), 0);
    EXPECT_EQ(kelvarune::mods::registered_plugin("twice"), &activate_one);
}

TEST(ModPlugins, ActivationRunsResetCallbacksOnceInOrderThenTheCommittedPlugins) {
    EXPECT_EQ(gba_mod_register_reset_callback(nullptr), 0);
    EXPECT_EQ(gba_mod_register_reset_callback(reset_first), 1);
    EXPECT_EQ(gba_mod_register_reset_callback(reset_second), 1);
    // A repeated callback reports success but is not added again; otherwise the log below would
    // read 1, 2, 1, 3.
    EXPECT_EQ(gba_mod_register_reset_callback(reset_first), 1);
    // The second plugin has no function. Activation must step over it, after running the first
    // one, which logs 3.
    kelvarune::mods::set_committed_plugins({ResolvedPlugin{"b.plugin", "p", "f", activate_recording},
                                            ResolvedPlugin{"c.unset", "p", "f", nullptr}});
    g_calls.clear();
    kelvarune::mods::activate_committed_plugins();
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 3}));
    // This test has no fixture, so it empties the process-wide committed list itself.
    kelvarune::mods::set_committed_plugins({});
}

TEST(ModPlugins, ActivationStartsTheSwitchesAndPresentationFromTheirDefaults) {
    static const uint16_t colours[240 * 160] = {};
    // A non-zero argument is stored as 1, so 7 reads back as 1. It is set before activation so
    // that the 0 read afterwards proves a reset.
    gba_mod_set_adaptive_view_enabled(7);
    ASSERT_EQ(gba_mod_adaptive_view_enabled(), 1);
    // The internal setter needs no committed plugin, which lets this test put a background in
    // place without the publish checks.
    gba::foreign_presentation_internal::set_background(colours);
    kelvarune::mods::activate_committed_plugins();
    EXPECT_EQ(gba_mod_adaptive_view_enabled(), 0);
    EXPECT_EQ(gba_mod_view_width(), 0);
    EXPECT_EQ(gba::foreign_presentation_internal::background(), nullptr);
}

TEST(ModPlugins, SwitchesAcceptOnlyTheirRanges) {
    struct Case {
        unsigned width;
        int result;
        int stored;
    };
    // A width is 0 or 240 to 65535. The rows run in order and share one stored value, so each
    // refused row expects the width kept from before. 65536 would become 0, a valid width, if it
    // were cut to 16 bits before the check.
    const std::array<Case, 6> widths = {{
        {240, 1, 240}, {65535, 1, 65535}, {239, 0, 65535}, {65536, 0, 65535}, {1, 0, 65535}, {0, 1, 0},
    }};
    for (const Case& c : widths) {
        EXPECT_EQ(gba_mod_set_view_width(c.width), c.result) << c.width;
        EXPECT_EQ(gba_mod_view_width(), c.stored) << c.width;
    }
    // Here the width field carries the replay switch, which takes 0 or 1. Minus one arrives as the
    // largest unsigned value and is refused, so a caller cannot set the -1 state through the
    // setter.
    const std::array<Case, 5> replay = {{
        {1, 1, 1}, {0, 1, 0}, {2, 0, 0}, {static_cast<unsigned>(-1), 0, 0}, {1, 1, 1},
    }};
    for (const Case& c : replay) {
        EXPECT_EQ(gba_mod_set_diagnostic_replay_enabled(c.width), c.result) << c.width;
        EXPECT_EQ(gba_mod_diagnostic_replay_enabled(), c.stored) << c.width;
    }
    kelvarune::mods::activate_committed_plugins();
    EXPECT_EQ(gba_mod_diagnostic_replay_enabled(), -1) << "only activation brings back 'no say'";
}

// The test looks only at the enabled flag; the hook itself is never called by it.
int hook_for_activation(uint32_t, int, ArmCpuState*) { return 1; }

TEST(ModPlugins, ActivationSwitchesEveryFunctionHookOff) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("activation.hook", 0x08000000, 0, hook_for_activation), 1);
    // Switched on first, so that the 0 read after activation is known to come from the activation.
    ASSERT_EQ(gba_mod_set_function_hook_enabled("activation.hook", 1), 1);
    kelvarune::mods::activate_committed_plugins();
    EXPECT_EQ(gba_mod_function_hook_enabled("activation.hook"), 0);
}

uint32_t silent_stream(void*, int16_t*, uint32_t count) { return count; }
// Handles in the order the plugins asked for a stream; 0 means the request was refused.
std::vector<uint64_t> g_handles;
int register_stream() {
    g_handles.push_back(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr));
    return 0;
}
// Registers before it throws, so the test can see that the window was open and then that the
// exception closed it.
int register_stream_and_throw() {
    register_stream();
    throw std::runtime_error("plugin failed");
}

TEST(ModPlugins, EachPluginRunsInAStreamWindowOfItsOwn) {
    // Both plugins ask for a stream in one activation. The earlier one in the list gets it, and
    // the later one receives 0 instead of replacing it.
    kelvarune::mods::set_committed_plugins({ResolvedPlugin{"a.first", "p", "f", register_stream},
                                            ResolvedPlugin{"b.second", "p", "g", register_stream}});
    g_handles.clear();
    kelvarune::mods::activate_committed_plugins();
    ASSERT_EQ(g_handles.size(), 2u);
    EXPECT_NE(g_handles[0], 0u);
    EXPECT_EQ(g_handles[1], 0u) << "the first plugin's stream is kept";
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), 0u) << "outside any activation";

    // A new activation accepts a first stream again, so the one kept from the previous activation
    // does not block it.
    kelvarune::mods::set_committed_plugins({ResolvedPlugin{"a.first", "p", "f", register_stream_and_throw}});
    g_handles.clear();
    // The plugin's exception reaches the caller of the activation. The window must close on this
    // path as well, or the registration below would be accepted outside any plugin.
    EXPECT_THROW(kelvarune::mods::activate_committed_plugins(), std::runtime_error);
    EXPECT_NE(g_handles.at(0), 0u);
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(silent_stream, nullptr), 0u) << "the window closed";
    kelvarune::mods::set_committed_plugins({});
}

TEST(ModPlugins, TheLastErrorIsReadableThroughTheCInterface) {
    // The C function exposes the runtime's own error text. With no error it returns an empty
    // string, not null, so C callers can print it directly.
    kelvarune::mods::state().last_error = "mods: example failure";
    EXPECT_STREQ(gba_mod_runtime_last_error_c(), "mods: example failure");
    kelvarune::mods::state().last_error.clear();
    EXPECT_STREQ(gba_mod_runtime_last_error_c(), "");
}

TEST(ModPlugins, AnUninitialisedRuntimeActivatesNothing) {
    static const uint16_t colours[240 * 160] = {};
    // The premise of the test: if another test left the runtime initialised, this stops here and
    // does not blame the calls below.
    ASSERT_FALSE(kelvarune::mod_runtime_initialized());
    gba_mod_set_adaptive_view_enabled(1);
    gba::foreign_presentation_internal::set_background(colours);
    // The C++ and C entry points both have to return early. Had either one activated, the switch
    // would be 0 and the background null, as the activation test above shows.
    kelvarune::mod_runtime_activate_plugins();
    gba_mod_runtime_activate_plugins_c();
    EXPECT_EQ(gba_mod_adaptive_view_enabled(), 1);
    EXPECT_EQ(gba::foreign_presentation_internal::background(), colours);
    gba::foreign_presentation_internal::clear();
}

TEST_F(ForeignPublish, BackgroundNeedsDataAndACommittedPlugin) {
    static const uint16_t colours[240 * 160] = {};
    // Registered but not committed, so this id gets past the registry and must still be refused
    // for publishing. Matching is also exact about case.
    ASSERT_EQ(gba_mod_register_activation_plugin("registered.only", activate_two), 1);
    struct Case {
        const char* id;
        const uint16_t* colours;
        int result;
    };
    const std::array<Case, 6> cases = {{
        {nullptr, colours, 0},
        {kCommitted, nullptr, 0},
        {"registered.only", colours, 0},
        {"never.registered", colours, 0},
        {"Test.committed", colours, 0},
        {kCommitted, colours, 1},
    }};
    for (const Case& c : cases) {
        // Cleared for each row, so a null background is this row's result and not a leftover.
        gba::foreign_presentation_internal::clear();
        // The message replaces a null id with text, because streaming a null char pointer is
        // undefined behaviour.
        EXPECT_EQ(gba_mod_publish_foreign_background(c.id, c.colours), c.result) << (c.id ? c.id : "null");
        EXPECT_EQ(gba::foreign_presentation_internal::background(), c.result ? colours : nullptr);
    }
    gba_mod_clear_foreign_background();
    EXPECT_EQ(gba::foreign_presentation_internal::background(), nullptr);
}

TEST_F(ForeignPublish, OverlayCoverageAbove16IsRefusedInsideTheCellsOnly) {
    struct Case {
        const char* name;
        uint16_t width;
        // Cells are counted as row * stride + column, with a stride of 8. Index 9 is row 1, column
        // 1, and 15 is the last cell of row 1. At width 4, index 6 is padding in row 0, and 16
        // would start a third row.
        uint32_t cell;  // index into the coverage array
        uint8_t value;
        int result;
    };
    const std::array<Case, 5> cases = {{
        {"17 in a cell", 8, 9, 17, 0},
        {"16 in a cell", 8, 9, 16, 1},
        {"255 in the last cell", 8, 15, 255, 0},
        {"17 beyond the width", 4, 6, 17, 1},
        {"17 beyond the height", 8, 16, 17, 1},
    }};
    // Both arrays hold three rows of 8, one more than the overlay's height, so the row beyond the
    // height is still real memory.
    static std::array<uint16_t, 24> colours{};
    for (const Case& c : cases) {
        std::array<uint8_t, 24> coverage{};
        coverage[c.cell] = c.value;
        GbaForeignScreenOverlay o{};
        o.version = 1;
        o.colours = colours.data();
        o.coverage = coverage.data();
        o.width = c.width;
        o.height = 2;
        o.stride = 8;
        gba::foreign_presentation_internal::clear();
        EXPECT_EQ(gba_mod_publish_foreign_screen_overlay(kCommitted, &o), c.result) << c.name;
        // Publishing stores the caller's address and makes no copy, so the record has to stay
        // alive while it is published.
        EXPECT_EQ(gba::foreign_presentation_internal::screen_overlay(), c.result ? &o : nullptr) << c.name;
    }
}

TEST_F(ForeignPublish, OverlayLayoutAndCallerAreChecked) {
    static const uint16_t colours[4] = {};
    static const uint8_t coverage[4] = {16, 16, 16, 16};
    // One record serves all the calls. It is valid until its stride changes, so the first three
    // refusals are due only to the id or the null pointer.
    GbaForeignScreenOverlay o{};
    o.version = 1;
    o.colours = colours;
    o.coverage = coverage;
    o.width = 4;
    o.height = 1;
    o.stride = 4;
    EXPECT_EQ(gba_mod_publish_foreign_screen_overlay(nullptr, &o), 0);
    EXPECT_EQ(gba_mod_publish_foreign_screen_overlay(kCommitted, nullptr), 0);
    EXPECT_EQ(gba_mod_publish_foreign_screen_overlay("not.committed", &o), 0);
    // A stride smaller than the width is refused, since rows would overlap. Putting it back to 4
    // is the only change before the call that succeeds.
    o.stride = 3;
    EXPECT_EQ(gba_mod_publish_foreign_screen_overlay(kCommitted, &o), 0);
    EXPECT_EQ(gba::foreign_presentation_internal::screen_overlay(), nullptr);
    o.stride = 4;
    EXPECT_EQ(gba_mod_publish_foreign_screen_overlay(kCommitted, &o), 1);
    gba_mod_clear_foreign_screen_overlay();
    EXPECT_EQ(gba::foreign_presentation_internal::screen_overlay(), nullptr);
}

TEST_F(ForeignPublish, FocusRecordMustKeepItsRules) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint16_t first;
        uint16_t count;
        int result;
    };
    // Flag 0x20 is accepted only together with tile ranges, here flag 0x04. A range may end
    // exactly at 1024: 1000 + 24 passes and 1000 + 25 does not. 0x44 contains 0x40, which lies
    // outside the mask 0x3F.
    const std::array<Case, 4> cases = {{
        {"unkept hiding without tile ranges", 0x20, 0, 0, 0},
        {"range ending at tile 1024", 0x24, 1000, 24, 1},
        {"range past tile 1024", 0x24, 1000, 25, 0},
        {"flags above 0x3F", 0x44, 0, 1, 0},
    }};
    for (const Case& c : cases) {
        GbaForeignObjFocusTransform f{};
        f.version = 9;
        f.flags = c.flags;
        f.range_a_first = c.first;
        f.range_a_count = c.count;
        gba::foreign_presentation_internal::clear();
        EXPECT_EQ(gba_mod_publish_foreign_obj_focus(kCommitted, &f), c.result) << c.name;
        EXPECT_EQ(gba::foreign_presentation_internal::obj_focus(), c.result ? &f : nullptr) << c.name;
    }
    // No flags and no ranges make a valid record, as the last publish shows, so the refusals
    // before it come from the caller or the null pointer.
    GbaForeignObjFocusTransform valid{};
    valid.version = 9;
    EXPECT_EQ(gba_mod_publish_foreign_obj_focus(nullptr, &valid), 0);
    EXPECT_EQ(gba_mod_publish_foreign_obj_focus("not.committed", &valid), 0);
    EXPECT_EQ(gba_mod_publish_foreign_obj_focus(kCommitted, nullptr), 0);
    EXPECT_EQ(gba_mod_publish_foreign_obj_focus(kCommitted, &valid), 1);
    gba_mod_clear_foreign_obj_focus();
    EXPECT_EQ(gba::foreign_presentation_internal::obj_focus(), nullptr);
}

}  // namespace
