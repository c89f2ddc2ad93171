/*
 * Draws the netplay dialogs and the per-player context menu in immediate mode: each frame reads
 * open flags, texts and errors from LauncherModel and writes the user's changes back. A menu entry
 * either stores a moderation level at once or fills model fields and raises a flag, and the
 * matching modal draws from that flag. Service callbacks are optional, so each is tested before it
 * is called, by the function itself or by its caller. Names and messages from the service or other
 * players go through np_display_untrusted or np_untrusted_text before they are drawn.
 */
#include "launcher/ui/netplay/people/player_menu.h"

#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_text.h"
#include "launcher/netplay/moderation.h"
#include "launcher/platform/recomp_emoji.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kNameWrap = 360;
constexpr float kInputWidth = 320;
constexpr float kButton = 120;
constexpr float kGap = 6;
// Follows the array in player_menu.h, seven entries now, so a new reason appears in the combo
// without a change here.
constexpr int kReasonCount = static_cast<int>(sizeof(kReasons) / sizeof(kReasons[0]));
constexpr char kNameRefused[] = "That name can't be used. Please pick another one.";

const char* text_or_empty(const char* text) { return text ? text : ""; }

// The sign-in state while the service offers sign-in, else -1.
int offered_signin_state(const LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    // No service, a missing callback and a service that does not offer sign-in all end as -1,
    // which makes the name dialog leave out its account section.
    if (!np || !np->signin_state || !np->signin_offered || !np->signin_offered(np->user)) return -1;
    return np->signin_state(np->user);
}

// The only place that builds the default title. save_name rebuilds the old title with it to
// recognise an untouched default, so both uses must give the same text.
void lobby_title(const char* name, char (&out)[96]) { std::snprintf(out, sizeof out, "%s's Lobby", name); }

void separator_block() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// The account line of a signed-in user, with Sign out.
void signed_in_section(LauncherModel* m, const LauncherTheme& t, const RecompLauncherCNetplayCallbacks& np) {
    // Either callback may be missing or return null or an empty text. Without a name the line
    // reads "Signed in", and without a handle the @ part is left out.
    const char* name = np.account_name ? np.account_name(np.user) : nullptr;
    const char* handle = np.account_handle ? np.account_handle(np.user) : nullptr;
    char shown[128];
    np_display_untrusted(name && *name ? name : "Signed in", shown, sizeof shown);
    np_label(t.text_dim, "Signed in as");
    ImGui::SameLine(0, kGap);
    np_text(t.good, shown);
    if (handle && *handle) {
        char at[96];
        char clean[64];
        np_untrusted_text(handle, clean, sizeof clean);
        // The cleaned handle has at most 63 characters, so with the @ and the terminator it needs
        // 65 of the 96 bytes.
        std::snprintf(at, sizeof at, "@%s", clean);
        ImGui::SameLine(0, kGap);
        np_text(t.text_dim, at);
    }
    if (ui_button("Sign out", ImVec2(kButton, 0))) {
        if (np.sign_out) np.sign_out(np.user);
        // An error left under the name field concerned the account just signed out, so it goes
        // too.
        m->name_error[0] = '\0';
    }
    separator_block();
}

