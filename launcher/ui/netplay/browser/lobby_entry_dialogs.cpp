/*
 * Draws the dialogs for hosting, joining directly, entering a lobby password and automatch, and
 * carries out what their buttons ask for. The model holds the open flags and the edited text, so a
 * failed attempt leaves the dialog open with its input intact. Hosting reads those fields, settles
 * a UDP port, sends the match settings and then creates the room; both join paths prepare a local
 * port before calling the service. Host errors go to a line private to that dialog, while join and
 * queue errors go to the shared netplay status. The match popup has no flag of its own to toggle
 * by hand: it follows the service's automatch state.
 */
#include "launcher/ui/netplay/browser/lobby_entry_dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_parse.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/netplay/udp_port.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/netplay/browser/browser.h"
#include "launcher/ui/netplay/browser/lobby_port_rule.h"
#include "launcher/ui/netplay/browser/network_settings.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/people/player_menu.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;

char host_create_status[160] = "";  // the Host dialog's error line; never outlives the dialog

constexpr float kHostWidth = 520, kFieldWidth = 430, kKindWidth = 220, kSeatsWidth = 140;
constexpr float kAddressColumn = 300, kPortColumn = 120;
constexpr float kDirectHostWidth = 280, kDirectPortWidth = 160, kPasswordPromptWidth = 320;
const ImVec2 kButton(120, 0), kCreate(150, 0), kJoinDirect(140, 0), kQueueButton(280, 34), kOfferButton(140, 34);
// Lobby kinds count from 0, and kLinkedKind is also the last value the kind combo offers.
constexpr int kMinSeats = 2, kMaxSeats = 8, kLinkedSeats = 4, kSpectatorSeats = 4, kLinkedKind = 1;
// kEndpointSize is both the size of the endpoint array in create_lobby and the capacity told to
// the service and to launcher_endpoint_set_port, so the three stay equal.
constexpr int kEndpointSize = 96, kBindSize = 64;
constexpr int kOfferWarnSeconds = 5;
constexpr const char* kDefaultPort = "7777";
constexpr const char* kLanPrefix = "lan:";
constexpr const char* kNoGuestPort = "No free UDP port near 7778. Try again.";

// The pattern must hold exactly one %s, and results longer than 255 bytes are cut. Keep patterns
// as literals in the code, with outside text passed only as the argument.
std::string format(const char* pattern, const char* a) {
    char out[256];
    std::snprintf(out, sizeof out, pattern, a);
    return out;
}

const char* disc_note(const LauncherModel* m, const char* fallback) {
    return m->disc_identity.note[0] ? m->disc_identity.note : fallback;
}

// --- Host Lobby ---

void name_row(LauncherModel* m, const LauncherTheme& t) {
    np_label(t.text_dim, "Lobby name");
    ImGui::SetNextItemWidth(kFieldWidth);
    // InputText returns true on the frame the text changes, so the first edit removes the refusal
    // that create_lobby left for the old name.
    if (ImGui::InputText("##host_lobby_name", m->host_lobby_name, sizeof m->host_lobby_name)) {
        m->lobby_name_error[0] = '\0';
    } else if (m->lobby_name_error[0]) {
        np_label(t.warn, m->lobby_name_error, kFieldWidth);
    }
    record_last_item("##host_lobby_name");
}

const char* kind_label(int kind) {
    return kind == kLinkedKind ? "DAV-Aviv \xE2\x80\x94 2 consoles, 4 players"
                               : "Standard \xE2\x80\x94 1 console, 2 players";
}

// The kind is held by the service, not the model; without the callback it reads as 0, the standard
// kind.
int lobby_kind(const Service* s) { return s && s->lobby_kind ? s->lobby_kind(s->user) : 0; }

