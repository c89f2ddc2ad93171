/*
 * Draws the screens between choosing netplay and seeing the lobby browser, plus the dialog for the
 * lobby server address. The mode page and the sign-in page poll the service first and then read
 * its sign-in state, so they follow a sign-in without a click. LAN and online both end in the
 * browser view and differ in the netplay_mode they leave in the model. Online passes through the
 * sign-in page when the server offers sign-in and the user is not signed in yet. Two file-level
 * clocks time the waits from frame to frame.
 */
#include "launcher/ui/netplay/browser/mode_page.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "launcher/launcher_text.h"
#include "launcher/ui/netplay/browser/browser.h"
#include "launcher/ui/netplay/browser/network_settings.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr int kBrowserView = 3;
constexpr int kModeView = 8;
constexpr int kSigninView = 9;
// Seconds during which a saved sign-in is checked with the online card disabled; after that the
// card can be pressed although the check still runs.
constexpr double kQuietSeconds = 5;
constexpr double kRetrySeconds = 10;
constexpr float kCardHeight = 150;
constexpr float kPageWrap = 640;

constexpr char kOfferedBody[] =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
constexpr char kGuestBody[] =
    "Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.";
constexpr char kChecking[] = "Checking your saved sign-in\xE2\x80\xA6";

// When the quiet check of a saved sign-in began on the mode page, and when view 9 began to wait
// for the browser; 0 while not running.
double quiet_signin_since = 0;
double s_signin_waiting_since = 0;

int signin_state(const RecompLauncherCNetplayCallbacks* np) {
    return np && np->signin_state ? np->signin_state(np->user) : 0;
}

// A sign-in counts as offered only when the service can also start one and report its state.
// Otherwise the online card goes straight to the browser as a guest.
bool signin_offered(const RecompLauncherCNetplayCallbacks* np) {
    return np && np->start_signin && np->signin_state && np->signin_offered && np->signin_offered(np->user) != 0;
}

void poll(const RecompLauncherCNetplayCallbacks* np) {
    if (np && np->poll) np->poll(np->user);
}

// Mode 2 is online play. Both ways into the browser clear list_requested, so a request noted under
// the other mode does not carry over.
void go_online(LauncherModel* m) {
    m->netplay_mode = 2;
    m->list_requested = 0;
    np_set_status(m, "Connecting to lobby server\xE2\x80\xA6");
    launcher_model_set_view(m, kBrowserView);
}

// Mode 1 covers LAN and Direct IP. The status is emptied so a message from an earlier online
// attempt does not stay on show.
void choose_lan(LauncherModel* m) {
    m->list_requested = 0;
    m->netplay_mode = 1;
    np_set_status(m, "");
    launcher_model_set_view(m, kBrowserView);
}

void online_card(LauncherModel* m, const LauncherTheme& t, float w, bool offered, int state, bool quiet) {
    const bool checking = offered && state == kNpSigninWaiting;
    const char* body = !offered ? kGuestBody : checking && quiet ? kChecking : kOfferedBody;
    ImGui::BeginDisabled(checking && quiet);
    const bool clicked = np_mode_card(t, "online", "Online Netplay", body, w, true);
    ImGui::EndDisabled();
    if (!clicked) return;
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    // The state is asked for again at the click, since `state` was read earlier in the frame.
    if (!offered || signin_state(np) == kNpSignedIn) {
        go_online(m);
    } else {
        launcher_model_set_view(m, kSigninView);
    }
}

void signin_line(LauncherModel* m, const LauncherTheme& t, bool checking, bool quiet, int state) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    // np is used unchecked because the mode page returns early without a service. Signed in is
    // tested before `checking`, which comes from an earlier read in the frame than `state`.
    if (state == kNpSignedIn) {
        const char* name = np->account_name ? np->account_name(np->user) : nullptr;
        char shown[128];
        np_display_untrusted(name, shown, sizeof shown);
        np_label(t.text_dim, "Signed in as");
        ImGui::SameLine(0, 6);
        np_text(t.good, shown);
    } else if (checking) {
        np_label(t.text_dim,
                 quiet ? kChecking
                       : "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.");
    } else if (state == kNpSigninFailed) {
        const char* error = np->signin_error ? np->signin_error(np->user) : nullptr;
        char clean[256];
        np_untrusted_text(error, clean, sizeof clean);
        // The dash appears only with a reason to follow it; an empty error gives just "Not signed
        // in".
        const std::string line = std::string("Not signed in") + (clean[0] ? " \xE2\x80\x94 " : "") + clean;
        np_text(t.warn, line.c_str(), 760);
    }
}

