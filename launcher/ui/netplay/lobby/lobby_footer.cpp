/*
 * Draws the bottom row of a lobby room and carries out its two weighty actions, starting the match
 * and leaving. One snapshot per frame decides whether the row is the host's or a guest's, and
 * lobby_play_blocker reads the same snapshot to enable PLAY. Pressing PLAY sends the rollback
 * flag, the derived numbers and the mod state to the service before it asks for the start. The
 * settings and mods buttons just raise flags in the model.
 */
#include "launcher/ui/netplay/lobby/lobby_footer.h"

#include <algorithm>
#include <string>

#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/netplay/lobby/lobby_match_rules.h"
#include "launcher/ui/netplay/lobby/lobby_room.h"
#include "launcher/ui/netplay/lobby/lobby_settings.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/netplay_launch.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;

constexpr float kHeight = 46;
const ImVec2 kLeaveSize(150, kHeight);
const ImVec2 kDialogButton(130, kHeight);
const ImVec2 kPlaySize(210, kHeight);
// Leave ends at 150, Settings spans 160 to 290 and Mods 300 to 430. With 210 for PLAY at the right
// end, the row needs a width of 640 to keep them apart.
constexpr float kSettingsX = 160, kModsX = 300;
const ImVec4 kLeave(0.72f, 0.2f, 0.24f, 1), kLeaveHovered(0.84f, 0.28f, 0.32f, 1),
    kLeavePressed(0.58f, 0.14f, 0.18f, 1);

void leave_button(LauncherModel* m, const Service* s, const ImVec2& at) {
    ImGui::SetCursorScreenPos(at);
    ImGui::PushStyleColor(ImGuiCol_Button, kLeave);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kLeaveHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kLeavePressed);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool pressed = ui_button(launcher_i18n_text("Leave Lobby"), kLeaveSize);
    ImGui::PopStyleColor(4);
    if (pressed) lobby_leave(m, s);
}

void dialog_buttons(LauncherModel* m, bool host, const ImVec2& origin) {
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kSettingsX, origin.y));
    if (ui_button(launcher_i18n_text(host ? "Settings" : "Room Info"), kDialogButton)) {
        g_lobby_settings_synced = false;
        m->lobby_settings_open = 1;
    }
    item_tooltip(host ? "Room address, match settings, and the mod plan"
                      : "Room address and the settings the host chose");
    if (!m->mod_provider) return;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kModsX, origin.y));
    if (ui_button(launcher_i18n_text(host ? "Mods" : "View Mods"), kDialogButton)) m->lobby_mods_open = 1;
    item_tooltip(host ? "Pick the mods everyone in this lobby will run"
                      : "See the mods the host has enabled for this lobby");
}

void host_play(LauncherModel* m, const Service* s, const LobbySnapshot& snap, const LauncherTheme& t) {
    // The first blocker both disables PLAY and becomes its tooltip, so the host can read why the
    // button is dead.
    const char* blocker = lobby_play_blocker(snap);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.on_accent));
    const bool pressed = neon_cta("##lobby_play", launcher_i18n_text("PLAY"), kPlaySize, !blocker, true);
    ImGui::PopStyleColor();
    record_last_item("##lobby_play");
    if (blocker) item_tooltip(blocker, true, true);
    if (pressed) lobby_press_play(m, s);
}

void guest_area(LauncherModel* m, const LobbySnapshot& snap, const LauncherTheme& t, const ImVec2& at) {
    // A guest without the game gets the picker in PLAY's place, because the host's start is held
    // up until it is chosen.
    if (snap.local_not_ready) {
        const char* word = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
        const std::string label = std::string("Select ") + word + "\xE2\x80\xA6";
        if (neon_cta("##lobby_select_rom", label.c_str(), kPlaySize, true, false)) lobby_pick_game_rom(m);
        record_last_item("##lobby_select_rom");
        item_tooltip("The match cannot start until you select your copy of the game.", true);
        return;
    }
    const char* waiting = launcher_i18n_text("Waiting for the host to start\xE2\x80\xA6");
    // Centres the text on the buttons' height: a 16 pixel line starts 15 below the top of the row.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (kHeight - ImGui::GetTextLineHeight()) / 2));
    coloured_text(waiting, t.text_dim);
}

