/*
 * Runs the room screen frame by frame. draw_lobby first polls the service and reports this
 * machine's card and readiness, then copies the room into a LobbySnapshot that the seats panel,
 * the swap request and the game prompt read through a Room living for that one frame.
 * lobby_follow_room compares what the service says with the current view and opens or leaves the
 * screen. Leaving goes through lobby_forget_room, which resets the file-level prompt state
 * together with the model's room flags, so nothing of one room carries into the next.
 */
#include "launcher/ui/netplay/lobby/lobby_room.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_parse.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/netplay/browser/mode_page.h"
#include "launcher/ui/netplay/lobby/lobby_mods.h"
#include "launcher/ui/netplay/lobby/lobby_seats.h"
#include "launcher/ui/netplay/lobby/lobby_settings.h"
#include "launcher/ui/netplay/lobby/lobby_snapshot.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/netplay_launch.h"
#include "launcher/ui/netplay/people/chat_panel.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;

// Set by "Later" and cleared once the local player is no longer reported as not ready, so the
// prompt can return if the game goes missing again in the same room.
uint8_t s_lobby_rom_dismissed = 0;
// Incoming swap requests are answered with no until this time; 0 is already in the past, so
// nothing is declined.
double s_swap_decline_until = 0;  // ImGui clock seconds

// From 920 px up the panels sit side by side: at 1000 px the seats get 1000 - 380 - 20 = 600.
constexpr float kWideLayout = 920, kSideWidth = 380, kPanelGap = 20, kNarrowSideHeight = 320, kNarrowGap = 12;
constexpr float kDialogWidth = 520, kDialogWrap = 520, kSettingsGap = 14;
constexpr double kDeclineSeconds = 30;
constexpr int kBrowserView = 3, kLobbyView = 7;
const ImVec2 kButton(120, 0), kKeepSeat(140, 0), kSelectRom(180, 0);
constexpr const char* kBiosNote =
    "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

const char* media_word(const LauncherModel* m) { return has_text(m->media_noun) ? m->media_noun : "ROM"; }

// Holds references and pointers into draw_lobby's locals and arguments, so it must not be kept
// past the frame.
struct Room {
    LauncherModel* m;
    const LauncherTheme& t;
    const Service* s;
    const LobbySnapshot& snap;
    LobbySeatView views[2];
    int view_count;
};

// The context points at r.views instead of copying them, so it is valid only as long as this Room.
LobbySeatContext seat_context(const Room& r) {
    return {r.m, &r.t, r.s, r.views, r.view_count, r.snap.local_is_host != 0, ImGui::GetTextLineHeight()};
}

// --- Seats panel ---

void players_heading(const Room& r) {
    np_label(r.t.highlight, "PLAYERS");
    ImGui::SameLine(0, 0);
    char seated[48];
    std::snprintf(seated, sizeof seated, "  %d / %d seated", r.snap.seated, r.snap.seat_count);
    np_label(r.t.text_dim, seated);
    // The seat tables write refusals into this buffer after the heading is drawn, so such a
    // message first shows on the next frame.
    if (r.m->netplay_status[0]) np_label(r.t.warn, r.m->netplay_status, ImGui::GetContentRegionAvail().x);
    ImGui::Spacing();
}

// Indexes 2 and 3 are players 3 and 4. The seat count is tested before each read, so a three-seat
// room is judged by player 3 alone.
bool console_b_empty(const LobbySnapshot& snap) {
    if (snap.seat_count <= 2) return true;
    return !snap.player_present[2] && (snap.seat_count <= 3 || !snap.player_present[3]);
}