// The lobby-type section; true when it was shown.
bool kind_row(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    // Returning false leaves the seat count alone, so seats_row lets the player choose it.
    if (!s || !s->link_lobby_offered || !s->link_lobby_offered(s->user)) return false;
    int kind = lobby_kind(s);
    np_label(t.text_dim, "Lobby Type");
    ImGui::SetNextItemWidth(kKindWidth);
    if (ImGui::BeginCombo("##host_lobby_kind", kind_label(kind))) {
        for (int k = 0; k <= kLinkedKind; ++k) {
            if (ImGui::Selectable(kind_label(k), k == kind) && s->set_lobby_kind) s->set_lobby_kind(s->user, k);
        }
        ImGui::EndCombo();
    }
    record_last_item("##host_lobby_kind");
    // Read again after the combo because a pick may just have changed it; the hint and the seat
    // count below then match what the service holds.
    kind = lobby_kind(s);
    if (kind == kLinkedKind) {
        ImGui::SameLine();
        np_label(t.text_dim, "P1/P2 on console A, P3/P4 on console B");
    }
    // Written on every frame the section is shown, so the kind overrides an earlier choice: 4
    // seats for the linked kind, 2 for the standard one.
    m->host_max_players = kind == kLinkedKind ? kLinkedSeats : kMinSeats;
    return true;
}

void seat_note(LauncherModel* m, const LauncherTheme& t, const Service* s, bool kind_shown, int n, int online) {
    char note[96];
    // Covers a game that seats more online than on a LAN. With n = 2 and online = 4 it says that
    // LAN rooms are 2-player and that hosting online allows up to 4.
    if (m->host_lan_only && n < online && !kind_shown) {
        ImGui::SameLine();
        std::snprintf(note, sizeof note, "(LAN / Direct IP rooms are %d-player)", n);
        np_label(t.text_dim, note);
        std::snprintf(note, sizeof note, "Host online for up to %d players.", online);
        np_label(t.text_dim, note);
        return;
    }
    // With three or more seats and no kind section the combo offers a real choice, so it needs no
    // explanation.
    if (!kind_shown && n >= 3) return;
    ImGui::SameLine();
    if (kind_shown)
        np_label(t.text_dim, lobby_kind(s) == kLinkedKind ? "(set by lobby type)" : "(one console seats 2)");
    else
        np_label(t.text_dim, "(this game is 2-player)");
}

void seats_row(LauncherModel* m, const LauncherTheme& t, const Service* s, bool kind_shown) {
    // n is the limit for the kind of room being hosted and bounds the choice; online is fetched
    // only so that seat_note can compare the two.
    const int n = launcher_model_netplay_room_max_players(m, m->host_lan_only);
    const int online = launcher_model_netplay_room_max_players(m, 0);
    // The room limit is applied last and wins: a stored 6 with n = 4 becomes 4, while a stored 0
    // is first raised to 2.
    m->host_max_players = std::min(std::clamp(m->host_max_players, kMinSeats, kMaxSeats), n);
    np_label(t.text_dim, "Max Players");
    // Locked when the lobby type decides the count, or when a limit under 3 leaves nothing to
    // choose.
    ImGui::BeginDisabled(kind_shown || n < 3);
    ImGui::SetNextItemWidth(kSeatsWidth);
    char preview[12];
    std::snprintf(preview, sizeof preview, "%d", m->host_max_players);
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int i = kMinSeats; i <= std::min(n, kMaxSeats); ++i) {
            char item[12];
            std::snprintf(item, sizeof item, "%d", i);
            if (!ImGui::Selectable(item, i == m->host_max_players)) continue;
            m->host_max_players = i;
            // A pick also loads the service's rollback default for that many players. A negative
            // answer, or no callback, keeps the current setting, and nothing is reset until a seat
            // count is picked again.
            const int rollback = s && s->rollback_default ? s->rollback_default(s->user, i) : -1;
            if (rollback >= 0) m->rollback_enabled = rollback != 0;
        }
        ImGui::EndCombo();
    }
    record_last_item("##host_max_players");
    ImGui::EndDisabled();
    seat_note(m, t, s, kind_shown, n, online);
}