void waiting_for_browser(LauncherModel* m, const LauncherTheme& t) {
    const double now = ImGui::GetTime();
    // Starts the clock on the first waiting frame; the sign-in page sets it back to 0 once it
    // draws any other state.
    if (s_signin_waiting_since == 0) s_signin_waiting_since = now;
    np_label(t.highlight, "Waiting for Discord\xE2\x80\xA6");
    np_label(t.text_dim,
             "Finish signing in on the page that opened in your browser. This screen will move on by itself.",
             kPageWrap);
    if (now - s_signin_waiting_since <= kRetrySeconds) return;
    np_label(t.text_dim, "Still waiting. If the browser never opened, or you closed the page, start again:",
             kPageWrap);
    if (ui_button("Retry Discord Sign In", ImVec2(240, 36))) {
        // Restarting the clock hides the button for another ten seconds, so a retry gets time to
        // work.
        s_signin_waiting_since = now;
        const RecompLauncherCNetplayCallbacks* np = np_service(m);
        if (np && np->start_signin) np->start_signin(np->user);
    }
}

// The service gets the new address before np_connect_and_list runs, and the file is written from
// the same model text.
void save_url(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (np && np->set_lobby_url) np->set_lobby_url(np->user, m->netplay_service_text);
    np_save_network_settings(m);
    np_connect_and_list(m);
    m->network_dialog_open = 0;
}

}  // namespace

void draw_netplay_view(LauncherModel* m) {
    if (!m || !m->netplay_view_names || m->netplay_view_count <= 1) return;
    const int count = std::min(m->netplay_view_count, 16);
    // A reference into the settings: a bad index is reset to 0 before it looks up a name, and a
    // pick below is stored at once.
    int& index = m->settings.netplay_view_index;
    if (index < 0 || index >= count) index = 0;
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("Your display##netplay_view", m->netplay_view_names[index])) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(m->netplay_view_names[i], i == index)) index = i;
            record_last_item(m->netplay_view_names[i]);
        }
        ImGui::EndCombo();
    }
    record_last_item("Your display##netplay_view");
    np_tooltip("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

// The invisible button supplies click, hover and focus, while the look is painted over the same
// rectangle through the draw list. The corner has to be read before the button, which moves the
// cursor on.
bool np_mode_card(const LauncherTheme& t, const char* id, const char* title, const char* body, float width,
                  bool accent) {
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, kCardHeight));
    record_last_item(title);
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    const ImVec2 q(p.x + width, p.y + kCardHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, q, theme_u32(lit ? t.panel_hover : t.panel), 10);
    const LauncherColor& edge = lit ? (accent ? t.accent : t.focus) : t.border;
    draw->AddRect(p, q, theme_u32(edge), 10, 0, lit ? 2.0f : 1.0f);
    draw->AddText(ImVec2(p.x + 20, p.y + 18), theme_u32(accent ? t.highlight : t.text), title);
    // A null font and size 0 mean the current font and size. The text wraps 68 short of the card's
    // width, so a 420 card has lines of 352.
    draw->AddText(nullptr, 0, ImVec2(p.x + 20, p.y + 50), theme_u32(t.text_dim), body, nullptr, width - 48 - 20);
    ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + 14));
    ImGui::PopID();
    return clicked;
}

