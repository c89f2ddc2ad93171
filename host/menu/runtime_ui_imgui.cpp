// The runtime menu as one Dear ImGui window over a dimmed display: header, the section and item
// panes, and a footer with the hint, the status line and "Resume".
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "host/menu/runtime_ui_imgui.h"
#include "host/menu/runtime_ui_imgui_draw.h"

namespace {

using namespace kelvarune::menu;

// Position and size are set anew each frame, so moving, resizing and saved window settings would
// only conflict with them.
constexpr ImGuiWindowFlags kFixedWindow = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
// Must match the number of PushStyleColor calls in push_colours; a mismatch leaves ImGui's colour
// stack unbalanced for the rest of the host's interface.
constexpr int kPushedColours = 11;

// One frame's geometry; on touch the theme's spacings, radii and row height are scaled.
struct Layout {
    LauncherTheme theme;
    bool touch;
    ImVec2 display;
    float shorter;  // the display's shorter side
    ImVec2 size;
    bool two_pane;
};

Layout lay_out(const RecompRuntimeUi* ui, ImVec2 display) {
    Layout l{};
    launcher_theme_by_name(&l.theme, ui->params.theme_name);
    l.touch = (ui->params.layout_flags & RECOMP_RUNTIME_UI_LAYOUT_TOUCH) != 0;
    l.display = display;
    l.shorter = std::min(display.x, display.y);
    if (l.touch) {
        LauncherTheme& t = l.theme;
        // The factor is chosen so that the scaled row height lands on the clamped target itself. A
        // shorter side of 1440 gives 122.4 pixels, while 1080 gives 91.8 and is raised to 92. The
        // other spacings and radii grow by the same factor.
        const float k = std::clamp(0.085f * l.shorter, 92.0f, 124.0f) / t.row_height;
        for (float* v : {&t.space_sm, &t.space_md, &t.space_lg, &t.radius_sm, &t.radius_lg, &t.row_height}) *v *= k;
        // On a 1920x1080 touch display the margin is 27, which leaves a window of 1866x1026.
        const float margin = std::max(20.0f, 0.025f * l.shorter);
        l.size = ImVec2(display.x - 2.0f * margin, display.y - 2.0f * margin);
    } else {
        // Desktop windows keep 24 pixels free on each side up to a fixed maximum: 1280x720 gives
        // 780x672.
        l.size = ImVec2(std::min(display.x - 48.0f, 780.0f), std::min(display.y - 48.0f, 680.0f));
    }
    // Decided by the window's width, not the display's. With the 48 pixels taken off, a desktop
    // display needs a width of at least 688 for two panes.
    l.two_pane = l.size.x >= (l.touch ? 900.0f : 640.0f);
    return l;
}

// Returns how many style variables were pushed, which the caller must pop: 5, or 7 on touch with
// the wider scrollbar and slider grab. A new push has to be added to the matching count.
int push_style(const Layout& l) {
    const LauncherTheme& t = l.theme;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.radius_lg);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, t.radius_sm);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, t.radius_sm);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.space_lg, t.space_lg));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(t.space_sm, t.space_sm));
    if (!l.touch) return 5;
    const float bar = std::max(30.0f, 1.5f * t.space_lg);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, bar);
    return 7;
}

