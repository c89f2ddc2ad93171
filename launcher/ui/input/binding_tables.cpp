/*
 * Draws the binding card for the configured player and starts captures when cells are clicked.
 * PLAYSTATION gets its own pad or keyboard table of 24 buttons; other systems share a general
 * table whose shape is worked out again each frame from the profile and model. Cells show label
 * text and start a capture in the model; binding_capture then takes the input. The general table's
 * Auto Map walk lives in this file's static state and advances as frames are drawn, while the
 * PLAYSTATION Map All walk is kept in the model.
 */
#include "launcher/ui/input/binding_tables.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/binds/bind_rows.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/ui/input/binding_capture.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kLabelPad = 20;
constexpr float kLabelMin = 70;
constexpr float kOneSlotW = 160;
constexpr float kTwoSlotW = 118;
constexpr float kSlotGap = 6;
constexpr float kColumnPad = 16;
constexpr int kMaxColumns = 4;

// The walk belongs to one player. While another player's table is shown it stands still, yet
// automap_running stays true.
int s_automap_player = -1;
// The next step to start, or -1 for no walk. It is raised as a step starts, so the step being
// captured is one lower.
int s_automap_i = -1;
int s_escape_frame = -1;  // the frame whose Escape ended a walk

// One frame's layout, built by table_of. The grid pointer belongs to the profile, so a Table
// should not outlive the draw call.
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

// Falls back to the launcher's general name when there is no profile or the number is outside its
// buttons.
const char* button_label(const LauncherModel& m, int b) {
    return m.profile && b >= 0 && b < m.profile->button_count ? m.profile->buttons[b].name : launcher_button_name(b);
}

Table table_of(const LauncherModel& m) {
    Table t{};
    // An out-of-range player shows as player 0, which keeps the array reads below in bounds.
    t.player = m.config_player >= 0 && m.config_player < kLauncherMaxPlayers ? m.config_player : 0;
    t.host = m.bindings_in_settings != 0;
    const bool input_header = t.host || (m.profile && m.profile->pad_binding_column);
    // Pad cells need both a table that can show pad bindings and a player whose source is a
    // gamepad.
    t.pad_mode = input_header && m.settings.player_source[t.player] == kLauncherSourceGamepad;
    t.slots = t.host || !m.profile || m.profile->key_slots <= 1 ? 1 : 2;
    t.buttons = launcher_model_active_button_count(&m, t.player);
    // The order is used only if columns times rows equals the button count, so button_at cannot
    // index past it. Otherwise the buttons keep their natural order.
    if (m.profile && m.profile->pad_bind_order && m.profile->pad_grid[0] * m.profile->pad_grid[1] == t.buttons) {
        t.grid = m.profile->pad_bind_order;
        t.grid_columns = m.profile->pad_grid[0];
        t.grid_rows = m.profile->pad_grid[1];
    }
    float widest = 0;
    for (int b = 0; b < t.buttons; ++b) widest = ImMax(widest, ImGui::CalcTextSize(button_label(m, b)).x);
    // The widest label sets one width for the whole table, so the binding buttons line up in each
    // column.
    t.label_w = ImMax(kLabelMin, widest + kLabelPad);
    return t;
}

// The button in cell (or walk step) k: through the grid when the profile lays one out.
int button_at(const Table& t, int k) {
    if (!t.grid) return k;
    // The order is stored column by column, but cells are filled row by row. With 3 columns of 8,
    // cell 1 reads entry 8, the top of the second column, and cell 3 reads entry 1.
    return t.grid[k / t.grid_columns + (k % t.grid_columns) * t.grid_rows];
}

float column_width(const Table& t) {
    // For a 70 pixel label this gives 70 + 160 + 16 = 246 with one slot, and 70 + 242 + 16 = 328
    // with two.
    return t.label_w + (t.slots == 1 ? kOneSlotW : 2 * kTwoSlotW + kSlotGap) + kColumnPad;
}

