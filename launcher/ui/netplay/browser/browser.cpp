/*
 * Draws the netplay lobby browser and handles refreshing the list, finding local addresses,
 * joining and sending the blocked list. draw_netplay runs each frame: it does the one-time setup,
 * requests a list if none was requested, polls the service, takes over its errors and pending
 * launch, and then lays out the lobbies, online players and chat. The parts communicate through
 * the launcher model, chiefly its mode, selected index, list_requested flag and status text. Most
 * service callbacks are optional and are tested before use, and a missing one drops the feature
 * that depends on it.
 */
#include "launcher/ui/netplay/browser/browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/udp_port.h"
#include "launcher/ui/netplay/browser/mode_page.h"
#include "launcher/ui/netplay/browser/network_settings.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/netplay_launch.h"
#include "launcher/ui/netplay/people/chat_panel.h"
#include "launcher/ui/netplay/people/player_menu.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr int kLanMode = 1;
constexpr float kRowHeight = 32;
constexpr float kOnlineRowHeight = 26;
constexpr float kPanelWidth = 300;
constexpr float kPanelGap = 20;
constexpr float kPanelMinWidth = 880;
constexpr float kChatHeight = 230;
constexpr float kChatMinHeight = 430;
constexpr int kMaxAddresses = 8;
// Sizes both the freshly built blocked list and the copy kept for comparison; np_push_blocks
// copies the whole buffer, so the two must stay equal.
constexpr int kBlockedSize = 10496;
// An array rather than a pointer, so that sizeof minus the terminator gives the prefix length, 4.
constexpr char kLanPrefix[] = "lan:";
// upkeep_status recognises this message by its first ten characters, "Connecting". A reworded text
// that starts differently would stay on screen after the connection is made or has failed.
constexpr char kConnecting[] = "Connecting to lobby server\xE2\x80\xA6";
constexpr char kNoBind[] = "No free UDP port near 7778. Try again.";

// Read once per process: the settings file and the service's first-open notices.
bool network_settings_loaded = false;
// The blocked list last sent, and whether it was sent since the service last connected.
bool s_was_connected = false;
char s_last[kBlockedSize];

// A service without the callback counts as not connected, which also hides the server chat and
// holds back the blocked list.
bool connected(const RecompLauncherCNetplayCallbacks& np) { return np.is_connected && np.is_connected(np.user); }

bool lan_id(const char* id) { return std::strncmp(id, kLanPrefix, sizeof kLanPrefix - 1) == 0; }

// The saved service address is applied here, before draw_netplay makes its first list request, so
// that the first connection can already use it. An empty saved text leaves the service's own
// address alone.
void first_open(LauncherModel* m, const RecompLauncherCNetplayCallbacks& np) {
    network_settings_loaded = true;
    if (np_load_network_settings(m) && m->netplay_service_text[0] && np.set_lobby_url) {
        np.set_lobby_url(np.user, m->netplay_service_text);
    }
    if (np.first_open_b) np.first_open_b(np.user, 1);
    if (np.first_open_a) np.first_open_a(np.user, 1);
    np_refresh_host_ip(m);
}

// Turns the connection state into status text, touching only messages that begin with
// "Connecting", so other errors stay visible. On success the text is cleared. When the attempt is
// over without a connection it becomes the failure message, which no longer matches and is
// therefore set just once per attempt.
void upkeep_status(LauncherModel* m, const RecompLauncherCNetplayCallbacks& np) {
    const bool starting = std::strncmp(m->netplay_status, "Connecting", 10) == 0;
    if (connected(np)) {
        if (starting) np_set_status(m, "");
        return;
    }
    const bool connecting = np.is_connecting && np.is_connecting(np.user);
    if (!connecting && m->list_requested && starting) np_set_status(m, "Could not reach lobby server.");
}

// Drops an address that is already listed, so the first label given for it is kept. There is no
// capacity test here: np_refresh_host_ip offers at most kMaxAddresses entries after resetting the
// count, and its single fallback only when none were added.
void add_address(LauncherModel* m, const char* address, const char* label) {
    for (int i = 0; i < m->local_address_count; ++i) {
        if (std::strcmp(m->local_addresses[i].address, address) == 0) return;
    }
    LocalAddress& entry = m->local_addresses[m->local_address_count++];
    launcher_text_set(entry.address, address);
    launcher_text_set(entry.label, label);
}

}  // namespace

