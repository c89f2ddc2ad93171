/*
 * Draws the table of assist shortcuts and the hints below it. Nothing is bound here: a click on a
 * cell starts an assist capture in the model, the capture code in binding_capture stores the
 * result, and the next frame shows the new label. While the capture waits, the capture fields of
 * the model make that one cell show its waiting text. Whether the pad column exists is decided
 * once per draw, so header, rows and hint agree.
 */
#include "launcher/ui/input/assist_tables.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/input/binding_capture.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr int kAssistMax = 8;
// Room for "select + " (9 characters) before a label of at most 95, which makes 104.
constexpr int kLabelMax = 111;
// Last code of a single button or axis; chord codes start at 1000.
constexpr int kAxisEnd = 999;

int assist_rows(const LauncherModel& m) {
    // Without a name list there are no rows, so assist_row can index the names unchecked.
    return m.assist_binding_names ? ImClamp(m.assist_binding_count, 0, kAssistMax) : 0;
}

// The capture must match in row and in device, so a waiting key capture leaves the pad cell of the
// same row unchanged.
bool waits_for(const LauncherModel& m, int row, bool pad) {
    return m.capture_active && m.capture_assist && m.capture_button == row && (m.capture_pad != 0) == pad;
}

void assist_row(LauncherModel* m, int row, bool pad_column, const AssistTableLook& look) {
    ImGui::TableNextRow();
    ImGui::PushID(row);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(m->assist_binding_names[row]);
    record_last_item(m->assist_binding_names[row]);
    ImGui::TableNextColumn();
    // Both cells of a row can show the same text, and ImGui derives a button's ID from its text,
    // so "key" and "pad" keep the two apart.
    ImGui::PushID("key");
    const char* key = waits_for(*m, row, false) ? look.key_wait : binds::key_label(m->settings.assist_key[row]);
    if (ui_button(key, ImVec2(look.button_width, 0))) launcher_model_begin_assist_capture(m, row, 0);
    ImGui::PopID();
    if (pad_column) {
        ImGui::TableNextColumn();
        ImGui::PushID("pad");
        char pad[kLabelMax + 1];
        if (waits_for(*m, row, true)) {
            std::snprintf(pad, sizeof pad, "%s", look.pad_wait);
        } else {
            assist_pad_label(m, m->settings.assist_pad[row], pad, sizeof pad);
        }
        if (ui_button(pad, ImVec2(look.button_width, 0))) launcher_model_begin_assist_capture(m, row, 1);
        ImGui::PopID();
    }
    ImGui::PopID();
}

}  // namespace

bool assist_pad_column_available(const LauncherModel* m) {
    if (!m || !m->profile || !binds::system_is(m, "psx")) return true;
    if (m->settings.player_source[0] != kLauncherSourceGamepad) return false;
    const int instance = m->pad_instance[0];
    const char* guid = m->settings.pad_guid[0];
    for (int i = 0; i < g_pad_count; ++i) {
        // Instance 0 and an empty GUID mean nothing to compare, so neither can match a connected
        // pad.
        if ((instance != 0 && g_pads[i].instance_id == instance) || (guid[0] && std::strcmp(g_pads[i].guid, guid) == 0))
            return true;
    }
    return false;
}

void assist_pad_label(const LauncherModel* m, int code, char* buf, size_t size) {
    char label[96];
    settings_pad_label(code, label, sizeof label);
    char text[kLabelMax + 1];
    // Code 1 is button 0, SDL's "a", and reads "select + a". Code 0 stays "(unbound)", and chords
    // from 1000 on already name their buttons, so both go without the prefix.
    if (binds::system_is(m, "psx") && code >= 1 && code <= kAxisEnd) {
        std::snprintf(text, sizeof text, "select + %s", label);
    } else {
        std::snprintf(text, sizeof text, "%s", label);
    }
    std::snprintf(buf, size, "%s", text);
}

void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme& t) {
    if (!m || !binds::system_is(m, "psx")) return;
    const int rows = ImClamp(m->assist_binding_count, 0, kAssistMax);
    for (int i = 0; i < rows; ++i) {
        const int code = m->settings.assist_pad[i];
        if (code >= 1 && code <= kAxisEnd) {
            coloured_text("Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                          "without Select.",
                          t.text_dim, true);
            // One hint covers the whole table, so the first matching row ends the search.
            return;
        }
    }
}

void draw_assist_table(LauncherModel* m, const LauncherTheme& t, const AssistTableLook& look) {
    const int rows = assist_rows(*m);
    const bool pad_column = assist_pad_column_available(m);
    const int columns = pad_column ? 3 : 2;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | (look.fixed ? ImGuiTableFlags_SizingFixedFit : 0);
    // EndTable may be called only when BeginTable returned true; the note below is drawn either
    // way.
    if (ImGui::BeginTable(look.id, columns, flags)) {
        const ImGuiTableColumnFlags sizing = look.fixed ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch;
        const char* names[3] = {"Action", "Keyboard", "Controller"};
        for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(names[c], sizing, look.columns[c]);
        ImGui::TableHeadersRow();
        for (int row = 0; row < rows; ++row) assist_row(m, row, pad_column, look);
        ImGui::EndTable();
    }
    if (!pad_column) {
        coloured_text(m->settings.player_source[0] == kLauncherSourceGamepad
                          ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                          : "Controller shortcuts hidden: set Player 1's input source to a gamepad.",
                      t.text_dim, true);
    } else {
        draw_assist_pad_chord_hint(m, t);
    }
}

void draw_assist_listening(const LauncherModel* m, const LauncherTheme& t) {
    if (m && m->capture_active && m->capture_assist)
        coloured_text("Listening... (Esc cancels, Backspace unbinds)", t.warn);
}

}  // namespace kelvarune::launcher
