/*
 * Draws the save card: a password row, a battery save row or both, depending on what the model
 * offers. The password row switches between showing and editing through file-level state, so an
 * edit lasts across frames and reaches the model only on Save. The battery row looks for the file
 * on every frame and so follows an import or a clear by itself. Both rows note their start and
 * width before drawing, because the buttons are placed from the right edge.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/ui/panel_game.h"
#include "launcher/ui/pick_requests.h"

namespace kelvarune::launcher {
namespace {

constexpr float kButtonW = 84;
constexpr float kButtonH = 30;
constexpr float kButtonsW = 2 * kButtonW;
constexpr float kNameX = 76;
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// The edit works on this copy, filled when Edit is pressed, so Cancel only has to drop the flag
// and the model's password is untouched.
char s_pw_buf[128];
bool s_pw_editing = false;

void shown(const char* text, const LauncherColor& colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    record_last_item(text);
}

// Accepts both separators, even mixed, and returns a pointer into `path`, so the result lives only
// as long as the path does.
const char* file_part(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

// Presence is tested by opening for reading, so a file that cannot be read counts as no save.
bool save_file_present(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// `name` cut at the end to the longest byte prefix that fits `room` with "…", or "…" alone.
std::string fit_name(const char* name, float room) {
    // With no room at all the full name is returned instead of a lone ellipsis.
    if (room <= 0 || ImGui::CalcTextSize(name).x <= room) return name;
    // The decrement in the condition makes a five-byte name try prefixes of 4, 3, 2 and 1 bytes.
    for (size_t n = std::strlen(name); n-- > 1;) {
        const std::string candidate = std::string(name, n) + kEllipsis;
        if (ImGui::CalcTextSize(candidate.c_str()).x <= room) return candidate;
    }
    return kEllipsis;
}

// Places the two row buttons at the right edge of a row that started at `row_x`.
void to_buttons(float row_x, float avail, float vspace) {
    // With row_x 10, avail 500 and a gap of 8, the first button starts at 10 + 500 - 168 - 8 =
    // 334. The second starts at 426 and ends at 510, the right edge.
    ImGui::SameLine(row_x + avail - kButtonsW - vspace);
}

void draw_password_row(LauncherModel* m, const LauncherTheme& t) {
    const float vspace = t.space_sm;
    const float row_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    shown(launcher_i18n_text("Password"), t.text_dim);
    ImGui::SameLine(0, t.space_lg);
    if (!s_pw_editing) {
        if (m->password_text[0]) {
            shown(m->password_text, t.text);
        } else {
            shown(launcher_i18n_text("(Not set)"), t.text_dim);
        }
        ImGui::SameLine(row_x + avail - kButtonW);
        if (ui_button(launcher_i18n_text("Edit"), ImVec2(kButtonW, kButtonH))) {
            launcher_text_set(s_pw_buf, m->password_text);
            s_pw_editing = true;
        }
        return;
    }
    // Leaves space for two buttons and the gap before each: with 400 left and gaps of 8, the field
    // gets 400 - 168 - 16 = 216. It never goes below 80.
    ImGui::SetNextItemWidth(ImMax(80.0f, ImGui::GetContentRegionAvail().x - kButtonsW - 2 * vspace));
    ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
    record_last_item("##pwedit");
    ImGui::SameLine(0, vspace);
    if (ui_button(launcher_i18n_text("Save"), ImVec2(kButtonW, kButtonH))) {
        launcher_model_password_commit(m, s_pw_buf);
        s_pw_editing = false;
    }
    ImGui::SameLine(0, vspace);
    if (ui_button(launcher_i18n_text("Cancel"), ImVec2(kButtonW, kButtonH))) s_pw_editing = false;
}

void draw_battery_row(LauncherModel* m, const LauncherTheme& t) {
    const float vspace = t.space_sm;
    const float row_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool present = save_file_present(m->sram_path);
    ImGui::AlignTextToFramePadding();
    shown(launcher_i18n_text("Save"), t.text_dim);
    ImGui::SameLine(row_x + kNameX);
    if (present) {
        char name[128];
        launcher_text_set(name, file_part(m->sram_path));
        // Measured after the jump to the name column, so the label's width is already taken off.
        const float room = ImGui::GetContentRegionAvail().x - kButtonsW - vspace - t.space_md;
        shown(fit_name(name, room).c_str(), t.text);
    } else {
        shown(launcher_i18n_text("no save yet"), t.text_dim);
    }
    to_buttons(row_x, avail, vspace);
    if (ui_button("Import", ImVec2(kButtonW, kButtonH))) {
        // A null path is a cancelled pick and imports nothing. The callback keeps the model
        // pointer, so the model must outlive the pick.
        ui::ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* path) {
            if (path) launcher_model_import_sram(m, path);
        });
    }
    ImGui::SameLine(0, vspace);
    ImGui::BeginDisabled(!present);
    if (ui_button(launcher_i18n_text("Clear"), ImVec2(kButtonW, kButtonH))) launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}

}  // namespace

void draw_save_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    // The small gap is added only when both rows are drawn, which is why the password branch
    // returns early when no battery save is offered.
    if (password_offered(m)) {
        draw_password_row(m, t);
        if (!battery_save_offered(m)) return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (battery_save_offered(m)) draw_battery_row(m, t);
}

void panel_save_draw(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    begin_child_fit("save", 0, true);
    eyebrow_tracked(launcher_i18n_text("SAVES"));
    draw_save_row(model, theme);
    end_child_fit();
    record_last_item("save card");
}

}  // namespace kelvarune::launcher
