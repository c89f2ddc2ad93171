// The section list and the entries of a page as ImGui rows: clicks and hovering move the menu's
// focus, range rows get "-" and "+" buttons and text rows an inline input field.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

#include "host/menu/runtime_ui_imgui_draw.h"

namespace kelvarune::menu {
namespace {

// The item with this key holds hundredths, so a value of 125 is shown as "1.25x".
constexpr const char* kGyroKey = "input.gyro_sensitivity";

// Changing section starts its page at the top and outside folders, since the old cursor and folder
// path belong to another list. in_section is left alone.
void make_current(RecompRuntimeUi* ui, uint64_t section) {
    ui->section_index = section;
    ui->cursor = 0;
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
}

// Clicks call this before recomp_runtime_ui_adjust_current, which acts on whatever entry the
// cursor is on.
void focus_entry(RecompRuntimeUi* ui, uint64_t index) {
    ui->cursor = index;
    ui->in_section = 1;
}

// Hovering takes the highlight only on a frame the pointer moved: a pointer resting over a row
// leaves it to the keys, whichever was used last wins.
bool hovered_by_pointer() {
    // IsItemHovered refers to the item submitted last, so this must be called directly after the
    // row's Selectable.
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return (d.x != 0.0f || d.y != 0.0f) && ImGui::IsItemHovered();
}

// The pane scrolls to the highlighted row once, on the frame the highlight moved, so that keys
// cannot move it out of sight while the wheel still scrolls freely.
bool highlight_moved(const char* name, uint64_t index, const RecompRuntimeUi* ui) {
    // The section, folder depth and focus are hashed with the index, so entering another page at
    // the same row number also counts as a move. The hash lives in the current window's storage,
    // so the call belongs inside the pane and outside the rows' PushID.
    const uint64_t where[] = {index, ui->section_index, ui->folder_depth, ui->in_section};
    const int now = static_cast<int>(ImHashData(where, sizeof where));
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(name);
    const bool moved = storage->GetInt(key, 0) != now;
    storage->SetInt(key, now);
    return moved;
}

// The first row scrolls the pane to its top, so that what stands above the rows shows too.
void scroll_to_last_item(uint64_t index) {
    // Works on the item submitted last and scrolls just when the row sticks out of the visible
    // area, aligning it with the edge it crossed. A row already in full view leaves the scroll
    // position as it is.
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (index == 0)
        ImGui::SetScrollY(0.0f);
    else if (ImGui::GetItemRectMin().y < w->InnerRect.Min.y)
        ImGui::SetScrollHereY(0.0f);
    else if (ImGui::GetItemRectMax().y > w->InnerRect.Max.y)
        ImGui::SetScrollHereY(1.0f);
}

bool is_range(const RecompRuntimeUiItem& item) {
    switch (item.kind) {
    case RECOMP_RUNTIME_UI_TOGGLE:
    case RECOMP_RUNTIME_UI_CHOICE:
    case RECOMP_RUNTIME_UI_ACTION:
    case RECOMP_RUNTIME_UI_TEXT: return false;
    default: return true;  // unknown kinds adjust like ranges
    }
}

// Finds the label by the same count and position rules that next_choice steps by. With values {0,
// 2} labelled "Native" and "Adaptive", 2 gives "Adaptive", while 1 is not in the table and gives
// null, which is shown as "Unavailable".
const char* choice_label(const RecompRuntimeUiItem& item, int value) {
    const int64_t n = item.choice_count ? static_cast<int64_t>(item.choice_count) : int64_t{item.max} - item.min + 1;
    int64_t index = -1;
    if (item.choice_values) {
        for (int64_t i = 0; i < n && index < 0; ++i)
            if (item.choice_values[i] == value) index = i;
    } else {
        index = int64_t{value} - item.min;
    }
    return index >= 0 && index < n ? item.choices[index] : nullptr;
}

// A row's rectangle and how it is drawn.
struct Row {
    ImVec2 min, max;
    bool selected, enabled;
};

// Control heights: the frame height, raised on touch for fingers.
float control_height(const LauncherTheme& t, bool touch) {
    const float frame = ImGui::GetFrameHeight();
    return touch ? std::max(0.72f * t.row_height, frame) : frame;
}

// draw_item_row reserves text room with this width and gap, and the buttons are placed with them
// too, so the value does not run under the buttons. On desktop the pair takes 2 * 38 + 6 = 82
// pixels.
float range_button_width(const LauncherTheme& t, bool touch) { return touch ? std::max(76.0f, 0.9f * t.row_height) : 38.0f; }
float range_button_gap(bool touch) { return touch ? 12.0f : 6.0f; }

void draw_range_buttons(RecompRuntimeUi* ui, const LauncherTheme& t, bool touch, uint64_t index, const Row& row) {
    const float b = range_button_width(t, touch);
    const float g = range_button_gap(touch);
    const float h = control_height(t, touch);
    ImGui::SetCursorScreenPos(
        ImVec2(row.max.x - t.space_sm - 2.0f * b - g, row.min.y + 0.5f * (row.max.y - row.min.y - h)));
    // The click is only noted here and applied once both buttons are submitted, so the row is
    // complete before the value changes.
    int direction = 0;
    if (ImGui::Button("-", ImVec2(b, h))) direction = -1;
    ImGui::SameLine(0.0f, g);
    if (ImGui::Button("+", ImVec2(b, h))) direction = 1;
    if (direction == 0) return;
    focus_entry(ui, index);
    recomp_runtime_ui_adjust_current(ui, direction, 1, 0);
}

void draw_text_field(RecompRuntimeUi* ui, const LauncherTheme& t, bool touch, const RecompRuntimeUiItem& item,
                     const Row& row) {
    const float w = touch ? std::clamp(0.42f * (row.max.x - row.min.x), 240.0f, 520.0f) : 200.0f;
    const float h = control_height(t, touch);
    ImGui::SetCursorScreenPos(ImVec2(row.max.x - t.space_md - w, row.min.y + 0.5f * (row.max.y - row.min.y - h)));
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The vertical padding is chosen to make the field as tall as h: with h = 66 and a 38 pixel
    // font it is 14, and 14 + 38 + 14 = 66.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(padding.x, std::max(padding.y, 0.5f * (h - ImGui::GetFontSize()))));
    ImGui::SetNextItemWidth(w);
    // Gives the field the keyboard when the edit begins. The check leaves the focus alone while
    // some widget is in use, the field itself included.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText("##edit", ui->text_buffer, sizeof ui->text_buffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopStyleVar();
    // Tested before the deactivation below, because Enter also deactivates the field and the text
    // would otherwise be dropped. The edit ends even when the owner refuses the text.
    if (entered) {
        recomp_runtime_ui_commit_text(ui, &item, ui->text_buffer);
        ui->text_active = 0;
    } else if (ImGui::IsItemDeactivated() || (ImGui::IsAnyItemActive() && !ImGui::IsItemActive())) {
        ui->text_active = 0;  // Escape, a click elsewhere or another widget: nothing is stored
    }
}

// `value_room` is kept clear at the right for the range buttons, which span both lines.
void draw_row_texts(const LauncherTheme& t, const RecompRuntimeUiItem& item, const Row& row, const char* value,
                    float value_room) {
    // Text goes straight onto the draw list, so it creates no ImGui items and leaves the layout
    // cursor where it was. The value is right-aligned on the first line, and the description is
    // cut to fit on the second.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float top = row.min.y + t.space_sm;
    list->AddText(ImVec2(row.min.x + t.space_md, top), row.enabled ? to_u32(t.text) : to_u32(t.text_dim, 0.65f),
                  item.label ? item.label : "");
    if (value) {
        const float x = row.max.x - t.space_md - value_room - ImGui::CalcTextSize(value).x;
        list->AddText(ImVec2(x, top), to_u32(row.selected && row.enabled ? t.highlight : t.text_dim), value);
    }
    if (item.description && item.description[0]) {
        char buf[256];
        const float width = row.max.x - row.min.x - 2.0f * t.space_md - value_room;
        list->AddText(ImVec2(row.min.x + t.space_md, top + ImGui::GetTextLineHeight() + 2.0f), to_u32(t.text_dim),
                      fitted(item.description, width, buf));
    }
}

void draw_item_row(RecompRuntimeUi* ui, const LauncherTheme& t, bool touch, uint64_t index,
                   const RecompRuntimeUiItem& item, bool follow) {
    // Read once and kept for the whole row: a click can change the answer, and BeginDisabled must
    // still be matched by EndDisabled.
    const bool enabled = recomp_runtime_ui_item_enabled(ui, &item) != 0;
    const bool range = is_range(item);
    const bool text = item.kind == RECOMP_RUNTIME_UI_TEXT;
    const bool described = item.description && item.description[0];
    const float height = t.row_height + (described ? t.space_sm : 0.0f);
    if (!enabled) ImGui::BeginDisabled();
    const bool selected_before = ui->in_section && ui->cursor == index;
    // Lets the buttons or the input field drawn over the row take the pointer; otherwise the
    // full-width row would claim their clicks.
    const ImGuiSelectableFlags flags = range || text ? ImGuiSelectableFlags_AllowItemOverlap : 0;
    if (ImGui::Selectable("##setting", selected_before, flags, ImVec2(0.0f, height))) {
        focus_entry(ui, index);
        // Clicking a range row only highlights it, since the click does not say which way to step.
        // Other kinds react as to a fresh press.
        if (!range) recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
    } else if (hovered_by_pointer()) {
        focus_entry(ui, index);
    }
    if (follow && selected_before) scroll_to_last_item(index);
    // The buttons and the field are placed by moving the layout cursor, so the start of the next
    // row is saved now and restored afterwards.
    const ImVec2 next_row = ImGui::GetCursorScreenPos();
    // Selection is evaluated again after the click, so a text row clicked just now gets its input
    // field in this same frame.
    const Row row{ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ui->in_section && ui->cursor == index, enabled};
    const bool editing = text && ui->text_active && row.selected;
    const bool buttons = range && enabled;
    const float room = buttons ? 2.0f * range_button_width(t, touch) + range_button_gap(touch) + t.space_sm : 0.0f;
    char buf[128];
    draw_row_texts(t, item, row, editing ? nullptr : imgui_value_text(ui, item, buf), room);
    if (buttons) draw_range_buttons(ui, t, touch, index, row);
    if (editing) draw_text_field(ui, t, touch, item, row);
    if (buttons || editing) ImGui::SetCursorScreenPos(next_row);
    if (!enabled) ImGui::EndDisabled();
}

// True when the folder was entered, which changes the page under the caller.
bool draw_folder_row(RecompRuntimeUi* ui, const LauncherTheme& t, uint64_t index, const PageEntry& e, bool follow) {
    // The extra bytes hold the "  >" mark. The folder name is printed with an explicit length
    // because it may be a slice of a longer path, without its own terminator.
    char label[sizeof ui->folder_path + 4];
    std::snprintf(label, sizeof label, "%.*s  >", static_cast<int>(e.folder_len), e.folder);
    const bool selected = ui->in_section && ui->cursor == index;
    if (ImGui::Selectable(label, selected, 0, ImVec2(0.0f, t.row_height))) {
        focus_entry(ui, index);
        // Returns at once, since the index and the entry describe the page that was just left.
        return recomp_runtime_ui_enter_folder(ui, index) != 0;
    }
    if (hovered_by_pointer()) focus_entry(ui, index);
    if (follow && selected) scroll_to_last_item(index);
    return false;
}

}  // namespace

// `text` cut to `width` pixels with "..." when it is longer; may point into `buf`.
const char* fitted(const char* text, float width, char (&buf)[256]) {
    if (ImGui::CalcTextSize(text).x <= width) return text;
    const float room = width - ImGui::CalcTextSize("...").x;
    // Leaves four bytes for the dots and the terminator, so at most 252 bytes of text are kept. If
    // even the dots do not fit the width, n reaches 0 and "..." alone is returned.
    size_t n = std::min(std::strlen(text), sizeof buf - 4);
    while (n > 0 && ImGui::CalcTextSize(text, text + n).x > room) --n;
    std::memcpy(buf, text, n);
    std::memcpy(buf + n, "...", 4);
    return buf;
}

const char* imgui_value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem& item, char (&buf)[128]) {
    if (item.kind == RECOMP_RUNTIME_UI_ACTION) return nullptr;
    if (item.kind == RECOMP_RUNTIME_UI_TEXT) {
        recomp_runtime_ui_current_text(ui, &item, buf, sizeof buf);
        return buf[0] ? buf : "(not set)";
    }
    int value = 0;
    if (!recomp_runtime_ui_current_value(ui, &item, &value)) return "Unavailable";
    if (item.kind == RECOMP_RUNTIME_UI_TOGGLE) return value ? "On" : "Off";
    // A choice without labels falls through and shows its plain number.
    if (item.kind == RECOMP_RUNTIME_UI_CHOICE && item.choices) {
        const char* label = choice_label(item, value);
        return label ? label : "Unavailable";
    }
    if (item.key && std::strcmp(item.key, kGyroKey) == 0)
        std::snprintf(buf, sizeof buf, "%.2fx", value / 100.0);
    else
        std::snprintf(buf, sizeof buf, "%d", value);
    return buf;
}