// The opacity setting fades the window and pane backgrounds only; text, borders and buttons keep
// their full strength so they stay readable.
void push_colours(const LauncherTheme& t, float opacity) {
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.bg, 0.98f * opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, to_imgui(t.panel, 0.96f * opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(t.border));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(t.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_imgui(t.text_dim));
    ImGui::PushStyleColor(ImGuiCol_Header, to_imgui(t.control_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, to_imgui(t.panel_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, to_imgui(t.accent_dim));
    ImGui::PushStyleColor(ImGuiCol_Button, to_imgui(t.control));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_imgui(t.control_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_imgui(t.accent_dim));
}

// Used both for the button and for the room kept below the panes, so the two agree. The frame
// height depends on the current font scale, so on touch this must be called after
// scale_touch_font.
float touch_button_height(const Layout& l) { return std::max(0.82f * l.theme.row_height, ImGui::GetFrameHeight()); }

// Scales the touch layout's text towards 34..48 pixels, whatever the font's own size.
void scale_touch_font(const Layout& l) {
    const ImFont* font = ImGui::GetFont();
    const float base = font->FontSize * font->Scale * ImGui::GetIO().FontGlobalScale;
    // Written as a negation so that a NaN is rejected along with zero and negative sizes before
    // the division below.
    if (!(base > 0.0f)) return;
    // A shorter side of 1080 asks for 38.88 pixels; with a 13 pixel base font that is a scale of
    // about 2.99. The scale stays between 1 and 4, so a font already larger than the target is not
    // shrunk.
    const float target = std::clamp(0.036f * l.shorter, 34.0f, 48.0f);
    ImGui::SetWindowFontScale(std::clamp(target / base, 1.0f, 4.0f));
}

void draw_header(const RecompRuntimeUi* ui, const LauncherTheme& t) {
    ImGui::TextColored(to_imgui(t.highlight), "%s", ui->params.title ? ui->params.title : "Settings");
    const char* subtitle = ui->params.subtitle;
    if (subtitle && subtitle[0]) {
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(subtitle).x);
        ImGui::TextDisabled("%s", subtitle);
    }
    ImGui::Separator();
}

void page_title_line(const RecompRuntimeUi* ui, const LauncherTheme& t, bool highlighted) {
    char title[kPagePathMax * 3 + 1];
    recomp_runtime_ui_page_title(ui, title, sizeof title);
    if (highlighted)
        ImGui::TextColored(to_imgui(t.highlight), "%s", title);
    else
        ImGui::TextUnformatted(title);
    ImGui::Separator();
}

// The section list is drawn first, so a click or hover there already decides which page the right
// pane shows in this frame.
void draw_two_panes(RecompRuntimeUi* ui, const Layout& l, float height, ImGuiWindowFlags nav) {
    const float width = l.touch ? std::clamp(0.2f * l.size.x, 280.0f, 520.0f) : 190.0f;
    ImGui::BeginChild("##sections", ImVec2(width, height), true, nav);
    draw_sections(ui, l.theme, false);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##items", ImVec2(0.0f, height), true, nav);
    // The button exists only inside a folder. It is handled before the title and the rows, so both
    // belong to the page that is left showing.
    if (ui->folder_path[0] && ImGui::SmallButton("< Back")) recomp_runtime_ui_leave_folder(ui);
    page_title_line(ui, l.theme, true);
    draw_items(ui, l.theme, l.touch);
    ImGui::EndChild();
}

void draw_one_pane(RecompRuntimeUi* ui, const Layout& l, float height, ImGuiWindowFlags nav) {
    ImGui::BeginChild("##content", ImVec2(0.0f, height), true, nav);
    if (!ui->in_section) {
        draw_sections(ui, l.theme, true);
    } else {
        // Steps out of a folder if there is one and otherwise out of the section, the same order
        // as the back key.
        if (ImGui::SmallButton("< Back") && !recomp_runtime_ui_leave_folder(ui)) recomp_runtime_ui_leave_section(ui);
        // Tested again because the button may just have left the section; without it the old page
        // would be drawn for one more frame.
        if (ui->in_section) {
            page_title_line(ui, l.theme, false);
            draw_items(ui, l.theme, l.touch);
        }
    }
    ImGui::EndChild();
}

// The status line counts down in real time, 60 steps a second, whatever the frame rate.
void count_down_status(RecompRuntimeUi* ui, float seconds) {
    // At 120 frames a second each frame adds 0.5, so the status loses one step every second frame.
    // The remainder is carried over; dropping it would stop the countdown at high frame rates.
    ui->status_fraction += 60.0f * seconds;
    const float whole = std::floor(ui->status_fraction);
    // The negated test also clears the status when the fraction is NaN, instead of converting that
    // to an integer.
    if (!(whole < static_cast<float>(ui->status_frames))) {
        ui->status_frames = 0;
        ui->status_fraction = 0.0f;
        return;
    }
    ui->status_frames -= static_cast<int32_t>(whole);
    ui->status_fraction -= whole;
}

// The hint and the status line share the room left of "Resume"; a narrow window cuts the hint
// first, so neither runs under the button.
void draw_footer(RecompRuntimeUi* ui, const Layout& l) {
    const LauncherTheme& t = l.theme;
    ImGui::Separator();
    const float text_w = ImGui::CalcTextSize("Resume").x;
    const ImVec2 size = l.touch ? ImVec2(std::max(320.0f, 2.0f * t.space_lg + text_w), touch_button_height(l))
                                : ImVec2(2.0f * t.space_lg + text_w, 0.0f);
    const float resume_x = ImGui::GetWindowContentRegionMax().x - size.x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float room = resume_x - spacing - ImGui::GetCursorPosX();
    const bool status = ui->status_frames != 0;
    // The status takes its width out of the hint's share, which is why the hint is shortened
    // first. The status is cut as well if it alone is too wide.
    const float status_w = status ? ImGui::CalcTextSize(ui->status_text).x + spacing : 0.0f;
    char hint_buf[256];
    char status_buf[256];
    // Kept as a named string because fitted may return a pointer into it, which has to stay valid
    // until the text is drawn.
    const std::string hint = l.touch ? "Tap a section or setting" : footer_hint(ui);
    ImGui::TextDisabled("%s", fitted(hint.c_str(), std::max(0.0f, room - status_w), hint_buf));
    if (status) {
        ImGui::SameLine();
        const float left = resume_x - spacing - ImGui::GetCursorPosX();
        ImGui::TextColored(to_imgui(t.highlight), "%s", fitted(ui->status_text, std::max(0.0f, left), status_buf));
        // Runs after the status is drawn, so its last step is still visible. Since run_action
        // checks the same counter, this also sets how long the second press of a prompted action
        // is accepted.
        count_down_status(ui, ImGui::GetIO().DeltaTime);
    }
    ImGui::SameLine(resume_x);
    if (ImGui::Button("Resume", size)) recomp_runtime_ui_close(ui);
}

void draw_menu_window(RecompRuntimeUi* ui, const Layout& l) {
    ImGui::SetNextWindowPos(ImVec2(0.5f * l.display.x, 0.5f * l.display.y), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(l.size, ImGuiCond_Always);
    const int vars = push_style(l);
    push_colours(l.theme, ui->backdrop_opacity);
    // The menu's own input model drives the keys unless a text field needs them.
    const ImGuiWindowFlags nav = ui->text_active ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoNav;
    // ImGui requires End even when Begin returns false, so End and both pops stand outside this
    // block.
    if (ImGui::Begin("##recomp-runtime-ui", nullptr, kFixedWindow | nav)) {
        if (l.touch) scale_touch_font(l);
        draw_header(ui, l.theme);
        // The footer's height is reserved before the panes are drawn, since they take the
        // remaining height. It is computed after the touch font scale is set, because the button
        // and line heights depend on it.
        const float footer = l.touch ? 2.0f * l.theme.space_sm + touch_button_height(l)
                                     : ImGui::GetTextLineHeightWithSpacing() + l.theme.space_lg + 2.0f;
        const float height = ImGui::GetContentRegionAvail().y - footer;
        if (l.two_pane)
            draw_two_panes(ui, l, height, nav);
        else
            draw_one_pane(ui, l, height, nav);
        draw_footer(ui, l);
    }
    ImGui::End();
    ImGui::PopStyleColor(kPushedColours);
    ImGui::PopStyleVar(vars);
}

// An edit belongs to the text row under the cursor. Once a click or hover moves the cursor or
// the page on, no field is drawn for it, so the edit ends unstored instead of holding the keys.
void end_edit_without_field(RecompRuntimeUi* ui) {
    if (!ui->text_active) return;
    PageEntry e{};
    const bool on_text_row = ui->open && ui->in_section && page_entry(ui, ui->cursor, &e) && e.item &&
                             e.item->kind == RECOMP_RUNTIME_UI_TEXT && recomp_runtime_ui_item_enabled(ui, e.item);
    if (!on_text_row) ui->text_active = 0;
}

}  // namespace

namespace kelvarune::menu {

// Button names supplied by the owner replace the default words, while the descriptions after them
// stay fixed.
std::string footer_hint(const RecompRuntimeUi* ui) {
    const char* accept = ui->params.accept_label ? ui->params.accept_label : "Select";
    const char* back = ui->params.back_label ? ui->params.back_label : "Back";
    return std::string(accept) + "  Select    " + back + "  Back    D-pad / Arrows  Navigate";
}

}  // namespace kelvarune::menu

// Draws the dimming, the window and then the toast. With the menu closed only a visible toast is
// drawn, using the unscaled theme. The frame-scope check is what makes a call outside new-frame
// and render do nothing.
extern "C" void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui) {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!ui || !context || !context->WithinFrameScope) return;
    const bool toast = recomp_runtime_ui_toast_visible(ui);
    if (!ui->open) {
        if (!toast) return;
        LauncherTheme theme;
        draw_toast(ui, *launcher_theme_by_name(&theme, ui->params.theme_name));
        return;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A minimised window can report an empty display, which leaves no room to lay anything out.
    if (display.x <= 0.0f || display.y <= 0.0f) return;
    const Layout l = lay_out(ui, display);
    // Adding 0.5 rounds to the nearest alpha step: a dim of 0.5 gives 128. The background draw
    // list lies behind ImGui's windows, so this darkens the game and not the menu.
    const int dim = static_cast<int>(ui->backdrop_dim * 255.0f + 0.5f);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), display, IM_COL32(0, 0, 0, dim));
    draw_menu_window(ui, l);
    // Has to follow the window, because clicks and hovering move the cursor or close the menu
    // while it is being drawn.
    end_edit_without_field(ui);
    if (toast) draw_toast(ui, l.theme);
}
