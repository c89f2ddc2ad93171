/*
 * Draws the launcher's main window over the whole viewport: the header, a divider, the body picked
 * by the model's view, the footer and last the modals. Its buttons mostly write to the model,
 * setting the view or a dialog flag, and the drawing code follows the model from there, so the
 * model carries the state from one frame to the next. The two confirmations are rows of data run
 * by one shared function. Modals are left out while a mod commit job runs.
 */
#include "launcher/ui/frame/launcher_window.h"

#include <cstdio>
#include <cstring>

#include "base/text_parse.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/platform/launcher_mod_visibility.h"
#include "launcher/ui/frame/launcher_footer.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/mods/mod_features.h"
#include "launcher/ui/mods/mod_packages.h"
#include "launcher/ui/mods/mod_shared.h"
#include "launcher/ui/netplay/lobby/lobby_room.h"
#include "launcher/ui/netplay/netplay_screens.h"
#include "launcher/ui/netplay/people/player_menu.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/setup/job_modals.h"
#include "launcher/ui/setup/rom_patch_row.h"
#include "launcher/ui/setup/setup_wizard.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {

namespace {

// Lives outside the model, so the chosen tab survives leaving the Mods view and coming back.
int s_mods_tab = 0;  // 0 features, 1 installed packages

// NoBringToFrontOnFocus matters because this window fills the viewport: a click on it would
// otherwise raise it over other windows.
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float kTitleScale = 1.55f;
// The footer's buttons end 69.75 units below its start (23.75 down to the row, 46 for the row),
// which leaves 22.25 under them before item spacing.
constexpr float kFooterHeight = 92;
constexpr float kBodyMinHeight = 80;
constexpr float kBrandGap = 12;
const ImVec2 kHeaderButton(110, 34);
const ImVec2 kNameButton(170, 34);
constexpr float kHeaderButtonGap = 6;
constexpr float kHeaderTop = 6;
constexpr float kConfirmWrap = 460;
const ImVec4 kClear(0, 0, 0, 0);

// The model stores these as plain numbers, and the footer and the loop keep constants of their own
// for some of them, so a value cannot change here alone.
enum View { kDashboard = 0, kSettings = 1, kControllerView = 2, kBrowser = 3, kMods = 4, kAssist = 5, kCredits = 6,
            kLobby = 7, kNetplayMode = 8, kSignIn = 9 };

// --- Header ---

// The brand mark's box: a profile without a brand name of its own gets the wide default.
ImVec2 brand_box(const LauncherModel& m) {
    const bool own = m.profile && has_text(m.profile->brand_image);
    // The height test also guards the division below.
    if (!own || g_brand.height < 1) return ImVec2(44, 33);
    // The width follows the picture's proportions at a height of 32, up to 130: a 200 by 100 mark
    // gets 64 by 32, and a 500 by 100 one gets 130 instead of 160.
    return ImVec2(ImMin(130.0f, 32.0f * g_brand.width / g_brand.height), 32);
}

void draw_brand(const LauncherModel& m, float y0) {
    if (g_brand.id == 0 || g_brand.width <= 0) return;
    const ImVec2 box = brand_box(m);
    // The picture's height once the tighter side of the box sets the scale: a 200 by 50 mark in a
    // 44 by 33 box scales by 0.22 and comes out 11 high.
    const float fitted =
        g_brand.height < 1 ? box.y : g_brand.height * ImMin(box.x / g_brand.width, box.y / g_brand.height);
    const float line = ImGui::GetTextLineHeight();
    // Centres the picture against the scaled title line, the spacing and one subtitle line. With a
    // line of 20 and a spacing of 4 the text is 55 high, so a picture 33 high moves down by 11.
    ImGui::SetCursorPosY(y0 + (kTitleScale * line + ImGui::GetStyle().ItemSpacing.y + line - fitted) / 2);
    image_fit(g_brand, box.x, box.y);
    ImGui::SameLine(0, kBrandGap);
    // Undoes the centring offset, so the title starts at the top of the header and not at the
    // picture's height.
    ImGui::SetCursorPosY(y0);
}

// The title group; returns the cursor position after it.
ImVec2 draw_header_left(const LauncherModel& m, const LauncherTheme& t, float y0) {
    draw_brand(m, y0);
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(kTitleScale);
    const char* title = m.title ? m.title : "(null)";
    ImGui::TextUnformatted(title);
    record_last_item(title);
    // The scale belongs to the window and stays until it is set again; without this the subtitle
    // and what follows would be enlarged too.
    ImGui::SetWindowFontScale(1.0f);
    // A loaded wordmark takes the subtitle's place, so the two are not shown together.
    if (g_wordmark.id != 0 && g_wordmark.width > 0) {
        ImGui::Dummy(ImVec2(0, 2));
        image_fit(g_wordmark, 240, 20);
    } else if (has_text(m.subtitle)) {
        ImGui::TextColored(theme_colour(t.text_dim), "%s", m.subtitle);
        record_last_item(m.subtitle);
    }
    ImGui::EndGroup();
    return ImGui::GetCursorPos();
}

struct HeaderButton {
    const char* label;
    int view;
    // Null means the button is shown for every model; callers test for it before the call.
    bool (*shown)(const LauncherModel& m);
};

constexpr HeaderButton kDashboardButtons[] = {
    {"Settings", kSettings, nullptr},
    {"Mods", kMods, [](const LauncherModel& m) { return m.mod_provider != nullptr; }},
    {"Assist Tools", kAssist, [](const LauncherModel& m) { return m.assist_offered != 0; }},
    {"Credits", kCredits, [](const LauncherModel& m) { return has_text(m.credits_text); }},
};

void dashboard_buttons(LauncherModel* m, float right, float y) {
    int n = 0;
    for (const HeaderButton& b : kDashboardButtons) n += !b.shown || b.shown(*m);
    // The row is right-aligned, so the shown buttons are counted before the first is placed. All
    // four take 4 * 110 + 3 * 6 = 458 units.
    float x = right - ((n - 1) * kHeaderButtonGap + n * kHeaderButton.x);
    for (const HeaderButton& b : kDashboardButtons) {
        if (b.shown && !b.shown(*m)) continue;
        ImGui::SetCursorPos(ImVec2(x, y));
        if (ui_button(launcher_i18n_text(b.label), kHeaderButton)) launcher_model_set_view(m, b.view);
        x += kHeaderButton.x + kHeaderButtonGap;
    }
}

// "Mods: ..." for the features a lobby plays with, into out.
void lobby_mods_label(const LauncherModel& m, char* out, size_t size) {
    const RecompLauncherCModProvider* p = m.mod_provider;
    if (!p) return launcher_text_set(out, size, launcher_i18n_text("LOBBY"));
    int count = 0;
    char first[128] = "";
    // Both callbacks are tested in the condition, so a provider that lacks either one counts no
    // features and gets the vanilla text.
    for (int i = 0; p->feature_count && p->feature_get && i < p->feature_count(p->user); ++i) {
        RecompLauncherCModFeature f{};
        if (!p->feature_get(p->user, i, &f) || !launcher_mod_feature_listed(p, &f)) continue;
        // Keeps the first listed name and just counts the others: three features led by "Alpha"
        // read "Mods: Alpha +2 more".
        if (count++ == 0) launcher_text_set(first, f.name);
    }
    if (count == 0) std::snprintf(out, size, "Mods: vanilla match");
    else if (count == 1) std::snprintf(out, size, "Mods: %s", first);
    else std::snprintf(out, size, "Mods: %s +%d more", first, count - 1);
}

void lobby_label(const LauncherModel& m, const LauncherTheme& t, float right, float y) {
    char label[192];
    lobby_mods_label(m, label, sizeof label);
    const float line = ImGui::GetTextLineHeight();
    // Right-aligned by the measured text, and centred on the height of the header buttons so it
    // sits where they do on other views.
    ImGui::SetCursorPos(ImVec2(right - ImGui::CalcTextSize(label).x, y + (kHeaderButton.y - line) / 2));
    ImGui::TextColored(theme_colour(t.highlight), "%s", label);
    record_last_item(label);
}

void back_button(LauncherModel* m, float right, float y) {
    ImGui::SetCursorPos(ImVec2(right - kHeaderButton.x, y));
    if (!ui_button(launcher_i18n_text("< Back"), kHeaderButton)) return;
    // The browser and the sign-in page go up one level to the netplay mode page; the mode page
    // itself and the other views go back to the dashboard.
    launcher_model_set_view(m, m->view == kBrowser || m->view == kSignIn ? kNetplayMode : kDashboard);
}

// The name other players see, and the way to change it, beside "< Back" on the netplay pages.
void player_name_button(LauncherModel* m, float right, float y) {
    const char* name = np_effective_name(m);
    char label[96];
    emoji_display(name[0] ? name : launcher_i18n_text("Set player name"), label, sizeof label);
    // Leaves room for the back button and one gap: the left edge is 110 + 170 + 6 = 286 units from
    // the right.
    ImGui::SetCursorPos(ImVec2(right - kHeaderButton.x - kNameButton.x - kHeaderButtonGap, y));
    if (!ui_button(label, kNameButton)) return;
    // The dialog starts from the name now in effect and without an old error. With no name the
    // button shows the invitation, but the field starts empty.
    launcher_text_set(m->netplay_player_name, name);
    m->name_error[0] = '\0';
    m->name_dialog_open = 1;
}

void draw_header_right(LauncherModel* m, const LauncherTheme& t, float y0) {
    const float y = y0 + kHeaderTop;
    const float right = ImGui::GetWindowContentRegionMax().x;
    // The dashboard and the lobby return early and so get no back button.
    if (m->view == kDashboard) return dashboard_buttons(m, right, y);
    if (m->view == kLobby) return lobby_label(*m, t, right, y);
    if (m->netplay_enabled && (m->view == kBrowser || m->view == kNetplayMode)) player_name_button(m, right, y);
    back_button(m, right, y);
}

void draw_divider(const LauncherTheme& t) {
    // Draw list calls do not move the cursor, so the two Dummy items reserve the space around the
    // line.
    ImGui::Dummy(ImVec2(0, 8));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 left = theme_u32(t.highlight, 0.9f), right = theme_u32(t.highlight, 0.15f);
    draw->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), left, right, right, left);
    // A glow over the left half, where the line is brightest. The rectangles reach 6, 4 and 2
    // units out with alphas of about 0.017, 0.033 and 0.05, and their overlap makes it stronger
    // toward the line.
    for (int k = 3; k >= 1; --k) {
        const float g = 2.0f * k;
        draw->AddRectFilled(ImVec2(p.x - g, p.y - g), ImVec2(p.x + w / 2 + g, p.y + 2 + g),
                            theme_u32(t.highlight, 0.05f * (4 - k) / 3), g);
    }
    ImGui::Dummy(ImVec2(0, 12));
}

