/*
 * Draws the footer of the netplay browser each frame and turns presses into dialog flags or
 * service calls. One snapshot of the automatch state is taken per draw and shared by both layouts,
 * so label, tooltip and enabled state agree within a frame. The wide row and the narrow popup end
 * in the same helpers. Dialogs are not drawn here: a press sets an open flag in the model, and the
 * dialog code acts on it.
 */
#include "launcher/ui/netplay/browser/lobby_browser_actions.h"

#include <cstdio>

#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/netplay/browser/browser.h"
#include "launcher/ui/netplay/browser/lobby_entry_dialogs.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/people/player_menu.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;

// kNarrow follows from the wide row: Refresh ends at 380 + 120 = 500, and at width 708 the
// right-hand button starts at 708 - 190 = 518, which leaves a gap of 18.
constexpr float kHeight = 46, kNarrow = 708;
const ImVec2 kHost(190, kHeight), kNetwork(170, kHeight), kRefresh(120, kHeight), kRight(190, kHeight);
const ImVec2 kActions(160, kHeight), kMenu(220, 168);
constexpr float kNetworkX = 200, kRefreshX = 380, kWaitingGap = 2;
constexpr int kLanMode = 1;
// Values returned by automatch_state. match_found in lobby_entry_dialogs.cpp tests the same 2 and
// 3 as plain numbers, so change both together.
constexpr int kQueued = 1, kMatchFound = 2, kAccepted = 3;

struct Automatch {
    bool support, offered, pending, queued;
    int waiting;
    char label[80];
};

// A missing service or callback reads as 0, which the callers take as not offered, not queued or
// nobody waiting.
int ask(const Service* s, int (*entry)(void*)) { return s && entry ? entry(s->user) : 0; }

Automatch automatch_facts(const Service* s) {
    Automatch a{};
    a.support = s && s->automatch_offered;
    // The null test on s is repeated here because the argument is evaluated before ask can check
    // the service.
    a.offered = ask(s, s ? s->automatch_offered : nullptr) != 0;
    const int state = ask(s, s ? s->automatch_state : nullptr);
    a.pending = state == kMatchFound || state == kAccepted;
    a.queued = state == kQueued;
    a.waiting = ask(s, s ? s->queue_waiting : nullptr);
    const int seconds = ask(s, s ? s->queue_seconds : nullptr);
    char text[64];
    if (a.queued) {
        // Minutes are not wrapped at the hour: 125 seconds shows 2:05 and 3661 shows 61:01.
        std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s %d:%02d", launcher_i18n_text("Queued"), seconds / 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "\xE2\x9A\xA1 %s", launcher_i18n_text("Automatch"));
    }
    emoji_display(text, a.label, sizeof a.label);
    return a;
}

// The first reason that applies wins, so missing support is reported before a server that does not
// offer automatch.
const char* automatch_tip(const Automatch& a) {
    if (!a.support) return "This build has no automatch support yet";
    if (!a.offered) return "This lobby server does not offer automatch";
    if (a.pending) return "Answer the match offer to continue";
    if (a.queued) {
        return a.waiting < 1 ? "Nobody else is waiting yet - click to leave"
                             : "Others are waiting in this queue - click to leave";
    }
    return "Queue for a match against anyone else waiting";
}

// Being queued does not disable the button, because a second press is how the player leaves the
// queue.
bool automatch_enabled(const Automatch& a) { return a.offered && !a.pending; }

// Needs a non-null service; callers enable the press only when a.offered is set, which implies
// one. The picker opens only when there are at least two queues to choose from.
void press_automatch(LauncherModel* m, const Service* s, const Automatch& a) {
    if (a.queued) {
        if (s->leave_queue) s->leave_queue(s->user);
    } else if (ask(s, s->queue_count) >= 2) {
        m->automatch_dialog_open = 1;
    } else {
        np_automatch_queue(m, "");
    }
}

void open_network_settings(LauncherModel* m, const Service* s) {
    const char* url = s && s->current_lobby_url ? s->current_lobby_url(s->user) : nullptr;
    launcher_text_set(m->netplay_service_text, url ? url : "");
    m->network_dialog_open = 1;
}