void spectators_row(const LauncherModel* m, const LauncherTheme& t, const Service* s) {
    // Both the getter and the setter are required, since the checkbox reads its state back from
    // the service every frame. LAN rooms do not get this row.
    if (!s || !s->spectators_allowed || !s->set_spectators_allowed || m->host_lan_only) return;
    bool allowed = s->spectators_allowed(s->user) != 0;
    if (ImGui::Checkbox("Allow Spectators", &allowed)) s->set_spectators_allowed(s->user, allowed);
    record_last_item("Allow Spectators");
    char note[64];
    std::snprintf(note, sizeof note, "up to %d, on top of the players", kSpectatorSeats);
    ImGui::SameLine();
    np_label(t.text_dim, note);
}

std::string address_label(const LocalAddress& a) {
    return a.label[0] ? std::string(a.label) + " (" + a.address + ")" : std::string(a.address);
}

void address_cell(LauncherModel* m) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Bounds both loops below to entries 0 to 7, whatever the stored count says.
    const int count = std::clamp(m->local_address_count, 0, 8);
    // With fewer than two addresses there is nothing to choose, so the field just shows host_ip,
    // which may be a word such as "Detecting..." instead of an address.
    if (count < 2) {
        ImGui::InputText("##host_ip", m->host_ip, sizeof m->host_ip, ImGuiInputTextFlags_ReadOnly);
        return record_last_item("##host_ip");
    }
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(m->local_addresses[i].address, m->host_ip) == 0) shown = i;
    }
    const bool open = ImGui::BeginCombo("##host_ip", address_label(m->local_addresses[shown]).c_str());
    // Recorded before the early return and before any list entry is drawn, while the combo itself
    // is still the last item.
    record_last_item("##host_ip");
    if (!open) return;
    for (int i = 0; i < count; ++i) {
        // The index keeps the entries' ImGui ids apart even when two of them have the same text.
        ImGui::PushID(i);
        if (ImGui::Selectable(address_label(m->local_addresses[i]).c_str(), i == shown)) {
            // A pick changes the address for this room and also the saved preference, which is
            // written out at once.
            launcher_text_set(m->host_ip, m->local_addresses[i].address);
            launcher_text_set(m->preferred_ip, m->local_addresses[i].address);
            np_save_network_settings(m);
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void address_table(LauncherModel* m) {
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("address", ImGuiTableColumnFlags_WidthFixed, kAddressColumn);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, kPortColumn);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(launcher_i18n_text("Advertised IP Address"));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(launcher_i18n_text("Port"));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    address_cell(m);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##host_port", m->preferred_port, sizeof m->preferred_port, ImGuiInputTextFlags_CharsDecimal);
    record_last_item("##host_port");
    // Saves once when the player leaves the field after an edit, not on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
}

void password_row(LauncherModel* m, const LauncherTheme& t) {
    np_label(t.text_dim, "Password (optional)");
    ImGui::SetNextItemWidth(kFieldWidth);
    ImGui::InputText("##host_password", m->host_password, sizeof m->host_password, ImGuiInputTextFlags_Password);
    record_last_item("##host_password");
}

// host_ip can hold these two status words in place of an address; Create Lobby stays disabled
// until a real entry replaces them.
bool usable_host_ip(const char* ip) {
    return ip[0] && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0;
}

void set_host_status(const std::string& text) { launcher_text_set(host_create_status, text.c_str()); }

// The wording follows reserve_port: a LAN room insists on the typed port, so the player must pick
// another, while an online room has already searched nearby.
std::string port_message(bool lan, const char* port) {
    return format(lan ? "Port %s is already in use. Choose a different port for this LAN lobby."
                      : "No free UDP port near %s. Try again.",
                  port);
}

// The endpoint's port, moved to a free one nearby for an online room; false when none is usable.
bool reserve_port(bool lan, char* endpoint) {
    const int u = launcher_endpoint_port(endpoint);
    // A LAN room keeps the exact port the player typed, so it is only tested, not moved.
    if (lan) return launcher_udp_port_available(u) != 0;
    const int v = launcher_udp_find_free_port(u, 32);
    // If the search returns the same port the text is left as it is. If 7777 is taken and the
    // search returns 7779, the endpoint is rewritten to end in :7779, and a failed rewrite counts
    // as no usable port.
    return v >= 0 && (v == u || launcher_endpoint_set_port(endpoint, kEndpointSize, v) == 0);
}

// Called just before the room is created. The caller has checked s; a setting whose callback is
// missing is skipped without failing the creation.
void send_match_settings(const LauncherModel* m, const Service* s) {
    if (s->set_room_rollback) s->set_room_rollback(s->user, m->rollback_enabled);
    if (s->set_room_input_prediction) s->set_room_input_prediction(s->user, m->input_prediction);
    if (s->set_room_input_delay) s->set_room_input_delay(s->user, m->input_delay);
}

void created(LauncherModel* m, const Service* s, const char* endpoint, int seats) {
    // The port is taken from the endpoint, not from the typed text, because reserve_port may have
    // moved it and the service receives the buffer as writable. Typing 7777 and ending on 7779
    // saves 7779 as the preferred port.
    const char* colon = std::strrchr(endpoint, ':');
    if (colon) launcher_text_set(m->preferred_port, colon + 1);
    launcher_text_set(m->room_address, endpoint);
    launcher_text_set(m->preferred_ip, m->host_ip);
    np_save_network_settings(m);
    m->room_max_players = seats;
    host_create_status[0] = '\0';
    // A room asked for as online still counts as LAN when the service reports that it is not
    // connected, or has no callback to say so.
    m->room_is_lan = m->host_lan_only ? 1 : (s->is_connected ? !s->is_connected(s->user) : 1);
    m->host_dialog_open = 0;
    ImGui::CloseCurrentPopup();
}

void create_lobby(LauncherModel* m) {
    // The refusal goes beside the name field through lobby_name_error, not to the status line at
    // the bottom, and it comes before any port or service work.
    if (np_name_refused(m, m->host_lobby_name)) {
        launcher_text_set(m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!launcher_model_netplay_disc_ok(m)) return set_host_status(disc_note(m, "Disc TOC not valid for netplay."));
    const Service* s = np_service(m);
    if (!s || !s->create_lobby) return;
    const bool lan = m->host_lan_only != 0;
    if (!lan) np_connect_and_list(m);
    // An empty port or address falls back to 7777 or the loopback address. The Create button
    // already demands both, so this only matters to a caller that skips that check.
    const char* port = m->preferred_port[0] ? m->preferred_port : kDefaultPort;
    char endpoint[kEndpointSize];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", m->host_ip[0] ? m->host_ip : "127.0.0.1", port);
    // The port is settled before any match settings are sent, so a port failure leaves the room
    // settings in the service unchanged.
    if (!reserve_port(lan, endpoint)) return set_host_status(port_message(lan, port));
    const char* name = m->host_lobby_name[0] ? m->host_lobby_name : "Netplay Lobby";
    // Applies the same limits as seats_row, so the count requested is the one shown; a choice of 8
    // with a room limit of 4 asks for 4.
    const int seats = std::min(launcher_model_netplay_room_max_players(m, lan),
                               std::clamp(m->host_max_players, kMinSeats, kMaxSeats));
    m->host_max_players = seats;
    send_match_settings(m, s);
    const int r =
        s->create_lobby(s->user, name, endpoint, kEndpointSize, m->host_password, &m->settings, lan, seats);
    // The service answers -4 for a port problem, which gets the port wording; other non-zero
    // results share one general message.
    if (r == -4) return set_host_status(port_message(lan, port));
    if (r != 0) return set_host_status("Could not create lobby.");
    created(m, s, endpoint, seats);
}

void host_buttons(LauncherModel* m, const LauncherTheme& t) {
    if (ui_button(launcher_i18n_text("Cancel"), kButton)) {
        m->host_dialog_open = 0;
        host_create_status[0] = '\0';
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool media_ok = launcher_model_netplay_disc_ok(m) != 0;
    // Checked afresh every frame, so the button reacts as soon as the port, address or disc
    // changes.
    const bool enabled = np_valid_port(m->preferred_port) && usable_host_ip(m->host_ip) && media_ok;
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ui_button(launcher_i18n_text("Create Lobby"), kCreate);
    ImGui::EndDisabled();
    if (!media_ok) item_tooltip(disc_note(m, "Mount the supported .cue dump for netplay."), true, true);
    // Runs before the status test below, so an error set by this press is drawn in the same frame.
    if (pressed) create_lobby(m);
    if (host_create_status[0]) np_label(t.warn, host_create_status, kFieldWidth);
}

// --- Joining ---

void join_failed(LauncherModel* m, int r, const char* no_answer, const char* other) {
    // Both join paths share these codes: -2 is a wrong password and -3 means no answer. The caller
    // supplies the other two texts because a typed address and a listed lobby need different
    // advice.
    if (r == -2)
        np_set_status(m, "Incorrect password.");
    else
        np_set_status(m, r == -3 ? no_answer : other);
}

void join_direct(LauncherModel* m) {
    const Service* s = np_service(m);
    if (!s || !s->join_lobby) return;
    // Builds the same kind of id a LAN listing carries: host "pc1" and port "7777" give
    // "lan:pc1:7777", so the service needs no listing for it.
    const std::string id = std::string(kLanPrefix) + m->direct_host + ":" + m->direct_port;
    char bind[kBindSize];
    // The guest needs a local UDP port of its own; without one the join is not attempted.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) < 0) return np_set_status(m, kNoGuestPort);
    const int r = s->join_lobby(s->user, id.c_str(), m->join_password, bind);
    if (r != 0) {
        return join_failed(m, r,
                           "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                           "forwarded, and the firewall allows the game port.",
                           "Could not join (lobby full, already started, or game/version mismatch).");
    }
    // There is no listing to hand to np_enter_room, so the room fields are set here. The address
    // is the id without its four-character prefix, and the seats are the LAN limit for this game.
    m->room_is_lan = 1;
    launcher_text_set(m->room_address, id.c_str() + std::strlen(kLanPrefix));
    m->room_max_players = launcher_model_netplay_room_max_players(m, 1);
    np_set_status(m, "");
    m->direct_dialog_open = 0;
    ImGui::CloseCurrentPopup();
}

void join_locked(LauncherModel* m) {
    const Service* s = np_service(m);
    if (!s || !s->get_lobby || !s->join_lobby) return;
    LobbyListing lobby{};
    // The listing is fetched again at the moment of the press. If the selected lobby is gone,
    // nothing is sent and the prompt stays open.
    if (!s->get_lobby(s->user, m->selected_lobby, &lobby)) return;
    char bind[kBindSize];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) < 0) return np_set_status(m, kNoGuestPort);
    const int r = s->join_lobby(s->user, lobby.id, m->join_password, bind);
    if (r != 0) return join_failed(m, r, "No LAN/Direct IP lobby at that address.", "Could not join lobby.");
    // The room fields change only after the service accepted the join, so a wrong password leaves
    // them as they were and the prompt open for another try.
    np_enter_room(m, lobby);
    m->password_dialog_open = 0;
    np_set_status(m, "");
    ImGui::CloseCurrentPopup();
}

void status_line(const LauncherModel* m, const LauncherTheme& t) {
    if (m->netplay_status[0]) np_label(t.warn, m->netplay_status, kFieldWidth);
}

// --- Automatch ---

void queue_button(LauncherModel* m, const LauncherTheme& t, const MatchQueue& q, int i) {
    // Separates queues that share a label, which would otherwise have the same ImGui id.
    ImGui::PushID(i);
    const char* label = q.label[0] ? q.label : q.id;
    const bool pressed = ImGui::Button(label, kQueueButton);
    record_last_item(label);
    if (q.description[0]) np_label(t.text_dim, q.description);
    if (q.release[0]) np_label(t.text_dim, format("Release %s", q.release).c_str());
    ImGui::PopID();
    // The press is acted on only after PopID and the description lines, so the id stack is
    // balanced and the entry is drawn in full on the frame it is clicked.
    if (!pressed) return;
    // The picker closes whether or not the service accepts; a refusal shows up in the netplay
    // status.
    np_automatch_queue(m, q.id);
    m->automatch_dialog_open = 0;
    ImGui::CloseCurrentPopup();
}

void queue_picker(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    if (!np_begin_modal("Automatch", m->automatch_dialog_open)) return;
    np_label(t.text,
               "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
               "queueing here, so neither side can change them once a pair is found.",
               kHostWidth);
    const int n = s->queue_count ? s->queue_count(s->user) : 0;
    for (int i = 0; i < n && s->get_queue; ++i) {
        MatchQueue q{};
        // An entry the service fails to fill is skipped, and the rest are still offered.
        if (s->get_queue(s->user, i, &q)) queue_button(m, t, q, i);
    }
    if (n <= 0) np_label(t.warn, "This server has no automatch queues.");
    if (ui_button(launcher_i18n_text("Cancel"), kButton)) {
        m->automatch_dialog_open = 0;
        ImGui::CloseCurrentPopup();
    }
    np_end_modal();
}

void offer_lines(const LauncherTheme& t, const MatchOffer& offer) {
    np_draw_country_flag(t, offer.country);
    char name[64];
    // The name and handle come from the other player, so both pass through np_untrusted_text
    // before drawing. They share one buffer, which is why the name is drawn before the handle is
    // converted.
    np_untrusted_text(offer.name, name, sizeof name);
    np_label(t.text, name[0] ? name : "Opponent");
    char line[96];
    if (offer.handle[0]) {
        np_untrusted_text(offer.handle, name, sizeof name);
        np_label(t.text_dim, format("@%s", name).c_str());
    }
    if (offer.queue_label[0]) np_label(t.text_dim, format("Queue: %s", offer.queue_label).c_str());
    // A negative latency means there is no estimate; 0 is a real value and shows as ~0 ms.
    if (offer.latency_ms < 0)
        std::snprintf(line, sizeof line, "Estimated latency: unknown");
    else
        std::snprintf(line, sizeof line, "Estimated latency: ~%d ms", offer.latency_ms);
    np_label(t.text_dim, line);
}

void offer_answer(const LauncherTheme& t, const Service* s, const MatchOffer& offer) {
    char left[48];
    std::snprintf(left, sizeof left, "Auto-declines in %ds", offer.seconds_left);
    // The warning colour starts at 5 seconds left: 6 is still drawn in the normal colour. No timer
    // runs here, as the number comes with the offer.
    np_label(offer.seconds_left > kOfferWarnSeconds ? t.text : t.warn, left);
    // The button is tested first so that it is drawn even when the service has no answer callback;
    // the press then does nothing.
    if (ui_button(launcher_i18n_text("Accept"), kOfferButton) && s->answer_match_offer)
        s->answer_match_offer(s->user, 1);
    ImGui::SameLine();
    if (ui_button(launcher_i18n_text("Decline"), kOfferButton) && s->answer_match_offer)
        s->answer_match_offer(s->user, 0);
    np_label(t.text_dim, "Declining or letting this lapse puts you on a short queue cooldown.");
}

void match_found(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    const int state = s->automatch_state ? s->automatch_state(s->user) : 0;
    // Derived from the service on every frame, so the popup opens and closes with the offer, and
    // neither button has to close it.
    m->match_found_open = state == 2 || state == 3;
    if (!np_begin_modal("Match found", m->match_found_open)) return;
    // Zeroed so that the name and the other fields read as empty when no offer could be fetched;
    // the waiting line below relies on this.
    MatchOffer offer{};
    const bool have = s->get_match_offer && s->get_match_offer(s->user, &offer);
    if (have)
        offer_lines(t, offer);
    else
        np_label(t.text, "An opponent is ready.");
    // In state 3 this player has already accepted, so the answer buttons give way to a waiting
    // line. In state 2 they appear only when the offer was read.
    if (state == 3) {
        char name[64];
        np_untrusted_text(offer.name, name, sizeof name);
        np_label(t.highlight,
                   format("Waiting for %s to accept...", have && name[0] ? name : "the other player").c_str());
        np_label(t.text_dim, "If they decline you go back to the front of the queue, not the back.");
    } else if (have) {
        offer_answer(t, s, offer);
    }
    np_end_modal();
}

}  // namespace