// --- Bodies ---

void draw_mods(LauncherModel* m, const LauncherTheme& t) {
    // The patch row does not depend on a mod provider, so this view can consist of the patch
    // alone.
    if (m->rom_patch_offered) {
        draw_rom_patch(m, t);
        if (m->mod_provider) ImGui::Dummy(ImVec2(0, 8));
    }
    if (!m->mod_provider) return;
    draw_mod_catalog_diagnostics(m, t);
    // Set again on each draw, so a features tab chosen earlier cannot lead to draw_mod_features
    // for a provider without features.
    if (!mod_features_supported(*m->mod_provider)) s_mods_tab = 1;
    else {
        ImGui::RadioButton(launcher_i18n_text("Features"), &s_mods_tab, 0);
        record_last_item("Features");
        ImGui::SameLine();
        ImGui::RadioButton(launcher_i18n_text("Installed packages"), &s_mods_tab, 1);
        record_last_item("Installed packages");
        ImGui::Spacing();
    }
    if (s_mods_tab == 0) draw_mod_features(m, t);
    else draw_mod_packages(m, t);
}

void draw_credits(const LauncherModel& m, const LauncherTheme& t) {
    if (begin_child_fit("credits_page", 0, true)) {
        eyebrow_tracked(launcher_i18n_text("CREDITS"));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text));
        // A wrap position of 0 wraps at the right edge of the child's content.
        ImGui::PushTextWrapPos(0);
        const char* text = has_text(m.credits_text) ? m.credits_text : "Credits have not been supplied for this title.";
        ImGui::TextUnformatted(text);
        record_last_item(text);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    // Called whether or not the child was visible, the pairing ImGui asks of BeginChild and
    // EndChild.
    end_child_fit();
}