void np_enter_room(LauncherModel* m, const LobbyListing& lobby) {
    // The id prefix decides, not the current mode: for a LAN lobby the rest of the id, from its
    // fifth character on, is the room's address, and for other lobbies the address is emptied.
    const bool lan = lan_id(lobby.id);
    m->room_is_lan = lan;
    launcher_text_set(m->room_address, lan ? lobby.id + sizeof kLanPrefix - 1 : "");
    // A listing with 0 or 1 seats is taken as giving no usable size, and the model's own maximum
    // for that kind of room is used.
    m->room_max_players = lobby.seats > 1 ? lobby.seats : launcher_model_netplay_room_max_players(m, lan);
}

namespace {

// The name comes from another player, so it goes through np_untrusted_text before use, and the
// finished title goes through again into 96 bytes. With kind 1 and a lock, "Duel" becomes "Duel
// [DAV-Aviv] [locked]".
std::string lobby_title(const LobbyListing& lobby) {
    char name[sizeof lobby.name];
    np_untrusted_text(lobby.name, name, sizeof name);
    std::string title = name[0] ? name : "Unnamed lobby";
    const bool linked = lobby.kind == 1, locked = lobby.locked != 0;
    title += linked && locked ? "  [DAV-Aviv] [locked]" : linked ? "  [DAV-Aviv]" : locked ? "  [locked]" : "";
    char cut[96];
    np_untrusted_text(title.c_str(), cut, sizeof cut);
    return cut;
}

// Text in the row's cell, centred vertically in a row of `height`.
void cell_text(const LauncherColor& colour, const char* text, float height) {
    // Half of the unused height goes above the text: a 16-pixel line in a row of 32 starts 8
    // pixels down.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (height - ImGui::GetTextLineHeight()) * 0.5f);
    np_text(colour, text);
    record_last_item(text);
}

void lobby_row(LauncherModel* m, const LauncherTheme& t, int i, const LobbyListing& lobby, bool disc_ok) {
    // Rows repeat the same widget labels, so the index keeps their ImGui ids apart.
    ImGui::PushID(i);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
    ImGui::TableNextColumn();
    // Kept because the selectable moves the cursor; the flag and title are later placed over it
    // from this height.
    const float y = ImGui::GetCursorPosY();
    const std::string title = lobby_title(lobby);
    // The selectable covers the whole row, and allowing overlap lets the Join button on top of it
    // still take its own clicks.
    const ImGuiSelectableFlags flags =
        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap | ImGuiSelectableFlags_AllowDoubleClick;
    if (ImGui::Selectable("##lobby_row", i == m->selected_lobby, flags, ImVec2(0, kRowHeight))) {
        m->selected_lobby = i;
        np_set_status(m, "");
        // The index is stored first because np_join_selected reads the lobby from selected_lobby.
        // Clearing the status before the call keeps any message the join sets.
        if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
    }
    record_last_item(("row " + title).c_str());
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosY(y + (kRowHeight - ImGui::GetTextLineHeight()) * 0.5f);
    np_draw_country_flag(t, lobby.country);
    np_text(t.text, title.c_str());
    record_last_item(title.c_str());

    char text[32];
    ImGui::TableNextColumn();
    std::snprintf(text, sizeof text, "%d/%d", lobby.players, lobby.seats);
    cell_text(t.text, text, kRowHeight);
    ImGui::TableNextColumn();
    // Both the permission and at least one seat are needed; otherwise the cell reads "No".
    if (lobby.spectators_allowed && lobby.spectator_seats > 0) {
        std::snprintf(text, sizeof text, "%d/%d", lobby.spectators, lobby.spectator_seats);
        cell_text(t.text, text, kRowHeight);
    } else {
        cell_text(t.text_dim, "No", kRowHeight);
    }
    ImGui::TableNextColumn();
    // A negative latency means there is no measurement and shows a dash. An estimate of 45 shows
    // as a dimmed "~45 ms", a measured one as "45 ms".
    if (lobby.latency_ms < 0) {
        cell_text(t.text_dim, "\xE2\x80\x94", kRowHeight);
    } else {
        std::snprintf(text, sizeof text, lobby.latency_estimated ? "~%d ms" : "%d ms", lobby.latency_ms);
        cell_text(lobby.latency_estimated ? t.text_dim : t.text, text, kRowHeight);
    }
    ImGui::TableNextColumn();
    const ImVec2 button(64, 24);
    // Centres the button in the cell: with 80 pixels available it starts 8 from the left, and (32
    // - 24) / 2 puts it 4 from the top.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - button.x) * 0.5f,
                               ImGui::GetCursorPosY() + (kRowHeight - button.y) * 0.5f));
    ImGui::BeginDisabled(!disc_ok);
    // The small button keeps its label centred: no frame padding above and below it.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
    const bool join = ui_button("Join", button);
    record_last_item(("Join " + title).c_str());
    ImGui::PopStyleVar();
    ImGui::EndDisabled();
    // Handled after the style and disabled scopes are closed, so nothing the join does runs inside
    // them.
    if (join) {
        m->selected_lobby = i;
        np_set_status(m, "");
        np_join_selected(m);
    }
    ImGui::PopID();
}