void draw_netplay_host_modal(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    // Clears the error whenever the dialog is shut, which also covers a close that did not go
    // through Cancel or a successful create.
    if (!m->host_dialog_open) host_create_status[0] = '\0';
    if (!np_begin_modal("Host Lobby", m->host_dialog_open, kHostWidth)) return;
    const Service* s = np_service(m);
    name_row(m, t);
    // Must come before seats_row: it writes the seat count that row limits and shows, and its
    // result locks the combo.
    const bool kind_shown = kind_row(m, t, s);
    seats_row(m, t, s, kind_shown);
    spectators_row(m, t, s);
    address_table(m);
    password_row(m, t);
    host_buttons(m, t);
    np_end_modal();
}

void draw_netplay_direct_modal(LauncherModel* m, const LauncherTheme& t) {
    // np_end_modal is reached only when np_begin_modal returned true, so the pair stays matched on
    // frames when the dialog is closed.
    if (!m || !np_begin_modal("Join Direct", m->direct_dialog_open)) return;
    np_label(
        t.text,
        "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
        "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting "
        "room open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the "
        "host PC. Online (Orven) lobbies: join from the server list instead.",
        kHostWidth);
    ImGui::SetNextItemWidth(kDirectHostWidth);
    ImGui::InputText("Host IP", m->direct_host, sizeof m->direct_host);
    record_last_item("Host IP");
    ImGui::SetNextItemWidth(kDirectPortWidth);
    ImGui::InputText("Port", m->direct_port, sizeof m->direct_port, ImGuiInputTextFlags_CharsDecimal);
    record_last_item("Port");
    ImGui::SetNextItemWidth(kDirectHostWidth);
    // This field and the password prompt edit the same join_password, so text typed in one is what
    // the other starts from unless it is cleared between them.
    ImGui::InputText("Password (optional)", m->join_password, sizeof m->join_password,
                     ImGuiInputTextFlags_Password);
    record_last_item("Password (optional)");
    status_line(m, t);
    if (ui_button(launcher_i18n_text("Cancel"), kButton)) {
        m->direct_dialog_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->direct_host[0] || !np_valid_port(m->direct_port));
    const bool pressed = ui_button(launcher_i18n_text("Join Direct"), kJoinDirect);
    ImGui::EndDisabled();
    if (pressed) join_direct(m);
    np_end_modal();
}

