/*
 * Draws the saves panel in one of two forms: memory-card cards when the profile asks for that
 * layout, otherwise one card with a password row and a battery-save row. draw_save_row is the
 * entry to those two rows and shows only what the configuration offers. The password draft and its
 * editing flag are file-wide, so they carry over between frames and are shared by every place that
 * draws the row. Picked files reach the model through callbacks that ignore a null path.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/dashboard/panel_game.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kButtonW = 84;
constexpr float kButtonH = 30;
// The width of the two buttons alone; callers add the gap between them themselves.
constexpr float kButtonsW = 2 * kButtonW;
constexpr float kNameX = 76;
constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr int kMemcardLayout = 2;
// Also the number of low bits read from the model's block mask, one bit per block.
constexpr int kBlocks = 15;
constexpr float kCardWidth = 300;
constexpr float kFillMinHeight = 180;
constexpr float kTextGap = 14;

// The draft is kept apart from the model's password until Save. There is one buffer, so only one
// edit can be in progress.
char s_pw_buf[128];
bool s_pw_editing = false;

// A file counts as present if it can be opened for reading, even when it is empty.
// draw_battery_row asks this on every draw, so a save that appears or vanishes shows without a
// refresh.
bool save_file_present(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// `name` cut at the end to the longest byte prefix that fits `room` with "…", or "…" alone.
std::string fit_name(const char* name, float room) {
    // With no room at all the name comes back uncut, just like one that fits.
    if (room <= 0 || ImGui::CalcTextSize(name).x <= room) return name;
    // The test runs before the decrement, so a four-byte name is tried at 3, 2 and 1 bytes,
    // longest first, and the first that fits wins.
    for (size_t n = std::strlen(name); n-- > 1;) {
        const std::string candidate = std::string(name, n) + kEllipsis;
        if (ImGui::CalcTextSize(candidate.c_str()).x <= room) return candidate;
    }
    return kEllipsis;
}

// Places the two row buttons at the right edge of a row that started at `row_x`.
void to_buttons(float row_x, float avail, float vspace) {
    // The start and width are window-local, so their sum is the row's right edge. With row_x 8,
    // avail 400 and a gap of 8 the first button starts at 232 and the second ends at 408.
    ImGui::SameLine(row_x + avail - kButtonsW - vspace);
}

// Shows either the stored password with an Edit button or an input field with Save and Cancel, as
// s_pw_editing says.
void draw_password_row(LauncherModel* m, const LauncherTheme& t) {
    const float vspace = t.space_sm;
    const float row_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    coloured_text(launcher_i18n_text("Password"), t.text_dim);
    ImGui::SameLine(0, t.space_lg);
    if (!s_pw_editing) {
        if (m->password_text[0]) {
            coloured_text(m->password_text, t.text);
        } else {
            coloured_text(launcher_i18n_text("(Not set)"), t.text_dim);
        }
        ImGui::SameLine(row_x + avail - kButtonW);
        if (ui_button(launcher_i18n_text("Edit"), ImVec2(kButtonW, kButtonH))) {
            // The draft is refilled from the model on each Edit, so text left by a cancelled edit
            // never comes back.
            launcher_text_set(s_pw_buf, m->password_text);
            s_pw_editing = true;
        }
        return;
    }
    // Leaves room for both buttons and the two gaps before them, but never shrinks the field below
    // 80.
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
    // Checked once per draw so that the name shown and the state of the Clear button agree.
    const bool present = save_file_present(m->sram_path);
    ImGui::AlignTextToFramePadding();
    coloured_text(launcher_i18n_text("Save"), t.text_dim);
    ImGui::SameLine(row_x + kNameX);
    if (present) {
        char name[128];
        launcher_text_set(name, file_part(m->sram_path));
        // The cursor already stands at the name column, so this is the width from there to the
        // buttons, less a margin. With 324 left and spacings of 8 and 12 the name gets 324 - 168 -
        // 8 - 12 = 136.
        const float room = ImGui::GetContentRegionAvail().x - kButtonsW - vspace - t.space_md;
        coloured_text(fit_name(name, room).c_str(), t.text);
    } else {
        coloured_text(launcher_i18n_text("no save yet"), t.text_dim);
    }
    to_buttons(row_x, avail, vspace);
    if (ui_button("Import", ImVec2(kButtonW, kButtonH))) {
        ui::ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* path) {
            if (path) launcher_model_import_sram(m, path);
        });
    }
    ImGui::SameLine(0, vspace);
    // The disabled scope is opened and closed on every draw, whether or not there is a file, to
    // keep the calls paired.
    ImGui::BeginDisabled(!present);
    if (ui_button(launcher_i18n_text("Clear"), ImVec2(kButtonW, kButtonH))) launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}

void pick_memcard(LauncherModel* m, int slot) {
    ui::ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                     [m, slot](const char* path) {
                         if (path) launcher_model_set_memcard_path(m, slot, path);
                     });
}

void new_memcard(LauncherModel* m, int slot) {
    ui::PickRequest request;
    // Built by hand, unlike pick_memcard's request, because it needs the save-as mode: the path
    // names a card to create.
    request.mode = ui::PickMode::save_as;
    request.title = "Create new memory card";
    request.patterns = {"*.mcd", "*.mcr", "*.mc"};
    request.filter_label = "PS1 memory card (.mcd)";
    request.done = [m, slot](const char* path) {
        if (path) launcher_model_new_memcard(m, slot, path);
    };
    ui::ui_pick(m, std::move(request));
}

// The picture's box: fixed, or in fill mode grown with the card within 92..200 px high.
ImVec2 memcard_box(bool fill) {
    if (!fill) return ImVec2(97.46f, 108);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The height is chosen so that the width comes to half the card, unless the 110 px kept for
    // the rest of the card leave less. With 300 by 400 available it is min(166.2, 290) = 166.2,
    // and the width is then 150.
    const float h = ImMin(avail.x * 0.5f * 1.1081082f, avail.y - 110);
    // The lower limit has the same aspect as the other sizes: 0.902439 * 92 is 83.02.
    if (h < 92) return ImVec2(83.02f, 92);
    const float capped = ImMin(h, 200.0f);
    return ImVec2(0.902439f * capped, capped);
}

// Taking the array by reference keeps its size, so sizeof is 40 here and not that of a pointer.
// Without a path, slot 0 becomes "Memory Card 1".
void memcard_name(const LauncherModel* m, int slot, char (&out)[40]) {
    const char* path = m->settings.memcard_path[slot];
    const char* name = file_part(path);
    if (*name) {
        launcher_text_set(out, name);
    } else {
        std::snprintf(out, sizeof out, "%s %d", launcher_i18n_text("Memory Card"), slot + 1);
    }
}

void block_strip(int mask, const LauncherTheme& t) {
    // The 56 is the 14 gaps of 4 px between 15 cells. A width of 296 gives cells of 16; from 326
    // upwards they stay at 18.
    const float cell = ImMin(18.0f, (ImGui::GetContentRegionAvail().x - 56) / kBlocks);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int j = 0; j < kBlocks; ++j) {
        const ImVec2 a(o.x + j * (cell + 4), o.y);
        const ImVec2 b(a.x + cell, a.y + cell);
        draw->AddRectFilled(a, b, theme_u32((mask >> j) & 1 ? t.control_hover : t.control), 3);
        draw->AddRect(a, b, theme_u32(t.border), 3, 0, 1);
    }
    // Shapes added to the draw list take no layout space, so this item reserves the strip's size
    // for what follows.
    ImGui::Dummy(ImVec2(kBlocks * cell + 56, cell));
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme& t, int slot, bool fill) {
    ImGui::PushID(slot);
    const int mask = launcher_model_memcard_blocks_used(m, slot);
    int used = 0;
    for (int j = 0; j < kBlocks; ++j) used += (mask >> j) & 1;
    const bool on = m->settings.memcard_enabled[slot] != 0;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImVec2 box = memcard_box(fill);
    if (g_memcard.width > 0 && g_memcard.height > 0) {
        // The loaded picture keeps the box's height and sets the width from its own aspect.
        // Without a picture an empty item holds the place.
        box.x = box.y * g_memcard.width / g_memcard.height;
        image_fit(g_memcard, box.x, box.y);
    } else {
        ImGui::Dummy(box);
    }
    const float x = o.x + box.x + kTextGap;
    ImGui::SetCursorScreenPos(ImVec2(x, o.y));
    // The checkbox edits a copy and the model does the toggling. The rest of this draw keeps using
    // `on` as read before the click.
    bool checked = on;
    if (ImGui::Checkbox(launcher_i18n_text("Enabled"), &checked)) launcher_model_toggle_memcard(m, slot);
    record_last_item("Enabled");
    char name[40];
    memcard_name(m, slot, name);
    const float name_y = o.y + ImGui::GetFrameHeight() + 10;
    ImGui::SetCursorScreenPos(ImVec2(x, name_y));
    coloured_text(name, on ? t.control_hover : t.text_dim);
    char count[16];
    std::snprintf(count, sizeof count, "%d / 15", used);
    ImGui::SetCursorScreenPos(ImVec2(x, name_y + ImGui::GetTextLineHeight() + 6));
    coloured_text(count, t.text_dim);
    ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + box.y + kTextGap));
    // Scaling the current alpha keeps any fade already in force. A card that is off only looks
    // dimmed; its buttons still work.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (on ? 1.0f : 0.4f));
    block_strip(mask, t);
    // In fill mode the spacer pushes the 32 px buttons to the bottom: 120 px left makes it 88. It
    // never falls below 16.
    ImGui::Dummy(ImVec2(0, fill ? ImMax(16.0f, ImGui::GetContentRegionAvail().y - 32) : 16));
    const float vspace = t.space_sm;
    const ImVec2 button((ImGui::GetContentRegionAvail().x - vspace) / 2, 32);
    if (ui_button(launcher_i18n_text("Browse"), button)) pick_memcard(m, slot);
    ImGui::SameLine(0, vspace);
    if (ui_button(launcher_i18n_text("New"), button)) new_memcard(m, slot);
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void memcard_card(LauncherModel* m, const LauncherTheme& t, int slot, float width, bool fill) {
    char outer[16];
    char inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", slot);
    std::snprintf(inner, sizeof inner, "mcp%d", slot);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // Fill mode needs children of a fixed height, the other mode children that fit their content.
    // Each kind has its own end call, so the branches cannot share one.
    if (fill) {
        ImGui::BeginChild(outer, ImVec2(width, ImGui::GetContentRegionAvail().y));
        ImGui::BeginChild(inner, ImVec2(width, 0), true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw_memcard_slot(m, t, slot, true);
        ImGui::EndChild();
        ImGui::EndChild();
    } else {
        begin_child_fit(outer, width);
        begin_child_fit(inner, width, true);
        draw_memcard_slot(m, t, slot, false);
        end_child_fit();
        end_child_fit();
    }
    ImGui::PopStyleColor();
    record_last_item(inner);
}

void memcard_cards(LauncherModel* m, const LauncherTheme& t) {
    // The profile is used unchecked; panel_save_draw comes here only after finding it non-null.
    const int count = m->profile->save_count;
    // A save count other than 1 or 2 is shown as two slots.
    const int slots = count == 1 || count == 2 ? count : 2;
    const float gap = t.space_md;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // With a gap of 16, 640 px fit 656 / 316 = 2 columns, while 500 px fit one, which is then 300
    // wide.
    const int columns = ImMin(slots, ImMax(1, static_cast<int>((avail.x + gap) / (kCardWidth + gap))));
    const float width = columns == 1 ? ImMin(avail.x, kCardWidth) : kCardWidth;
    // The fill request is dropped when 180 px or less are left, so that the cards size themselves
    // instead.
    g_save_fill_h = g_save_fill_h && avail.y > kFillMinHeight;
    for (int i = 0; i < slots; ++i) {
        memcard_card(m, t, i, width, g_save_fill_h);
        if (i + 1 == slots) break;
        if ((i + 1) % columns != 0) {
            ImGui::SameLine(0, gap);
        } else {
            ImGui::Dummy(ImVec2(0, gap));
        }
    }
    // The request holds for one draw and must be set again before the next.
    g_save_fill_h = false;
}

}  // namespace

void draw_save_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    if (password_offered(m)) {
        draw_password_row(m, t);
        // Leaving here keeps the 4 px gap from being added when there is no second row.
        if (!battery_save_offered(m)) return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (battery_save_offered(m)) draw_battery_row(m, t);
}

void panel_save_draw(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    if (model->profile && model->profile->save_panel == kMemcardLayout) return memcard_cards(model, theme);
    begin_child_fit("save", 0, true);
    eyebrow_tracked(launcher_i18n_text("SAVES"));
    draw_save_row(model, theme);
    end_child_fit();
    record_last_item("save card");
}

}  // namespace kelvarune::launcher
