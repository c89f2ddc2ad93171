// The SYSTEM card: which BIOS file the game starts with. A system that names its BIOS shows the
// named form with a status line; the others show the file or what stands in for it.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model_jobs.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Draws the BIOS card from the model on each frame and turns clicks into requests to the model or
// the file picker, without writing settings itself. Whether the model has a BIOS name picks one of
// two layouts, which share the shortened path text and the button that forgets a file. The named
// layout prints its own status, while the plain one is followed by a separate verdict and may end
// with the playback optimizer.
constexpr float kRowHeight = 34;

// The BIOS text, shortened from the left so that a `button_w` button still fits after it.
void bios_text(const char* text, bool strong, float button_w, const LauncherTheme& t) {
    // With 400 available, a 120 button and a gap of 8, the text gets 272. The floor of 50 keeps
    // the width positive in a narrow card.
    const float width = ImMax(50.0f, ImGui::GetContentRegionAvail().x - button_w - t.space_sm);
    char shown[kLauncherPathSize];
    elide_left(text, width, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(strong ? t.text : t.text_dim));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    record_last_item(shown);
    ImGui::SameLine(0, 0);
    // Leaves the cursor where a right-aligned button starts, so the caller must draw its button
    // next, with the same button_w.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - button_w);
}

void forget_button(LauncherModel* m, const char* label, const char* tip) {
    if (ui_button(launcher_i18n_text(label), ImVec2(0, kRowHeight))) launcher_model_request_bios_path(m, "");
    item_tooltip(tip, true);
}

// Needs a non-null bios_name, which panel_system_draw checks before calling.
void named_bios(LauncherModel* m, const LauncherTheme& t) {
    const char* path = m->settings.bios_path;
    row_label("BIOS", t);
    // A stored path wins over an automatic find, and the last text appears when there is neither.
    const char* text = *path                 ? path
                       : m->bios_found_auto ? launcher_i18n_text("Found automatically")
                                             : launcher_i18n_text("Not selected");
    bios_text(text, *path, 120, t);
    if (ui_button(launcher_i18n_text("Select BIOS..."), ImVec2(120, kRowHeight))) {
        char title[160];
        std::snprintf(title, sizeof title, "Select %s", m->bios_name);
        ui::request_bios_picker(m, title, false);
    }
    char status[kLauncherTextSize + 64];
    // A message from the model replaces the built line, which otherwise joins the name with OK or
    // required.
    if (*m->bios_message) std::snprintf(status, sizeof status, "%s", m->bios_message);
    else
        std::snprintf(status, sizeof status, "%s %s", m->bios_name,
                      launcher_i18n_text(m->bios_found_auto ? "OK" : "required"));
    // An error turns the line to the warning colour even when bios_found_auto is set.
    const bool good = m->bios_found_auto && !m->bios_error;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(good ? t.good : t.warn));
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::TextWrapped("%s", status);
    ImGui::PopStyleColor();
    record_last_item("bios_status");
    // Without a stored path there is nothing to forget, so the Clear button is left out.
    if (!*path) return;
    char tip[256];
    std::snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
                  m->bios_name);
    forget_button(m, "Clear", tip);
}

void pgo_block(LauncherModel* m, const LauncherTheme& t) {
    ImGui::Dummy(ImVec2(0, 14));
    muted_text("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for rollback "
               "netplay — each peer may optimize independently.",
               t);
    ImGui::Dummy(ImVec2(0, 8));
    // A size text of "--" counts as no disc, even when a path has been chosen.
    const bool no_disc = !m->media_chosen || !*m->media_path || std::strcmp(m->rom_size_text, "--") == 0;
    const bool off = no_disc || m->job_running;
    // A disabled button still draws but cannot be clicked, so no request is made without a disc or
    // during a running job. EndDisabled must follow on every path.
    ImGui::BeginDisabled(off);
    if (ui_button(launcher_i18n_text("Optimize FMV Playback"), ImVec2(0, kRowHeight))) {
        launcher_model_request_pgo_optimize(m);
    }
    ImGui::EndDisabled();
    // When a job is running and the disc is missing too, the tooltip names the job.
    item_tooltip(!off            ? "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no "
                                   "setup wizard)."
                 : m->job_running ? "A build job is already running."
                                  : "Select a disc image first.",
                 true, true);
}

void plain_bios(LauncherModel* m, const LauncherTheme& t) {
    const char* path = m->settings.bios_path;
    // Despite its name, psx records whether the model offers OpenBIOS, and it decides which second
    // row appears.
    const bool gba = binds::system_is(m, "gba"), psx = launcher_model_open_bios_offered(m) != 0;
    row_label("BIOS", t);
    const char* text = *path ? path : gba ? launcher_i18n_text("Retail GBA BIOS required") : "OpenBIOS";
    bios_text(text, *path, 96, t);
    if (ui_button(launcher_i18n_text("Browse"), ImVec2(96, kRowHeight))) {
        ui::request_bios_picker(m, ui::bios_picker_title(m), false);
    }
    // With no OpenBIOS on offer and no file stored, the second row would have nothing to do.
    if (!psx && !*path) return;
    // Indents by the measured width of the translated label plus a gap: a label 30 wide and a gap
    // of 12 move the button 42 to the right.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(launcher_i18n_text("BIOS")).x + t.space_md);
    if (!psx) {
        forget_button(m, "Clear",
                      gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                          : "Stop using this BIOS and go back to the one included with this build.");
        return;
    }
    // With no stored path OpenBIOS is already in use, so the button is greyed and the tooltip says
    // why.
    ImGui::BeginDisabled(!*path);
    if (ui_button(launcher_i18n_text("Use OpenBIOS"), ImVec2(0, kRowHeight))) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    item_tooltip(*path ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true, true);
    if (m->pgo_optimize) pgo_block(m, t);
}

// The check's verdict on the file, so a refused one is never dropped without a word.
void bios_verdict(const LauncherModel* m, const LauncherTheme& t) {
    if (!m->bios_message[0]) return;
    // Both flags must agree for the good colour: a file marked ok but also rejected gets the
    // warning colour.
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(m->bios_ok && !m->bios_rejected ? t.good : t.warn));
    ImGui::TextWrapped("%s", m->bios_message);
    ImGui::PopStyleColor();
    record_last_item(m->bios_message);
}

}  // namespace

void panel_system_draw(LauncherModel* m, const LauncherTheme& t) {
    begin_card("system", true);
    if (m) {
        // Pushed and popped inside the same null check, so the style stack stays balanced. The
        // early returns in the helpers come back here before the pop.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
        eyebrow_tracked(launcher_i18n_text("SYSTEM"));
        if (m->bios_name) {
            named_bios(m, t);
        } else {
            plain_bios(m, t);
            // Called in this branch alone, because named_bios already shows bios_message in its
            // status line and would repeat it.
            bios_verdict(m, t);
        }
        ImGui::PopStyleVar();
    }
    end_card("system", true);
}

}  // namespace kelvarune::launcher