void lobby_list(LauncherModel* m, const LauncherTheme& t, const RecompLauncherCNetplayCallbacks& np) {
    np_text(t.highlight, "LOBBIES");
    if (m->netplay_status[0]) np_text(t.warn, m->netplay_status);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
    // EndTable may be called only when BeginTable returned true, while the padding pushed before
    // it is popped in either case.
    if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        const int count = np.lobby_count ? np.lobby_count(np.user) : 0;
        if (count < 1) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
            ImGui::TableNextColumn();
            cell_text(t.text_dim, "No lobbies yet - host one.", kRowHeight);
        }
        // Asked once per draw, since the answer is the same for all rows.
        const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
        for (int i = 0; i < count && np.get_lobby; ++i) {
            LobbyListing lobby{};
            // An unreadable entry is skipped without renumbering, so a row's index is still the
            // one the service knows, as np_join_selected requires.
            if (np.get_lobby(np.user, i, &lobby)) lobby_row(m, t, i, lobby, disc_ok);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void where_cell(const LauncherTheme& t, const OnlinePlayer& p) {
    if (!p.in_lobby) return cell_text(t.text_dim, "Browsing", kOnlineRowHeight);
    cell_text(p.hosting ? t.good : t.text, p.hosting ? "Hosting" : "In lobby", kOnlineRowHeight);
    // Refers to the item drawn last, so it has to follow the cell text directly.
    if (ImGui::IsItemHovered()) {
        char lobby[sizeof p.lobby_name];
        np_display_untrusted(p.lobby_name, lobby, sizeof lobby);
        ImGui::SetTooltip("%s", lobby);
    }
}

void online_row(LauncherModel* m, const LauncherTheme& t, int i, const OnlinePlayer& p) {
    ImGui::PushID(i);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kOnlineRowHeight);
    ImGui::TableNextColumn();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kOnlineRowHeight - ImGui::GetTextLineHeight()) * 0.5f);
    np_draw_country_flag(t, p.country);
    char name[96];
    np_display_untrusted(p.name[0] ? p.name : "Player", name, sizeof name);
    // The fallback "Player" is for display; the player menu below receives the name as the service
    // gave it.
    np_text(p.is_self ? t.highlight : t.text, name);
    record_last_item(name);
    if (p.is_self) {
        ImGui::SameLine();
        np_label(t.text_dim, "(you)");
    } else {
        np_player_menu(m, t, p.account_id, p.name, nullptr);
        // Ignored players stay listed with a mark, whereas blocked ones are left out by
        // players_online.
        if (recomp_moderation_is_ignored(p.account_id)) {
            ImGui::SameLine();
            np_label(t.text_dim, "(ignored)");
            record_last_item("(ignored)");
        }
    }
    ImGui::TableNextColumn();
    where_cell(t, p);
    ImGui::PopID();
}

