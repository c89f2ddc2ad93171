/*
 * Checks the settings half of the launcher model: how stored values are cycled, toggled, clamped
 * and repaired, and which labels are read back from them. A row names a case, prepares a model,
 * runs operations on it and gives the text it expects, so a return value, a stored field and a
 * label can be compared in one string. Helpers such as with_ids and with_presets supply the lists
 * and callbacks a group of rows needs. Gated rows work the other way round: they run an operation
 * the model does not offer and require the settings to stay byte for byte the same. The lists are
 * static arrays that the model only points to, so they outlive each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_model_settings.h"
#include "model_fixture.h"

namespace {

using model_test::cat;
using model_test::Step;
using model_test::step_name;
using model_test::str;
using M = LauncherModel;

// Preparation for rows that test the model just as the fixture hands it over. The lambda captures
// nothing, so it converts to a plain function pointer and can stand where other rows put a
// preparation of their own.
constexpr void (*kAsIs)(M&) = [](M&) {};

// Runs an operation `times` times and joins what a label shows after each.
template <class Op, class Label> std::string walk(M* m, int times, Op op, Label label) {
    // The result of op is dropped; what counts is the label read after each call. Three steps give
    // three labels, and a count of 0 gives empty text. The label must not be null, because a
    // std::string is built from it.
    std::string out;
    for (int i = 0; i < times; ++i) {
        op(m);
        // The separator goes in front of each label but the first, so expected texts have no space
        // at either end.
        out += (i ? " " : "") + std::string(label(m));
    }
    return out;
}

// Used both as display layouts and as view modes. Where a row gives a count of 2, "Three" must not
// turn up in its text.
constexpr const char* kThreeNames[] = {"One", "Two", "Three"};
// Ids and labels match by position: "gl" goes with "OpenGL", "vk" with the empty label.
constexpr const char* kRendererIds[] = {"gl", "vk"};
// The empty second label makes the model show the id in its place, which is why rows that select
// position 1 expect "1 [vk] vk".
constexpr const char* kRendererLabels[] = {"OpenGL", ""};
// OpenGL sits in the middle, so a repair that prefers OpenGL (1) can be told apart from one that
// takes the first entry (0) or the last (2).
constexpr const char* kLabelsOnly[] = {"Software", "OpenGL 3.3", "Vulkan"};
constexpr const char* kResolutionLabels[] = {"Native", "2x", "4x"};
// The values differ from their positions: position 1 holds 2 and position 2 holds 4. A mix-up of
// position and value therefore changes the expected text.
constexpr int32_t kResolutionValues[] = {1, 2, 4};
constexpr const char* kFilterLabels[] = {"Point", "Linear", "Aniso"};
// The gaps matter: 4 is not listed, so it serves as the value that needs repair, while 3 and 5 are
// listed at positions 1 and 2.
constexpr int32_t kFilterValues[] = {0, 3, 5};

// One class for each area gives every table its own suite name, while the work is done by run()
// from the shared base.
class Display : public model_test::Steps {};
TEST_P(Display, ShowsWhatTheScreensExpect) { run(); }

// The label works out the height from the width and the aspect. At 1280 wide, 4:3 gives 1280 x 3 /
// 4 = 960, 16:9 gives 720, and 21:9 gives 1280 x 9 / 21 = 548.57, cut to 548. An aspect of -1
// reads as 4:3. The bytes C3 97 are the multiplication sign in UTF-8; the space behind them also
// ends the hex escape, which would otherwise take in the digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Display,
    testing::Values(
        Step{"scale_6_wraps_to_1", [](M& m) { m.settings.window_scale = 6; },
             [](M* m) {
                 // Kept in a local because the operands of + may be evaluated in either order, and
                 // the label has to be read after the step. From 6 the cycle returns 1 and the
                 // label follows with 1x.
                 const int v = launcher_model_cycle_scale(m);
                 return str(v) + " " + launcher_model_scale_label(m);
             },
             "1 1x"},
        Step{"scale_5_steps_to_6", [](M& m) { m.settings.window_scale = 5; },
             [](M* m) { return str(launcher_model_cycle_scale(m)); }, "6"},
        Step{"scale_label_below_1_shows_1", kAsIs, [](M* m) { return str(launcher_model_scale_label(m)); }, "1x"},
        Step{"set_scale_clamps", kAsIs,
             [](M* m) {
                 // Setting clamps where cycling wraps: 9 is cut to 6 and 0 is raised to 1. The
                 // first label is copied into a string before the second call changes the scale.
                 launcher_model_set_scale(m, 9);
                 std::string a = launcher_model_scale_label(m);
                 launcher_model_set_scale(m, 0);
                 return a + " " + launcher_model_scale_label(m);
             },
             "6x 1x"},
        Step{"fullscreen_cycles_off_borderless_exclusive", kAsIs,
             [](M* m) { return walk(m, 3, launcher_model_cycle_fullscreen, launcher_model_fullscreen_label); },
             "Borderless Exclusive Off"},
        Step{"fullscreen_negative_cycles_to_1", [](M& m) { m.settings.fullscreen = -4; },
             [](M* m) { return str(launcher_model_cycle_fullscreen(m)); }, "1"},
        Step{"fullscreen_above_2_cycles_to_0", [](M& m) { m.settings.fullscreen = 7; },
             [](M* m) {
                 // Values outside 0 to 2 count as the nearest end. 7 reads as Exclusive and steps
                 // on as 2 would, to 0, while -4 in the row before counts as 0 and steps to 1. The
                 // label is read first because the cycle overwrites the 7.
                 const std::string before = launcher_model_fullscreen_label(m);
                 return before + " " + str(launcher_model_cycle_fullscreen(m));
             },
             "Exclusive 0"},
        Step{"fullscreen_toggle_from_exclusive_is_off", [](M& m) { m.settings.fullscreen = 2; },
             [](M* m) {
                 // The toggle does not bring back the mode it switched off: 2 goes to 0, and the
                 // next call gives 1, borderless. The first result needs its own variable, since
                 // the order of two calls inside one + expression is not fixed.
                 const int off = launcher_model_toggle_fullscreen(m);
                 return str(off) + str(launcher_model_toggle_fullscreen(m));
             },
             "01"},
        Step{"window_size_unknown_becomes_1280", [](M& m) { m.settings.window_width = 1000; },
             [](M* m) { return walk(m, 2, launcher_model_cycle_window_size, launcher_model_window_size_label); },
             "1280 \xC3\x97 960 1600 \xC3\x97 1200"},
        Step{"window_size_1920_wraps_to_960", [](M& m) { m.settings.window_width = 1920; },
             [](M* m) { return walk(m, 1, launcher_model_cycle_window_size, launcher_model_window_size_label); },
             "960 \xC3\x97 720"},
        Step{"window_size_16_9", [](M& m) { m.settings.window_width = 1280, m.settings.aspect_index = 1; },
             [](M* m) { return str(launcher_model_window_size_label(m)); }, "1280 \xC3\x97 720"},
        Step{"window_size_21_9", [](M& m) { m.settings.window_width = 1280, m.settings.aspect_index = 2; },
             [](M* m) { return str(launcher_model_window_size_label(m)); }, "1280 \xC3\x97 548"},
        Step{"window_size_unset_reads_960", [](M& m) { m.settings.aspect_index = -1; },
             [](M* m) { return str(launcher_model_window_size_label(m)); }, "960 \xC3\x97 720"},
        Step{"linear_on_clears_offered_sharp",
             [](M& m) { m.sharp_filter_offered = 1, m.settings.sharp_filter = 1; },
             [](M* m) { return walk(m, 1, launcher_model_toggle_filter, launcher_model_scaling_filter_label); }, "Linear"},
        Step{"linear_on_keeps_sharp_not_offered", [](M& m) { m.settings.sharp_filter = 1; },
             [](M* m) {
                 // Two flags decide the scaling filter. Switching linear on clears the sharp flag
                 // when sharp is offered, as the row before shows; here it is not offered, so the
                 // stored flag survives and both read 1.
                 launcher_model_toggle_filter(m);
                 return str(m->settings.linear_filter) + str(m->settings.sharp_filter);
             },
             "11"},
        Step{"scaling_filter_cycle", [](M& m) { m.sharp_filter_offered = 1; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_scaling_filter, launcher_model_scaling_filter_label); },
             "Linear Sharp fractional Nearest"},
        Step{"run_ahead_clamps", [](M& m) { m.run_ahead_offered = 1; },
             [](M* m) {
                 // The allowed range is 0 to 4: 9 is stored as 4 and -1 as 0. The row has to offer
                 // run-ahead first, because otherwise the setter writes nothing, as the Gated row
                 // of that name checks.
                 launcher_model_set_run_ahead(m, 9);
                 const int high = m->settings.run_ahead;
                 launcher_model_set_run_ahead(m, -1);
                 return str(high) + str(m->settings.run_ahead);
             },
             "40"},
        Step{"display_layout_wraps", [](M& m) { m.display_layout_names = kThreeNames, m.display_layout_count = 3; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_display_layout, launcher_model_display_layout_label); },
             "Two Three One"},
        Step{"display_layout_negative_steps_to_1",
             [](M& m) { m.display_layout_names = kThreeNames, m.display_layout_count = 3, m.settings.display_layout = -2; },
             [](M* m) { return walk(m, 1, launcher_model_cycle_display_layout, launcher_model_display_layout_label); },
             "Two"},
        Step{"display_layout_beyond_counts_as_last",
             [](M& m) { m.display_layout_names = kThreeNames, m.display_layout_count = 3, m.settings.display_layout = 9; },
             [](M* m) {
                 // With three names, 9 counts as position 2: it reads "Three" and wraps to 0. At
                 // the other end -2 counts as 0, so the row before steps to 1 and reads "Two".
                 const std::string before = launcher_model_display_layout_label(m);
                 launcher_model_cycle_display_layout(m);
                 return before + " " + str(m->settings.display_layout);
             },
             "Three 0"},
        Step{"display_layout_without_names", kAsIs, [](M* m) { return str(launcher_model_display_layout_label(m)); },
             "Default"},
        Step{"ws_cells_from_unset_is_8_plus", [](M& m) { m.profile = &kSystemProfileGenesis; },
             [](M* m) {
                 // An unset width reads as 8 cells, and the step starts from the same 8, so adding
                 // 1 gives 9 and not 1.
                 const std::string before = launcher_model_ws_cells_label(m);
                 return before + " " + str(launcher_model_ws_cells_delta(m, 1));
             },
             "8 cells 9"},
        Step{"ws_cells_clamp", [](M& m) { m.profile = &kSystemProfileGenesis, m.settings.ws_cells = 15; },
             [](M* m) {
                 // 15 + 5 = 20 is cut to 16, then 16 - 40 = -24 is raised to 1. The second call
                 // starts from what the first one stored, so the two must run in this order. The
                 // Genesis profile is needed too: on the GBA model the same function returns 0 and
                 // stores nothing.
                 const int up = launcher_model_ws_cells_delta(m, 5);
                 return str(up) + " " + str(launcher_model_ws_cells_delta(m, -40));
             },
             "16 1"},
        Step{"ws_cells_label_clamps", [](M& m) { m.settings.ws_cells = 40; },
             [](M* m) { return str(launcher_model_ws_cells_label(m)); }, "16 cells"}),
    step_name);

class ViewMode : public model_test::Steps {};
TEST_P(ViewMode, StepsThroughTheOfferedChoices) { run(); }

// aspect_mask holds one bit for each position: 2 adds 16:9, 4 adds 21:9 and 6 adds both. The view
// mode steps through named modes if there are any, else through the masked aspects, else through
// Native and 16:9 fixed. Adaptive comes last in all three, and only if it is offered. With two of
// the names in use the walk from "One" reads "Two Adaptive One". Without a mask or names the
// aspect cycle leaves the stored aspect alone.
INSTANTIATE_TEST_SUITE_P(
    Launcher, ViewMode,
    testing::Values(
        Step{"aspect_only_21_9", [](M& m) { m.aspect_mask = 4; },
             [](M* m) { return walk(m, 2, launcher_model_cycle_aspect, launcher_model_aspect_label); },
             "21:9 (Ultrawide) 4:3 (Native)"},
        Step{"aspect_both", [](M& m) { m.aspect_mask = 6; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_aspect, launcher_model_aspect_label); },
             "16:9 (Widescreen) 21:9 (Ultrawide) 4:3 (Native)"},
        Step{"aspect_offered", [](M& m) { m.aspect_mask = 2; },
             [](M* m) {
                 // Position 0 counts as offered although mask 2 lacks its bit, so the native
                 // aspect needs no bit of its own. Position 1 has its bit, position 2 does not,
                 // and position 3 lies beyond the known aspects: 1, 1, 0, 0.
                 return str(launcher_model_aspect_offered(m, 0)) + str(launcher_model_aspect_offered(m, 1)) +
                        str(launcher_model_aspect_offered(m, 2)) + str(launcher_model_aspect_offered(m, 3));
             },
             "1100"},
        Step{"aspect_without_mask_or_labels_stays", [](M& m) { m.settings.aspect_index = 1; },
             [](M* m) { return walk(m, 1, launcher_model_cycle_aspect, launcher_model_aspect_label); },
             "16:9 (Widescreen)"},
        Step{"aspect_labels_negative_steps_to_1",
             [](M& m) { m.view_mode_labels = kThreeNames, m.view_mode_count = 3, m.settings.aspect_index = -1; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_aspect, launcher_model_aspect_label); }, "Two Three One"},
        Step{"aspect_held_while_adaptive_fullscreen",
             [](M& m) {
                 // An adaptive view that is offered and switched on holds the aspect while the
                 // window is fullscreen. Mask 6 offers both wide aspects, so without that hold the
                 // step would show 16:9.
                 m.aspect_mask = 6, m.adaptive_view_offered = 1, m.settings.adaptive_view = 1;
                 m.settings.fullscreen = 1;
             },
             [](M* m) { return walk(m, 1, launcher_model_cycle_aspect, launcher_model_aspect_label); }, "4:3 (Native)"},
        Step{"aspect_label_clamps", [](M& m) { m.settings.aspect_index = 8; },
             [](M* m) { return str(launcher_model_aspect_label(m)); }, "21:9 (Ultrawide)"},
        Step{"fixed_native_wide_adaptive", [](M& m) { m.widescreen_offered = 1, m.adaptive_view_offered = 1; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_view_mode, launcher_model_view_mode_label); },
             "16:9 fixed Adaptive Native"},
        Step{"fixed_skips_wide_not_offered", [](M& m) { m.adaptive_view_offered = 1; },
             [](M* m) { return walk(m, 2, launcher_model_cycle_view_mode, launcher_model_view_mode_label); },
             "Adaptive Native"},
        Step{"fixed_nothing_offered_stays_native", kAsIs,
             [](M* m) { return walk(m, 1, launcher_model_cycle_view_mode, launcher_model_view_mode_label); }, "Native"},
        Step{"mask_then_adaptive", [](M& m) { m.aspect_mask = 2, m.adaptive_view_offered = 1; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_view_mode, launcher_model_view_mode_label); },
             "16:9 (Widescreen) Adaptive 4:3 (Native)"},
        Step{"mask_without_adaptive_wraps", [](M& m) { m.aspect_mask = 4; },
             [](M* m) { return walk(m, 2, launcher_model_cycle_view_mode, launcher_model_view_mode_label); },
             "21:9 (Ultrawide) 4:3 (Native)"},
        Step{"labels_then_adaptive",
             [](M& m) { m.view_mode_labels = kThreeNames, m.view_mode_count = 2, m.adaptive_view_offered = 1; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_view_mode, launcher_model_view_mode_label); },
             "Two Adaptive One"},
        Step{"labels_without_adaptive_wrap", [](M& m) { m.view_mode_labels = kThreeNames, m.view_mode_count = 3; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_view_mode, launcher_model_view_mode_label); },
             "Two Three One"},
        Step{"adaptive_shown_only_when_offered", [](M& m) { m.settings.adaptive_view = 1, m.settings.widescreen = 1; },
             [](M* m) { return str(launcher_model_view_mode_label(m)); }, "16:9 fixed"}),
    step_name);

class Audio : public model_test::Steps {};
TEST_P(Audio, CyclesRatesAndClampsVolume) { run(); }

// The cycle runs 32000, 44100, 48000, 32040 and back to 32000, and a rate that is no stop leads to
// 32000. An opening rate outside the cycle, such as 32768, becomes a fifth stop after 32040, so
// stepping round returns to it. An opening rate of 44100 is already a stop and adds nothing. The
// extra stop covers that one rate only: a stored 22050 still goes to 32000 when the opening rate
// was 32768.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Audio,
    testing::Values(Step{"rates_cycle", [](M& m) { m.settings.audio_freq = 32000; },
                         [](M* m) { return walk(m, 4, launcher_model_cycle_freq, launcher_model_freq_label); },
                         "44100 Hz 48000 Hz 32040 Hz 32000 Hz"},
                    Step{"unknown_rate_becomes_32000", [](M& m) { m.settings.audio_freq = 22050; },
                         [](M* m) { return walk(m, 1, launcher_model_cycle_freq, launcher_model_freq_label); }, "32000 Hz"},
                    Step{"the_opening_rate_stays_a_stop",
                         [](M& m) { m.settings.audio_freq = m.opening_audio_freq = 32768; },
                         [](M* m) { return walk(m, 5, launcher_model_cycle_freq, launcher_model_freq_label); },
                         "32000 Hz 44100 Hz 48000 Hz 32040 Hz 32768 Hz"},
                    Step{"an_opening_rate_of_the_cycle_adds_no_stop",
                         [](M& m) { m.settings.audio_freq = 32040, m.opening_audio_freq = 44100; },
                         [](M* m) { return walk(m, 1, launcher_model_cycle_freq, launcher_model_freq_label); }, "32000 Hz"},
                    Step{"other_unknown_rates_still_become_32000",
                         [](M& m) { m.settings.audio_freq = 22050, m.opening_audio_freq = 32768; },
                         [](M* m) { return walk(m, 1, launcher_model_cycle_freq, launcher_model_freq_label); }, "32000 Hz"},
                    Step{"volume_clamps", [](M& m) { m.settings.volume = 95; },
                         [](M* m) {
                             // 95 + 10 is cut to 100, and 100 - 250 is raised to 0, so both ends
                             // of the range are met in one row.
                             launcher_model_volume_delta(m, 10);
                             const int high = m->settings.volume;
                             launcher_model_volume_delta(m, -250);
                             return str(high) + " " + str(m->settings.volume);
                         },
                         "100 0"}),
    step_name);

class Renderer : public model_test::Steps {};
TEST_P(Renderer, ChoosesByIdLabelOrProfileNames) { run(); }

// Prepares a choice by id. It leaves settings.renderer_id alone, so a row that needs a stored id
// must write it itself; until an operation copies an id there, the state text shows empty
// brackets.
void with_ids(M& m) {
    m.renderer_offered = 1;
    m.renderer_ids = kRendererIds;
    m.renderer_labels = kRendererLabels;
    // One count covers ids and labels alike, so both arrays must have the same length.
    m.renderer_count = 2;
}

// Prepares a choice by label only. Without ids the index alone says which renderer is meant, and
// the expected texts show an empty id.
void with_labels(M& m) {
    m.renderer_offered = 1;
    m.renderer_labels = kLabelsOnly;
    m.renderer_count = 3;
}

// Gives index, id and label in one text, such as "1 [vk] vk". A row thus notices an index that
// moved without its id, or an old id left behind.
std::string renderer_state(M* m) {
    return str(m->settings.renderer_index) + " [" + launcher_model_renderer_id(m) + "] " + launcher_model_renderer_label(m);
}

// Applying repairs the stored choice by whatever the model has. With ids the stored id decides:
// "vk" gives 1, and the unknown "dx" falls to 0 and is replaced by "gl". With labels only, index 7
// of 3 goes to 1, the OpenGL entry, not to the nearest end. With neither, 5 becomes 1. Setting
// with labels caps 7 at 2 and empties an old id. The comma operator finishes the operation before
// the state is read.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Renderer,
    testing::Values(
        Step{"apply_finds_stored_id", [](M& m) { with_ids(m), std::snprintf(m.settings.renderer_id, 64, "vk"); },
             [](M* m) { return (launcher_model_apply_renderer_settings(m), renderer_state(m)); }, "1 [vk] vk"},
        Step{"apply_unknown_id_takes_first", [](M& m) { with_ids(m), std::snprintf(m.settings.renderer_id, 64, "dx"); },
             [](M* m) { return (launcher_model_apply_renderer_settings(m), renderer_state(m)); }, "0 [gl] OpenGL"},
        Step{"apply_empty_ids_list", [](M& m) { with_ids(m), m.renderer_count = 0, m.settings.renderer_index = 1; },
             [](M* m) {
                 // An empty list outweighs renderer_offered = 1: the renderer counts as not
                 // offered, the count is 0, and the stored index 1 is reset to 0.
                 launcher_model_apply_renderer_settings(m);
                 return str(m->settings.renderer_index) + " " + str(launcher_model_renderer_count(m)) + " " +
                        str(launcher_model_renderer_offered(m));
             },
             "0 0 0"},
        Step{"apply_labels_out_of_range_prefers_opengl", [](M& m) { with_labels(m), m.settings.renderer_index = 7; },
             [](M* m) { return (launcher_model_apply_renderer_settings(m), renderer_state(m)); }, "1 [] OpenGL 3.3"},
        Step{"apply_neither_keeps_0_or_1", [](M& m) { m.renderer_offered = 1, m.settings.renderer_index = 5; },
             [](M* m) { return (launcher_model_apply_renderer_settings(m), renderer_state(m)); }, "1 [] OpenGL"},
        Step{"toggle_ids_wraps_and_copies", [](M& m) { with_ids(m), m.settings.renderer_index = 1; },
             [](M* m) { return (launcher_model_toggle_renderer(m), renderer_state(m)); }, "0 [gl] OpenGL"},
        Step{"toggle_labels_wraps", [](M& m) { with_labels(m), m.settings.renderer_index = 2; },
             [](M* m) { return (launcher_model_toggle_renderer(m), renderer_state(m)); }, "0 [] Software"},
        Step{"toggle_neither_flips", kAsIs,
             [](M* m) { return walk(m, 2, launcher_model_toggle_renderer, launcher_model_renderer_label); },
             "OpenGL Software"},
        Step{"profile_names", [](M& m) { m.profile = &kSystemProfileNes; },
             [](M* m) {
                 // No ids or labels are set, so the two names come from the NES profile. Here
                 // position 3 still reads as the second name, while positions outside a real list
                 // give empty text.
                 return str(launcher_model_renderer_label_at(m, 0)) + " " + launcher_model_renderer_label_at(m, 3) + " " +
                        str(launcher_model_renderer_count(m));
             },
             "Accelerated Software 2"},
        Step{"label_at_outside_lists_is_empty", [](M& m) { with_ids(m); },
             [](M* m) { return "[" + str(launcher_model_renderer_label_at(m, 2)) + str(launcher_model_renderer_label_at(m, -1)) + "]"; },
             "[]"},
        Step{"current_label_clamps_into_labels", [](M& m) { with_labels(m), m.settings.renderer_index = 9; },
             [](M* m) { return str(launcher_model_renderer_label(m)) + " [" + launcher_model_renderer_label_at(m, 9) + "]"; },
             "Vulkan []"},
        Step{"set_id_selects_or_ignores", [](M& m) { with_ids(m); },
             [](M* m) {
                 // Only a listed id moves the choice. After "vk", neither the unknown "zz" nor the
                 // empty text changes the index or the stored id.
                 launcher_model_set_renderer_id(m, "vk");
                 launcher_model_set_renderer_id(m, "zz");
                 launcher_model_set_renderer_id(m, "");
                 return renderer_state(m);
             },
             "1 [vk] vk"},
        Step{"set_with_ids_clamps", [](M& m) { with_ids(m); },
             [](M* m) { return (launcher_model_set_renderer(m, 7), renderer_state(m)); }, "1 [vk] vk"},
        Step{"set_with_labels_caps_and_empties_id",
             [](M& m) { with_labels(m), std::snprintf(m.settings.renderer_id, 64, "old"); },
             [](M* m) { return (launcher_model_set_renderer(m, 7), renderer_state(m)); }, "2 [] Vulkan"},
        Step{"set_neither", [](M& m) { m.renderer_offered = 1; },
             [](M* m) {
                 // Without ids or labels there are two positions, 0 and 1: 3 is stored as 1 and -2
                 // as 0. The setter clamps, whereas the toggle wraps.
                 launcher_model_set_renderer(m, 3);
                 const int high = m->settings.renderer_index;
                 launcher_model_set_renderer(m, -2);
                 return str(high) + str(m->settings.renderer_index);
             },
             "10"}),
    step_name);

class Video : public model_test::Steps {};
TEST_P(Video, CyclesResolutionAndFilters) { run(); }

// The setting stores an entry of the values list, not its position. Both arrays are needed, and
// they share one count.
void with_resolutions(M& m) {
    m.resolution_offered = 1;
    m.internal_resolution_labels = kResolutionLabels;
    m.internal_resolution_values = kResolutionValues;
    m.internal_resolution_count = 3;
}

// Sets the lists but no offered flag, unlike with_resolutions. The stored filter is one of the
// values, so a lookup has to find its position before a label can be shown.
void with_filters(M& m) {
    m.texture_filter_labels = kFilterLabels;
    m.texture_filter_values = kFilterValues;
    m.texture_filter_count = 3;
}

// Antialiasing steps through 2x, 4x, 8x and Off. With a filter list the toggle moves through all
// its entries: a stored 3 goes to 5, then wraps to 0. Filter labels without values cannot be
// matched to a stored number, and the first label is shown. A shader path also switches the
// renderer when there are no ids: the index becomes 1 and the old id "x" is emptied.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Video,
    testing::Values(
        Step{"supersampling_cycle", [](M& m) { m.settings.supersampling = 1; },
             [](M* m) { return walk(m, 4, launcher_model_cycle_supersampling, launcher_model_supersampling_label); },
             "2x 3x 4x 1x"},
        Step{"supersampling_repairs", [](M& m) { m.settings.supersampling = -3; },
             [](M* m) {
                 // -3 counts as 1x and steps to 2. The row then stores 9 itself, past the top: the
                 // label reads 4x, and the step wraps to 1.
                 launcher_model_cycle_supersampling(m);
                 const int low = m->settings.supersampling;
                 m->settings.supersampling = 9;
                 const std::string label = launcher_model_supersampling_label(m);
                 launcher_model_cycle_supersampling(m);
                 return str(low) + " " + label + " " + str(m->settings.supersampling);
             },
             "2 4x 1"},
        Step{"resolution_of_stored_value", [](M& m) { with_resolutions(m), m.settings.internal_resolution = 4; },
             [](M* m) {
                 // The position comes from looking up the stored value: 4 is the third entry, so
                 // the index is 2 and the label 4x.
                 return str(launcher_model_internal_resolution_index(m)) + " " + launcher_model_internal_resolution_label(m) +
                        " " + str(launcher_model_internal_resolution_count(m));
             },
             "2 4x 3"},
        Step{"resolution_absent_value", [](M& m) { with_resolutions(m), m.settings.internal_resolution = 3; },
             [](M* m) {
                 // 3 lies between listed values but is not matched to a neighbour: the index is -1
                 // and the label is empty. Position 3 is one past the last entry and gives empty
                 // text as well.
                 return str(launcher_model_internal_resolution_index(m)) + " [" + launcher_model_internal_resolution_label(m) +
                        "] [" + launcher_model_internal_resolution_label_at(m, 3) + "]";
             },
             "-1 [] []"},
        Step{"resolution_set_and_repair", [](M& m) { with_resolutions(m), m.settings.internal_resolution = 3; },
             [](M* m) {
                 // Applying replaces the absent 3 with the first listed value, 1. The setter takes
                 // a position and not a value, so 1 stores 2. Position 5 is ignored; clamping it
                 // would have stored 4.
                 launcher_model_apply_internal_resolution_settings(m);
                 const int repaired = m->settings.internal_resolution;
                 launcher_model_set_internal_resolution(m, 1);
                 launcher_model_set_internal_resolution(m, 5);
                 return str(repaired) + " " + str(m->settings.internal_resolution);
             },
             "1 2"},
        Step{"resolution_needs_both_lists", [](M& m) { with_resolutions(m), m.internal_resolution_values = nullptr; },
             [](M* m) {
                 // Labels alone are not enough, since no value could be stored for them. The
                 // option then counts as not offered, with count 0 and index -1, even though the
                 // flag and the count of 3 are still set.
                 return str(launcher_model_internal_resolution_offered(m)) + str(launcher_model_internal_resolution_count(m)) +
                        str(launcher_model_internal_resolution_index(m));
             },
             "00-1"},
        Step{"aa_cycle", kAsIs, [](M* m) { return walk(m, 4, launcher_model_cycle_aa, launcher_model_aa_label); },
             "2x 4x 8x Off"},
        Step{"aa_unknown", [](M& m) { m.settings.antialiasing = 3; },
             [](M* m) {
                 // An unlisted 3 reads as plain "On", and the cycle does not look for the next
                 // higher stop but goes to Off.
                 const std::string before = launcher_model_aa_label(m);
                 return before + " " + (launcher_model_cycle_aa(m), launcher_model_aa_label(m));
             },
             "On Off"},
        Step{"texture_filter_list_cycle", [](M& m) { with_filters(m), m.settings.texture_filter = 3; },
             [](M* m) { return walk(m, 2, launcher_model_toggle_texture_filter, launcher_model_texture_filter_label); },
             "Aniso Point"},
        Step{"texture_filter_unlisted", [](M& m) { with_filters(m), m.settings.texture_filter = 4; },
             [](M* m) {
                 // Normalizing gives back a value, not a position: the unlisted 4 becomes 0 and
                 // the listed 5 stays. The toggle stores 0 as well, so from an unlisted value it
                 // lands on the first entry and not on the second. Elements in braces are
                 // evaluated from left to right, so the label is read while 4 is still stored.
                 return cat({launcher_model_texture_filter_label(m), " ", str(launcher_model_normalize_texture_filter(m, 4)),
                             str(launcher_model_normalize_texture_filter(m, 5)), " ",
                             (launcher_model_toggle_texture_filter(m), str(m->settings.texture_filter))});
             },
             "Point 05 0"},
        Step{"texture_filter_labels_without_values", [](M& m) { with_filters(m), m.texture_filter_values = nullptr, m.settings.texture_filter = 1; },
             [](M* m) { return str(launcher_model_texture_filter_label(m)); }, "Point"},
        Step{"texture_filter_without_list", kAsIs,
             [](M* m) {
                 // Without a list there are two filters, and 7 is normalized to 1. That digit
                 // stands directly in front of the first label, hence "1Bilinear".
                 return str(launcher_model_normalize_texture_filter(m, 7)) +
                        walk(m, 2, launcher_model_toggle_texture_filter, launcher_model_texture_filter_label);
             },
             "1Bilinear Nearest"},
        Step{"fmv_filter_cycle", [](M& m) { m.fmv_filter_offered = 1, m.settings.fmv_filter = 2; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_fmv_filter, launcher_model_fmv_filter_label); },
             "Sharp Bicubic Nearest"},
        Step{"fmv_filter_unknown", [](M& m) { m.fmv_filter_offered = 1, m.settings.fmv_filter = 9; },
             [](M* m) {
                 // 9 reads as Bicubic and steps to Nearest, the same move the row before makes
                 // from a stored Bicubic.
                 const std::string before = launcher_model_fmv_filter_label(m);
                 return before + " " + (launcher_model_cycle_fmv_filter(m), launcher_model_fmv_filter_label(m));
             },
             "Bicubic Nearest"},
        Step{"shader_path_switches_output", [](M& m) { with_ids(m), m.shader_offered = 1; },
             [](M* m) {
                 // Setting a path changes more than the path: the output method becomes 2 and the
                 // second renderer is selected along with its id. Code that calls this must expect
                 // the renderer to move.
                 launcher_model_set_shader_path(m, "shaders/crt.glsl");
                 return str(m->settings.shader_path) + " " + str(m->settings.output_method) + " " + renderer_state(m);
             },
             "shaders/crt.glsl 2 1 [vk] vk"},
        Step{"empty_shader_path_leaves_renderer",
             [](M& m) { with_ids(m), m.shader_offered = 1, std::snprintf(m.settings.shader_path, 512, "old"); },
             [](M* m) {
                 // An empty path clears the old text but does not touch the renderer, and the
                 // output method reads 0. The brackets are empty because with_ids stores no id;
                 // the label is found by index 0.
                 launcher_model_set_shader_path(m, "");
                 return "[" + str(m->settings.shader_path) + "] " + str(m->settings.output_method) + " " + renderer_state(m);
             },
             "[] 0 0 [] OpenGL"},
        Step{"shader_without_second_id", [](M& m) { m.shader_offered = 1, std::snprintf(m.settings.renderer_id, 64, "x"); },
             [](M* m) { return (launcher_model_set_shader_path(m, "a.glsl"), renderer_state(m)); }, "1 [] OpenGL"},
        Step{"geometry_inert_by_resolution", [](M& m) { with_resolutions(m), m.settings.internal_resolution = 1; },
             [](M* m) {
                 // A correction that is switched off does not count as inert, even at resolution
                 // 1. The toggle returns its new value, 1, and from then on the low resolution
                 // makes it inert. The results sit in locals because the toggle changes the answer
                 // of the last call.
                 const bool off = launcher_model_geometry_correction_inert(m);
                 const int on = launcher_model_toggle_geometry_correction(m);
                 return str(off) + str(on) + str(launcher_model_geometry_correction_inert(m));
             },
             "011"},
        Step{"geometry_inert_by_supersampling", [](M& m) { m.settings.geometry_correction = 1, m.settings.supersampling = 2; },
             [](M* m) {
                 // With the correction on and no resolution list, supersampling decides: at 2 the
                 // correction has an effect, at 1 it is inert.
                 const bool two = launcher_model_geometry_correction_inert(m);
                 m->settings.supersampling = 1;
                 return str(two) + str(launcher_model_geometry_correction_inert(m));
             },
             "01"}),
    step_name);

class Screen : public model_test::Steps {};
TEST_P(Screen, CyclesColourModelsAndMotion) { run(); }

// The kinds depend on the profile, so the same number can mean different things. For the Game Boy
// 6 is the last kind, while the SNES profile has no list of its own and uses the built-in one,
// where 2 steps to Trinitron and then wraps to Raw. Switching scanlines on fills in a strength of
// 50 if none was set, but keeps a stored 30.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Screen,
    testing::Values(
        Step{"gba_kinds_wrap", [](M& m) { m.settings.screen_kind = 3; },
             [](M* m) {
                 // The return value tells whether the step wrapped, not which kind is now current.
                 // The step from 3 to Classic gives 0, and the step from Classic back to Raw gives
                 // 1. A stored 12 counts as the last kind, so it wraps and gives 1 too; -3 counts
                 // as the first and moves to Unlit with 0.
                 const int a = launcher_model_cycle_screen_kind(m);
                 const std::string first = launcher_model_screen_kind_label(m);
                 const int b = launcher_model_cycle_screen_kind(m);
                 return first + str(a) + " " + launcher_model_screen_kind_label(m) + str(b);
             },
             "Classic0 Raw1"},
        Step{"negative_kind_steps_to_1", [](M& m) { m.settings.screen_kind = -3; },
             [](M* m) { return cat({str(launcher_model_cycle_screen_kind(m)), launcher_model_screen_kind_label(m)}); }, "0Unlit"},
        Step{"kind_beyond_count_clamps", [](M& m) { m.settings.screen_kind = 12; },
             [](M* m) { return cat({launcher_model_screen_kind_label(m), str(launcher_model_cycle_screen_kind(m))}); },
             "Classic1"},
        Step{"builtin_kinds_without_profile_list", [](M& m) { m.profile = &kSystemProfileSnes, m.settings.screen_kind = 2; },
             [](M* m) { return walk(m, 2, [](M* x) { launcher_model_cycle_screen_kind(x); }, launcher_model_screen_kind_label); },
             "Trinitron Raw"},
        Step{"game_boy_kinds", [](M& m) { m.profile = &kSystemProfileGb, m.settings.screen_kind = 6; },
             [](M* m) { return cat({launcher_model_screen_kind_label(m), " ", str(launcher_model_cycle_screen_kind(m))}); },
             "Super Game Boy (No Border) 1"},
        Step{"scanlines_on_fills_strength", [](M& m) { m.scanlines_offered = 1; },
             [](M* m) { return (launcher_model_toggle_scanlines(m), str(m->settings.scanlines) + " " + str(m->settings.scanline_strength)); },
             "1 50"},
        Step{"scanlines_on_keeps_strength", [](M& m) { m.scanlines_offered = 1, m.settings.scanline_strength = 30; },
             [](M* m) { return (launcher_model_toggle_scanlines(m), str(launcher_model_scanline_strength_pct(m))); }, "30"},
        Step{"scanline_strength_clamps", [](M& m) { m.scanlines_offered = 1; },
             [](M* m) {
                 // A strength that was not set reads as 50. Asking for 0 stores 1, so the lowest
                 // choice never leaves a 0 behind, and 150 is cut to 100.
                 const int unset = launcher_model_scanline_strength_pct(m);
                 launcher_model_set_scanline_strength_pct(m, 0);
                 const int low = m->settings.scanline_strength;
                 launcher_model_set_scanline_strength_pct(m, 150);
                 return str(unset) + " " + str(low) + " " + str(m->settings.scanline_strength);
             },
             "50 1 100"},
        Step{"interp_fps_cycle_gives_positions", kAsIs,
             [](M* m) {
                 std::string out;
                 // Here the return value is the new position. The braces make the cycle run before
                 // the label is read, so each pair belongs together. Six calls go once round and
                 // end at 0, the display's own rate. An unknown rate breaks the pattern: a stored
                 // 100 becomes 90, but the call gives back 100, so a caller must not take each
                 // result for a position.
                 for (int i = 0; i < 6; ++i) out += cat({str(launcher_model_cycle_interp_fps(m)), "=", launcher_model_interp_fps_label(m), " "});
                 return out;
             },
             "1=90 fps 2=120 fps 3=144 fps 4=165 fps 5=240 fps 0=Display refresh "},
        Step{"interp_fps_unknown_becomes_90_and_gives_back_the_old", [](M& m) { m.settings.interp_fps = 100; },
             [](M* m) { return cat({str(launcher_model_cycle_interp_fps(m)), " ", launcher_model_interp_fps_label(m)}); },
             "100 90 fps"},
        Step{"toggles_give_the_new_value", kAsIs,
             [](M* m) {
                 // Frame interpolation is toggled first and last, so its two digits show 1 and
                 // then 0. That relies on the braces, which fix the order of the four calls.
                 return cat({str(launcher_model_toggle_frame_interp(m)), str(launcher_model_toggle_skip_fmv(m)),
                             str(launcher_model_toggle_turbo_loads(m)), str(launcher_model_toggle_frame_interp(m))});
             },
             "1110"}),
    step_name);

// Rewind, vsync, language and deadzone share a table although they repair bad values differently:
// some count as a listed neighbour, some are clamped, and some requests are ignored.
class RewindInput : public model_test::Steps {};
TEST_P(RewindInput, CyclesAndRepairsByTheirOwnRules) { run(); }

// With two names, one step from the start gives "Deutsch" and a second wraps to "English"; a
// stored index of 5 reads as the last name.
constexpr const char* kLanguages[] = {"English", "Deutsch"};

// An unlisted interval of 20 counts as 15 and steps to 30; an unlisted depth of 75 counts as 50
// and steps to 100. Vsync stores 1 for On, 2 for Off and 3 for Adaptive, and the cycle follows
// that order, while the toggle takes Adaptive to Off and then to On. The deadzone step starts from
// the first entry and writes both: 47 and 3 become 50 and 50. From 50 it wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Launcher, RewindInput,
    testing::Values(
        Step{"interval_30_wraps_to_1", [](M& m) { m.rewind_offered = 1, m.settings.rewind_interval = 30; },
             [](M* m) { return walk(m, 1, launcher_model_cycle_rewind_interval, launcher_model_rewind_interval_label); }, "1"},
        Step{"interval_unknown", [](M& m) { m.rewind_offered = 1, m.settings.rewind_interval = 20; },
             [](M* m) { return cat({launcher_model_rewind_interval_label(m), " ", walk(m, 1, launcher_model_cycle_rewind_interval, launcher_model_rewind_interval_label)}); },
             "15 30"},
        Step{"depth_cycle", [](M& m) { m.rewind_offered = 1, m.settings.rewind_depth = 150; },
             [](M* m) { return walk(m, 2, launcher_model_cycle_rewind_depth, launcher_model_rewind_depth_label); }, "200 50"},
        Step{"depth_unknown", [](M& m) { m.rewind_offered = 1, m.settings.rewind_depth = 75; },
             [](M* m) { return cat({launcher_model_rewind_depth_label(m), " ", walk(m, 1, launcher_model_cycle_rewind_depth, launcher_model_rewind_depth_label)}); },
             "50 100"},
        Step{"rewind_toggle", [](M& m) { m.rewind_offered = 1; },
             [](M* m) { return (launcher_model_toggle_rewind_enabled(m), str(m->settings.rewind_enabled)); }, "1"},
        Step{"vsync_cycle", [](M& m) { m.vsync_offered = 1, m.settings.vsync = 1; },
             [](M* m) { return walk(m, 3, launcher_model_cycle_vsync, launcher_model_vsync_label); }, "Off Adaptive On"},
        Step{"vsync_unknown_cycles_to_off", [](M& m) { m.vsync_offered = 1; },
             [](M* m) { return cat({launcher_model_vsync_label(m), " ", walk(m, 1, launcher_model_cycle_vsync, launcher_model_vsync_label)}); },
             "On Off"},
        Step{"vsync_toggle", [](M& m) { m.vsync_offered = 1, m.settings.vsync = 3; },
             [](M* m) { return walk(m, 2, launcher_model_toggle_vsync, launcher_model_vsync_label); }, "Off On"},
        Step{"vsync_set_takes_1_to_3", [](M& m) { m.vsync_offered = 1; },
             [](M* m) {
                 // 4 and 0 are ignored, not clamped. The last call proves it: a clamped 0 would be
                 // stored as 1 and read "On", but the label still says "Adaptive".
                 launcher_model_set_vsync(m, 3);
                 launcher_model_set_vsync(m, 4);
                 launcher_model_set_vsync(m, 0);
                 return str(launcher_model_vsync_label(m));
             },
             "Adaptive"},
        Step{"language_wraps", [](M& m) { m.language_names = kLanguages, m.language_count = 2; },
             [](M* m) { return walk(m, 2, launcher_model_cycle_language, launcher_model_language_label); }, "Deutsch English"},
        Step{"language_label_clamps", [](M& m) { m.language_names = kLanguages, m.language_count = 2, m.settings.language_index = 5; },
             [](M* m) { return str(launcher_model_language_label(m)); }, "Deutsch"},
        Step{"deadzone_47_rounds_up_to_50_for_both", [](M& m) { m.settings.deadzone[0] = 47, m.settings.deadzone[1] = 3; },
             [](M* m) { return cat({str(launcher_model_cycle_deadzone_pct(m)), " ", str(m->settings.deadzone[1]), " ", launcher_model_deadzone_pct_label(m)}); },
             "50 50 50%"},
        Step{"deadzone_50_wraps_to_0", [](M& m) { m.settings.deadzone[0] = 50; },
             [](M* m) { return cat({str(launcher_model_cycle_deadzone_pct(m)), " ", launcher_model_deadzone_pct_label(m)}); }, "0 0%"},
        Step{"deadzone_label_clamps", [](M& m) { m.settings.deadzone[0] = 80; },
             [](M* m) { return str(launcher_model_deadzone_pct_label(m)); }, "50%"}),
    step_name);

}  // namespace

namespace {

// The host's presets: anti-aliasing twice the preset, supersampling the preset.
void apply_preset(int preset, RecompLauncherCSettings* s) {
    // Each preset leaves its own number, 4 for Medium and 6 for High, so the aa part of
    // quality_state shows which one was applied. 6 is also no stop of the normal antialiasing
    // cycle, which the tracking row makes use of.
    s->antialiasing = preset * 2;
    s->supersampling = preset;
}
// Answers Medium, which the mask in with_presets allows, so redetection applies it.
int detect_medium() { return 2; }
// Answers Ultra, which that mask leaves out: the answer is remembered but not applied.
int detect_ultra() { return 4; }

// Preset n is bit n - 1 of the mask, so 0x6, with bits 1 and 2 set, allows presets 2 and 3. The
// callback is as necessary as the mask: without it presets are not offered at all, even with a
// mask of 0xF.
void with_presets(M& m) {
    m.quality_preset_mask = 0x6;  // Medium and High
    m.quality_apply = apply_preset;
}

// Shows the current preset, the previous one and the antialiasing value, for example "Custom/High
// aa=0". Preset 0 has no name, so a model without any preset reads "/ aa=0".
std::string quality_state(M* m) {
    return str(launcher_model_quality_label(m, m->settings.quality_preset)) + "/" +
           launcher_model_quality_label(m, m->settings.quality_prev_preset) + " aa=" + str(m->settings.antialiasing);
}

// Selecting a preset applies it and keeps a copy of the settings as the baseline. Tracking later
// compares the settings with that copy and turns the preset to Custom once a controlled field
// differs.
class Quality : public model_test::Steps {};
TEST_P(Quality, PresetsTurnCustomOnTheFirstDeparture) { run(); }

// In "16" the 1 is the valid flag and the 6 the baseline's antialiasing, which shows that the
// baseline is taken after the callback has run. Redetection records the answer in either case: 2
// is then applied as Medium, while 4 lies outside the mask and leaves the settings at "/ aa=0".
INSTANTIATE_TEST_SUITE_P(
    Launcher, Quality,
    testing::Values(
        Step{"select_applies_and_takes_baseline", with_presets,
             [](M* m) { return cat({(launcher_model_quality_select(m, 3), quality_state(m)), " ", str(m->quality_baseline_valid), str(m->quality_baseline.antialiasing)}); },
             "High/High aa=6 16"},
        Step{"select_refuses_presets_outside_the_mask", with_presets,
             [](M* m) {
                 // 1 is Low, which the mask leaves out, and 5 is Custom, a state and not a preset
                 // to pick. Neither call runs the callback or takes a baseline, so aa and the
                 // valid flag stay 0.
                 launcher_model_quality_select(m, 1);
                 launcher_model_quality_select(m, 5);
                 return quality_state(m) + " " + str(m->quality_baseline_valid);
             },
             "/ aa=0 0"},
        Step{"track_after_a_change_is_custom", with_presets,
             [](M* m) {
                 // Tracking straight after the selection finds no difference and keeps High. The
                 // cycle then takes 6, which is no stop, to Off, so the next tracking sees 0
                 // against a baseline of 6. Only the current preset turns to Custom; the previous
                 // one still says High.
                 launcher_model_quality_select(m, 3);
                 launcher_model_quality_track(m);
                 const std::string kept = quality_state(m);
                 launcher_model_cycle_aa(m);
                 launcher_model_quality_track(m);
                 return kept + " " + quality_state(m);
             },
             "High/High aa=6 Custom/High aa=0"},
        Step{"track_ignores_fields_no_preset_controls", with_presets,
             [](M* m) {
                 // The volume is not among the fields a preset controls, so it may change after
                 // the selection without turning Medium into Custom.
                 launcher_model_quality_select(m, 2);
                 launcher_model_volume_delta(m, 30);
                 launcher_model_quality_track(m);
                 return quality_state(m);
             },
             "Medium/Medium aa=4"},
        Step{"track_without_baseline_takes_one", [](M& m) { with_presets(m), m.settings.quality_preset = 2, m.settings.antialiasing = 8; },
             [](M* m) {
                 // Without a baseline there is nothing to compare with, so the first tracking
                 // takes the current settings as one. Medium stays although 8 is not the 4 its
                 // callback would give. "18" is the valid flag followed by the baseline's 8, and
                 // the previous preset remains unnamed.
                 launcher_model_quality_track(m);
                 return str(m->quality_baseline_valid) + str(m->quality_baseline.antialiasing) + " " + quality_state(m);
             },
             "18 Medium/ aa=8"},
        Step{"redetect_applies_an_allowed_answer", [](M& m) { with_presets(m), m.quality_detect = detect_medium; },
             [](M* m) { return cat({(launcher_model_quality_redetect(m), str(m->quality_detected)), " ", quality_state(m)}); },
             "2 Medium/Medium aa=4"},
        Step{"redetect_keeps_an_answer_outside_the_mask", [](M& m) { with_presets(m), m.quality_detect = detect_ultra; },
             [](M* m) { return cat({(launcher_model_quality_redetect(m), str(m->quality_detected)), " ", quality_state(m)}); },
             "4 / aa=0"},
        Step{"offered_needs_the_apply_callback", [](M& m) { m.quality_preset_mask = 0xF; },
             [](M* m) { return cat({str(launcher_model_quality_offered(m)), (with_presets(*m), str(launcher_model_quality_offered(m)))}); },
             "01"},
        Step{"labels", kAsIs,
             [](M* m) {
                 // The names cover 1 to 5. The positions on either side, 0 and 6, give empty text,
                 // which leaves a bare comma at the start and one more at the end.
                 std::string out;
                 for (int i = 0; i <= 6; ++i) out += std::string(launcher_model_quality_label(m, i)) + ",";
                 return out;
             },
             ",Low,Medium,High,Ultra,Custom,,"},
        Step{"render_pipeline", [](M& m) { m.render_pipeline_offered = 1; },
             [](M* m) {
                 // Two conditions build on each other: the option is offered with renderer 1 but
                 // not with renderer 0, and its children are enabled only once render_thread is on
                 // as well. Each local keeps an answer from before the next write, which gives 0,
                 // 1, 0, 1.
                 const bool software = launcher_model_render_pipeline_offered(m);
                 m->settings.renderer_index = 1;
                 const int children = launcher_model_render_pipeline_children_enabled(m);
                 m->settings.render_thread = 1;
                 return str(software) + str(launcher_model_render_pipeline_offered(m)) + str(children) +
                        str(launcher_model_render_pipeline_children_enabled(m));
             },
             "0101"}),
    step_name);

// A row the configuration does not offer: the operation changes no setting, and the label still
// reads the stored value.
struct Gated {
    const char* name;
    // Writes the starting value straight into the settings, past the model's own checks, so that
    // values no setter would accept, such as a resolution of 7, can be stored too.
    void (*stored)(RecompLauncherCSettings&);
    // A plain function pointer, so an operation that takes a further argument or returns a value
    // has to be wrapped in a lambda that captures nothing.
    void (*act)(M*);
    // Null if the row checks the settings only. The expected text is then null too and is not
    // read.
    const char* (*label)(const M*);
    const char* shown;
};

// GoogleTest finds this by argument type, which is why it has to be in the same namespace as
// Gated. Without it a failure would print the struct as raw bytes.
void PrintTo(const Gated& g, std::ostream* os) { *os << g.name; }

// Takes rows of its own type and does not use Steps, because the check compares whole settings and
// not one text.
class GatedOnGba : public testing::TestWithParam<Gated> {};

// Ids and resolutions are filled in while no offered flag is set here. An operation that skipped
// its check would thus find a valid entry to choose and would be caught changing the settings.
TEST_P(GatedOnGba, ChangesNothingWhenNotOffered) {
    auto m = model_test::gba_model();
    m->renderer_ids = kRendererIds;
    m->renderer_count = 2;
    m->internal_resolution_labels = kResolutionLabels;
    m->internal_resolution_values = kResolutionValues;
    m->internal_resolution_count = 3;
    GetParam().stored(m->settings);
    // The copy is made after the starting value is written and before the operation runs, so the
    // comparison sees the operation's changes alone.
    const RecompLauncherCSettings before = m->settings;
    GetParam().act(m.get());
    // Compares the whole struct and not just the row's own field. This also catches side effects,
    // such as a shader path that moves the renderer or the output method.
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
    if (GetParam().label) {
        EXPECT_STREQ(GetParam().label(m.get()), GetParam().shown);
    }
}

// For rows that need no special starting value and compare against the settings as gba_model()
// gives them.
constexpr void (*kUnset)(RecompLauncherCSettings&) = [](RecompLauncherCSettings&) {};

// The rows start from values that an unchecked operation would change: a stored resolution of 7
// would be repaired to 1, and a vsync of 3 would step to On. Labels mostly still follow the stored
// value, but a layout without names reads "Default", and a language without names reads empty. The
// ws_cells lambda also checks that the refused step returns 0. Row names become test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Launcher, GatedOnGba,
    testing::Values(
        Gated{"scaling_filter", [](RecompLauncherCSettings& s) { s.linear_filter = 1; }, launcher_model_cycle_scaling_filter,
              launcher_model_scaling_filter_label, "Linear"},
        Gated{"affine_filter", kUnset, launcher_model_toggle_affine_filter, nullptr, nullptr},
        Gated{"frame_blend", kUnset, launcher_model_toggle_frame_blend, nullptr, nullptr},
        Gated{"run_ahead", [](RecompLauncherCSettings& s) { s.run_ahead = 1; }, [](M* m) { launcher_model_set_run_ahead(m, 3); },
              nullptr, nullptr},
        Gated{"widescreen", kUnset, launcher_model_toggle_widescreen, launcher_model_view_mode_label, "Native"},
        Gated{"adaptive_view", kUnset, launcher_model_toggle_adaptive_view, nullptr, nullptr},
        Gated{"ws_cells", [](RecompLauncherCSettings& s) { s.ws_cells = 5; }, [](M* m) { EXPECT_EQ(launcher_model_ws_cells_delta(m, 2), 0); },
              launcher_model_ws_cells_label, "5 cells"},
        Gated{"integer_scale", kUnset, launcher_model_toggle_integer_scale, nullptr, nullptr},
        Gated{"display_layout_without_names", [](RecompLauncherCSettings& s) { s.display_layout = 1; },
              launcher_model_cycle_display_layout, launcher_model_display_layout_label, "Default"},
        Gated{"apply_renderer", [](RecompLauncherCSettings& s) { s.renderer_index = 1; }, launcher_model_apply_renderer_settings,
              launcher_model_renderer_label, "vk"},
        Gated{"set_renderer_id", kUnset, [](M* m) { launcher_model_set_renderer_id(m, "vk"); }, launcher_model_renderer_id, ""},
        Gated{"set_renderer", kUnset, [](M* m) { launcher_model_set_renderer(m, 1); }, nullptr, nullptr},
        Gated{"set_internal_resolution", [](RecompLauncherCSettings& s) { s.internal_resolution = 7; },
              [](M* m) { launcher_model_set_internal_resolution(m, 1); }, nullptr, nullptr},
        Gated{"apply_internal_resolution", [](RecompLauncherCSettings& s) { s.internal_resolution = 7; },
              launcher_model_apply_internal_resolution_settings, launcher_model_internal_resolution_label, ""},
        Gated{"fmv_filter", [](RecompLauncherCSettings& s) { s.fmv_filter = 3; }, launcher_model_cycle_fmv_filter,
              launcher_model_fmv_filter_label, "Sharp"},
        Gated{"set_shader_path", kUnset, [](M* m) { launcher_model_set_shader_path(m, "crt.glsl"); }, nullptr, nullptr},
        Gated{"clear_shader_path", [](RecompLauncherCSettings& s) { std::snprintf(s.shader_path, 512, "crt.glsl"); },
              launcher_model_clear_shader_path, nullptr, nullptr},
        Gated{"scanlines", kUnset, launcher_model_toggle_scanlines, nullptr, nullptr},
        Gated{"scanline_strength", [](RecompLauncherCSettings& s) { s.scanline_strength = 20; },
              [](M* m) { launcher_model_set_scanline_strength_pct(m, 90); }, nullptr, nullptr},
        Gated{"rewind_enabled", kUnset, launcher_model_toggle_rewind_enabled, nullptr, nullptr},
        Gated{"rewind_depth", [](RecompLauncherCSettings& s) { s.rewind_depth = 150; }, launcher_model_cycle_rewind_depth,
              launcher_model_rewind_depth_label, "150"},
        Gated{"rewind_interval", [](RecompLauncherCSettings& s) { s.rewind_interval = 4; }, launcher_model_cycle_rewind_interval,
              launcher_model_rewind_interval_label, "4"},
        Gated{"set_vsync", kUnset, [](M* m) { launcher_model_set_vsync(m, 2); }, launcher_model_vsync_label, "On"},
        Gated{"cycle_vsync", [](RecompLauncherCSettings& s) { s.vsync = 3; }, launcher_model_cycle_vsync, launcher_model_vsync_label,
              "Adaptive"},
        Gated{"toggle_vsync", [](RecompLauncherCSettings& s) { s.vsync = 2; }, launcher_model_toggle_vsync, launcher_model_vsync_label,
              "Off"},
        Gated{"language_without_names", [](RecompLauncherCSettings& s) { s.language_index = 1; }, launcher_model_cycle_language,
              launcher_model_language_label, ""},
        Gated{"quality_without_apply", kUnset, [](M* m) { launcher_model_quality_select(m, 1); }, nullptr, nullptr},
        Gated{"quality_track_without_apply", [](RecompLauncherCSettings& s) { s.quality_preset = 2; }, launcher_model_quality_track,
              nullptr, nullptr}),
    [](const testing::TestParamInfo<Gated>& info) { return std::string(info.param.name); });

}  // namespace