void signed_out_section(LauncherModel* m, const LauncherTheme& t, const RecompLauncherCNetplayCallbacks& np,
                        int state) {
    // No button is drawn while waiting, so a second sign-in cannot be started from here on top of
    // a pending one.
    if (state == kNpSigninWaiting) {
        np_label(t.highlight, "Waiting for Discord\xE2\x80\xA6");
        np_label(t.text_dim, "Finish signing in on the page that opened in your browser, then come back here.", kNameWrap);
    } else {
        np_label(t.text_dim,
                 "Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you can play as a "
                 "guest.",
                 kNameWrap);
        if (ui_button("Sign in with Discord", ImVec2(200, 0)) && np.start_signin) {
            // Non-zero means the sign-in did not start. The reason goes to name_error, which the
            // dialog draws below the name field.
            if (np.start_signin(np.user) != 0) {
                const char* error = np.signin_error ? np.signin_error(np.user) : nullptr;
                np_untrusted_text(error && *error ? error : "Could not start the sign-in.", m->name_error,
                                  sizeof m->name_error);
            } else {
                m->name_error[0] = '\0';
            }
        }
        // A sign-in that started can still fail later. That failure is read from the service each
        // frame and is not stored in the model, so it disappears as soon as the state changes.
        const char* error = np.signin_error ? np.signin_error(np.user) : nullptr;
        if (state == kNpSigninFailed && error && *error) {
            char clean[256];
            np_untrusted_text(error, clean, sizeof clean);
            np_text(t.warn, clean, kNameWrap);
        }
    }
    separator_block();
}

// Each refusal returns early with name_error set and the dialog still open. Only a run to the end
// clears the flag that closes it.
void save_name(LauncherModel* m, bool account) {
    if (np_name_refused(m, m->netplay_player_name)) {
        launcher_text_set(m->name_error, kNameRefused);
        return;
    }
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (account) {
        // The service can still turn down a name that passed the check above, so it is asked
        // before the player name is passed on.
        if (np && np->set_account_name && np->set_account_name(np->user, m->netplay_player_name) != 0) {
            launcher_text_set(m->name_error, kNameRefused);
            return;
        }
        // The account branch leaves settings.netplay_name alone, so the guest name is still there
        // after signing out.
        if (np && np->set_player_name) np->set_player_name(np->user, m->netplay_player_name);
    } else {
        // The old title has to be built before the setting is overwritten below. Going from "Ann"
        // to "Bob" turns "Ann's Lobby" into "Bob's Lobby", while a typed "Friday games" differs
        // from the old title and stays. An empty title counts as untouched.
        char old_title[96];
        lobby_title(m->settings.netplay_name, old_title);
        // A lobby name the user typed stays; the untouched default follows the player name.
        const bool typed = m->host_lobby_name[0] && std::strcmp(m->host_lobby_name, old_title) != 0;
        launcher_text_set(m->settings.netplay_name, m->netplay_player_name);
        if (!typed) {
            char title[96];
            // Read after the setting is stored, so this is the new name unless a signed-in
            // account's name takes precedence.
            lobby_title(np_effective_name(m), title);
            launcher_text_set(m->host_lobby_name, title);
        }
        if (np && np->set_player_name) np->set_player_name(np->user, m->settings.netplay_name);
    }
    m->name_dialog_open = 0;
    m->name_error[0] = '\0';
}

// Puts the name in use back into the edit buffer, so a discarded edit is not there when the dialog
// opens again.
void cancel_name(LauncherModel* m) {
    launcher_text_set(m->netplay_player_name, np_effective_name(m));
    m->name_dialog_open = 0;
    m->name_error[0] = '\0';
    if (m->netplay_player_name[0]) return;
    // Netplay without a name is abandoned; the browser asks again next time.
    m->name_prompted = 0;
    launcher_model_set_view(m, 0);
}

// `level` is what a click stores, not the current level: 0 removes the entry, 1 ignores and 2
// blocks. The tooltip call is not told which item it belongs to, so it stays after the menu item
// with no other item between them.
void moderation_item(const char* label, bool checked, bool enabled, const char* tip, const char* id,
                     const char* name, int level) {
    if (ImGui::MenuItem(label, nullptr, checked, enabled)) recomp_moderation_set(id, name, level);
    record_last_item(label);
    np_tooltip(tip);
}

