/*
 * Draws the strip under the page body and turns its buttons and shortcuts into changes on the
 * model: a view switch, a settings request or a launch_result that ends the screen loop.
 * draw_footer places the rule and the left control, then leaves the row to the lobby or browser
 * footer on their views and to draw_play_area elsewhere. A press on PLAY runs through press_play,
 * which takes the BIOS, the ROM patch and the session's checks in that order before
 * commit_and_play commits the mods. The pad shortcut is only noted when it arrives and is consumed
 * by the next play area drawn.
 */
#include "launcher/ui/frame/launcher_footer.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "base/text_parse.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_model_patch.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/input/binding_tables.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/netplay/browser/lobby_browser_actions.h"
#include "launcher/ui/netplay/lobby/lobby_footer.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kRule = 1.5f;
// The buttons start 23.75 units below the cursor, the rule's own thickness included.
constexpr float kRowTop = kRule + 22.25f;
constexpr float kRowHeight = 46;
const ImVec2 kPlaySize(210, kRowHeight);
const ImVec2 kQuitSize(170, kRowHeight);
const ImVec2 kRestoreSize(150, 34);
// Less the 170 width of kQuitSize this leaves a gap of 12 before PLAY, so the two values change
// together.
constexpr float kQuitOffset = 182;  // the side button's left edge before PLAY's
// The same numbers as the View enum in launcher_window.cpp; both are compared with the model's
// view and must stay equal.
constexpr int kDashboard = 0, kSettingsView = 1, kControllerView = 2, kNetplayBrowser = 3, kModsView = 4,
              kLobbyView = 7, kNetplayModes = 8;

// The false turns key repeat off, so a held key counts once.
bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

// Keeps a key meant for a text field, an active item or a popup at any level from also working as
// a footer shortcut.
bool keys_free() {
    return !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
           !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void draw_rule(const ImVec2& p, float width, const LauncherTheme& theme) {
    const ImU32 left = theme_u32(theme.border, 0.2f);
    const ImU32 right = theme_u32(theme.accent, 0.7f);
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(p, ImVec2(p.x + width, p.y + kRule), left, right, right,
                                                        left);
}

void draw_left_control(LauncherModel* m, const ImVec2& p, float y) {
    if (m->view == kDashboard) {
        ImGui::SetCursorScreenPos(ImVec2(p.x, y + (kRowHeight - ImGui::GetFrameHeight()) / 2));
        // The checkbox edits a local copy, so it shows the stored setting again next frame unless
        // the request changed it.
        bool skip = m->settings.skip_launcher != 0;
        const char* label = launcher_i18n_text("Skip launcher on boot");
        const bool toggled = ImGui::Checkbox(label, &skip);
        record_last_item(label);
        if (toggled) launcher_model_request_skip_toggle(m);
    } else if (m->view == kSettingsView && launcher_model_can_restore_defaults(m)) {
        // Centres the 34 unit button in the 46 unit row: (46 - 34) / 2 = 6.
        ImGui::SetCursorScreenPos(ImVec2(p.x, y + 6));
        if (ui_button(launcher_i18n_text("Restore Defaults"), kRestoreSize)) launcher_model_request_restore_defaults(m);
    }
}

// Play through the screen loop's preparation when it runs, else by a plain commit.
void commit_and_play(LauncherModel* m) {
    LauncherModPreparation* job = s_launch_commit;
    if (!job) {
        if (mod_commit_launch(m)) m->launch_result = 1;
        return;
    }
    const int r = job->launch(m->mod_provider, m->resume_mode, launcher_model_effective_rom_path(m));
    // Any other value leaves the model as it is; a job still running is picked up at the top of a
    // later turn by collect_commit_job.
    if (r == kModPrepareDone) {
        m->mods_status[0] = '\0';
        m->launch_result = 1;
    } else if (r == kModPrepareFailed) {
        // The preparation's own error goes first, and the commit error stands in when that one is
        // empty.
        launcher_text_set(m->mods_status, job->prepare_error[0] ? job->prepare_error : job->commit_error);
        launcher_model_set_view(m, kModsView);
    }
}

void press_play(LauncherModel* m) {
    if (launcher_model_bios_blocks_play(m)) {
        launcher_model_bios_play_prompt(m);
    } else if (launcher_model_prepare_rom_patch(m)) {
        // The session's own checks first: a file it would refuse keeps the launcher open with
        // the reason on the game card.
        if (launcher_model_play_check(m)) commit_and_play(m);
        else launcher_model_set_view(m, kDashboard);
    } else if (m->rom_patch_offered && m->settings.rom_patch_enabled) {
        launcher_model_set_view(m, kModsView);
    }
}

void disabled_play_feedback(LauncherModel* m) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    char reason[kLauncherTextSize];
    footer_play_blocker(m, reason, sizeof reason);
    ImGui::SetTooltip("%s", reason);
    if (m->setup_mode && ImGui::IsMouseClicked(0)) m->setup_active = 1;
}