void draw_sections(RecompRuntimeUi* ui, const LauncherTheme& theme, bool single_pane) {
    const bool follow = highlight_moved("##section-highlight", ui->section_index, ui);
    for (uint64_t i = 0; i < ui->section_count; ++i) {
        ImGui::PushID(static_cast<int>(i));
        // Taken before the click is handled, so the scrolling below follows the highlight this
        // frame began with. A move made here is seen by highlight_moved on the next frame.
        const bool current = i == ui->section_index;
        if (ImGui::Selectable(ui->sections[i], current, 0, ImVec2(0.0f, theme.row_height))) {
            if (single_pane)
                recomp_runtime_ui_enter_section(ui, i);
            else if (!current)
                make_current(ui, i);
        } else if (!current && hovered_by_pointer()) {
            make_current(ui, i);
        }
        if (follow && current) scroll_to_last_item(i);
        ImGui::PopID();
    }
}

void draw_items(RecompRuntimeUi* ui, const LauncherTheme& theme, bool touch) {
    const bool follow = highlight_moved("##entry-highlight", ui->cursor, ui);
    const uint64_t count = page_entry_count(ui);
    for (uint64_t i = 0; i < count; ++i) {
        PageEntry e{};
        // Changing a value in an earlier row may shorten the page, so the count taken above is not
        // relied on alone.
        if (!page_entry(ui, i, &e)) break;
        ImGui::PushID(static_cast<int>(i));
        bool entered = false;
        if (e.item)
            draw_item_row(ui, theme, touch, i, *e.item, follow);
        else
            entered = draw_folder_row(ui, theme, i, e, follow);
        ImGui::PopID();
        // The remaining indices belong to the folder's parent page, so drawing stops and the new
        // page appears on the next frame. This comes after PopID to keep the ID stack balanced.
        if (entered) break;
    }
}

}  // namespace kelvarune::menu