void linked_tables(const Room& r, const LobbySeatContext& c) {
    np_label(r.t.accent, "DAV-Aviv lobby");
    ImGui::SameLine(0, 0);
    np_label(r.t.text_dim, " \xE2\x80\x94 two linked consoles, 2 players each");
    np_label(r.t.text, "Console A \xE2\x80\x94 Players 1 & 2");
    draw_lobby_seat_table(c, "lobby_players_a", nullptr, 0, 0, 2);
    ImGui::Spacing();
    np_label(r.t.text, "Console B \xE2\x80\x94 Players 3 & 4");
    // Both tables draw view 0 and differ only in their row range, so console B's first row keeps
    // its own slot and is numbered 3. With three seats the end row is 3 and player 4 gets no row.
    draw_lobby_seat_table(c, "lobby_players_b", nullptr, 0, 2, std::min(r.snap.seat_count, 4));
    if (console_b_empty(r.snap)) {
        np_label(r.t.text_dim,
                   "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.",
                   ImGui::GetContentRegionAvail().x);
    }
}

// Shown when P2's card is really in play: the seat is taken, the card is present and offered, and
// the host has not turned guest cards off. A service without guest_cards_allowed counts as
// allowing them, as card_state in the seat tables also assumes.
void memory_card_note(const Room& r) {
    const LobbySnapshot& snap = r.snap;
    if (snap.seat_count <= 1 || !snap.player_present[1] || np_local_memcard_has_card(r.m) == -1) return;
    if (!r.s->offer_memory_card) return;
    const LobbyMember& p2 = snap.players[1];
    if (!p2.card_capable || !p2.has_card || !p2.card_offered) return;
    if (r.s->guest_cards_allowed && !r.s->guest_cards_allowed(r.s->user)) return;
    char name[64], note[192];
    np_untrusted_text(p2.name, name, sizeof name);
    std::snprintf(note, sizeof note,
                  "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.", name);
    np_label(r.t.text_dim, note, ImGui::GetContentRegionAvail().x);
}

// Relies on lobby_seat_views having filled view 1 whenever the snapshot has spectator seats; the
// early return leaves that view alone otherwise.
void spectator_table(const Room& r, const LobbySeatContext& c) {
    if (r.snap.spectator_seats <= 0) return;
    ImGui::Spacing();
    draw_lobby_seat_table(c, "lobby_spectators", "Spectators", 1, 0, r.snap.spectator_seats);
    bool host_watching = false;
    for (int i = 0; i < r.snap.spectator_seats; ++i) {
        host_watching |= r.snap.spectator_present[i] && r.snap.spectators[i].is_host;
    }
    if (!host_watching) return;
    np_label(r.t.text_dim,
               r.snap.local_is_host ? "You are hosting from the spectator table: you keep save states and the host "
                                      "controls; your controller is not in the game."
                                    : "The host is spectating and still runs the match.",
               ImGui::GetContentRegionAvail().x);
}

// Looks only at occupied player seats, so with the host in the spectator table no host is found
// and no note appears. The host's choice comes first: OpenBIOS, or a BIOS that is not known,
// settles the text. Otherwise a single player whose BIOS is unknown or lacks SCPH1001 makes
// all_scph false; a host with the dump and one guest without it give the warning.
void bios_note(const Room& r) {
    if (!binds::system_is(r.m, "psx")) return;
    const LobbySnapshot& snap = r.snap;
    const LobbyMember* host = nullptr;
    bool all_scph = true;
    for (int i = 0; i < snap.seat_count; ++i) {
        if (!snap.player_present[i]) continue;
        const LobbyMember& p = snap.players[i];
        if (p.is_host) host = &p;
        all_scph &= p.bios_known && p.bios_scph1001;
    }
    if (!host) return;
    const bool open_bios = !host->bios_known || host->bios_open;
    const float wrap = ImGui::GetContentRegionAvail().x;
    if (open_bios)
        return np_label(r.t.good,
                          (std::string("Host has selected OpenBIOS for this session.") + kBiosNote).c_str(), wrap);
    if (all_scph) {
        return np_label(
            r.t.good,
            (std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + kBiosNote).c_str(),
            wrap);
    }
    np_label(r.t.warn,
               (std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.") +
                kBiosNote)
                   .c_str(),
               wrap);
}

