/*
 * Draws the two halves of the lobby settings dialog directly from the model and the netplay
 * service's callback table. The room half picks its layout by whether the room is LAN and shows
 * its addresses as read-only lines that can be copied. The settings half first copies the room's
 * values into the model and then draws its rows over them, so that copy has to come before the
 * rows. A guest repeats the copy on every draw; the host takes it once per sync flag and from then
 * on sends edits out through the service. Service entries are optional and are tested before they
 * are called.
 */
#include "launcher/ui/netplay/lobby/lobby_settings.h"

#include <cfloat>
#include <cstring>
#include <string>

#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/netplay/lobby/lobby_match_rules.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {

bool g_lobby_settings_synced = false;

namespace {

using Service = RecompLauncherCNetplayCallbacks;

constexpr float kPortWidth = 96;
constexpr float kFieldGap = 8;
constexpr float kHelpWrap = 360;
// Multiplies each colour channel of a read-only frame, so a control channel of 0.40 is drawn as
// 0.26.
constexpr float kFrameShade = 0.65f;
constexpr float kNumberWidth = 140;
// Shown when the room address names no port; here it only fills the read-only Port field.
constexpr const char* kDefaultPort = "7777";

constexpr const char* kForwardingHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
    "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
    "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
    "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";
constexpr const char* kManualDelayTip =
    "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: "
    "use "
    "the frame value to the right for every player.";
// The literals are cut after each hex escape on purpose: an escape takes in every hex digit that
// follows, so the section sign joined to "59" would become one oversized character. The text only
// describes the delay rules, and nothing here computes them. By its delay-sync formula an RTT of
// 60 ms gives ceil(1.8) + 3 = 5 frames, as 33.3 ms is two frames at 60 Hz and so turns a round
// trip into one-way frames.
constexpr const char* kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer "
    "RTT "
    "(\xC2\xA7"
    "59/\xC2\xA7"
    "60 WAN-aware):\n  0\xE2\x80\x93"
    "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93"
    "80 \xE2\x86\x92 5, "
    "80\xE2\x80\x93"
    "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93"
    "160 \xE2\x86\x92 8, 160\xE2\x80\x93"
    "200 \xE2\x86\x92 9, "
    "200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / "
    "33.3) + "
    "3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";
constexpr const char* kManualPredictionTip =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value to "
    "the right.\n\nLocked when Disable Rollback is on (delay-sync).";
// By the rule quoted here a delay of 7 gives P = 11, while a delay of 1 gives 5, which the clamp
// raises to 6.
constexpr const char* kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the "
    "buffer "
    "refills; sustained freezes raise delay.";
constexpr const char* kMultitapTip =
    "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
    "faithful digital taps. Peers apply the host setting at launch.";

// A tooltip wrapped at `wrap`, after the normal hover delay and only while the item is enabled.
void delayed_tooltip(const char* text, float wrap) {
    // ImGui's plain hover test is false for a disabled item. The timer counts seconds of unbroken
    // hovering, so sweeping the mouse across a row opens nothing.
    if (!ImGui::IsItemHovered() || GImGui->HoveredIdTimer < 0.40f) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// A square as high as a normal field, so it lines up at the end of a row. The id is also the
// label: ImGui shows only what precedes "##", so "?##input_delay_help" draws as "?" and still has
// an id of its own. The callers ignore the click and hang a tooltip on the button.
bool help_button(const char* id) {
    const float side = ImGui::GetFrameHeight();
    return ui_button(id, ImVec2(side, side));
}

// --- Room panel ---

struct Address {
    std::string host, port;
};

// Splits at the last colon: "host:7000" gives "host" and "7000", "host" alone gets the default
// port, and "host:" gives an empty port.
Address split_address(const char* room_address) {
    const std::string text = room_address;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return {text, kDefaultPort};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

void fetch_public_address(LauncherModel* m, const Service* s) {
    if (m->public_address_fetched) return;
    // Marked before the query runs, so a failed lookup is not repeated on each draw. The buffer is
    // emptied first, which lets a service that reports success but writes nothing still end up as
    // "Unavailable".
    m->public_address_fetched = 1;
    m->public_address[0] = '\0';
    const bool got = s && s->query_public_address &&
                     s->query_public_address(s->user, m->public_address, sizeof m->public_address);
    if (!got || !m->public_address[0]) launcher_text_set(m->public_address, "Unavailable");
}

void lan_panel(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    fetch_public_address(m, s);
    const Address a = split_address(m->room_address);
    const float w = ImGui::GetContentRegionAvail().x;
    const float x0 = ImGui::GetCursorPosX();
    np_label(t.text_dim, "LAN IP Address");
    // Puts the label above the port field. With w = 400 the address field is 296 wide, the gap 8,
    // and both the label and the field start 304 from the left.
    ImGui::SameLine(x0 + w - kPortWidth);
    np_label(t.text_dim, "Port");
    np_copyable_readonly_input("##lobby_ip", a.host.c_str(), ImVec2(w - kPortWidth - kFieldGap, 0), t);
    ImGui::SameLine(0, kFieldGap);
    np_copyable_readonly_input("##lobby_port", a.port.c_str(), ImVec2(kPortWidth, 0), t);
    ImGui::Spacing();
    np_label(t.text_dim, "Public IP Address");
    // Leaves room for the gap and the square help button on the same line.
    np_copyable_readonly_input("##lobby_public_ip", m->public_address,
                               ImVec2(w - ImGui::GetFrameHeight() - kFieldGap, 0), t);
    ImGui::SameLine(0, kFieldGap);
    help_button("?");
    delayed_tooltip(kForwardingHelp, kHelpWrap);
}

// The service's current URL wins, then the text in the model, then a fixed phrase, so the result
// is never null or empty. The pointer may belong to the service or the model, and the caller
// copies it before use.
const char* server_text(const LauncherModel* m, const Service* s) {
    const char* url = s && s->current_lobby_url ? s->current_lobby_url(s->user) : nullptr;
    if (url && *url) return url;
    return m->netplay_service_text[0] ? m->netplay_service_text : "lobby server";
}

void online_panel(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    np_label(t.text_dim, "Lobby Server");
    char server[256];
    launcher_text_set(server, server_text(m, s));
    // A tiny negative width is ImGui's way to stretch an item to the right edge; zero would leave
    // the default width.
    np_copyable_readonly_input("##lobby_server", server, ImVec2(-FLT_MIN, 0), t);
    if (!s || !s->relay_info) return;
    // Emptied before asking so that a relay from an earlier draw cannot linger. If the service
    // fails or writes nothing, the whole Match Relay block is left out.
    m->relay_text[0] = '\0';
    if (!s->relay_info(s->user, m->relay_text, sizeof m->relay_text) || !m->relay_text[0]) return;
    ImGui::Spacing();
    np_label(t.text_dim, "Match Relay");
    np_label(t.text, m->relay_text, ImGui::GetContentRegionAvail().x);
}

// --- Match settings ---

void copy_from_room(LauncherModel* m, const Service* s, bool host) {
    // The host copies once, because copying on each draw could overwrite a value being edited with
    // what the service still holds. Guests copy every time and so follow the host's changes.
    if (host && g_lobby_settings_synced) return;
    if (host) g_lobby_settings_synced = true;
    if (s->room_input_delay) m->input_delay = lobby_clamp_input_delay(s->room_input_delay(s->user));
    if (s->room_input_prediction)
        m->input_prediction = lobby_clamp_input_prediction(s->room_input_prediction(s->user));
    if (s->room_rollback) m->rollback_enabled = s->room_rollback(s->user) != 0;
}

// Looks up the label by id, not by index, since the two may differ. Entries without a label are
// passed over, and an id that matches none keeps the "Unsupported" text. The caller has already
// checked that the label entry exists.
const char* connection_preview(const Service* s, int n, int current) {
    const char* preview = "Unsupported connection type";
    for (int i = 0; i < n; ++i) {
        int id = 0;
        const char* label = s->connection_type_label(s->user, i, &id);
        if (label && id == current) preview = label;
    }
    return preview;
}

void connection_type(const Service* s) {
    if (!s->connection_type_count || !s->connection_type_label || !s->connection_type) return;
    const int n = s->connection_type_count(s->user);
    if (n <= 0) return;
    const int current = s->connection_type(s->user);
    const bool open = ImGui::BeginCombo("Connection type", connection_preview(s, n, current));
    record_last_item("Connection type");
    // EndCombo may only be called for a combo that is open.
    if (!open) return;
    for (int i = 0; i < n; ++i) {
        int id = 0;
        const char* label = s->connection_type_label(s->user, i, &id);
        if (!label) continue;
        // Keeps the ImGui ids apart even if two types carry the same label.
        ImGui::PushID(i);
        // The choice is only sent, not stored here; the next draw asks the service again which
        // type is current.
        if (ImGui::Selectable(label, id == current) && s->set_connection_type) s->set_connection_type(s->user, id);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// A frames field: a changed value and the end of an edit both clamp, store and send it.
void frames_field(const char* id, int32_t* value, int (*clamp)(int), void (*send)(void*, int), const Service* s) {
    ImGui::SetNextItemWidth(kNumberWidth);
    // Edits go to a copy, so the model never holds a value that has not been clamped.
    int v = *value;
    const bool changed = ImGui::InputInt(id, &v, 1);
    record_last_item(id);
    // Without this return the value would be sent on every draw.
    if (!changed && !ImGui::IsItemDeactivatedAfterEdit()) return;
    *value = clamp(v);
    if (send) send(s->user, *value);
}

void row_heading(const LauncherTheme& t, const char* label) {
    np_label(t.text, label);
    ImGui::SameLine();
    np_label(t.text_dim, "(frames)");
}

// The checkbox changes only the model; the frame value is what goes to the service. The disabled
// block starts after the checkbox, so the host can always switch manual delay back on.
void delay_row(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    row_heading(t, "Manual Input Delay");
    bool manual = m->manual_input_delay != 0;
    if (ImGui::Checkbox("##manual_input_delay", &manual)) m->manual_input_delay = manual;
    record_last_item("##manual_input_delay");
    delayed_tooltip(kManualDelayTip, kHelpWrap);
    ImGui::BeginDisabled(!manual);
    ImGui::SameLine();
    frames_field("##lobby_input_delay", &m->input_delay, lobby_clamp_input_delay, s->set_room_input_delay, s);
    ImGui::SameLine();
    help_button("?##input_delay_help");
    delayed_tooltip(kDelayHelp, kHelpWrap);
    ImGui::EndDisabled();
}

void prediction_row(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    ImGui::Spacing();
    row_heading(t, "Manual Input Prediction");
    // Two nested blocks: with rollback off the checkbox is locked too, and with rollback on the
    // checkbox alone decides whether the field is live. An inner block cannot enable what an outer
    // one disabled, and each needs its own EndDisabled.
    ImGui::BeginDisabled(!m->rollback_enabled);
    bool manual = m->manual_input_prediction != 0;
    if (ImGui::Checkbox("##manual_input_prediction", &manual)) m->manual_input_prediction = manual;
    record_last_item("##manual_input_prediction");
    delayed_tooltip(kManualPredictionTip, kHelpWrap);
    ImGui::BeginDisabled(!manual);
    ImGui::SameLine();
    frames_field("##lobby_input_prediction", &m->input_prediction, lobby_clamp_input_prediction,
                 s->set_room_input_prediction, s);
    ImGui::SameLine();
    help_button("?##input_prediction_help");
    delayed_tooltip(kPredictionHelp, kHelpWrap);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
}

void multitap_row(LauncherModel* m, const Service* s) {
    if (!launcher_model_multitap_analog_available(m)) return;
    ImGui::Spacing();
    // The room's value wins over the local setting, so a guest sees what the host chose. A click
    // writes both, which keeps the local setting in step when the service has no such entry.
    bool on = s->room_multitap_analog ? s->room_multitap_analog(s->user) != 0 : m->settings.multitap_analog != 0;
    if (ImGui::Checkbox("Multitap analog (hack)", &on)) {
        m->settings.multitap_analog = on;
        if (s->set_room_multitap_analog) s->set_room_multitap_analog(s->user, on);
    }
    record_last_item("Multitap analog (hack)");
    delayed_tooltip(kMultitapTip, kHelpWrap);
}

}  // namespace

void np_copyable_readonly_input(const char* id, const char* text, const ImVec2& size, const LauncherTheme& t) {
    LauncherColor frame = t.control;
    frame.r *= kFrameShade, frame.g *= kFrameShade, frame.b *= kFrameShade;
    const ImVec4 bg = theme_colour(frame);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
    // Normal, hovered and active share one colour, so the field does not light up like an editable
    // one.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
    // InputText wants a writable buffer with its terminator counted, hence the copy and the + 1.
    // The copy can be dropped after the call because the field is read-only. A null text shows as
    // empty.
    std::string buffer = text ? text : "";
    if (size.x != 0) ImGui::SetNextItemWidth(size.x);
    ImGui::InputText(id, buffer.data(), buffer.size() + 1, ImGuiInputTextFlags_ReadOnly);
    record_last_item((std::string(id) + "=" + buffer).c_str());  // the tests read what it shows
    // Has to match the four colours pushed above.
    ImGui::PopStyleColor(4);
}

void draw_lobby_room_panel(LauncherModel* m, const LauncherTheme& t, const Service* s) {
    if (!m) return;
    np_label(t.highlight, "ROOM");
    ImGui::Spacing();
    if (m->room_is_lan)
        lan_panel(m, t, s);
    else
        online_panel(m, t, s);
}

void draw_lobby_match_settings(LauncherModel* m, const LauncherTheme& t, const Service* s, bool host) {
    if (!m || !s) return;
    np_label(t.highlight, "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine(0, 0);
        np_label(t.text_dim, " (set by the host)");
    }
    ImGui::Spacing();
    copy_from_room(m, s, host);
    // Greys out every row for a guest, whatever the rows' own blocks say.
    ImGui::BeginDisabled(!host);
    connection_type(s);
    delay_row(m, t, s);
    prediction_row(m, t, s);
    multitap_row(m, s);
    ImGui::EndDisabled();
}

}  // namespace kelvarune::launcher
