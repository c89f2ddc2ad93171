// Saving, renaming and forgetting a pad's profile from the controller view: the SNES and N64
// profiles save by hand, PLAYSTATION pads are saved when the game starts.
#include <imgui.h>

#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/input/view_sections.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kDeleteW = 130;
constexpr float kFieldW = 320;
constexpr float kDialogButtonW = 120;
// Seconds, added to ImGui's clock.
constexpr double kSavedShown = 2.5;

// A dialog lives across frames, so its text and open flag are kept in static storage. `open` is
// both the request to show the popup and the flag its close button clears.
struct RenameDialog {
    const char* title;
    const char* prompt;
    const char* field;
    bool translated;  // title, prompt and Cancel pass through the translation
    char buf[64];
    bool open;
};

// Two of these share a title, and the title is the popup's ID. They do not clash because only the
// dialog of the current profile is drawn.
RenameDialog s_snes_rename = {"Rename Controller", "Display name for this controller:", "##snes_rename_pad", false, "", false};
RenameDialog s_n64_rename = {"Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", true, "", false};
RenameDialog s_rename = {"Rename Gamepad", "Display name for this gamepad:", "##rename_pad", true, "", false};
// The ImGui time at which the saved note disappears; 0 lies in the past, so nothing shows at
// first.
double s_n64_saved_until = 0;

// What one system offers. The three functions take a player number counted from 1, while the
// drawing code here works with an index from 0.
struct PadProfile {
    const char* system;
    const char* save;  // null: no Save button
    const char* rename;
    const char* forget;
    bool translated;
    const char* save_tip;
    const char* forget_tip;
    void (*save_profile)(LauncherModel*, int);
    void (*rename_profile)(LauncherModel*, int, const char*);
    void (*forget_profile)(LauncherModel*, int);
    RenameDialog* dialog;
    double* saved_until;  // null: no saved note
};

constexpr const char* kKeepTip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";

const PadProfile kProfiles[] = {
    {"snes", "Save Profile", "Rename", "Delete Profile", false, kKeepTip,
     "Forget this controller's saved profile. The mapping in use is not changed.", launcher_binds_save_snes_gamepad,
     launcher_binds_rename_snes_gamepad, launcher_binds_delete_snes_gamepad, &s_snes_rename, nullptr},
    {"n64", "Save Profile", "Rename Gamepad", "Delete Gamepad", true, kKeepTip,
     "Forget this controller's saved mapping, name and deadzone.", launcher_binds_save_n64_gamepad,
     launcher_binds_rename_n64_gamepad, launcher_binds_delete_n64_gamepad, &s_n64_rename, &s_n64_saved_until},
    {"psx", nullptr, "Rename Gamepad", "Delete Gamepad", true, nullptr, nullptr, nullptr,
     launcher_binds_rename_psx_gamepad, launcher_binds_delete_psx_gamepad, &s_rename, nullptr},
};

const char* text_of(const char* text, bool translated) { return translated ? launcher_i18n_text(text) : text; }

// Compares the profile's id with the table's system names. Null means the system has no entry, and
// then no buttons are drawn.
const PadProfile* profile_of(const LauncherModel& m) {
    if (!m.profile || !m.profile->id) return nullptr;
    for (const PadProfile& p : kProfiles) {
        if (std::strcmp(p.system, m.profile->id) == 0) return &p;
    }
    return nullptr;
}

void rename_dialog(LauncherModel* m, const PadProfile& pp, int p) {
    RenameDialog& d = *pp.dialog;
    const char* title = text_of(d.title, d.translated);
    // OpenPopup is called once, when the flag is set but the popup is not showing yet. The
    // position is set in that frame only, and the pivot of 0.5 puts the dialog's middle at the
    // viewport's centre.
    if (d.open && !ImGui::IsPopupOpen(title)) {
        ImGui::OpenPopup(title);
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    // The close button in the title bar clears d.open through the pointer. EndPopup may be called
    // only when this returns true.
    if (!ImGui::BeginPopupModal(title, &d.open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(text_of(d.prompt, d.translated));
    ImGui::SetNextItemWidth(kFieldW);
    // The text is edited in place and holds at most 63 bytes; the return value is true only in the
    // frame Enter is pressed.
    const bool enter = ImGui::InputText(d.field, d.buf, sizeof d.buf, ImGuiInputTextFlags_EnterReturnsTrue);
    record_last_item(d.field);
    ImGui::Spacing();
    bool close = ui_button(text_of("Cancel", d.translated), ImVec2(kDialogButtonW, 0));
    ImGui::SameLine();
    // Taken once, so the disabled state of OK and the test below agree. Enter on an empty field
    // does nothing and leaves the dialog open.
    const bool empty = d.buf[0] == '\0';
    ImGui::BeginDisabled(empty);
    const bool ok = ui_button("OK", ImVec2(kDialogButtonW, 0));
    ImGui::EndDisabled();
    if (!empty && (ok || enter)) {
        pp.rename_profile(m, p + 1, d.buf);
        close = true;
    }
    if (close) {
        // Without clearing the flag, the test at the top would open the popup again in the next
        // frame.
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

void pad_profile_buttons(LauncherModel* m, const LauncherTheme& t, int p) {
    const PadProfile* pp = profile_of(*m);
    if (!pp) return;
    // The buttons need a gamepad source with a stored GUID; otherwise they stay visible but
    // disabled.
    const bool has_pad = m->settings.player_source[p] == kLauncherSourceGamepad && m->settings.pad_guid[p][0];
    ImGui::BeginDisabled(!has_pad);
    if (pp->save) {
        ImGui::SameLine();
        if (ui_button(text_of(pp->save, pp->translated))) {
            pp->save_profile(m, p + 1);
            // A save at 10.0 shows its note until 12.5, and another save in that time starts the
            // period again.
            if (pp->saved_until) *pp->saved_until = ImGui::GetTime() + kSavedShown;
        }
        item_tooltip(pp->save_tip, true);
    }
    ImGui::SameLine();
    if (ui_button(text_of(pp->rename, pp->translated))) {
        // Starts from the pad's present name, replacing whatever an earlier cancelled edit left in
        // the buffer.
        launcher_text_set(pp->dialog->buf, m->pad_name[p]);
        pp->dialog->open = true;
    }
    // Aligns the button with the right edge: with the content ending at 700 it starts at 570. The
    // maximum keeps it from starting left of the line's beginning in a very narrow window.
    ImGui::SameLine(ImMax(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kDeleteW));
    if (ui_button(text_of(pp->forget, pp->translated), ImVec2(kDeleteW, 0))) pp->forget_profile(m, p + 1);
    item_tooltip(pp->forget_tip, true);
    ImGui::EndDisabled();
    if (pp->saved_until && ImGui::GetTime() < *pp->saved_until) coloured_text("Input Profile Saved!", t.highlight);
    // Runs in each frame, since a modal exists only while it is submitted, and after EndDisabled,
    // so that the dialog's own controls are not greyed out with the buttons.
    rename_dialog(m, *pp, p);
}

}  // namespace kelvarune::launcher
