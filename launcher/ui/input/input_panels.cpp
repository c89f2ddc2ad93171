// The INPUT card (multitap and virtual stylus switches) and the ASSIST TOOLS / CHEATS page: the
// host's optional convenience mode, its fast-forward speed and its shortcuts.
#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/input/assist_tables.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kTooltipWrap = 320;
constexpr float kNoteGap = 6;
constexpr float kSectionGap = 8;
constexpr float kSpeedSliderW = 360;
constexpr AssistTableLook kPageTable = {
    "assist_binds", true, {150, 180, 180}, 170, "[ press a key... ]", "[ press a button... ]"};

// One checkbox row. `available` decides whether it is drawn, `enabled` supplies its state and
// `toggle` flips it. The label is also the ImGui ID, so it must be unique within the card.
struct Switch {
    const char* label;
    const char* tooltip;  // null: none
    int (*available)(const LauncherModel*);
    int (*enabled)(const LauncherModel*);
    void (*toggle)(LauncherModel*);
};

// Rows appear in this order, and panel_input_draw handles them all alike, so a further switch
// needs only an entry here with its three functions.
constexpr Switch kSwitches[] = {
    {"Multitap",
     "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. Netplay "
     "lobbies with 3 or more players always use multitap.",
     launcher_model_multitap_available, launcher_model_multitap_enabled, launcher_model_toggle_multitap},
    {"Multitap analog (hack)",
     "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital taps). "
     "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.",
     launcher_model_multitap_analog_available, launcher_model_multitap_analog_enabled,
     launcher_model_toggle_multitap_analog},
    {"Virtual Stylus", nullptr, launcher_model_virtual_stylus_available, launcher_model_virtual_stylus_enabled,
     launcher_model_toggle_virtual_stylus},
};

// Called only when the minimum lies below the maximum, so the slider has a range to move in.
void speed_slider(LauncherModel* m, const LauncherTheme& t) {
    ImGui::Dummy(ImVec2(0, kSectionGap));
    coloured_text(launcher_i18n_text("FAST-FORWARD SPEED"), t.highlight);
    coloured_text("Target emulation speed while Fast-forward is held or latched.", t.text_dim);
    ImGui::SetNextItemWidth(kSpeedSliderW);
    // The slider edits the setting in place, with no setter call in between.
    ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fast_forward_multiplier, m->fast_forward_min,
                     m->fast_forward_max, "%dx");
    record_last_item("##assist_fast_forward_speed");
}

// The caller has checked that there are bindings and names to list. The listening line comes last,
// below the reset button.
void shortcuts(LauncherModel* m, const LauncherTheme& t) {
    const bool assist = m->assist_offered != 0;
    coloured_text(assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS", t.highlight);
    coloured_text(assist ? "Global controls; they only operate while Assist Tools is enabled."
                         : "Press a controller button or chord.",
                  t.text_dim);
    draw_assist_table(m, t, kPageTable);
    if (ui_button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts")) launcher_model_reset_assist_bindings(m);
    draw_assist_listening(m, t);
}

}  // namespace

void panel_input_draw(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    begin_card("input", true);
    eyebrow_tracked(launcher_i18n_text("INPUT"));
    // Tracks whether a row has been drawn, so the gap falls only between visible rows: if the
    // first switch is unavailable, the next one starts without a gap.
    bool first = true;
    for (const Switch& s : kSwitches) {
        if (!s.available(m)) continue;
        if (!first) ImGui::Dummy(ImVec2(0, t.space_sm));
        first = false;
        bool on = s.enabled(m) != 0;
        // The toggle flips the state instead of setting it, so it is called only when the model
        // still differs from what the checkbox now shows.
        if (ImGui::Checkbox(s.label, &on) && on != (s.enabled(m) != 0)) s.toggle(m);
        record_last_item(s.label);
        if (s.tooltip) item_tooltip(s.tooltip, false, false, kTooltipWrap);
    }
    end_card("input", true);
}

void draw_assist_tools(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    begin_card("assist_tools_page", true);
    eyebrow_tracked(launcher_i18n_text("ASSIST TOOLS / CHEATS"));
    // A local bool stands in for the stored field, which is written back only on a click.
    bool on = m->settings.assist_enabled != 0;
    if (ImGui::Checkbox(launcher_i18n_text("Enable Assist Tools / Cheats"), &on)) m->settings.assist_enabled = on;
    record_last_item("Enable Assist Tools / Cheats");
    ImGui::Dummy(ImVec2(0, kNoteGap));
    // A null or an empty help text both fall back to the general description.
    coloured_text(m->assist_help && *m->assist_help ? m->assist_help
                                                    : "This optional host mode enables game-specific convenience "
                                                      "features. The game window should disclose when it is active.",
                  t.text_dim, true);
    // Equal limits, such as 2 and 2, leave no choice of speed, so the slider is left out.
    if (m->fast_forward_min < m->fast_forward_max) speed_slider(m, t);
    // The shortcuts are edited on this page only when the bindings are kept in the settings. The
    // list needs both a positive count and the array of names.
    if (m->bindings_in_settings) {
        ImGui::Dummy(ImVec2(0, kSectionGap));
        if (m->assist_binding_count > 0 && m->assist_binding_names) shortcuts(m, t);
    }
    end_card("assist_tools_page", true);
}

}  // namespace kelvarune::launcher
