#include "launcher/ui/input/binding_tables.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/ui/binding_capture.h"
#include "launcher/ui/card_rows.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr int kGamepad = 2;
constexpr float kLabelPad = 20;
constexpr float kLabelMin = 70;
constexpr float kOneSlotW = 160;
constexpr float kTwoSlotW = 118;
constexpr float kSlotGap = 6;
constexpr float kColumnPad = 16;
constexpr int kMaxColumns = 4;

int s_automap_player = -1;
int s_automap_i = -1;

struct Table {
    int player;
    bool host;      // the host keeps the bindings in the model
    bool pad_mode;  // the cells show pad bindings
    int slots;
    int buttons;
    const int* grid;  // button order by column, or null
    int grid_columns;
    int grid_rows;
    float label_w;
};

const char* button_label(const LauncherModel& m, int b) {
    return m.profile && b >= 0 && b < m.profile->button_count ? m.profile->buttons[b].name : launcher_button_name(b);
}

Table table_of(const LauncherModel& m) {
    Table t{};
    t.player = m.config_player >= 0 && m.config_player < kLauncherMaxPlayers ? m.config_player : 0;
    t.host = m.bindings_in_settings != 0;
    const bool input_header = t.host || (m.profile && m.profile->pad_binding_column);
    t.pad_mode = input_header && m.settings.player_source[t.player] == kGamepad;
    t.slots = t.host || !m.profile || m.profile->key_slots <= 1 ? 1 : 2;
    t.buttons = launcher_model_active_button_count(&m, t.player);
    if (m.profile && m.profile->pad_bind_order && m.profile->pad_grid[0] * m.profile->pad_grid[1] == t.buttons) {
        t.grid = m.profile->pad_bind_order;
        t.grid_columns = m.profile->pad_grid[0];
        t.grid_rows = m.profile->pad_grid[1];
    }
    float widest = 0;
    for (int b = 0; b < t.buttons; ++b) widest = ImMax(widest, ImGui::CalcTextSize(button_label(m, b)).x);
    t.label_w = ImMax(kLabelMin, widest + kLabelPad);
    return t;
}

// The button in cell (or walk step) k: through the grid when the profile lays one out.
int button_at(const Table& t, int k) {
    if (!t.grid) return k;
    return t.grid[k / t.grid_columns + (k % t.grid_columns) * t.grid_rows];
}

float column_width(const Table& t) {
    return t.label_w + (t.slots == 1 ? kOneSlotW : 2 * kTwoSlotW + kSlotGap) + kColumnPad;
}

bool key_capture_of(const LauncherModel& m, int button, int slot) {
    return m.capture_active && !m.capture_pad && !m.capture_assist && m.capture_button == button &&
           (slot < 0 || m.capture_slot == slot);
}

bool pad_capture_of(const LauncherModel& m, int button) {
    return m.capture_active && m.capture_pad && !m.capture_assist && m.capture_button == button;
}

const char* row_text(const LauncherModel& m, int table, int player, int button) {
    return m.bind_labels[launcher_bind_block(table, player)][button];
}

const char* scancode_text(int32_t code) {
    const char* name = code > 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : nullptr;
    return name && *name ? name : "(unbound)";
}

// A binding button, in the control-active colour while it is being captured.
bool binding_button(const char* text, bool capturing, float width, const LauncherTheme& theme) {
    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(theme.accent));
    const bool clicked = ui_button(text, ImVec2(width, 0));
    if (capturing) ImGui::PopStyleColor();
    return clicked;
}

void one_slot(LauncherModel* m, const Table& t, int b, const LauncherTheme& theme) {
    if (t.pad_mode) {
        ImGui::PushID("pad");
        char text[kLauncherLabelSize * 3];
        const bool capturing = pad_capture_of(*m, b);
        if (capturing) {
            std::snprintf(text, sizeof text, "%s", "[ press a button... ]");
        } else if (t.host) {
            settings_pad_label(m->settings.pad_bind[t.player][b], text, sizeof text);
        } else {
            const char* row = row_text(*m, kLauncherPadLabels, t.player, b);
            std::snprintf(text, sizeof text, "%s", row[0] ? row : "(unbound)");
        }
        if (binding_button(text, capturing, kOneSlotW, theme)) launcher_model_begin_pad_capture(m, b);
        ImGui::PopID();
        return;
    }
    const bool capturing = key_capture_of(*m, b, -1);
    const char* text = capturing ? "[ press a key... ]"
                       : t.host  ? scancode_text(m->settings.key_bind[t.player][b])
                                 : row_text(*m, kLauncherKeyLabels, t.player, b);
    if (binding_button(text, capturing, kOneSlotW, theme)) launcher_model_begin_capture(m, b);
}

