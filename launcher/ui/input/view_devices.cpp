// The controller view's device sections: a keyboard player's mouse, player 1's motion sensor
// with its live meter, and the 3D camera keys of a mod feature that asks for them.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/input/view_sections.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"
#include "mods/mod_provider.h"

namespace kelvarune::launcher {
namespace {

constexpr float kSliderW = 200;
constexpr const char* kMouseRows[] = {"Left click", "Right click", "Middle click"};
// The output value at which the meter reaches its edge. The text line in motion_section spells out
// the same number, so the two must change together.
constexpr float kGyroFullScale = 1536;
constexpr float kGyroGain = -128;
constexpr float kMeterMaxW = 360;
constexpr float kMeterH = 26;
// An action's index selects its label, its pad default and its entry in the model's camera_labels,
// so the order of the tables below must match the model's.
constexpr int kCameraActions = 12;
constexpr const char* kActionLabels[kCameraActions] = {
    "Look up",  "Look down", "Look left",       "Look right",     "Roll left",  "Roll right",
    "Zoom in",  "Zoom out",  "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
constexpr const char* kPadDefaults[kCameraActions] = {
    "Right stick up", "Right stick down", "Right stick left", "Right stick right", "-", "-", "-", "-", "-", "-", "-",
    "-"};

// A labelled slider; true when it moved `value`.
bool slider_row(const char* label, const char* id, float& value, float low, float high, const char* format,
                const LauncherTheme& t) {
    row_label(launcher_i18n_text(label), t);
    ImGui::SetNextItemWidth(kSliderW);
    const bool moved = ImGui::SliderFloat(id, &value, low, high, format);
    record_last_item(id);
    return moved;
}

// An unbound -1, an index past the profile's buttons and a missing profile all give "None", so a
// binding stored for a profile with more buttons does not read past the table.
const char* pad_button_name(const LauncherModel& m, int index) {
    return m.profile && index >= 0 && index < m.profile->button_count ? m.profile->buttons[index].name : "None";
}

void mouse_button_row(LauncherModel* m, const LauncherTheme& t, int row) {
    // The three rows use the same "##mbtn" ID, and the pushed row number tells them apart.
    ImGui::PushID(row);
    row_label(launcher_i18n_text(kMouseRows[row]), t);
    ImGui::SetNextItemWidth(kSliderW);
    const bool open = ImGui::BeginCombo("##mbtn", pad_button_name(*m, m->settings.mouse_bind[row]));
    // Recorded here, before the entries are submitted and while the combo is still the last item.
    record_last_item("##mbtn");
    if (open) {
        // Any negative binding counts as unbound, and choosing this entry stores -1.
        if (ImGui::Selectable("None", m->settings.mouse_bind[row] < 0)) launcher_model_set_mouse_bind(m, row, -1);
        record_last_item("None");
        // The profile is tested on each pass, so without one the list holds "None" alone.
        for (int b = 0; m->profile && b < m->profile->button_count; ++b) {
            const char* name = m->profile->buttons[b].name;
            if (ImGui::Selectable(name, m->settings.mouse_bind[row] == b)) launcher_model_set_mouse_bind(m, row, b);
            record_last_item(name);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// Player 1's pad when it is connected: by its instance, else by its GUID.
const LauncherPadState* gyro_pad(const LauncherModel& m) {
    // Another input source has no sensor to offer, even when pads are connected.
    if (m.settings.player_source[0] != kLauncherSourceGamepad) return nullptr;
    for (int i = 0; i < g_pad_count; ++i) {
        // An instance of 0 and an empty GUID match nothing, so an unassigned slot does not pick up
        // some pad by accident. The pointer returned leads into g_pads and is used within the same
        // frame.
        const bool same_id = m.pad_instance[0] != 0 && g_pads[i].instance_id == m.pad_instance[0];
        const bool same_guid = m.settings.pad_guid[0][0] && std::strcmp(g_pads[i].guid, m.settings.pad_guid[0]) == 0;
        if (same_id || same_guid) return &g_pads[i];
    }
    return nullptr;
}

// Draws straight into the window's draw list, which does not move the cursor; the Dummy at the end
// reserves the space and gives the meter an item to record.
void meter(const LauncherTheme& t, float output, bool live) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float w = ImMin(kMeterMaxW, ImGui::GetContentRegionAvail().x);
    const ImVec2 end(o.x + w, o.y + kMeterH);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(o, end, theme_u32(t.control), t.radius_sm);
    draw->AddRect(o, end, theme_u32(t.border), t.radius_sm, 0, 1);
    const float centre = o.x + w / 2;
    // Five ticks, a fifth of the width apart: at a width of 360 they stand 72 pixels from each
    // other, with the middle one brighter and thicker.
    for (int j = -2; j <= 2; ++j) {
        const float x = centre + j * w * 0.2f;
        draw->AddLine(ImVec2(x, o.y + 7), ImVec2(x, end.y - 7), theme_u32(j == 0 ? t.text_dim : t.border),
                      j == 0 ? 2.0f : 1.0f);
    }
    // Half the width stands for full scale: at a width of 360, an output of 768 lands 90 pixels
    // right of the centre. The caller's clamp keeps the marker inside the frame.
    const float at = centre + w * (output / kGyroFullScale) * 0.5f;
    if (output != 0) {
        // A negative output lies left of the centre, so the smaller x is chosen as the first
        // corner.
        draw->AddRectFilled(ImVec2(ImMin(centre, at), o.y + 9), ImVec2(ImMax(centre, at), end.y - 9),
                            theme_u32(t.accent), 3);
    }
    draw->AddLine(ImVec2(at, o.y + 3), ImVec2(at, end.y - 3), theme_u32(live ? t.good : t.warn), 3);
    ImGui::Dummy(ImVec2(w, kMeterH));
    record_last_item("gyro meter");
}

// Returns the mod provider as soon as one enabled feature asks for camera controls, else null. A
// provider without either callback counts as having no features.
const RecompLauncherCModProvider* camera_provider(const LauncherModel& m) {
    const RecompLauncherCModProvider* p = m.mod_provider;
    if (!p || !p->feature_count || !p->feature_get) return nullptr;
    const int count = p->feature_count(p->user);
    for (int i = 0; i < count; ++i) {
        // Cleared on each pass, so nothing from the previous feature carries over into a field the
        // callback does not fill in.
        RecompLauncherCModFeature feature{};
        if (p->feature_get(p->user, i, &feature) && feature.enabled && feature.camera_controls) return p;
    }
    return nullptr;
}

void camera_row(LauncherModel* m, const LauncherTheme& t, int action) {
    ImGui::TableNextRow();
    ImGui::PushID(action);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kActionLabels[action]);
    ImGui::TableNextColumn();
    // Fixed before the button, because a click may start a capture and the style push and pop must
    // stay paired.
    const bool capturing = m->camera_capture_active && m->camera_capture_index == action;
    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(t.accent));
    if (ui_button(capturing ? "[ press a key... ]" : m->camera_labels[action], ImVec2(-1, 0)))
        launcher_model_begin_camera_capture(m, action);
    if (capturing) ImGui::PopStyleColor();
    ImGui::TableNextColumn();
    // This column is plain text; only the keyboard binding can be changed here.
    coloured_text(kPadDefaults[action], t.text_dim);
    ImGui::PopID();
}

}  // namespace

void mouse_section(LauncherModel* m, const LauncherTheme& t) {
    begin_card("cfg_mouse", true);
    eyebrow_tracked(launcher_i18n_text("MOUSE"));
    // The slider moves a copy, and the model's setter is called only in frames where it changed.
    float sensitivity = m->settings.mouse_sensitivity;
    if (slider_row("Sensitivity", "##msens", sensitivity, 0.01f, 0.5f, "%.2f", t))
        launcher_model_set_mouse_sensitivity(m, sensitivity);
    bool invert_x = m->settings.mouse_invert_x != 0;
    if (ImGui::Checkbox(launcher_i18n_text("Invert X"), &invert_x)) launcher_model_toggle_mouse_invert_x(m);
    record_last_item("Invert X");
    bool invert_y = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(launcher_i18n_text("Invert Y"), &invert_y)) launcher_model_toggle_mouse_invert_y(m);
    record_last_item("Invert Y");
    for (int row = 0; row < 3; ++row) mouse_button_row(m, t, row);
    end_card("cfg_mouse", true);
}

void motion_section(LauncherModel* m, const LauncherTheme& t) {
    begin_card("cfg_motion", true);
    eyebrow_tracked(launcher_i18n_text("MOTION"));
    float sensitivity = m->settings.gyro_sensitivity;
    if (slider_row("Gyro sensitivity", "##gyrosens", sensitivity, 0.25f, 4.0f, "%.2fx", t))
        launcher_model_set_gyro_sensitivity(m, sensitivity);
    const LauncherPadState* pad = gyro_pad(*m);
    // A pad can be connected without a valid reading, so the two cases are kept apart for the
    // status text. Without a reading, both values stay at zero and the marker rests in the centre
    // in the warning colour.
    const bool live = pad && pad->gyro_valid;
    const float reading = live ? pad->gyro_z : 0.0f;
    // At sensitivity 1, a turn of 2 rad/s gives -256, and 12 rad/s reaches full scale; at
    // sensitivity 2, 6 rad/s is enough. The gain's negative sign makes the output run against the
    // sensor's.
    const float output =
        live ? ImClamp(reading * kGyroGain * m->settings.gyro_sensitivity, -kGyroFullScale, kGyroFullScale) : 0.0f;
    const char* status = live ? pad->name : pad ? "Selected controller has no gyro sensor" : "No gyro controller detected";
    ImGui::Spacing();
    // The status may be a pad's own name, so it is printed unformatted and a percent sign in it
    // does no harm.
    ImGui::TextUnformatted(status);
    record_last_item(status);
    meter(t, output, live);
    char line[96];
    std::snprintf(line, sizeof line, "Output %+.0f / 1536   Sensor %+.2f rad/s", output, reading);
    ImGui::TextUnformatted(line);
    record_last_item(line);
    coloured_text("A compatible controller motion sensor is used automatically. Mouse drag remains available as a "
                  "fallback.",
                  t.text_dim, true);
    end_card("cfg_motion", true);
}

void camera_section(LauncherModel* m, const LauncherTheme& t) {
    // With no enabled feature asking for the camera, the section is skipped before any refresh or
    // drawing.
    if (!camera_provider(*m)) return;
    // Comes before the table, whose rows read the camera labels from the model.
    launcher_binds_refresh_camera(m);
    begin_card("cfg_camera", true);
    eyebrow_tracked(launcher_i18n_text("3D CAMERA"));
    coloured_text("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard "
                  "actions use the numpad.",
                  t.text_dim, true);
    ImGui::Spacing();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1);
        ImGui::TableHeadersRow();
        for (int a = 0; a < kCameraActions; ++a) camera_row(m, t, a);
        ImGui::EndTable();
    }
    ImGui::Spacing();
    if (ui_button("Reset Camera Bindings")) launcher_binds_reset_camera(m);
    if (m->camera_capture_active) coloured_text("Listening... (Esc cancels, Backspace unbinds)", t.warn);
    end_card("cfg_camera", true);
}

}  // namespace kelvarune::launcher