void draw_controller_view(LauncherModel* m, const LauncherTheme& t) {
    // Without a profile the lookup gets a null composition; when it finds no panel the body stays
    // empty.
    const LauncherPanel* panel =
        find_composed(m->profile ? m->profile->panels_controller : nullptr, "controller_config", m);
    if (panel) panel->draw(m, t);
}

void draw_body(LauncherModel* m, const LauncherTheme& t) {
    switch (m->view) {
    case kDashboard: return draw_dashboard(m, t, static_cast<int>(ImGui::GetMainViewport()->Size.x));
    case kSettings: return draw_settings(m, t);
    case kControllerView: return draw_controller_view(m, t);
    case kMods: return draw_mods(m, t);
    case kAssist: return draw_assist_tools(m, t);
    case kCredits: return draw_credits(*m, t);
    case kLobby:
        if (m->netplay_enabled) draw_lobby_room(m, t);
        return;
    // The browser, mode and sign-in views share one page function, and with netplay off they draw
    // nothing.
    default:
        if (m->netplay_enabled) draw_netplay_page(m, t);
        return;
    }
}

// --- Confirmations owned by the window ---

struct Confirmation {
    // Also the popup's ImGui id: OpenPopup and BeginPopupModal must get the same string, and two
    // confirmations must not share one.
    const char* title;
    // The model flag that raises the dialog. draw_confirmation reads it but does not write it, so
    // both callbacks have to clear it, or the dialog opens again on the next frame.
    uint8_t LauncherModel::*open;
    const char* text;
    const char* cancel;
    float cancel_width;
    void (*on_cancel)(LauncherModel*);
    const char* accept;
    float accept_width;
    void (*on_accept)(LauncherModel*);
};