// Calls online_count and get_online_player without null tests; layout draws this panel only when
// both exist. The number in the heading is the service's count, taken before blocked players are
// left out.
void players_online(LauncherModel* m, const LauncherTheme& t, const RecompLauncherCNetplayCallbacks& np) {
    const int count = np.online_count(np.user);
    np_text(t.highlight, "PLAYERS ONLINE");
    ImGui::SameLine();
    np_text(t.text_dim, std::to_string(count).c_str());
    np_tooltip("Players on the lobby server for this game.");
    if (count < 1) return np_label(t.text_dim, "Nobody else is online for this game.");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
    if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_None)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
        for (int i = 0; i < count; ++i) {
            OnlinePlayer p{};
            if (!np.get_online_player(np.user, i, &p)) continue;
            // The user's own entry is shown even if its account is on the blocked list.
            if (!p.is_self && recomp_moderation_is_blocked(p.account_id)) continue;
            online_row(m, t, i, p);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Packs the service's chat callbacks for the shared chat panel; layout has already checked that
// all three exist.
void server_chat(LauncherModel* m, const LauncherTheme& t, const RecompLauncherCNetplayCallbacks& np) {
    const ChatPanelIo io{np.user, np.server_chat_send, np.server_chat_count, np.server_chat_get};
    draw_chat_panel(m, t, io, kServerChatTexts, &m->server_chat);
}

void layout(LauncherModel* m, const LauncherTheme& t, const RecompLauncherCNetplayCallbacks& np) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool lan = m->netplay_mode == kLanMode;
    // The panel needs an online mode, both callbacks and at least 880 pixels. At a width of 1000
    // the list then gets 1000 - 300 - 20 = 680.
    const bool panel = !lan && np.online_count && np.get_online_player && avail.x >= kPanelMinWidth;
    const bool chat =
        !lan && np.server_chat_send && np.server_chat_count && np.server_chat_get && connected(np);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float gap = std::max(10.0f, 2 * spacing);
    // With 600 pixels available and a spacing of 4, the gap is 10 and the list gets 600 - 230 - 10
    // - 2 = 358. Without chat, or at 430 or less, the height is 0, which ImGui takes as all the
    // height that is left.
    const float height = chat && avail.y > kChatMinHeight ? avail.y - kChatHeight - gap - 2 : 0;
    const float list_width = panel ? avail.x - kPanelWidth - kPanelGap : avail.x;
    np_push_blocks(m);
    // Source 1 is the LAN list and 2 the online one. It is set again on each draw, so a change of
    // mode reaches the service without a separate step.
    if (np.set_list_source) np.set_list_source(np.user, lan ? 1 : 2);

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // EndChild has to follow BeginChild whatever it returns, unlike the table calls.
    ImGui::BeginChild("netplay_lobbies", ImVec2(list_width, height));
    lobby_list(m, t, np);
    ImGui::EndChild();
    if (panel) {
        ImGui::SameLine(0, kPanelGap);
        ImGui::BeginChild("netplay_online", ImVec2(kPanelWidth, height));
        players_online(m, t, np);
        ImGui::EndChild();
    }
    if (chat) {
        // ImGui adds its item spacing before and after the dummy, so that is taken off: a gap of
        // 10 with spacing 4 needs a dummy of 2.
        ImGui::Dummy(ImVec2(0, gap - 2 * spacing));
        ImGui::BeginChild("netplay_server_chat", ImVec2(avail.x, kChatHeight));
        server_chat(m, t, np);
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
}

}  // namespace

void draw_netplay(LauncherModel* m, const LauncherTheme& t) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np) return;
    draw_netplay_view(m);
    // Comes before the list request below, which may connect and should find the saved address
    // already set.
    if (!network_settings_loaded) first_open(m, *np);
    // name_prompted limits the automatic prompt to one, so a user who closes the dialog without a
    // name is not asked again on the next frame.
    if (!np_effective_name(m)[0] && !m->name_dialog_open && !m->name_prompted) {
        m->name_prompted = 1;
        m->netplay_player_name[0] = '\0';
        m->name_error[0] = '\0';
        m->name_dialog_open = 1;
    }
    if (!m->list_requested) np_refresh_lobby_list(m);
    // Polling comes before the error, launch and status steps, so they work on what the service
    // learned in this frame and the layout below shows the result.
    if (np->poll) np->poll(np->user);
    np_ingest_last_error(m, np);
    if (np->launch_pending && np->launch_pending(np->user)) np_try_launch(m);
    upkeep_status(m, *np);
    layout(m, t, *np);
}

void np_connect_and_list(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np) return;
    // The name is handed over before connecting, so the service has it when the connection starts.
    if (np->set_player_name && m->settings.netplay_name[0]) np->set_player_name(np->user, m->settings.netplay_name);
    const bool is_connected = connected(*np);
    // Marks the list as requested even without a request callback; otherwise draw_netplay would
    // start a refresh on every frame.
    const auto list = [&] {
        if (np->request_lobby_list) np->request_lobby_list(np->user);
        m->list_requested = 1;
    };
    if (is_connected && !np->is_connecting) return list();
    const bool connecting = np->is_connecting && np->is_connecting(np->user);
    // Connects only when no connection exists or is under way, so repeated refreshes do not start
    // a second attempt.
    if (!connecting && !is_connected && np->connect) np->connect(np->user);
    // The request is also made while the connection is still being set up. The status comes
    // afterwards and stays until upkeep_status clears or replaces it.
    list();
    if (!is_connected) np_set_status(m, kConnecting);
}