// A negative slot matches either slot, for tables that show a single key per button.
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
            // Host-kept bindings are codes turned into text here; the others are read as
            // ready-made label rows, where an empty row means unbound.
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
                       : t.host  ? binds::key_label(m->settings.key_bind[t.player][b])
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
    // Many buttons can read "(unbound)", and ImGui takes IDs from the text, so the button number
    // keeps the cells apart.
    ImGui::PushID(b);
    const char* label = button_label(*m, b);
    ImGui::AlignTextToFramePadding();
    coloured_text(label, theme.text_dim);
    // The gap fills what the label leaves: a 40 pixel label in a width of 70 gets 30.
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
    // Without a grid the columns follow the free width: 800 pixels at 246 each gives 3. The clamp
    // keeps at least one column in a narrow window and four at most.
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

// Forgets the walk's own state and leaves the model's capture as it is.
void end_walk() {
    s_automap_i = -1;
    s_automap_player = -1;
}

// The model's reset takes the player's index from 0, the bind store's a number from 1.
void reset_player(LauncherModel* m, const Table& t) {
    if (t.host) {
        launcher_model_reset_player_bindings(m, t.player);
    } else {
        launcher_binds_reset_player(m, t.player + 1);
    }
}

// Whether the player's connected pad holds nothing; a player without one counts as resting.
bool pad_resting(const LauncherModel& m, int player) {
    const int pad = m.pad_instance[player];
    return pad == 0 || launcher_input_gamepad_at_rest(pad);
}

// A keyboard table has no pad to wait for, so it counts as resting.
bool pad_at_rest(const LauncherModel& m, const Table& t) { return !t.pad_mode || pad_resting(m, t.player); }

// One step of the walk per frame with no capture waiting: the next button's capture starts.
void walk(LauncherModel* m, const Table& t, const LauncherTheme& theme) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
        // Noted before the walk ends, so automap_holds_escape still answers true for the rest of
        // this frame.
        s_escape_frame = ImGui::GetFrameCount();
        return end_walk();
    }
    const bool waiting = m->capture_active != 0;
    // A step starts when the last capture is over and the pad is released; otherwise the button
    // still held from one step could be taken for the next.
    if (!waiting && pad_at_rest(*m, t)) {
        // With 12 buttons the index reaches 12 as the last capture starts. The walk therefore ends
        // on the first frame after that capture is done.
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
    // No capture is waiting but the pad is still held, so the user is told why the next step has
    // not begun.
    if (!m->capture_active && !pad_at_rest(*m, t)) {
        coloured_text("Auto Map - release the controller to continue", theme.warn);
        return;
    }
    // Cancel, just above, may have set the index to -1, which makes this -2. The range check then
    // falls back to cell 0, so button_at is not given a negative cell.
    const int step = s_automap_i - 1;
    char status[128];
    std::snprintf(status, sizeof status, "Auto Map %d/%d - press %s%s", s_automap_i, t.buttons,
                  button_label(*m, button_at(t, step >= 0 && step < t.buttons ? step : 0)),
                  t.pad_mode ? " on the controller" : "");
    coloured_text(status, theme.accent);
}

void general_table(LauncherModel* m, const LauncherTheme& theme) {
    // Comes first, before the grid reads the label rows.
    launcher_binds_refresh(m);
    const Table t = table_of(*m);
    char header[64];
    const bool input_header = t.host || (m->profile && m->profile->pad_binding_column);
    std::snprintf(header, sizeof header, "%s - PLAYER %d", input_header ? "INPUT BINDINGS" : "KEYBOARD BINDINGS",
                  t.player + 1);
    coloured_text(header, theme.highlight);
    binding_grid(m, t, theme);
    ImGui::Spacing();
    // While this player's walk runs, it draws its own buttons and status in place of the ones
    // below.
    if (s_automap_i >= 0 && s_automap_player == t.player) return walk(m, t, theme);
    if (ui_button("Auto Map All")) {
        // Only arms the walk; the first capture starts when walk runs on the next frame.
        s_automap_i = 0;
        s_automap_player = t.player;
    }
    ImGui::SameLine();
    if (ui_button("Reset to Defaults")) reset_player(m, t);
    if (m->capture_active) coloured_text("Listening... (Esc cancels, Backspace unbinds)", theme.warn);
}

