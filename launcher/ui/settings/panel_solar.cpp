// The SOLAR SENSOR card: live sunlight found by postal code and country, or a fixed level.
#include <imgui.h>

#include <cstdio>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Draws the sunlight card afresh on each frame from the model's settings and passes every change
// to a model setter, so the settings stay the one source of what is shown. The source choice comes
// first and decides the rows below: a level slider, or two editable texts and a full-sun slider.
// Text being typed lives in two file-level editors that outlast the frame, and it reaches the
// model when saved.
const ImVec2 kSourceButton(96, 28);
const ImVec2 kEditButton(78, 28);
constexpr float kSliderWidth = 200;
constexpr float kRowGap = 4;
constexpr int kDefaultFullSun = 900;

// One text the user edits in place: the buffer and whether its editor is open.
struct SolarEditor {
    char buf[16];
    // Limit given to both InputText and snprintf, terminator included, so it must not exceed the
    // 16 bytes of buf. A size of 8 leaves room for 7 bytes of text.
    size_t size;
    bool editing;
};

SolarEditor s_zip{{}, 16, false};
SolarEditor s_cc{{}, 8, false};

struct EditRow {
    const char* label;
    const char* field_id;
    const char* save_id;
    // ImGui hides what follows ## but counts it in the widget id. Both editors can be open at
    // once, so equal labels need different suffixes.
    const char* cancel_id;
    const char* edit_id;
    float min_width;
    const char* empty_text;
    void (*set)(LauncherModel*, const char*);
};

constexpr EditRow kZipRow{"Postal code", "##solarzip", "Save", "Cancel", "Edit", 80,
                          "(not set — sensor stays dark)", launcher_model_set_solar_zip};
constexpr EditRow kCountryRow{"Country", "##solarcc", "Save##cc", "Cancel##cc", "Edit##cc", 60,
                              "us", launcher_model_set_solar_country};

void source_row(LauncherModel* m, const LauncherTheme& t) {
    // Any value other than 1 counts as live.
    const bool fixed = m->settings.solar_source == 1;
    row_label_right("Light source", t, 2 * kSourceButton.x + t.space_sm);
    if (ui_button(fixed ? "Live" : "Live ✓", kSourceButton)) launcher_model_set_solar_source(m, 0);
    item_tooltip("Read the current sunlight where you are.", true);
    ImGui::SameLine(0, t.space_sm);
    if (ui_button(fixed ? "Fixed ✓" : "Fixed", kSourceButton)) launcher_model_set_solar_source(m, 1);
    item_tooltip("Hold a chosen level. Makes no network request.", true);
}

void slider_row(const char* label, const LauncherTheme& t, const char* id, int value, int lo, int hi,
                const char* format, LauncherModel* m, void (*set)(LauncherModel*, int)) {
    row_label_right(label, t, kSliderWidth);
    ImGui::SetNextItemWidth(kSliderWidth);
    // The slider changes a local copy, and set runs on each frame where a drag moves it. The next
    // frame starts again from the caller's value.
    if (ImGui::SliderInt(id, &value, lo, hi, format)) set(m, value);
    record_last_item(id);
}

void edit_row(LauncherModel* m, const LauncherTheme& t, const EditRow& row, SolarEditor& ed, const char* stored) {
    row_label(row.label, t);
    if (ed.editing) {
        // Leaves room for two buttons and two gaps: with 400 available and a gap of 8, the field
        // gets 400 - 156 - 16 = 228. In a narrow card min_width wins.
        const float width = ImMax(row.min_width, ImGui::GetContentRegionAvail().x - 2 * kEditButton.x - 2 * t.space_sm);
        ImGui::SetNextItemWidth(width);
        const bool entered = ImGui::InputText(row.field_id, ed.buf, ed.size, ImGuiInputTextFlags_EnterReturnsTrue);
        record_last_item(row.field_id);
        bool save = entered;
        // Enter already means save, so the Save button is left out of that frame.
        if (!entered) {
            ImGui::SameLine(0, t.space_sm);
            save = ui_button(launcher_i18n_text(row.save_id), kEditButton);
        }
        ImGui::SameLine(0, t.space_sm);
        const bool cancel = ui_button(launcher_i18n_text(row.cancel_id), kEditButton);
        if (save) row.set(m, ed.buf);
        // Cancel needs no undo, because typing changed ed.buf and not the stored text.
        if (save || cancel) ed.editing = false;
        return;
    }
    ImGui::AlignTextToFramePadding();
    const bool empty = !*stored;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(empty ? t.text_dim : t.text));
    const char* shown = empty ? row.empty_text : stored;
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    record_last_item(shown);
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - kEditButton.x);
    if (ui_button(launcher_i18n_text(row.edit_id), kEditButton)) {
        // Refilling from the stored text drops anything left by a cancelled edit. The field itself
        // appears on the next frame.
        std::snprintf(ed.buf, ed.size, "%s", stored);
        ed.editing = true;
    }
}

void draw_solar_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked(launcher_i18n_text("SOLAR SENSOR"));
    source_row(m, t);
    ImGui::Dummy(ImVec2(0, kRowGap));
    const RecompLauncherCSettings& s = m->settings;
    // Returning early leaves an open editor as it is, so going back to live shows the same
    // unfinished text.
    if (s.solar_source == 1) {
        slider_row("Level", t, "##solarlevel", s.solar_manual_step, 0, 8, "%d / 8", m,
                   launcher_model_set_solar_manual_step);
        return;
    }
    edit_row(m, t, kZipRow, s_zip, s.solar_zip);
    ImGui::Dummy(ImVec2(0, kRowGap));
    edit_row(m, t, kCountryRow, s_cc, s.solar_country);
    ImGui::Dummy(ImVec2(0, kRowGap));
    // A stored value of zero or less is displayed as 900, and the setting stays unchanged until
    // the slider moves.
    slider_row("Full sun", t, "##solarfullsun", s.solar_full_sun > 0 ? s.solar_full_sun : kDefaultFullSun, 300, 1200,
               "%d W/m²", m, launcher_model_set_solar_full_sun);
    item_tooltip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.", true);
}

}  // namespace

void panel_solar_draw(LauncherModel* m, const LauncherTheme& t) {
    begin_card("solar", true);
    if (m) draw_solar_controls(m, t);
    end_card("solar", true);
}

}  // namespace kelvarune::launcher