// This ImGui has no keys for the pad's Start and right face button: the screen loop reports them.
bool s_pad_focus = false;

bool focus_shortcut() {
    // Read and cleared before the test, so a pad press made during typing or under a popup is
    // dropped instead of taking effect later.
    const bool pad = s_pad_focus;
    s_pad_focus = false;
    return keys_free() && (pad || key_pressed(ImGuiKey_Backspace));
}

// Left of PLAY: QUIT GAME while resuming, else the way into netplay where a service is attached.
void draw_side_button(LauncherModel* m, float x, float y) {
    const bool netplay = m->netplay_enabled && (m->view == kDashboard || m->view == kSettingsView ||
                                                m->view == kControllerView);
    // Resuming shows QUIT GAME whatever the view, while NETPLAY is limited to the three views
    // above.
    if (!m->resume_mode && !netplay) return;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (m->resume_mode) {
        if (ui_button(launcher_i18n_text("QUIT GAME"), kQuitSize)) m->launch_result = 2;
    } else if (ui_button(launcher_i18n_text("NETPLAY"), kQuitSize)) {
        launcher_model_set_view(m, kNetplayModes);
    }
}

void draw_play_area(LauncherModel* m, const LauncherTheme& theme, const ImVec2& p, float width, float y) {
    // The shortcut focuses the next item the footer submits: QUIT GAME or NETPLAY when shown, else PLAY.
    if (focus_shortcut()) ImGui::SetKeyboardFocusHere();
    const float x_play = p.x + width - kPlaySize.x;
    draw_side_button(m, x_play - kQuitOffset, y);
    // Returning here leaves out the Escape and Enter handling below along with PLAY.
    if (m->view == kNetplayModes) return;
    // A blocking BIOS still enables the button, because press_play answers it with the prompt.
    const bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
    ImGui::SetCursorScreenPos(ImVec2(x_play, y));
    const char* label = launcher_i18n_text(m->resume_mode ? "RESUME" : "PLAY");
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme.on_accent));
    bool pressed = neon_cta("##play", label, kPlaySize, enabled, true);
    ImGui::PopStyleColor();
    // Must follow the button directly, since the hover test inside asks about the last item
    // submitted.
    if (!pressed && !enabled) disabled_play_feedback(m);
    ImGui::SetItemDefaultFocus();
    // A result set earlier in the frame, such as by QUIT GAME, keeps the keys from being read and
    // replacing it.
    if (m->launch_result == 0 && !pressed && keys_free()) {
        if (key_pressed(ImGuiKey_Escape) && !automap_holds_escape()) m->launch_result = 2;
        pressed = enabled && key_pressed(ImGuiKey_Enter);
    }
    if (pressed) press_play(m);
}

}  // namespace

void footer_note_pad_button(int button) {
    if (button == SDL_CONTROLLER_BUTTON_START || button == SDL_CONTROLLER_BUTTON_B) s_pad_focus = true;
}

void footer_play_blocker(const LauncherModel* m, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    const char* media = m && has_text(m->media_noun) ? m->media_noun : "ROM";
    const char* format = "Select a valid %s first";
    const char* word = media;
    // The empty branches keep the default wording and end the chain; for a null model that also
    // keeps the later tests from reading through it.
    if (!m) {
    } else if (has_text(m->bios_name) && launcher_model_bios_missing(m)) {
        format = "Select the %s first";
        word = m->bios_name;
    } else if (launcher_model_bios_applies(m) && !m->bios_ok && !m->bios_openbios) {
        // This pattern has no place for a word, so it is copied out whole below.
        format = "Select a valid BIOS first (or Use OpenBIOS when this build allows it).";
    } else if (!m->media_chosen || std::strcmp(m->rom_size_text, "--") == 0) {
    } else if (!launcher_model_rom_verified(m)) {
        format = "Select a verified %s first";
    } else if (m->job_running) {
        format = "Wait for the current setup job to finish";
    }
    // The word goes where the translated pattern has its %s; no other directive is read.
    const char* text = launcher_i18n_text(format);
    const char* slot = std::strstr(text, "%s");
    if (!slot) {
        std::snprintf(out, out_size, "%s", text);
        return;
    }
    // With "Select a valid %s first" and "ROM", slot - text is 15, so the first 15 characters, the
    // word and the rest after the two characters of %s give "Select a valid ROM first".
    std::snprintf(out, out_size, "%.*s%s%s", static_cast<int>(slot - text), text, word, slot + 2);
}

void draw_footer(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    draw_rule(p, width, theme);
    const float y = p.y + kRowTop;
    draw_left_control(model, p, y);
    if (model->view == kLobbyView) return draw_lobby_footer(model, theme, ImVec2(p.x, y), width);
    if (model->view == kNetplayBrowser) return draw_netplay_browser_actions(model, theme, ImVec2(p.x, y), width);
    draw_play_area(model, theme, p, width, y);
}

}  // namespace kelvarune::launcher