// The PLAYSTATION tables: the 24 buttons in three columns of eight (d-pad and left stick; face
// buttons and right stick; shoulders, Start, Select and the stick clicks).
constexpr int kPsxButtons = 24;
// Eight rows in three columns hold the 24 buttons, so the loops in psx_grid visit each entry of
// the order once.
constexpr int kPsxRows = 8;
constexpr int kPsxColumns = 3;
constexpr float kPsxLabelMin = 90;
constexpr float kPsxPadW = 140;
constexpr float kPsxKeyW = 112;
constexpr float kSaveW = 120;
// Seconds, as ImGui::GetTime counts them.
constexpr double kSavedShown = 2.5;
constexpr size_t kTooltipMax = 159;

// The pad and keyboard tables have separate end times, so saving in one shows no note in the
// other. Zero means nothing was saved yet.
double s_profile_saved_until = 0;
double s_kb_profile_saved_until = 0;

float psx_label_width(const LauncherModel& m) {
    float widest = 0;
    for (int b = 0; b < kPsxButtons; ++b) widest = ImMax(widest, ImGui::CalcTextSize(button_label(m, b)).x);
    return ImMax(kPsxLabelMin, widest + kLabelPad);
}

const char* psx_target_label(const LauncherModel& m) {
    // The capture's target can lie outside the 24 buttons, and then the status line shows "?".
    return m.capture_button >= 0 && m.capture_button < kPsxButtons ? button_label(m, m.capture_button) : "?";
}

const char* map_all_suffix(const LauncherModel& m) { return m.map_all_active ? " \xE2\x80\x94 Map All" : ""; }

void psx_cell_label(const LauncherModel& m, int b, float label_w, const LauncherTheme& theme) {
    const char* label = button_label(m, b);
    ImGui::AlignTextToFramePadding();
    coloured_text(label, theme.text_dim);
    ImGui::SameLine(0, ImMax(6.0f, label_w - ImGui::CalcTextSize(label).x));
}