void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& t) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np) return;
    draw_netplay_view(m);
    poll(np);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Two cards and their gap of 24 must fit: with 800 available each is 385 wide, 794 together.
    // Above 900 they stay at 420.
    const float w = avail > 900 ? 420 : (avail - 30) / 2;
    np_text(t.highlight, "NETPLAY");
    np_label(t.text_dim, "How do you want to play? You can change this any time by coming back here.",
             std::min(760.0f, avail));
    ImGui::Dummy(ImVec2(0, 18));

    const bool offered = signin_offered(np);
    const int state = signin_state(np);
    const bool checking = offered && state == kNpSigninWaiting;
    const double now = ImGui::GetTime();
    // The clock starts on the first checking frame and is cleared on the next frame drawn without
    // a check, so a later check gets its full five seconds.
    if (!checking) {
        quiet_signin_since = 0;
    } else if (quiet_signin_since == 0) {
        quiet_signin_since = now;
    }
    const bool quiet = checking && now - quiet_signin_since <= kQuietSeconds;

    // The cards are placed by hand from this corner because np_mode_card leaves the cursor below
    // itself. The sign-in line sits 190 down, 40 under cards that are 150 high.
    const ImVec2 top = ImGui::GetCursorPos();
    if (np_mode_card(t, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No account, "
                     "no lobby server.",
                     w, false)) {
        choose_lan(m);
    }
    ImGui::SetCursorPos(ImVec2(top.x + w + 24, top.y));
    online_card(m, t, w, offered, state, quiet);
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
    signin_line(m, t, checking, quiet, signin_state(np));
}

void draw_netplay_signin_page(LauncherModel* m, const LauncherTheme& t) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np) return;
    poll(np);
    const int state = signin_state(np);
    // Success moves on to the browser however the sign-in was started, and nothing more of this
    // page is drawn.
    if (state == kNpSignedIn) return go_online(m);
    np_text(t.highlight, "SIGN IN");
    np_label(t.text,
             "Signing in with Discord gives you a name that is yours across sessions and devices, on this server and "
             "any other that uses it.",
             kPageWrap);
    ImGui::Spacing();
    np_label(t.text_dim,
             "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and pick those "
             "to play without signing in.",
             kPageWrap);
    ImGui::Dummy(ImVec2(0, 16));
    if (state == kNpSigninWaiting) {
        waiting_for_browser(m, t);
    } else {
        // No wait is running in this branch, so the next one starts its ten seconds afresh.
        s_signin_waiting_since = 0;
        if (ui_button("Sign in with Discord", ImVec2(240, 40)) && np->start_signin) np->start_signin(np->user);
        const char* error = np->signin_error ? np->signin_error(np->user) : nullptr;
        if (state == kNpSigninFailed && error && *error) {
            char clean[256];
            np_untrusted_text(error, clean, sizeof clean);
            np_text(t.warn, clean, kPageWrap);
        }
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (ui_button("Back", ImVec2(120, 34))) launcher_model_set_view(m, kModeView);
}

void draw_netplay_network_modal(LauncherModel* m, const LauncherTheme& t) {
    if (!m || !np_begin_modal("Network Settings", m->network_dialog_open != 0, 520)) return;
    np_label(t.text_dim, "Lobby server URL");
    ImGui::SetNextItemWidth(440);
    // The field edits the model's text in place, which is why Cancel has to put back the address
    // the service is using.
    const bool enter = ImGui::InputText("##lobby_server_url", m->netplay_service_text, sizeof m->netplay_service_text,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    record_last_item("##lobby_server_url");
    if (ui_button("Cancel", ImVec2(120, 0))) {
        const RecompLauncherCNetplayCallbacks* np = np_service(m);
        launcher_text_set(m->netplay_service_text,
                          np && np->current_lobby_url ? np->current_lobby_url(np->user) : nullptr);
        m->network_dialog_open = 0;
    }
    ImGui::SameLine();
    const bool has_url = m->netplay_service_text[0] != '\0';
    ImGui::BeginDisabled(!has_url);
    const bool save = ui_button("Save", ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter does not go through the disabled Save button, so the empty address is ruled out here
    // as well.
    if ((save || enter) && has_url) save_url(m);
    // Cancel and Save both clear the flag above; the popup is closed here while it is still the
    // current one, before np_end_modal.
    if (!m->network_dialog_open) ImGui::CloseCurrentPopup();
    np_end_modal();
}

}  // namespace kelvarune::launcher