void np_refresh_lobby_list(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!m) return;
    // The LAN list needs no lobby server, so this branch does not connect and clears any earlier
    // connection message.
    if (m->netplay_mode == kLanMode) {
        if (np && np->set_list_source) np->set_list_source(np->user, 1);
        if (np && np->request_lobby_list) np->request_lobby_list(np->user);
        m->list_requested = 1;
        np_set_status(m, "");
    } else {
        np_connect_and_list(m);
    }
    // The selection is an index into the old list and could point to a different lobby in the new
    // one.
    m->selected_lobby = -1;
}

// Rebuilds the address list, then chooses the address to host on. The service's list is read until
// it ends or reaches eight entries, and the single-address query is used only if that gave
// nothing.
void np_refresh_host_ip(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np) return;
    m->local_address_count = 0;
    for (int i = 0; np->local_address_at && i < kMaxAddresses; ++i) {
        LocalAddress entry{};
        if (!np->local_address_at(np->user, i, &entry)) break;
        // The service filled these fields, so the terminators are forced before they are read as
        // strings.
        entry.address[sizeof entry.address - 1] = '\0';
        entry.label[sizeof entry.label - 1] = '\0';
        if (entry.address[0]) add_address(m, entry.address, entry.label);
    }
    if (m->local_address_count == 0 && np->query_local_address) {
        char address[64] = {};
        if (np->query_local_address(np->user, address, sizeof address) && address[0]) {
            address[sizeof address - 1] = '\0';
            add_address(m, address, "Local network");
        }
    }
    // preferred_ip is left alone here, so the user's choice can be matched again once addresses
    // come back.
    if (m->local_address_count == 0) return launcher_text_set(m->host_ip, "Unavailable");
    // The stored preference comes first, then the address shown so far. If neither is in the new
    // list, the first entry is used and becomes the preference as well.
    const char* wanted = m->preferred_ip[0] ? m->preferred_ip : m->host_ip;
    const LocalAddress* chosen = &m->local_addresses[0];
    for (int i = 0; i < m->local_address_count; ++i) {
        if (std::strcmp(m->local_addresses[i].address, wanted) == 0) {
            chosen = &m->local_addresses[i];
            break;
        }
    }
    char address[64];
    launcher_text_set(address, chosen->address);
    launcher_text_set(m->host_ip, address);
    launcher_text_set(m->preferred_ip, address);
}

void np_join_selected(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np) return;
    if (m->selected_lobby < 0) return np_set_status(m, "Select a lobby from the server list.");
    LobbyListing lobby{};
    // The lobby is read again at the moment of joining, because the list may have changed since
    // the row was clicked.
    if (!np->get_lobby || !np->get_lobby(np->user, m->selected_lobby, &lobby)) {
        return np_set_status(m, "Selected lobby is no longer available.");
    }
    lobby.id[sizeof lobby.id - 1] = '\0';
    // A locked lobby stops here and opens the password dialog with an empty field; no join is
    // attempted yet.
    if (lobby.locked) {
        m->join_password[0] = '\0';
        m->password_dialog_open = 1;
        return;
    }
    if (!np->join_lobby) return;
    char bind[64];
    // The local UDP port has to be settled before the join, since its bind text is one of the
    // join's arguments.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) < 0) return np_set_status(m, kNoBind);
    const int r = np->join_lobby(np->user, lobby.id, "", bind);
    // Only a result of 0 enters the room. The value -3 gets its own message and every other value
    // the general one.
    if (r == 0) return np_enter_room(m, lobby);
    np_set_status(m, r == -3 ? "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."
                             : "Could not join lobby.");
}

// Runs on every layout but calls the service only when the text differs from the last one sent or
// the connection is new.
void np_push_blocks(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np || !np->set_blocked_list) return;
    char list[kBlockedSize];
    recomp_moderation_blocked_list(list, sizeof list);
    if (!connected(*np)) {
        s_was_connected = false;  // sent again after the next connection
        return;
    }
    // The connection flag is tested first, so after a reconnect the list goes out even if it is
    // unchanged or empty. An emptied list is sent too, which lets the service drop earlier blocks.
    if (s_was_connected && std::strcmp(list, s_last) == 0) return;
    s_was_connected = true;
    std::memcpy(s_last, list, sizeof list);
    np->set_blocked_list(np->user, list);
}

}  // namespace kelvarune::launcher