const Confirmation kSkipConfirmation{
    "Skip the launcher on boot?", &LauncherModel::skip_confirm_open,
    "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
    "\"SkipLauncher = 0\" in config.ini to bring it back.",
    "Cancel", 120, launcher_model_skip_cancel, "Skip on Boot", 140, launcher_model_skip_confirm};

const Confirmation kRestoreConfirmation{
    "Restore default settings?", &LauncherModel::restore_confirm_open,
    "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states are "
    "not changed.",
    "Cancel", 120, launcher_model_cancel_restore_defaults, "Restore Defaults", 150, launcher_model_restore_defaults};

// A modal that opens while its model flag is set and closes once the flag is clear. It waits while
// another dialog is open: a second popup opened at the same level would replace the first, and
// two raised flags would trade places every frame.
void draw_confirmation(LauncherModel* m, const Confirmation& c) {
    const bool raised = m->*c.open != 0;
    // The test also finds this dialog's own popup, so OpenPopup runs once and not on every frame
    // the flag is up.
    if (raised && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) ImGui::OpenPopup(c.title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(c.title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kConfirmWrap);
    ImGui::TextUnformatted(c.text);
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    // A flag cleared from elsewhere closes the popup in this pass, after its contents are drawn
    // one last time.
    bool done = !raised;
    if (ui_button(c.cancel, ImVec2(c.cancel_width, 0))) {
        c.on_cancel(m);
        done = true;
    }
    ImGui::SameLine();
    if (ui_button(c.accept, ImVec2(c.accept_width, 0))) {
        c.on_accept(m);
        done = true;
    }
    if (done) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The order decides between flags raised in the same frame: the skip confirmation opens first, and
// the restore confirmation waits until it is closed.
void draw_modals(LauncherModel* m, const LauncherTheme& t) {
    draw_setup_wizard_modal(m, t);
    draw_bios_confirm_modal(m, t);
    draw_bios_play_modal(m, t);
    draw_pgo_confirm_modal(m, t);
    draw_fmv_timing_confirm_modal(m, t);
    ui::draw_builtin_picker_modal(m, t);
    draw_confirmation(m, kSkipConfirmation);
    if (m->netplay_enabled) draw_netplay_modals(m, t);
    draw_confirmation(m, kRestoreConfirmation);
}

}  // namespace

void draw_launcher_window(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    // Runs before anything is drawn, so whatever it changes in the model shows in this same frame.
    if (model->netplay_enabled) lobby_follow_room(model);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    draw_crt_background(viewport->Pos, viewport->Size);
    // A clear window lets the CRT background drawn just before show through. Begin takes the
    // colour, so it is popped right after and the modals keep their own background.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kClear);
    ImGui::Begin("##launcher", nullptr, kWindowFlags);
    ImGui::PopStyleColor();
    const float y0 = ImGui::GetCursorPosY();
    const ImVec2 after_title = draw_header_left(*model, theme, y0);
    draw_header_right(model, theme, y0);
    // The right half left the cursor up in the button row; the divider has to start below the
    // title group.
    ImGui::SetCursorPos(after_title);
    draw_divider(theme);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kClear);
    // Takes what the footer leaves, but at least 80: with 600 units available the body gets 508,
    // with 150 it gets 80 and not 58.
    ImGui::BeginChild("body", ImVec2(0, ImMax(kBodyMinHeight, ImGui::GetContentRegionAvail().y - kFooterHeight)));
    draw_body(model, theme);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    draw_footer(model, theme);
    // Tested after the footer, because a press on PLAY there may have started the job in this very
    // frame.
    if (!s_launch_commit || !s_launch_commit->running) draw_modals(model, theme);
    ImGui::End();
}

}  // namespace kelvarune::launcher
