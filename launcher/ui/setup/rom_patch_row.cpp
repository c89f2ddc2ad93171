/*
 * Draws the ROM patch card and passes each click to the model, keeping no state of its own. The
 * controls come first, then the path, then the model's note and status, so the lower lines read
 * the model after a click has been handled. The shown state is read afresh from the model's
 * settings every frame, so a change the model refuses disappears by itself.
 */
#include "launcher/ui/setup/rom_patch_row.h"

#include "base/text_parse.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_patch.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kCardHeight = 170;
const ImVec2 kBrowse(95, 28);
const ImVec2 kClear(70, 28);
// Used both in the sum that places Browse and between the two buttons; the two uses must agree for
// Clear to end at the right edge.
constexpr float kButtonGap = 8;
constexpr size_t kShownPath = 384;

void browse(LauncherModel* m) {
    ui::ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
        // A null path keeps the current patch.
        if (path) launcher_model_set_rom_patch(m, path);
    });
}

// The check box, then Browse and Clear flush right on its line.
void controls_row(LauncherModel* m) {
    // Taken before the check box is drawn, because drawing it moves the cursor and the edge would
    // then come out wrong.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // A copy for ImGui to flip. The model's flag is changed only by the toggle call, so the box
    // follows the model again on the next frame.
    bool on = m->settings.rom_patch_enabled != 0;
    // The model decides: it refuses to switch patching on while no patch file is chosen.
    if (ImGui::Checkbox(launcher_i18n_text("Enable ROM patch"), &on)) launcher_model_toggle_rom_patch(m);
    record_last_item("Enable ROM patch");
    // Counts back from the right edge: 95 + 70 + 8 = 173, so Browse starts at 173 before it and
    // Clear ends on it.
    ImGui::SameLine(right - kBrowse.x - kClear.x - kButtonGap);
    if (ui_button(launcher_i18n_text("Browse..."), kBrowse)) browse(m);
    ImGui::SameLine(0, kButtonGap);
    const bool chosen = m->settings.rom_patch_path[0] != '\0';
    ImGui::BeginDisabled(!chosen);
    if (ui_button(launcher_i18n_text("Clear"), kClear)) launcher_model_clear_rom_patch(m);
    ImGui::EndDisabled();
}

// The path keeps its right-hand end, so the file name stays in view.
void path_row(const LauncherModel* m, const LauncherTheme& t) {
    const char* path = m->settings.rom_patch_path;
    // Tested on the stored path, so the placeholder text gets no tooltip while a real path shows
    // its full form there.
    const bool chosen = path[0] != '\0';
    char shown[kShownPath];
    elide_left(chosen ? path : launcher_i18n_text("No patch selected"), ImGui::GetContentRegionAvail().x, shown,
               sizeof shown);
    coloured_text(shown, t.text_dim);
    if (chosen) item_tooltip(path);
}

}  // namespace

void draw_rom_patch(LauncherModel* model, const LauncherTheme& theme) {
    if (!model || !model->rom_patch_offered) return;
    ImGui::BeginChild("##rom_patch", ImVec2(0, kCardHeight), true);
    eyebrow_tracked(launcher_i18n_text("ROM PATCH"));
    controls_row(model);
    path_row(model, theme);
    if (has_text(model->rom_patch_note)) coloured_text(model->rom_patch_note, theme.text, true);
    if (model->rom_patch_status[0]) coloured_text(model->rom_patch_status, theme.accent, true);
    // ImGui requires EndChild whatever BeginChild returned, which is why that result is not
    // tested. Once the child has ended it counts as the last item, so the record follows it.
    ImGui::EndChild();
    record_last_item("##rom_patch");
}

}  // namespace kelvarune::launcher
