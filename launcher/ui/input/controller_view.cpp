// The controller view of one player: its input source, pad profile and dead zone, its controller
// pak, mouse, motion and 3D camera, the bindings section, the light gun and the assist shortcuts;
// sections a profile does not offer are not drawn.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/dashboard/panel_pak.h"
#include "launcher/ui/input/assist_tables.h"
#include "launcher/ui/input/binding_tables.h"
#include "launcher/ui/input/controller_card.h"
#include "launcher/ui/input/view_sections.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Widths and gaps in this group are ImGui pixels; kDeadzoneSmall is a percentage, like the stored
// dead zone.
constexpr float kSourceComboW = 200;
constexpr float kDeadzoneW = 240;
constexpr int kDeadzoneSmall = 50;
constexpr float kPakGap = 8;
constexpr float kZapperGap = 4;
constexpr AssistTableLook kViewTable = {"controller_assist_binds", false, {1.1f, 1, 1}, -1, "[ key... ]", "[ button... ]"};

// The slider reaches 100 only for a dead zone already above 50.
int deadzone_limit(int value) { return value > kDeadzoneSmall ? 100 : kDeadzoneSmall; }

void source_section(LauncherModel* m, const LauncherTheme& t, int p) {
    begin_card("cfg_src", true);
    char header[64];
    // The player index starts at 0, so index 0 is shown as player 1. A translation too long for
    // the buffer is cut at 63 characters.
    std::snprintf(header, sizeof header, "%s %d", launcher_i18n_text("CONTROLLER - PLAYER"), p + 1);
    coloured_text(header, t.highlight);
    ImGui::Spacing();
    row_label(launcher_i18n_text("Input source"), t);
    source_combo(m, p, "##csrc", kSourceComboW);
    // The first of these buttons is placed with SameLine, so the call has to come straight after
    // the combo to share its row.
    pad_profile_buttons(m, t, p);
    row_label(launcher_i18n_text("Deadzone"), t);
    const int limit = deadzone_limit(m->settings.deadzone[p]);
    // A stored 30 gives a slider from 0 to 50, and a stored 70 one from 0 to 100. The clamp only
    // affects the local copy: a stored value outside the range is shown at the nearest end and
    // stays as it is until the slider moves.
    int value = ImClamp(m->settings.deadzone[p], 0, limit);
    ImGui::SetNextItemWidth(kDeadzoneW);
    // AlwaysClamp also holds values typed with Ctrl+click to the range.
    if (ImGui::SliderInt("##dz", &value, 0, limit, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
        launcher_model_set_deadzone(m, p, value);
    }
    record_last_item("##dz");
    end_card("cfg_src", true);
}

void pak_section(LauncherModel* m, const LauncherTheme& t, int p) {
    begin_card("cfg_pak", true);
    eyebrow_tracked(launcher_i18n_text("CONTROLLER PAK"));
    // The player index is part of the widget IDs, so the pak controls of two players do not share
    // ImGui state.
    ImGui::PushID(p);
    pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    // Looked up after the picker has run, so a kind the picker stores is the one whose body is
    // drawn in this frame. The result indexes kPakKinds directly and must lie within it. A kind
    // with no body shows the picker alone.
    const PakKind& kind = kPakKinds[pak_kind(m, p)];
    if (kind.body) {
        ImGui::Dummy(ImVec2(0, kPakGap));
        kind.body(m, t, p);
    }
    ImGui::PopID();
    end_card("cfg_pak", true);
}

// The model stands below the bind stores, so the light gun's file is written here, after the
// model's toggle; a host that keeps the bindings gets them as the model's overrides instead.
void toggle_zapper(LauncherModel* m, void (*toggle)(LauncherModel*)) {
    // The toggle has to come first: the line below passes on the values it leaves in the model,
    // both of them whichever one changed.
    toggle(m);
    if (m->zapper_offered && !m->bindings_in_settings) launcher_binds_set_zapper(m->zapper_mouse, m->zapper_crosshair);
}

void zapper_section(LauncherModel* m, const LauncherTheme& t) {
    begin_card("cfg_zapper", true);
    coloured_text("ZAPPER (LIGHT GUN)", t.accent);
    ImGui::Spacing();
    coloured_text("The mouse is the Zapper: move to aim, left-click to fire.", t.text_dim);
    ImGui::Dummy(ImVec2(0, kZapperGap));
    // The checkbox flips this local copy only; the model changes through the toggle, and the copy
    // is read afresh in the next frame.
    bool mouse = m->zapper_mouse != 0;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) toggle_zapper(m, launcher_model_toggle_zapper_mouse);
    record_last_item("Mouse acts as the Zapper");
    bool crosshair = m->zapper_crosshair != 0;
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair)) {
        toggle_zapper(m, launcher_model_toggle_zapper_crosshair);
    }
    record_last_item("Show crosshair (hides the OS cursor)");
    end_card("cfg_zapper", true);
}

void assist_section(LauncherModel* m, const LauncherTheme& t) {
    begin_card("cfg_assist_binds", true);
    // Only the wording depends on this; the table and the listening line are the same for both.
    const bool assist = m->assist_offered != 0;
    coloured_text(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS", t.highlight);
    ImGui::SameLine();
    coloured_text(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)", t.text_dim);
    draw_assist_table(m, t, kViewTable);
    draw_assist_listening(m, t);
    end_card("cfg_assist_binds", true);
}

void draw_controller_config_view(LauncherModel* m, const LauncherTheme& t) {
    // Every per-player array below is indexed with p, so an out-of-range player is brought to the
    // nearest valid one.
    const int p = ImClamp(m->config_player, 0, kLauncherMaxPlayers - 1);
    // A pad with a GUID but no name yet is looked up before the source section is drawn. The test
    // is repeated in each frame while the name stays empty.
    if (binds::system_is(m, "psx") && m->settings.player_source[p] == kLauncherSourceGamepad &&
        m->settings.pad_guid[p][0] && !m->pad_name[p][0]) {
        launcher_binds_hydrate_psx_pad_names(m);
    }
    source_section(m, t, p);
    // With two pak ports, indexes 0 and 1 get the section and index 2 does not.
    if (p < launcher_model_pak_ports(m)) pak_section(m, t, p);
    if (m->mouse_offered && m->settings.player_source[p] == kLauncherSourceKeyboard) mouse_section(m, t);
    if (m->gyro_offered && p == 0) motion_section(m, t);
    if (p == 0) camera_section(m, t);
    // This leaves out the light gun and the shortcuts as well as the bindings, so a section that
    // must stay visible belongs above it.
    if (m->bindings_hidden) return;
    draw_bindings_section(m, t);
    if (m->zapper_offered) zapper_section(m, t);
    if (m->assist_binding_count > 0 && m->assist_binding_names) assist_section(m, t);
}

}  // namespace

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& t) {
    if (m) draw_controller_config_view(m, t);
}

}  // namespace kelvarune::launcher
