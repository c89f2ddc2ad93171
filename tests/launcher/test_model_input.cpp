/*
 * Drives the launcher model's input operations and compares what they leave behind with short
 * expected texts. The capture table turns a script of event words into calls and renders the
 * capture flags as text after each word, so a row reads as a path through states. The other two
 * tables prepare a model, run a small action on it and compare the text it returns. Plain tests
 * cover the full auto map walk, the name lookups and calls made with a null model. In the tables
 * preparation must come before the action, since it sets the profile, sources and offers that
 * decide which calls are accepted.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"
#include "model_fixture.h"

namespace {

using model_test::cat;
using model_test::Step;
using model_test::step_name;
using model_test::str;
using M = LauncherModel;

// The capture test calls its preparation unconditionally, so a row with nothing to set up still
// needs a callable function; a null pointer would crash there.
constexpr void (*kAsIs)(M&) = [](M&) {};

// The capture state by the names the controller screens know it by; parts that hold at once are
// joined with '+'.
std::string state(const M& m) {
    // Parts are added in a fixed order: auto map, button or assist, hotkey, camera. Expected
    // strings depend on it, as in "automap1+key1". Hotkey and camera are tested independently of
    // the button capture, so a start that failed to end another capture would show up as two
    // joined parts.
    std::string out;
    auto add = [&](const std::string& part) { out += (out.empty() ? "" : "+") + part; };
    // The suffix follows map_all_pad, not capture_pad. The gamepad row expects "automap0+pad0"
    // right after the start and "automap1pad+pad1" after the first advance.
    if (m.map_all_active) add("automap" + str(m.map_all_step) + (m.map_all_pad ? "pad" : ""));
    // Assist and plain captures share capture_active, so assist has to be tested first; otherwise
    // assist binding 2 on the pad would read as "pad2".
    if (m.capture_active && m.capture_assist) {
        add("assist" + str(m.capture_button) + (m.capture_pad ? "pad" : "key"));
    } else if (m.capture_active) {
        // A nonzero capture_slot adds "alt". The script "slot 2 1 slot 2 7" expects "key2alt" and
        // then "key2", so slot 7 ends up as the main slot.
        add((m.capture_pad ? "pad" : "key") + str(m.capture_button) + (m.capture_slot ? "alt" : ""));
    }
    if (m.hk_capture_active) add("hotkey" + str(m.hk_capture_index));
    if (m.camera_capture_active) add("camera" + str(m.camera_capture_index));
    return out.empty() ? "idle" : out;
}

// Events the screens send, one word each with its numbers: begin (button), slot (button, slot),
// padbegin (button), mapall, advance, assist (binding, pad), key (code), padcode (code), cancel,
// hk (hotkey), hkcancel, camera (binding), camcancel. Gives the state after each event.
std::string drive(M* m, const char* events) {
    // Numbers are read from the same stream as the words, and just after a word has matched. A
    // missing or malformed number skips the call and leaves the stream failed, which ends the loop
    // after that word's state is added.
    std::istringstream in(events);
    std::string word, out;
    int a = 0, b = 0;
    while (in >> word) {
        if (word == "begin" && in >> a) launcher_model_begin_capture(m, a);
        if (word == "slot" && in >> a >> b) launcher_model_begin_capture_slot(m, a, b);
        if (word == "padbegin" && in >> a) launcher_model_begin_pad_capture(m, a);
        if (word == "mapall") launcher_model_begin_map_all(m);
        if (word == "advance") launcher_model_map_all_advance(m);
        if (word == "assist" && in >> a >> b) launcher_model_begin_assist_capture(m, a, b);
        if (word == "key" && in >> a) launcher_model_set_captured_key(m, a);
        if (word == "padcode" && in >> a) launcher_model_set_captured_pad(m, a);
        if (word == "cancel") launcher_model_cancel_capture(m);
        if (word == "hk" && in >> a) launcher_model_begin_hk_capture(m, a);
        if (word == "hkcancel") launcher_model_cancel_hk_capture(m);
        if (word == "camera" && in >> a) launcher_model_begin_camera_capture(m, a);
        if (word == "camcancel") launcher_model_cancel_camera_capture(m);
        // The state is appended even when the model refused the event or the word matched nothing,
        // so the result has one entry per word read. "begin 10" on the GBA profile therefore
        // contributes "idle".
        out += (out.empty() ? "" : " | ") + state(*m);
    }
    return out;
}

// One row of the capture table. The states text needs as many entries, separated by " | ", as the
// events text has words that aren't numbers.
struct Transition {
    const char* name;
    void (*given)(M&);
    const char* events;
    const char* states;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Transition. It makes a failure print the row's name instead of the raw bytes of its pointers.
void PrintTo(const Transition& t, std::ostream* os) { *os << t.name; }

class Capture : public testing::TestWithParam<Transition> {};

// The model is obtained anew for each row, so captures and settings don't carry over from one row
// to the next.
TEST_P(Capture, MovesThroughTheStatesOfTheTable) {
    auto m = model_test::gba_model();
    GetParam().given(*m);
    EXPECT_EQ(drive(m.get(), GetParam().events), GetParam().states);
}

// Three bindings make indexes 0 to 2 valid, which is why "assist 3 0" stays idle while "assist 2
// 1" starts.
constexpr void (*kAssist)(M&) = [](M& m) { m.assist_binding_count = 3; };
// Auto map needs this profile: with the GBA model as it comes, "mapall" leaves the state idle.
// Source 1 then makes the walk capture keys, where source 2 makes it capture from the pad.
constexpr void (*kPsxKeyboard)(M&) = [](M& m) {
    m.profile = &kSystemProfilePsx;
    m.settings.player_source[0] = 1;
};
constexpr void (*kPsxGamepad)(M&) = [](M& m) {
    m.profile = &kSystemProfilePsx;
    m.settings.player_source[0] = 2;
    launcher_text_set(m.settings.pad_guid[0], "03000000de280000ff11000001000000");
};

// Storing a code doesn't end a capture; cancel does, hence "key3 | key3 | idle". Starting one kind
// ends the others, but each cancel touches its own kind, so "hk 3 cancel" stays at hotkey3. A pad
// begin with a bad index keeps the current button and switches device: "begin 4 padbegin 99" goes
// from key4 to pad4, while from idle it does nothing. Accepted ranges are 0 to 9 for GBA buttons,
// 0 to 17 for hotkeys and 0 to 11 for cameras. Row names become test names, so they must be unique
// and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Capture,
    testing::Values(
        Transition{"key_then_store_then_cancel", kAsIs, "begin 3 key 44 cancel", "key3 | key3 | idle"},
        Transition{"alternate_slot", kAsIs, "slot 2 1 slot 2 7", "key2alt | key2"},
        Transition{"gba_button_count_bounds_begin", kAsIs, "begin 10 begin -1 begin 9", "idle | idle | key9"},
        Transition{"pad_begin_with_a_bad_index_turns_a_key_capture_to_the_pad", kAsIs,
                   "begin 4 padbegin 99 padbegin 99 cancel padbegin 99", "key4 | pad4 | pad4 | idle | idle"},
        Transition{"stored_code_of_the_other_kind_leaves_the_capture", kAsIs, "padbegin 1 key 5 padcode 6",
                   "pad1 | pad1 | pad1"},
        Transition{"key_capture_ends_hotkey_and_camera", kAsIs, "hk 5 camera 2 begin 0",
                   "hotkey5 | camera2 | key0"},
        Transition{"hotkey_and_camera_end_the_button_capture", kAsIs, "begin 1 hk 17 begin 1 camera 11",
                   "key1 | hotkey17 | key1 | camera11"},
        Transition{"hotkey_and_camera_out_of_range", kAsIs, "hk 18 camera 12 hk -1", "idle | idle | idle"},
        Transition{"each_cancel_ends_its_own", kAsIs, "hk 3 cancel hkcancel camera 1 camcancel",
                   "hotkey3 | hotkey3 | idle | camera1 | idle"},
        Transition{"assist_capture_and_its_range", kAssist, "assist 3 0 assist 2 1 key 9 cancel",
                   "idle | assist2pad | assist2pad | idle"},
        Transition{"assist_ends_a_hotkey_capture_and_a_key_begin_ends_assist", kAssist, "hk 1 assist 0 0 begin 2",
                   "hotkey1 | assist0key | key2"},
        Transition{"auto_map_only_on_playstation", kAsIs, "mapall advance", "idle | idle"},
        Transition{"auto_map_keyboard_walks_the_order", kPsxKeyboard, "mapall advance advance advance advance",
                   "automap0+key0 | automap1+key1 | automap2+key2 | automap3+key3 | automap4+key16"},
        Transition{"auto_map_gamepad_captures_from_the_pad", kPsxGamepad, "mapall advance",
                   "automap0+pad0 | automap1pad+pad1"},
        Transition{"auto_map_cancelled", kPsxKeyboard, "mapall cancel advance", "automap0+key0 | idle | idle"}),
    [](const testing::TestParamInfo<Transition>& info) { return std::string(info.param.name); });

// Auto Map's whole walk on a keyboard PLAYSTATION player, and its end after the 24th button.
TEST(CaptureAutoMap, VisitsTheTwentyFourButtonsInOrderThenEnds) {
    auto m = model_test::gba_model();
    kPsxKeyboard(*m);
    launcher_model_begin_map_all(m.get());
    // The start already captures the first button, so it is recorded before the loop; 23 advances
    // then complete the 24 entries.
    std::string visited = str(m->capture_button);
    for (int i = 1; i < 24; ++i) {
        launcher_model_map_all_advance(m.get());
        visited += " " + str(m->capture_button);
    }
    // The order is not numeric, so step and button number differ: step 4 captures button 16 and
    // step 8 captures button 6. Each of 0 to 23 appears exactly once.
    EXPECT_EQ(visited, "0 1 2 3 16 17 18 19 6 5 7 4 20 21 22 23 8 9 10 11 14 15 12 13");
    launcher_model_map_all_advance(m.get());
    EXPECT_EQ(state(*m), "idle");
    // An idle state text doesn't include the step, so its return to 0 is checked separately.
    EXPECT_EQ(m->map_all_step, 0);
}

// What a stored code changes: the shown player's binding within the bindable buttons, or the
// assist binding.
class Stores : public model_test::Steps {};
TEST_P(Stores, WhereTheScreensExpect) { run(); }

// Several results are written without a separator, so "0 56" stands for 0, then 5 and 6, and "34"
// for 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    Launcher, Stores,
    testing::Values(
        Step{"gba_button_9_stored_10_ignored", [](M& m) { m.config_player = 0; },
             [](M* m) {
                 // The capture is set by hand because a normal begin refuses button 10 on this
                 // profile. This way the store has to apply the limit itself: code 77 lands in
                 // button 9, and 78 leaves button 10 at 0.
                 m->capture_active = 1;
                 m->capture_button = 9;
                 launcher_model_set_captured_key(m, 77);
                 m->capture_button = 10;
                 launcher_model_set_captured_key(m, 78);
                 return cat({str(m->settings.key_bind[0][9]), " ", str(m->settings.key_bind[0][10])});
             },
             "77 0"},
        Step{"pad_code_for_the_shown_player", [](M& m) { m.config_player = 2; },
             [](M* m) {
                 launcher_model_begin_pad_capture(m, 4);
                 launcher_model_set_captured_pad(m, 12);
                 // Reading player 0 as well shows that the code went to the row of config_player,
                 // 2, and not to the first player.
                 return cat({str(m->settings.pad_bind[2][4]), " ", str(m->settings.pad_bind[0][4])});
             },
             "12 0"},
        Step{"assist_key_and_pad", kAssist,
             [](M* m) {
                 launcher_model_begin_assist_capture(m, 1, 0);
                 launcher_model_set_captured_key(m, 30);
                 // This begin moves the capture from the key of binding 1 to the pad of binding 2.
                 // The key stored before it must survive, which gives "30 1008".
                 launcher_model_begin_assist_capture(m, 2, 1);
                 launcher_model_set_captured_pad(m, 1008);
                 return cat({str(m->settings.assist_key[1]), " ", str(m->settings.assist_pad[2])});
             },
             "30 1008"},
        Step{"chord_code_for_the_selector_only",
             [](M& m) { m.assist_pad_selector = 2; },
             [](M* m) {
                 // Button 3 gives 1008 for binding 2, which equals assist_pad_selector, but the
                 // plain code 4, the button plus one, for binding 1. Button 40 is out of range and
                 // gives 0.
                 return cat({str(launcher_model_assist_pad_button_capture_binding(m, 2, 3)), " ",
                             str(launcher_model_assist_pad_button_capture_binding(m, 1, 3)), " ",
                             str(launcher_model_assist_pad_button_capture_binding(m, 2, 40))});
             },
             "1008 4 0"},
        Step{"reset_player_needs_defaults_in_settings",
             [](M& m) {
                 m.defaults.key_bind[1][0] = 5;
                 m.defaults.pad_bind[1][0] = 6;
                 // This flag alone isn't enough: the first reset leaves the key at 0. Once
                 // defaults_available is set as well, the same call copies 5 and 6.
                 m.bindings_in_settings = 1;
             },
             [](M* m) {
                 launcher_model_reset_player_bindings(m, 1);
                 const std::string without = str(m->settings.key_bind[1][0]);
                 m->defaults_available = 1;
                 launcher_model_reset_player_bindings(m, 1);
                 return cat({without, " ", str(m->settings.key_bind[1][0]), str(m->settings.pad_bind[1][0])});
             },
             "0 56"},
        Step{"reset_assist_copies_the_defaults",
             [](M& m) {
                 // Different indexes for keys and pads show that both arrays are copied, and the 9
                 // already in the settings shows that an existing binding is overwritten.
                 m.assist_default_keys[7] = 3;
                 m.assist_default_pads[0] = 4;
                 m.settings.assist_key[7] = 9;
             },
             [](M* m) {
                 launcher_model_reset_assist_bindings(m);
                 return cat({str(m->settings.assist_key[7]), str(m->settings.assist_pad[0])});
             },
             "34"}),
    step_name);

// Sources, pad types, the mouse, the gyro and the skip question.
class Sources : public model_test::Steps {};
TEST_P(Sources, ShowWhatTheScreensExpect) { run(); }

// Pad types are offered and taken from the profile, but the GBA profile of the test model lists
// none. The rows using this therefore see the fallback modes, 1 and 2.
constexpr void (*kTypesWithoutProfileList)(M&) = [](M& m) {
    m.pad_types_offered = 1;
    m.pad_types_from_profile = 1;
};

INSTANTIATE_TEST_SUITE_P(
    Launcher, Sources,
    testing::Values(
        Step{"cycle_none_keyboard_gamepad_none", kAsIs,
             [](M* m) {
                 // A braced list is evaluated left to right, so the three cycles run in order and
                 // give 1, 2, 0; ordinary function arguments would not guarantee that. Players 9
                 // and 7 are both out of range and land on the same player, or the sequence would
                 // not continue.
                 return cat({str(launcher_model_cycle_player_src(m, 9)), str(launcher_model_cycle_player_src(m, 7)),
                             str(launcher_model_cycle_player_src(m, 7))});
             },
             "120"},
        Step{"keyboard_sets_digital_when_the_profile_lists_no_types", kTypesWithoutProfileList,
             [](M* m) {
                 launcher_model_cycle_player_src(m, 0);
                 // The mode is saved as text before the next cycle changes it: keyboard gives 2,
                 // then gamepad gives 1.
                 const std::string kb = str(m->settings.pad_mode[0]);
                 launcher_model_cycle_player_src(m, 0);
                 return kb + str(m->settings.pad_mode[0]);
             },
             "21"},
        Step{"set_source_caps_at_gamepad", kAsIs,
             [](M* m) {
                 // Source 5 is capped to 2, and pad_slot holds the passed number plus one, so 3
                 // becomes 4. With neither a name nor a guid the label falls back to "Gamepad".
                 launcher_model_set_source(m, 1, 5, 3, nullptr, nullptr);
                 return cat({str(m->settings.player_source[1]), " ", str(m->settings.pad_slot[1]), " ",
                             launcher_model_player_src_label(m, 1)});
             },
             "2 4 Gamepad"},
        Step{"labels_name_guid_keyboard_mouse",
             [](M& m) {
                 m.mouse_offered = 1;
                 m.settings.mouse_enabled = 1;
             },
             [](M* m) {
                 // The generic name "Gamepad" tells players nothing apart, so the label shows the
                 // guid "abc" instead; a real name such as "Pad Pro" takes precedence over the
                 // guid.
                 launcher_model_set_source(m, 1, 2, 0, "Gamepad", "abc");
                 const std::string guid = launcher_model_player_src_label(m, 1);
                 launcher_model_set_source(m, 1, 2, 0, "Pad Pro", "abc");
                 const std::string name = launcher_model_player_src_label(m, 1);
                 launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
                 launcher_model_set_source(m, 2, 1, 0, nullptr, nullptr);
                 // A negative source becomes none, and the guid passed with it is dropped, which
                 // the empty last field shows. The mouse suffix appears for player 0 but not for
                 // player 2, though both use the keyboard.
                 launcher_model_set_source(m, 1, -1, 7, "x", "y");
                 return cat({guid, "|", name, "|", launcher_model_player_src_label(m, 0), "|",
                             launcher_model_player_src_label(m, 2), "|", launcher_model_player_src_label(m, 1), "|",
                             m->settings.pad_guid[1]});
             },
             "abc|Pad Pro|Keyboard + Mouse|Keyboard|None|"},
        Step{"pad_mode_rules_without_a_profile_list", kTypesWithoutProfileList,
             [](M* m) {
                 // Setting the source directly leaves pad_mode at 0, so the 0 read afterwards
                 // shows that a keyboard player refuses mode 1. For the other player -3 is raised
                 // to 1 and 7 is lowered to 2.
                 m->settings.player_source[0] = 1;
                 launcher_model_set_pad_mode(m, 0, 1);
                 const std::string kb = str(m->settings.pad_mode[0]);
                 launcher_model_set_pad_mode(m, 5, -3);  // player 5 counts as player 2
                 const std::string low = str(m->settings.pad_mode[1]);
                 launcher_model_set_pad_mode(m, 1, 7);
                 return cat({kb, low, str(m->settings.pad_mode[1])});
             },
             "012"},
        Step{"pad_mode_only_the_profiles_types",
             [](M& m) {
                 kTypesWithoutProfileList(m);
                 m.profile = &kSystemProfileGenesis;
             },
             [](M* m) {
                 // Taking the type from the profile keeps the expectations in step with its table.
                 // The list must not be empty, or the index would be -1.
                 const LauncherPadType& last = m->profile->pad_types[m->profile->pad_type_count - 1];
                 launcher_model_set_pad_mode(m, 0, 99);
                 // An id missing from the profile's list is refused rather than clamped, so the
                 // mode stays 0.
                 const std::string refused = str(m->settings.pad_mode[0]);
                 launcher_model_set_pad_mode(m, 0, last.id);
                 return cat({refused, " ", str(m->settings.pad_mode[0] == last.id), " ",
                             str(launcher_model_active_button_count(m, 0) == last.button_count)});
             },
             "0 1 1"},
        Step{"active_buttons_gba_and_none", kAsIs,
             [](M* m) {
                 const std::string gba = str(launcher_model_active_button_count(m, 0));
                 // Without a profile the button count falls back to 12, the same value as without
                 // a model.
                 m->profile = nullptr;
                 return gba + " " + str(launcher_model_active_button_count(m, 0));
             },
             "10 12"},
        Step{"deadzone_clamped", kAsIs,
             [](M* m) {
                 // The delta goes through the same 0 to 100 limits as a direct set: adding 130
                 // stops at 100, and -5 becomes 0.
                 launcher_model_deadzone_delta(m, 0, 130);
                 const std::string high = str(m->settings.deadzone[0]);
                 launcher_model_set_deadzone(m, 0, -5);
                 return high + " " + str(m->settings.deadzone[0]);
             },
             "100 0"},
        Step{"mouse_source_makes_player_1_a_keyboard",
             [](M& m) {
                 kTypesWithoutProfileList(m);
                 m.mouse_offered = 1;
             },
             [](M* m) {
                 // A gamepad is assigned first so there is something to clear. Choosing the mouse
                 // then gives source 1, pad_instance 0, mode 2 and mouse_enabled 1, with an empty
                 // pad name: "1021[]".
                 launcher_model_set_source(m, 0, 2, 4, "Pad", "g");
                 launcher_model_set_mouse_source(m, 1);
                 return cat({str(m->settings.player_source[0]), str(m->pad_instance[0]), str(m->settings.pad_mode[0]),
                             str(m->settings.mouse_enabled), "[", m->pad_name[0], "]"});
             },
             "1021[]"},
        Step{"mouse_sensitivity_clamped", kAsIs,
             [](M* m) {
                 launcher_model_set_mouse_sensitivity(m, 0.001f);
                 // The limits are 0.01 and 0.5. The comparison needs the float literal 0.01f,
                 // because the double 0.01 is a different value and would not be equal.
                 const float low = m->settings.mouse_sensitivity;
                 launcher_model_set_mouse_sensitivity(m, 2);
                 return str(low == 0.01f) + str(m->settings.mouse_sensitivity == 0.5f);
             },
             "11"},
        Step{"mouse_bind_and_inverts", kAsIs,
             [](M* m) {
                 launcher_model_set_mouse_bind(m, 1, -7);
                 launcher_model_set_mouse_bind(m, 2, 5);
                 launcher_model_set_mouse_bind(m, 3, 5);
                 launcher_model_toggle_mouse_invert_y(m);
                 // "-1501" reads as -1, 5, 0, 1: the negative code -7 is stored as -1, 5 is kept,
                 // and toggling Y leaves X alone.
                 return cat({str(m->settings.mouse_bind[1]), str(m->settings.mouse_bind[2]),
                             str(m->settings.mouse_invert_x), str(m->settings.mouse_invert_y)});
             },
             "-1501"},
        Step{"gyro_only_when_offered", kAsIs,
             [](M* m) {
                 // While the gyro isn't offered the value stays 0; afterwards 9 is capped at 4.
                 launcher_model_set_gyro_sensitivity(m, 2);
                 const std::string off = str(m->settings.gyro_sensitivity == 0);
                 m->gyro_offered = 1;
                 launcher_model_set_gyro_sensitivity(m, 9);
                 return off + str(m->settings.gyro_sensitivity == 4.0f);
             },
             "11"},
        Step{"skip_on_after_confirming_off_at_once", kAsIs,
             [](M* m) {
                 // Turning the skip on takes two calls: the request opens the question and leaves
                 // the setting at 0 ("10"), and confirming closes it and sets 1 ("01"). A request
                 // while the setting is on clears it without asking, and cancelling a new question
                 // leaves it off.
                 launcher_model_request_skip_toggle(m);
                 const std::string asked = cat({str(m->skip_confirm_open), str(m->settings.skip_launcher)});
                 launcher_model_skip_confirm(m);
                 const std::string on = cat({str(m->skip_confirm_open), str(m->settings.skip_launcher)});
                 launcher_model_request_skip_toggle(m);
                 const std::string off = cat({str(m->skip_confirm_open), str(m->settings.skip_launcher)});
                 launcher_model_request_skip_toggle(m);
                 launcher_model_skip_cancel(m);
                 return cat({asked, " ", on, " ", off, " ", str(m->skip_confirm_open), str(m->settings.skip_launcher)});
             },
             "10 01 00 00"}),
    step_name);

TEST(LauncherNames, ButtonsHotkeysAndRelayTexts) {
    EXPECT_STREQ(launcher_button_name(0), "Up");
    EXPECT_STREQ(launcher_button_name(11), "Select");
    // The valid buttons are 0 to 11 and the valid hotkeys 0 to 17; an index outside them gives "?"
    // rather than a null pointer.
    EXPECT_STREQ(launcher_button_name(12), "?");
    EXPECT_STREQ(launcher_hotkey_name(3), "Pause (dimmed)");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "?");
    EXPECT_STREQ(launcher_hotkey_name(-1), "?");
    EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", 0),
                 "A match carried by the host can't include spectators. Remove them and press Play again.");
    // For this code the second argument selects a different string.
    EXPECT_NE(launcher_model_relay_error_text("relay_unavailable", 1),
              launcher_model_relay_error_text("relay_unavailable", 0));
    // A null result means there is no relay text for the code; empty and null codes are handled
    // like an unknown one.
    EXPECT_EQ(launcher_model_relay_error_text("other", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text(nullptr, 0), nullptr);
}

// No model: every operation is quiet and gives its neutral value.
TEST(InputWithoutAModel, IsQuiet) {
    EXPECT_EQ(launcher_model_begin_capture(nullptr, 0), 12);
    EXPECT_EQ(launcher_model_cycle_player_src(nullptr, 0), 0);
    EXPECT_STREQ(launcher_model_player_src_label(nullptr, 0), "None");
    EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 12);
    // With no model there is no selector to match, so button 3 still maps to its plain code, 4.
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(nullptr, 0, 3), 4);
    // These calls have no result to compare; the check is that they return without touching the
    // null model.
    launcher_model_set_captured_key(nullptr, 1);
    launcher_model_map_all_advance(nullptr);
    launcher_model_cancel_capture(nullptr);
    launcher_model_request_skip_toggle(nullptr);
    launcher_model_set_mouse_source(nullptr, 1);
}

}  // namespace