// The worst latency among the other members; 0 when none is known.
int worst_latency(const Service* s) {
    if (!s->member_count || !s->get_member) return 0;
    int worst = 0;
    const int n = s->member_count(s->user);
    for (int i = 0; i < n; ++i) {
        // Entries that cannot be read and the local player are skipped. Starting from 0 means a
        // negative latency never counts.
        LobbyMember member{};
        if (s->get_member(s->user, i, &member) && !member.is_self) worst = std::max(worst, member.latency_ms);
    }
    return worst;
}

// A value set by hand is neither changed nor sent here. With a worst latency of 90 ms, rollback
// gives a delay of 7 and a prediction of 11; without rollback the delay is 3 + 3 = 6 and no
// prediction is sent.
void derive_match_numbers(LauncherModel* m, const Service* s) {
    const bool rollback = m->rollback_enabled != 0;
    if (!m->manual_input_delay && s->set_room_input_delay) {
        m->input_delay = lobby_auto_input_delay(worst_latency(s), rollback);
        s->set_room_input_delay(s->user, m->input_delay);
    }
    // Runs after the delay because the prediction is computed from m->input_delay, whether that
    // was just derived or set by hand.
    if (rollback && !m->manual_input_prediction && s->set_room_input_prediction) {
        m->input_prediction = lobby_auto_input_prediction(m->input_delay);
        s->set_room_input_prediction(s->user, m->input_prediction);
    }
}

}  // namespace

// The first match wins, so the order sets what the host is told: an empty seat, then the host's
// own game and files, then what the other players still lack.
const char* lobby_play_blocker(const LobbySnapshot& snap) {
    if (snap.seated < 2) return "Waiting for another player to join";
    if (snap.local_not_ready) return "Select your copy of the game first";
    if (snap.local_missing_count > 0) return "Select the files this lobby's mods need first";
    if (snap.not_ready_count > 0)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (snap.needs_files_count > 0) return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

void lobby_press_play(LauncherModel* m, const Service* s) {
    if (!m || !s) return;
    if (s->set_room_rollback) s->set_room_rollback(s->user, m->rollback_enabled);
    derive_match_numbers(m, s);
    // Without a callback that counts missing mods, the player is reported as ready.
    if (s->set_mods_ready) s->set_mods_ready(s->user, s->mod_plan_missing ? s->mod_plan_missing(s->user) == 0 : 1);
    // start_match returns 0 on success; a service without it ends in the same message as a
    // refusal.
    if (!s->start_match || s->start_match(s->user, &m->settings) != 0) {
        np_set_status(m, "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    np_set_status(m, "");
    // When the launch is already pending, it is tried in this same frame instead of showing the
    // waiting message.
    if (s->launch_pending && s->launch_pending(s->user)) return np_try_launch(m);
    np_set_status(m, "Starting match\xE2\x80\xA6");
}

void lobby_leave(LauncherModel* m, const Service* s) {
    if (!m) return;
    // The model is reset even without a service, so the screen can still leave the room. The
    // service is told first, before the room's screen state is forgotten.
    m->room_max_players = 0;
    if (s && s->leave_lobby) s->leave_lobby(s->user, 0);
    lobby_forget_room(m);
}

void draw_lobby_footer(LauncherModel* m, const LauncherTheme& t, const ImVec2& origin, float width) {
    const Service* s = np_service(m);
    if (!s) return;
    LobbySnapshot snap;
    // Taken once before any button runs, so the whole row is drawn from one state even on the
    // frame Leave is pressed.
    np_lobby_snapshot(m, s, &snap);
    leave_button(m, s, origin);
    dialog_buttons(m, snap.local_is_host, origin);
    const ImVec2 play(origin.x + width - kPlaySize.x, origin.y);
    ImGui::SetCursorScreenPos(play);
    if (snap.local_is_host)
        host_play(m, s, snap, t);
    else
        guest_area(m, snap, t, play);
}

}  // namespace kelvarune::launcher