// The context popup is gone by the time the dialog draws, so the message id and sender are copied
// into the model. Note, error and reason are reset so that nothing carries over from an earlier
// report.
void report_item(LauncherModel* m, const char* name, const char* message_id) {
    if (ImGui::MenuItem("Report Message...")) {
        launcher_text_set(m->report_message_id, message_id);
        launcher_text_set(m->report_sender, name);
        m->report_note[0] = '\0';
        m->report_error[0] = '\0';
        m->report_reason = 0;
        m->report_dialog_open = 1;
    }
    record_last_item("Report Message...");
    np_tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not text from "
               "here.");
}

void moderation_row(int index, const LauncherTheme& t, bool* removed) {
    char id[40] = {};
    char label[64] = {};
    int level = 0;
    if (!recomp_moderation_get(index, id, sizeof id, label, sizeof label, &level)) return;
    // Each row's button has the same label, so the row index is what gives it an id of its own.
    ImGui::PushID(index);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    char shown[96];
    np_display_untrusted(label[0] ? label : "(unknown)", shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    record_last_item(shown);
    ImGui::TableNextColumn();
    if (level == 2) {
        np_label(t.warn, "Blocked");
    } else {
        np_label(t.text_dim, "Ignored");
    }
    ImGui::TableNextColumn();
    if (ui_button("Remove", ImVec2(84, 0))) {
        // Storing level 0 takes the entry off the list, so the caller is told to stop walking it
        // by index.
        recomp_moderation_set(id, label, 0);
        *removed = true;
    }
    ImGui::PopID();
}

// Relies on its caller twice: can_send has shown that the callback exists, and the reason index
// was brought into range earlier in the same frame. Only the message id, reason code and note are
// passed on, and a failure keeps the dialog open with the input intact.
void send_report(LauncherModel* m, const RecompLauncherCNetplayCallbacks& np) {
    const char* ids[1] = {m->report_message_id};
    if (np.report_messages(np.user, ids, 1, kReasons[m->report_reason].code, m->report_note) != 0) {
        launcher_text_set(m->report_error, "Could not send the report. Are you still connected?");
        return;
    }
    m->report_dialog_open = 0;
    np_set_status(m, "Report sent to the moderation queue.");
}

}  // namespace

// The result points into the model's settings or is whatever the callback returned, so use or copy
// it at once, as the callers here do. A signed-in account with an empty name falls back to the
// setting.
const char* np_effective_name(const LauncherModel* m) {
    if (!m) return "";
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (np && np->signin_state && np->account_name && np->signin_state(np->user) == kNpSignedIn) {
        const char* account = np->account_name(np->user);
        if (account && *account) return account;
    }
    return m->settings.netplay_name;
}

// An empty name is not refused here, and neither is any name when the service has no such check.
// The dialog blocks empty names itself through `named`.
bool np_name_refused(const LauncherModel* m, const char* name) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    return np && np->name_refused && name && *name && np->name_refused(np->user, name) != 0;
}