void narrow_menu(LauncherModel* m, const Service* s, const Automatch& a, const ImVec2& origin) {
    ImGui::SetCursorScreenPos(origin);
    if (ui_button(launcher_i18n_text("Actions##np_footer"), kActions)) ImGui::OpenPopup("##netplay_footer_menu");
    if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
    ImGui::BeginChild("##np_footer_scroll", kMenu, false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (ImGui::Selectable(launcher_i18n_text("Host Lobby"))) np_open_host_dialog(m);
    if (ImGui::Selectable(launcher_i18n_text("Network Settings"))) open_network_settings(m, s);
    if (ImGui::Selectable(launcher_i18n_text("Refresh"))) np_refresh_lobby_list(m);
    if (m->netplay_mode == kLanMode) {
        if (ImGui::Selectable(launcher_i18n_text("Join Direct"))) m->direct_dialog_open = 1;
    } else {
        // A disabled Selectable cannot report a click, so press_automatch keeps its precondition
        // here too.
        ImGui::BeginDisabled(!automatch_enabled(a));
        if (ImGui::Selectable(a.label)) press_automatch(m, s, a);
        ImGui::EndDisabled();
        item_tooltip(automatch_tip(a), true, true);
    }
    ImGui::EndChild();
    ImGui::EndPopup();
}

void automatch_button(LauncherModel* m, const LauncherTheme& t, const Service* s, const Automatch& a,
                      const ImVec2& at) {
    if (neon_cta("##np_automatch", a.label, kRight, automatch_enabled(a), false)) press_automatch(m, s, a);
    record_last_item("##np_automatch");
    item_tooltip(automatch_tip(a), true, true);
    if (!a.queued) return;
    char waiting[32];
    std::snprintf(waiting, sizeof waiting, "%d waiting", a.waiting);
    const float w = ImGui::CalcTextSize(waiting).x;
    // Centres the count under the button: text 60 wide starts (190 - 60) / 2 = 65 in from the
    // left, 48 below the top.
    ImGui::SetCursorScreenPos(ImVec2(at.x + (kRight.x - w) / 2, at.y + kHeight + kWaitingGap));
    np_label(t.text_dim, waiting);
}

void wide_buttons(LauncherModel* m, const LauncherTheme& t, const Service* s, const Automatch& a,
                  const ImVec2& origin, float width) {
    ImGui::SetCursorScreenPos(origin);
    if (neon_cta("##np_host", launcher_i18n_text("Host Lobby"), kHost, true, false)) np_open_host_dialog(m);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kNetworkX, origin.y));
    if (ui_button(launcher_i18n_text("Network Settings"), kNetwork)) open_network_settings(m, s);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kRefreshX, origin.y));
    if (ui_button(launcher_i18n_text("Refresh"), kRefresh)) np_refresh_lobby_list(m);
    item_tooltip("Reload server lobbies and rescan LAN/Direct IP");
    const ImVec2 right(origin.x + width - kRight.x, origin.y);
    ImGui::SetCursorScreenPos(right);
    if (m->netplay_mode != kLanMode) return automatch_button(m, t, s, a, right);
    if (ui_button(launcher_i18n_text("Join Direct"), kRight)) m->direct_dialog_open = 1;
}

}  // namespace

// The media and name checks come first, so a refusal leaves the host fields and the connection
// untouched.
void np_open_host_dialog(LauncherModel* m) {
    if (!launcher_model_netplay_disc_ok(m)) {
        const char* note = m->disc_identity.note;
        return np_set_status(m, note[0] ? note : "Mount the supported .cue dump before hosting.");
    }
    const char* name = np_effective_name(m);
    if (!name[0]) {
        launcher_text_set(m->netplay_player_name, name);
        m->name_dialog_open = 1;
        return;
    }
    m->host_lan_only = m->netplay_mode == kLanMode;
    if (!m->host_lan_only) np_connect_and_list(m);
    np_refresh_host_ip(m);
    // Fills in a title only when none is set, so a name typed earlier survives reopening. The
    // password below is cleared on each opening instead.
    if (!m->host_lobby_name[0]) {
        char title[96];
        std::snprintf(title, sizeof title, "%s's Lobby", name);
        launcher_text_set(m->host_lobby_name, title);
    }
    m->host_password[0] = '\0';
    m->host_dialog_open = 1;
}

void draw_netplay_browser_actions(LauncherModel* m, const LauncherTheme& t, const ImVec2& origin, float width) {
    const Service* s = np_service(m);
    const Automatch a = automatch_facts(s);
    if (width < kNarrow)
        narrow_menu(m, s, a, origin);
    else
        wide_buttons(m, t, s, a, origin, width);
}

}  // namespace kelvarune::launcher
