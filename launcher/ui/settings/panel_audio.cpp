// The AUDIO card: sample rate, volume, the output device, the high-quality SPU, MSU-1 music and
// the game's language.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_model_settings.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

const ImVec2 kButton(150, 30);
const ImVec2 kStep(32, 30);
// A fixed width for the number keeps the "+" button in place while the text goes from "5%" to
// "100%".
constexpr float kVolumeField = 74;
constexpr float kGap = 6;
constexpr int kVolumeStep = 5;

void volume_row(LauncherModel* m, const LauncherTheme& t) {
    row_label("Volume", t);
    // Scopes the bare "-" and "+" labels, which ImGui also uses as widget identities.
    ImGui::PushID("vol");
    if (ui_button("-", kStep)) launcher_model_volume_delta(m, -kVolumeStep);
    ImGui::SameLine(0, kGap);
    char text[16];
    // Sixteen bytes hold the longest 32-bit value, 11 characters with its sign, plus the percent
    // sign and terminator.
    std::snprintf(text, sizeof text, "%d%s", m->settings.volume, "%");
    // Both later positions are measured from here. Text 28 wide starts (74 - 28) / 2 = 23 in, and
    // the "+" button starts 74 + 6 = 80 in, whatever the text's width.
    const ImVec2 at = ImGui::GetCursorPos();
    // The line's text offset already lines the text up with the buttons' labels.
    ImGui::SetCursorPos(ImVec2(at.x + (kVolumeField - ImGui::CalcTextSize(text).x) / 2, at.y));
    ImGui::TextUnformatted(text);
    record_last_item(text);
    // Returns to the row first; setting the position alone would leave ImGui treating the button
    // as the start of a new line.
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPos(ImVec2(at.x + kVolumeField + kGap, at.y));
    if (ui_button("+", kStep)) launcher_model_volume_delta(m, kVolumeStep);
    ImGui::PopID();
}

bool devices_listed(const LauncherModel* m) { return m->audio_devices && m->audio_device_count > 0; }

bool device_item(const char* label, bool selected) {
    const bool chosen = ImGui::Selectable(label, selected);
    record_last_item(label);
    return chosen;
}

void device_row(LauncherModel* m, const LauncherTheme& t) {
    if (!devices_listed(m)) return;
    row_label("Output device", t);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    const bool open = ImGui::BeginCombo("##audiodev", launcher_i18n_text(launcher_model_audio_device_label(m)));
    record_last_item("##audiodev");
    // `EndCombo` may only be called when `BeginCombo` returned true, so a closed list leaves here.
    if (!open) return;
    const char* current = m->settings.audio_device;
    // An empty stored name means the system default: it marks this entry as selected, and picking
    // the entry passes null.
    if (device_item(launcher_i18n_text("(system default)"), !*current)) launcher_model_set_audio_device(m, nullptr);
    for (int i = 0; i < m->audio_device_count; ++i) {
        const char* name = m->audio_devices[i];
        // A null name would break the `strcmp` below, and an empty one would be marked as current
        // alongside the default entry.
        if (!name || !*name) continue;
        // Two devices can report the same name; the index keeps their entries distinct to ImGui.
        ImGui::PushID(i);
        if (device_item(name, std::strcmp(name, current) == 0)) launcher_model_set_audio_device(m, name);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void spu_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->spu_hq_offered && checkbox_row("High-quality SPU", t, "##spu_hq", m->settings.spu_hq)) {
        launcher_model_toggle_spu_hq(m);
    }
}

void msu1_help(const LauncherModel* m, const LauncherTheme& t) {
    if (!m->msu1_help || !*m->msu1_help) return;
    ImGui::SameLine(0, kGap);
    ImGui::AlignTextToFramePadding();
    coloured_text("(?)", t.accent);
    item_tooltip(m->msu1_help, true, false, 360);
}

void msu1_row(LauncherModel* m, const LauncherTheme& t) {
    // ImGui flips this copy; the model's toggle makes the real change.
    bool on = m->settings.msu1_enabled;
    if (ImGui::Checkbox(launcher_i18n_text("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    record_last_item("Enable MSU-1 music");
    msu1_help(m, t);
    ImGui::SameLine(0, 14);
    // Leaves room for the 78-wide button and a gap: with 300 available and a gap of 8 the path
    // gets 214. The floor of 50 applies in narrow cards.
    const float width = ImMax(50.0f, ImGui::GetContentRegionAvail().x - 78 - t.space_sm);
    char shown[kLauncherPathSize];
    elide_left(*m->settings.msu1_dir ? m->settings.msu1_dir : "(not set)", width, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 0);
    // Places the button against the card's right edge, however short the path text is.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 78);
    if (ui_button(launcher_i18n_text("Browse"), ImVec2(78, 30))) {
        // May run before `ui_pick_folder` returns or on a later frame, so it captures the model
        // pointer by value and no locals.
        ui::ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
            if (path) launcher_model_set_msu1_dir(m, path);
        });
    }
}

void draw_audio_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked(launcher_i18n_text("AUDIO"));
    // A missing profile counts as one without a fixed rate, so the row is shown.
    if (!(m->profile && m->profile->fixed_sample_rate) &&
        button_row("Sample rate", t, "sample_rate", launcher_model_freq_label(m), kButton)) {
        launcher_model_cycle_freq(m);
    }
    volume_row(m, t);
    device_row(m, t);
    spu_row(m, t);
    if (m->msu1_offered) msu1_row(m, t);
    // Leaves the function, so the language block has to stay last; a row added below it would
    // vanish when no languages are listed.
    if (m->language_count < 1) return;
    ImGui::Dummy(ImVec2(0, kGap));
    eyebrow_tracked(launcher_i18n_text("LOCALIZATION"));
    if (button_row("Language", t, "language", launcher_model_language_label(m), kButton)) {
        launcher_model_cycle_language(m);
    }
}

}  // namespace

bool audio_card_tall(const LauncherModel* m) {
    return m && (m->spu_hq_offered || m->language_count > 0 || devices_listed(m));
}

void panel_audio_draw(LauncherModel* m, const LauncherTheme& t) {
    // Worked out once so that `begin_card` and `end_card` get the same value; a single-column page
    // always passes true.
    const bool fit = audio_card_tall(m) || !g_settings_two_col;
    begin_card("audio", fit);
    // A null model still gets its card, with nothing inside.
    if (m) draw_audio_controls(m, t);
    end_card("audio", fit);
}

}  // namespace kelvarune::launcher