// The three columns of eight, each cell drawn by `draw` (model, button).
template <class Draw> void psx_grid(const char* id, float column_w, Draw draw) {
    if (!ImGui::BeginTable(id, kPsxColumns, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < kPsxColumns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_w);
    for (int r = 0; r < kPsxRows; ++r) {
        for (int c = 0; c < kPsxColumns; ++c) {
            ImGui::TableNextColumn();
            // ImGui fills the table row by row while the order lists whole columns, so row 0 of
            // the second column is entry 8.
            const int b = kPsxGamepadBindOrder[c * kPsxRows + r];
            ImGui::PushID(b);
            draw(b);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// A capture that starts while the pad is still held waits for it to rest first.
void wait_for_rest(LauncherModel* m, int player) {
    // Must be called after the capture has begun, since it does nothing without an active one.
    // binding_capture clears the flag once the pad rests.
    if (m->capture_active && !pad_resting(*m, player)) m->wait_release = 1;
}

// "Save Profile", flush right on the line; when clicked, "Input Profile Saved!" shows a while.
bool save_button(double& saved_until) {
    // Right-aligned: with a content edge at 500 the button starts at 380. It never starts left of
    // the cursor, so a narrow window does not push it back.
    ImGui::SameLine(ImMax(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kSaveW));
    // True only in the frame of the click; the caller then does the saving.
    if (!ui_button("Save Profile", ImVec2(kSaveW, 0))) return false;
    saved_until = ImGui::GetTime() + kSavedShown;
    return true;
}

void saved_note(double until, const LauncherTheme& theme) {
    if (ImGui::GetTime() < until) coloured_text("Input Profile Saved!", theme.highlight);
}

void psx_pad_table(LauncherModel* m, int p, const LauncherTheme& theme) {
    char header[64];
    std::snprintf(header, sizeof header, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    coloured_text(header, theme.highlight);
    const float label_w = psx_label_width(*m);
    psx_grid("psx_pad_binds", label_w + kPsxPadW + kColumnPad, [&](int b) {
        psx_cell_label(*m, b, label_w, theme);
        const bool capturing = pad_capture_of(*m, b);
        const char* row = row_text(*m, kLauncherPadLabels, p, b);
        // A capture that still waits for release says so, because presses are not taken until the
        // pad has rested.
        const char* text = capturing ? (m->wait_release ? "[ release button... ]" : "[ press a button... ]")
                           : row[0]  ? row
                                     : "(unbound)";
        if (binding_button(text, capturing, kPsxPadW, theme)) {
            // Choosing one button ends a Map All walk; with the flag left on, finish would advance
            // the walk after this binding. The old wait is cleared before the capture starts and
            // set again after it if the pad is held.
            m->map_all_active = 0;
            m->wait_release = 0;
            launcher_model_begin_pad_capture(m, b);
            wait_for_rest(m, p);
        }
    });
    if (ui_button("Map All Bindings")) {
        launcher_model_begin_map_all(m);
        // The press that worked this button may still be held on the pad, and it must not bind the
        // first target.
        wait_for_rest(m, p);
    }
    ImGui::SameLine();
    if (ui_button("Reset to Defaults")) launcher_binds_reset_player(m, p + 1);
    if (save_button(s_profile_saved_until)) launcher_binds_save_psx_gamepad(m, p + 1);
    if (m->capture_active && m->capture_pad && !m->capture_assist) {
        char line[160];
        if (m->wait_release) {
            std::snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", map_all_suffix(*m));
        } else {
            std::snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                          psx_target_label(*m), map_all_suffix(*m));
        }
        coloured_text(line, theme.warn);
    }
    saved_note(s_profile_saved_until, theme);
}

// Unbound slots come either empty or as the text "(unbound)"; neither may count as a shared
// binding.
bool bound(const char* text) { return text[0] && std::strcmp(text, "(unbound)") != 0; }

const char* slot_text(const LauncherModel& m, int p, int b, int slot) {
    return row_text(m, slot == 0 ? kLauncherKeyLabels : kLauncherAltKeyLabels, p, b);
}

// The other buttons holding `text` in a slot other than (b, slot), joined by ", ".
std::string also_bound(const LauncherModel& m, int p, int b, int slot, const char* text) {
    std::string names;
    for (int other = 0; other < kPsxButtons; ++other) {
        for (int s = 0; s < 2; ++s) {
            if ((other == b && s == slot) || std::strcmp(slot_text(m, p, other, s), text) != 0) continue;
            if (!names.empty()) names += ", ";
            names += button_label(m, other);
            // One match is enough, so a button holding the text in both slots is listed once.
            break;
        }
    }
    // Cut to a fixed length so that a long list leaves room for the rest of the tooltip.
    if (names.size() > kTooltipMax) names.resize(kTooltipMax);
    return names;
}

// Counts over all 48 slots, including the one asked about, so 2 or more means the binding is
// shared.
int occurrences(const LauncherModel& m, int p, const char* text) {
    int n = 0;
    for (int b = 0; b < kPsxButtons; ++b) {
        for (int s = 0; s < 2; ++s) n += std::strcmp(slot_text(m, p, b, s), text) == 0;
    }
    return n;
}

void key_slot(LauncherModel* m, int p, int b, int slot, const LauncherTheme& theme) {
    ImGui::PushID(slot);
    const char* text = slot_text(*m, p, b, slot);
    const bool capturing = key_capture_of(*m, b, slot);
    const bool is_bound = bound(text);
    // Testing for a binding first keeps the many unbound slots from being marked as repeats of
    // each other.
    const bool repeated = is_bound && occurrences(*m, p, text) >= 2;
    // An empty primary slot reads "(unbound)", an empty alternate just "-".
    const char* shown = capturing ? "[ press... ]" : text[0] ? text : slot == 0 ? "(unbound)" : "-";
    if (repeated) ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme.warn));
    const bool clicked = binding_button(shown, capturing, kPsxKeyW, theme);
    // Uses the same flag as the push, so ImGui's colour stack stays balanced.
    if (repeated) ImGui::PopStyleColor();
    if (clicked) {
        // As in the pad table, picking a single slot leaves the Map All walk.
        m->map_all_active = 0;
        launcher_model_begin_capture_slot(m, b, slot);
    } else if (!capturing && ImGui::IsItemHovered()) {
        char tip[512];
        const char* which = slot == 0 ? "Primary" : "Alternate";
        const char* named = text[0] ? text : "(unbound)";
        if (repeated) {
            std::snprintf(tip, sizeof tip,
                          "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                          which, named, also_bound(*m, p, b, slot, text).c_str());
        } else {
            std::snprintf(tip, sizeof tip, "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                          which, named);
        }
        // Passing the text through "%s" keeps a percent sign in a label from being read as a
        // format.
        ImGui::SetTooltip("%s", tip);
    }
    // Code 0 clears this slot and leaves the other one alone. Right-click does nothing while a
    // capture waits.
    if (!m->capture_active && is_bound && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
        launcher_binds_set_button_slot(m, p + 1, b, slot, 0);
    ImGui::PopID();
}

void psx_key_table(LauncherModel* m, int p, const LauncherTheme& theme) {
    char header[64];
    std::snprintf(header, sizeof header, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    coloured_text(header, theme.highlight);
    ImGui::SameLine();
    coloured_text("  (click to rebind, right-click to clear; yellow = bound more than once)", theme.text_dim);
    const float label_w = psx_label_width(*m);
    // Two 112 pixel slots, the 6 pixel gap and 16 of padding add 246 to the label width.
    psx_grid("psx_key_binds", label_w + 2 * kPsxKeyW + kSlotGap + kColumnPad, [&](int b) {
        psx_cell_label(*m, b, label_w, theme);
        key_slot(m, p, b, 0, theme);
        ImGui::SameLine(0, kSlotGap);
        // The slot number is pushed as an ID inside key_slot, so the two buttons stay distinct
        // even with equal text.
        key_slot(m, p, b, 1, theme);
    });
    if (ui_button("Map All Bindings")) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ui_button("Reset to Defaults")) launcher_binds_reset_player(m, p + 1);
    if (save_button(s_kb_profile_saved_until)) launcher_binds_save_psx_keyboard(m, p + 1);
    // Shown for key captures alone; the pad table has its own line for pad captures.
    if (m->capture_active && !m->capture_pad && !m->capture_assist) {
        char line[160];
        std::snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                      m->capture_slot == 1 ? "an alternate key / mouse button" : "a key", psx_target_label(*m),
                      map_all_suffix(*m));
        coloured_text(line, theme.warn);
    }
    saved_note(s_kb_profile_saved_until, theme);
}

void psx_tables(LauncherModel* m, const LauncherTheme& theme) {
    const int p = ImClamp(m->config_player, 0, kLauncherMaxPlayers - 1);
    // The pad table needs a gamepad source and a stored GUID, but not a connected pad, so bindings
    // can be viewed while it is unplugged. Otherwise the keyboard table is shown.
    if (m->settings.player_source[p] == kLauncherSourceGamepad && m->settings.pad_guid[p][0]) {
        psx_pad_table(m, p, theme);
    } else {
        psx_key_table(m, p, theme);
    }
}

}  // namespace

void draw_bindings_section(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    // The begin and end calls take the same id and flag, and both branches between them must
    // return here so that the card is closed.
    begin_card("cfg_binds", true);
    if (binds::system_is(m, "psx")) {
        psx_tables(m, theme);
    } else {
        general_table(m, theme);
    }
    end_card("cfg_binds", true);
}

// Covers the general table's walk only; the PLAYSTATION Map All walk is the model's
// map_all_active.
bool automap_running() { return s_automap_i >= 0; }

// Also true in the frame whose Escape ended the walk, so code that asks later in that frame still
// finds the key taken. The initial -1 matches no frame number.
bool automap_holds_escape() { return automap_running() || s_escape_frame == ImGui::GetFrameCount(); }

}  // namespace kelvarune::launcher