void two_slots(LauncherModel* m, const Table& t, int b, const LauncherTheme& theme) {
    for (int slot = 0; slot < 2; ++slot) {
        if (slot == 1) ImGui::SameLine(0, kSlotGap);
        ImGui::PushID(slot);
        const bool capturing = key_capture_of(*m, b, slot);
        const int table = slot == 0 ? kLauncherKeyLabels : kLauncherAltKeyLabels;
        const char* text = capturing ? "[ press a key... ]" : row_text(*m, table, t.player, b);
        if (binding_button(text, capturing, kTwoSlotW, theme)) launcher_model_begin_capture_slot(m, b, slot);
        ImGui::PopID();
    }
}

void cell(LauncherModel* m, const Table& t, int b, const LauncherTheme& theme) {
    ImGui::PushID(b);
    const char* label = button_label(*m, b);
    ImGui::AlignTextToFramePadding();
    coloured_text(label, theme.text_dim);
    ImGui::SameLine(0, ImMax(6.0f, t.label_w - ImGui::CalcTextSize(label).x));
    if (t.slots == 1) {
        one_slot(m, t, b, theme);
    } else {
        two_slots(m, t, b, theme);
    }
    ImGui::PopID();
}

void binding_grid(LauncherModel* m, const Table& t, const LauncherTheme& theme) {
    const float width = column_width(t);
    const int columns = t.grid ? t.grid_columns
                               : ImClamp(static_cast<int>(ImGui::GetContentRegionAvail().x / width), 1, kMaxColumns);
    if (!ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, width);
    for (int k = 0; k < t.buttons; ++k) {
        ImGui::TableNextColumn();
        cell(m, t, button_at(t, k), theme);
    }
    ImGui::EndTable();
}

void end_walk() {
    s_automap_i = -1;
    s_automap_player = -1;
}

void reset_player(LauncherModel* m, const Table& t) {
    if (t.host) {
        launcher_model_reset_player_bindings(m, t.player);
    } else {
        launcher_binds_reset_player(m, t.player + 1);
    }
}

bool pad_at_rest(const LauncherModel& m, const Table& t) {
    const int pad = m.pad_instance[t.player];
    return !t.pad_mode || pad == 0 || launcher_input_gamepad_at_rest(pad);
}

// One step of the walk per frame with no capture waiting: the next button's capture starts.
void walk(LauncherModel* m, const Table& t, const LauncherTheme& theme) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) return end_walk();
    const bool waiting = m->capture_active != 0;
    if (!waiting && pad_at_rest(*m, t)) {
        if (s_automap_i >= t.buttons) return end_walk();
        const int b = button_at(t, s_automap_i);
        if (t.pad_mode) {
            launcher_model_begin_pad_capture(m, b);
        } else {
            launcher_model_begin_capture(m, b);
        }
        ++s_automap_i;
    }
    if (ui_button("Cancel Auto Map")) end_walk();
    ImGui::SameLine();
    if (ui_button("Reset to Defaults")) reset_player(m, t);
    if (!m->capture_active && !pad_at_rest(*m, t)) {
        coloured_text("Auto Map - release the controller to continue", theme.warn);
        return;
    }
    const int step = s_automap_i - 1;
    char status[128];
    std::snprintf(status, sizeof status, "Auto Map %d/%d - press %s%s", s_automap_i, t.buttons,
                  button_label(*m, button_at(t, step >= 0 && step < t.buttons ? step : 0)),
                  t.pad_mode ? " on the controller" : "");
    coloured_text(status, theme.accent);
}

void general_table(LauncherModel* m, const LauncherTheme& theme) {
    launcher_binds_refresh(m);
    const Table t = table_of(*m);
    char header[64];
    const bool input_header = t.host || (m->profile && m->profile->pad_binding_column);
    std::snprintf(header, sizeof header, "%s - PLAYER %d", input_header ? "INPUT BINDINGS" : "KEYBOARD BINDINGS",
                  t.player + 1);
    coloured_text(header, theme.highlight);
    binding_grid(m, t, theme);
    ImGui::Spacing();
    if (s_automap_i >= 0 && s_automap_player == t.player) return walk(m, t, theme);
    if (ui_button("Auto Map All")) {
        s_automap_i = 0;
        s_automap_player = t.player;
    }
    ImGui::SameLine();
    if (ui_button("Reset to Defaults")) reset_player(m, t);
    if (m->capture_active) coloured_text("Listening... (Esc cancels, Backspace unbinds)", theme.warn);
}

}  // namespace

void draw_bindings_section(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    begin_card("cfg_binds", true);
    general_table(m, theme);
    end_card("cfg_binds", true);
}

bool automap_running() { return s_automap_i >= 0; }

}  // namespace kelvarune::launcher