void draw_netplay_player_modal(LauncherModel* m, const LauncherTheme& t) {
    // np_end_modal is called only after np_begin_modal returned true, so this early return must
    // stay ahead of the drawing.
    if (!m || !np_begin_modal("Player Name", m->name_dialog_open != 0)) return;
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    // Read once per frame. After a click on Sign out the rest of this frame still draws and saves
    // by the old state, and the next frame picks up the new one.
    const int state = offered_signin_state(m);
    const bool account = state == kNpSignedIn;
    // A state from the service is returned only after its pointer was tested, which is why both
    // branches may dereference np.
    if (account) {
        signed_in_section(m, t, *np);
    } else if (state >= 0) {
        signed_out_section(m, t, *np, state);
    }
    np_label(t.text_dim, account ? "Display name (other players see this)" : "Player name");
    ImGui::SetNextItemWidth(kInputWidth);
    const bool enter = ImGui::InputText("##player_name", m->netplay_player_name, sizeof m->netplay_player_name,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    record_last_item("##player_name");
    // With EnterReturnsTrue the input returns true only on Enter, so edits have to be asked for
    // separately. The first change to the text removes the old error.
    if (ImGui::IsItemEdited()) {
        m->name_error[0] = '\0';
    } else if (m->name_error[0]) {
        np_text(t.warn, m->name_error, kInputWidth);
    }
    if (ui_button("Cancel", ImVec2(kButton, 0))) cancel_name(m);
    ImGui::SameLine();
    const bool named = m->netplay_player_name[0] != '\0';
    ImGui::BeginDisabled(!named);
    const bool save = ui_button("Save", ImVec2(kButton, 0));
    ImGui::EndDisabled();
    // Disabling the button does not stop the Enter key, so `named` is tested again here.
    if ((save || enter) && named) save_name(m, account);
    // Save and Cancel only clear the flag. The popup is closed here because CloseCurrentPopup acts
    // on the popup being drawn, so it has to come before np_end_modal.
    if (!m->name_dialog_open) ImGui::CloseCurrentPopup();
    np_end_modal();
}

void np_player_menu(LauncherModel* m, const LauncherTheme& t, const char* account_id, const char* display_name,
                    const char* message_id) {
    if (!m || m->netplay_mode != 2) return;
    const char* account = text_or_empty(account_id);
    // The account alone does not tell rows apart: signed-out players all have an empty one, and
    // one sender can have many chat lines. Name and message id complete the popup's id, and each
    // push needs its PopID below.
    ImGui::PushID(account);
    ImGui::PushID(text_or_empty(display_name));
    ImGui::PushID(text_or_empty(message_id));
    // Pushing ids submits no item, so the popup still attaches to the item the caller drew.
    // EndPopup may run only when this returns true.
    if (ImGui::BeginPopupContextItem("##player_menu", ImGuiPopupFlags_MouseButtonRight)) {
        char name[96];
        np_display_untrusted(display_name && *display_name ? display_name : "Player", name, sizeof name);
        np_text(t.text_dim, name);
        ImGui::Separator();
        if (!*account) {
            np_label(t.text_dim, "Signed-out players cannot be ignored:");
            np_label(t.text_dim, "there is no account to remember.");
        } else {
            char label[64];
            np_untrusted_text(display_name, label, sizeof label);
            const int level = recomp_moderation_level(account);
            // Toggles between 0 and 1. At level 2 the entry is checked but disabled, because a
            // click would store 0 and lift the block.
            moderation_item("Ignore Player", level != 0, level != 2,
                            level == 2 ? "Already blocked, which includes this"
                                       : "Hide their chat. They can still be in your lobby.",
                            account, label, level == 0 ? 1 : 0);
            // Blocking raises an ignored player from 1 to 2. Unblocking goes to 0, not back to
            // ignored.
            moderation_item("Block Player", level == 2, true,
                            "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.", account,
                            label, level == 2 ? 0 : 2);
            const RecompLauncherCNetplayCallbacks* np = np_service(m);
            // A report refers to a relayed line, so rows without a message id, such as those of a
            // player list, get no report entry.
            if (np && np->report_messages && message_id && *message_id) {
                ImGui::Separator();
                // Cleaning may leave nothing of the name, and the dialog still needs something to
                // show.
                report_item(m, label[0] ? label : "Player", message_id);
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Moderation list...")) m->moderation_dialog_open = 1;
            record_last_item("Moderation list...");
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
}

void draw_netplay_moderation_modal(LauncherModel* m, const LauncherTheme& t) {
    if (!m || !np_begin_modal("Ignored & Blocked", m->moderation_dialog_open != 0, 520)) return;
    const int count = recomp_moderation_count();
    if (count <= 0) {
        np_label(t.text, "Nobody is ignored or blocked.");
        np_label(t.text_dim, "Right-click a player's name to add one.");
    } else {
        np_label(t.text_dim, "Names are only labels -- the list follows the account, so renaming does not escape it.");
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
            bool removed = false;
            // Stops at the first removal, since `count` and the later indices were valid only for
            // the list before it. The remaining rows are back on the next frame.
            for (int i = 0; i < count && !removed; ++i) moderation_row(i, t, &removed);
            ImGui::EndTable();
        }
    }
    if (ui_button("Close", ImVec2(kButton, 0))) m->moderation_dialog_open = 0;
    if (!m->moderation_dialog_open) ImGui::CloseCurrentPopup();
    np_end_modal();
}

void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme& t) {
    if (!m || !np_begin_modal("Report Message", m->report_dialog_open != 0, 520)) return;
    char sender[96];
    np_display_untrusted(m->report_sender, sender, sizeof sender);
    np_label(t.text_dim, "Reporting a message from");
    ImGui::SameLine(0, 5);
    ImGui::TextUnformatted(sender);
    // Brought into range before the index is used for the combo's label here and for the code in
    // send_report.
    if (m->report_reason < 0 || m->report_reason >= kReasonCount) m->report_reason = 0;
    np_label(t.text, "Reason");
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->report_reason].label)) {
        for (int i = 0; i < kReasonCount; ++i) {
            if (ImGui::Selectable(kReasons[i].label, i == m->report_reason)) m->report_reason = i;
            record_last_item(kReasons[i].label);
        }
        ImGui::EndCombo();
    }
    record_last_item("##report_reason");
    np_label(t.text, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->report_note, sizeof m->report_note);
    record_last_item("##report_note");
    np_label(t.text_dim,
             "The server already has the message and records its own copy, along with a little of the conversation "
             "around it. Nothing is sent from here except the reason and your note.",
             460);
    if (m->report_error[0]) np_text(t.warn, m->report_error);
    if (ui_button("Cancel", ImVec2(kButton, 0))) m->report_dialog_open = 0;
    ImGui::SameLine();
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    // Tested every frame because the service can go away while the dialog is open. It also guards
    // the dereference of np in the click below.
    const bool can_send = np && np->report_messages && m->report_message_id[0];
    ImGui::BeginDisabled(!can_send);
    if (ui_button("Send Report", ImVec2(150, 0)) && can_send) send_report(m, *np);
    ImGui::EndDisabled();
    if (!m->report_dialog_open) ImGui::CloseCurrentPopup();
    np_end_modal();
}