// State 1 is a request still waiting, 2 is acknowledged at once without any text, and -1 is a
// refusal that stays on screen until the service reports another state, which OK asks for. Other
// values draw nothing.
void own_swap_request(const Room& r) {
    if (!r.s->outgoing_swap_state) return;
    const int state = r.s->outgoing_swap_state(r.s->user);
    if (state == 1) np_label(r.t.text_dim, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    if (state == 2 && r.s->acknowledge_swap) r.s->acknowledge_swap(r.s->user);
    if (state != -1) return;
    np_label(r.t.warn, "That player kept their seat.");
    ImGui::SameLine();
    if (ImGui::SmallButton("OK##swapres") && r.s->acknowledge_swap) r.s->acknowledge_swap(r.s->user);
    record_last_item("OK##swapres");
}

void decline_countdown(const Room& r) {
    const double left = s_swap_decline_until - ImGui::GetTime();
    if (left <= 0) return;
    char text[64];
    // Truncating and adding one rounds up: 29.4 s left reads 30 and 0.3 s reads 1, so the text
    // never says 0 while requests are still being declined.
    std::snprintf(text, sizeof text, "Declining seat requests for another %d s.", static_cast<int>(left) + 1);
    np_label(r.t.text_dim, text);
}

void drag_hint(const Room& r) {
    if (!r.snap.local_is_host || (!r.s->move_member && !r.s->kick_member)) return;
    ImGui::Spacing();
    np_label(r.t.text_dim,
               r.snap.spectator_seats > 0
                   ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                   : "Drag a row to move a player to another seat.",
               ImGui::GetContentRegionAvail().x);
}

// A drop or kick made in the tables goes to the service, while the seats keep coming from this
// frame's snapshot, so its effect shows in a later frame at the earliest.
void seats_panel(const Room& r) {
    const LobbySeatContext c = seat_context(r);
    players_heading(r);
    if (r.snap.linked) {
        linked_tables(r, c);
    } else {
        draw_lobby_seat_table(c, "lobby_players", r.snap.spectator_seats > 0 ? "Players" : nullptr, 0, 0,
                              r.snap.seat_count);
    }
    memory_card_note(r);
    spectator_table(r, c);
    bios_note(r);
    own_swap_request(r);
    decline_countdown(r);
    drag_hint(r);
}

// --- Side panel ---

void side_panel(const Room& r) {
    const Service* s = r.s;
    // The chat needs all three callbacks; if one is missing the panel shows the notice below
    // instead.
    if (s->lobby_chat_send && s->lobby_chat_count && s->lobby_chat_get) {
        const ChatPanelIo io{s->user, s->lobby_chat_send, s->lobby_chat_count, s->lobby_chat_get};
        return draw_chat_panel(r.m, r.t, io, kLobbyChatTexts, &r.m->lobby_chat);
    }
    np_label(r.t.highlight, "CHAT");
    ImGui::Spacing();
    np_label(r.t.text_dim, "This build does not have lobby chat.", ImGui::GetContentRegionAvail().x);
}

void layout(const Room& r) {
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (w >= kWideLayout) {
        ImGui::BeginChild("lobby_seats", ImVec2(w - kSideWidth - kPanelGap, 0));
        seats_panel(r);
        ImGui::EndChild();
        ImGui::SameLine(0, kPanelGap);
        ImGui::BeginChild("lobby_side", ImVec2(kSideWidth, 0));
    } else {
        begin_child_fit("lobby_seats", w);
        seats_panel(r);
        end_child_fit();
        ImGui::Dummy(ImVec2(0, kNarrowGap));
        ImGui::BeginChild("lobby_side", ImVec2(w, kNarrowSideHeight));
    }
    side_panel(r);
    // Closes "lobby_side" for both branches above. The transparent background covers both panels,
    // so it is popped only after this.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// --- Dialogs ---

void settings_dialog(const Room& r) {
    if (!np_begin_modal("Lobby Settings", r.m->lobby_settings_open, kDialogWidth, &r.m->lobby_settings_open)) return;
    draw_lobby_room_panel(r.m, r.t, r.s);
    ImGui::Dummy(ImVec2(0, kSettingsGap));
    draw_lobby_match_settings(r.m, r.t, r.s, r.snap.local_is_host != 0);
    ImGui::Spacing();
    // Clearing the flag is enough: it is what np_begin_modal receives on the next frame.
    if (ui_button(launcher_i18n_text("Close"), kButton)) r.m->lobby_settings_open = 0;
    np_end_modal();
}

// Slots count the players first and then the spectators. With first_spectator_slot 4, slot 1 reads
// "P2" and slot 5 reads "S2" (5 - 4 + 1). A first spectator slot below 1 means there is no such
// table, so the slot is read as a player seat; a negative slot leaves the line out.
void swap_text(const Room& r, const char* name, int slot) {
    char who[64], line[160];
    np_untrusted_text(name, who, sizeof who);
    std::snprintf(line, sizeof line, "%s wants to swap seats with you.", who[0] ? who : "Another player");
    np_label(r.t.text, line);
    if (slot < 0) return;
    const int first = r.snap.first_spectator_slot;
    if (first < 1 || slot < first)
        std::snprintf(line, sizeof line, "They are in P%d; you would move there.", slot + 1);
    else {
        std::snprintf(line, sizeof line,
                      "They are watching from S%d; you would move there and they would take your seat.",
                      slot - first + 1);
    }
    np_label(r.t.text_dim, line);
}

void swap_request(const Room& r) {
    const Service* s = r.s;
    if (!s->incoming_swap) return;
    char name[64] = "";
    int slot = -1;
    uint8_t asked = s->incoming_swap(s->user, name, sizeof name, &slot) != 0;
    // Within the decline period the request is refused before the dialog is raised, and clearing
    // asked keeps the dialog down.
    if (asked && ImGui::GetTime() < s_swap_decline_until) {
        if (s->answer_swap) s->answer_swap(s->user, 0);
        asked = 0;
    }
    if (!np_begin_modal("Swap seats?", asked)) return;
    swap_text(r, name, slot);
    if (ui_button("Swap", kButton)) {
        if (s->answer_swap) s->answer_swap(s->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui_button("Keep my seat", kKeepSeat)) {
        if (s->answer_swap) s->answer_swap(s->user, 0);
        // The period covers whoever asks next, not just this player: a refusal at 100 s on the
        // clock turns requests down until 130 s.
        s_swap_decline_until = ImGui::GetTime() + kDeclineSeconds;
        ImGui::CloseCurrentPopup();
    }
    np_end_modal();
}

// The selected file is there but is not a verified copy of the game.
bool unrecognized_media(const LauncherModel* m) {
    // A size text of "--" is taken as no file being there, so a missing file is not called an
    // unrecognized copy.
    return m->media_chosen && std::strcmp(m->rom_size_text, "--") != 0 && !launcher_model_rom_verified(m) &&
           has_text(m->rom_file_name);
}

void rom_prompt_body(const Room& r) {
    const char* title = has_text(r.m->title) ? r.m->title : "this game";
    const char* word = media_word(r.m);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kDialogWrap);
    char line[384];
    std::snprintf(line, sizeof line,
                  "Every player runs the match from their own copy of %s. Select your %s so the match can start.",
                  title, word);
    np_label(r.t.text, line);
    if (unrecognized_media(r.m)) {
        std::snprintf(line, sizeof line, "%s is not a recognized copy of %s.", r.m->rom_file_name, title);
        np_label(r.t.warn, line);
    }
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const std::string select = std::string("Select ") + word + "\xE2\x80\xA6";
    if (ui_button(select.c_str(), kSelectRom)) lobby_pick_game_rom(r.m);
    ImGui::SameLine();
    if (ui_button("Later", kButton)) {
        s_lobby_rom_dismissed = 1;
        ImGui::CloseCurrentPopup();
    }
}

void rom_prompt(const Room& r) {
    if (!r.snap.local_not_ready) s_lobby_rom_dismissed = 0;
    // Held back while a file picker is open so the two do not compete. If the picker closes and
    // the player is still not ready, the prompt is raised again unless "Later" was pressed.
    uint8_t raised = r.snap.local_not_ready && !s_lobby_rom_dismissed && !ui::g_picker.open;
    if (!np_begin_modal("Game ROM needed", raised)) return;
    rom_prompt_body(r);
    np_end_modal();
}

// The service's answer wins; without that callback the model's LAN flag decides. That is why
// lobby_forget_room has to clear room_is_lan: left set, it would make lobby_follow_room reopen the
// lobby at once.
bool in_room(const LauncherModel* m, const Service* s) {
    return s->in_room ? s->in_room(s->user) != 0 : m->room_is_lan;
}

// Polling comes before the queries so that they, and the snapshot taken afterwards, see the
// service's latest state. Readiness is reported before a pending launch is tried.
void frame_start(LauncherModel* m, const Service* s) {
    draw_netplay_view(m);
    if (s->poll) s->poll(s->user);
    np_ingest_last_error(m, s);
    const int card = np_local_memcard_has_card(m);
    // Repeated every frame with -1 as the last argument, where the seat table's card switch passes
    // the new offer as 0 or 1.
    if (s->offer_memory_card && card != -1) s->offer_memory_card(s->user, card, -1);
    if (s->set_local_ready) s->set_local_ready(s->user, launcher_model_can_launch(m));
    if (s->launch_pending && s->launch_pending(s->user)) np_try_launch(m);
}

}  // namespace

// Acts only when the room and the view disagree. Without that early return every frame in a room
// would reset g_lobby_settings_synced and set the view again. A missing service counts as no room.
void lobby_follow_room(LauncherModel* m) {
    const Service* s = np_service(m);
    const bool room = s && in_room(m, s);
    if (room == (m->view == kLobbyView)) return;
    if (!room) return lobby_forget_room(m);
    g_lobby_settings_synced = false;
    launcher_model_set_view(m, kLobbyView);
}

// Resets this side only and does not tell the service to leave; while the service still reports a
// room, lobby_follow_room brings the lobby back. Without the first two resets, a "Later" from one
// room would silence the prompt in the next, and a running decline period would turn down requests
// there.
void lobby_forget_room(LauncherModel* m) {
    if (!m) return;
    s_lobby_rom_dismissed = 0;
    s_swap_decline_until = 0;
    g_lobby_settings_synced = false;
    m->room_is_lan = 0;
    m->lobby_settings_open = 0;
    m->lobby_mods_open = 0;
    m->public_address_fetched = 0;  // the next room learns its own public address
    launcher_model_set_view(m, kBrowserView);
    m->list_requested = 0;
}

void draw_lobby(LauncherModel* m, const LauncherTheme& t) {
    const Service* s = np_service(m);
    if (!s) return;
    frame_start(m, s);
    // Asked again after frame_start because the poll can end the room. The view stays on the lobby
    // until lobby_follow_room moves it.
    if (!in_room(m, s)) return np_label(t.text_dim, "Leaving lobby\xE2\x80\xA6");
    LobbySnapshot snap;
    np_lobby_snapshot(m, s, &snap);
    // snap has to outlive r, which refers to it. The views are filled after r exists because
    // lobby_seat_views writes straight into its array.
    Room r{m, t, s, snap, {}, 0};
    r.view_count = lobby_seat_views(snap, r.views);
    layout(r);
    settings_dialog(r);
    swap_request(r);
    rom_prompt(r);
    draw_lobby_mod_dialogs(m, t, s);
}

}  // namespace kelvarune::launcher