void draw_netplay_password_modal(LauncherModel* m, const LauncherTheme& t) {
    if (!m || !np_begin_modal("Join Lobby", m->password_dialog_open)) return;
    ImGui::SetNextItemWidth(kPasswordPromptWidth);
    ImGui::InputText("Password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    record_last_item("Password");
    status_line(m, t);
    if (ui_button(launcher_i18n_text("Cancel"), kButton)) {
        m->password_dialog_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Stays enabled with an empty password; the service decides, and a -2 answer comes back as the
    // wrong-password status.
    if (ui_button(launcher_i18n_text("Join"), kButton)) join_locked(m);
    np_end_modal();
}

void draw_netplay_automatch_modal(LauncherModel* m, const LauncherTheme& t) {
    const Service* s = np_service(m);
    if (!s) return;
    // The two are independent: the picker follows its flag in the model and the match popup the
    // service state, so an offer can appear long after the picker closed.
    queue_picker(m, t, s);
    match_found(m, t, s);
}

void np_automatch_queue(LauncherModel* m, const char* queue_id) {
    const Service* s = np_service(m);
    if (!s || !s->join_queue) return;
    // Zero means queued, and the empty status removes an older error. On failure the service's own
    // explanation is preferred to the general text.
    if (s->join_queue(s->user, queue_id ? queue_id : "") == 0) return np_set_status(m, "");
    const char* text = s->matchmaking_text ? s->matchmaking_text(s->user) : nullptr;
    np_set_status(m, has_text(text) ? text : "Could not join the automatch queue.");
}

}  // namespace kelvarune::launcher