void np_draw_country_flag(const LauncherTheme& t, const char* code) {
    if (!code || std::strlen(code) != 2) return;
    // toupper is undefined for negative values, hence the cast to unsigned char. Lower-case codes
    // are accepted this way.
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    const char* backend = recomp_emoji_backend_available() ? recomp_emoji_backend_name() : nullptr;
    // A backend other than "directwrite" is taken to draw any flag. With that one, or with none,
    // the pair must be known to recomp_emoji_flags_has, or the letters are drawn in brackets.
    const bool emoji = (backend && std::strcmp(backend, "directwrite") != 0) || recomp_emoji_flags_has(a, b);
    // For "US" the last bytes are 0xA6 + 20 = 0xBA and 0xA6 + 18 = 0xB8. Even 'Z' gives 0xBF, the
    // highest continuation byte, so the bytes before it never change.
    if (emoji) {
        // Regional indicators U+1F1E6 + letter: F0 9F 87 A6.. in UTF-8.
        const char flag[9] = {'\xF0', '\x9F', '\x87', static_cast<char>(0xA6 + (a - 'A')),
                              '\xF0', '\x9F', '\x87', static_cast<char>(0xA6 + (b - 'A')), '\0'};
        char shown[32];
        emoji_display(flag, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        char letters[3] = {a, b, '\0'};
        record_last_item(letters);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    } else {
        char letters[8];
        std::snprintf(letters, sizeof letters, "[%c%c]", a, b);
        np_text(t.text_dim, letters);
        record_last_item(letters);
    }
    // Reached only when something was drawn, so a row without a valid code gets no gap and no
    // change of line.
    ImGui::SameLine(0, kGap);
}

}  // namespace kelvarune::launcher
