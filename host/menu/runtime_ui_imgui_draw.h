#pragma once
// The parts of the ImGui menu renderer: the panes and the toast it draws, and the value text of
// an item row.
#include <imgui.h>

#include <string>

#include "host/menu/launcher_theme.h"
#include "host/menu/runtime_ui_state.h"

namespace kelvarune::menu {

inline ImVec4 to_imgui(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImVec4(c.r, c.g, c.b, c.a * alpha_scale);
}

// Style alpha (which the disabled state lowers) must not reach colours drawn straight onto a
// draw list, so they are converted without it.
inline ImU32 to_u32(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(to_imgui(c, alpha_scale));
}

// The text, On/Off, a choice label, "1.25x" for the gyro sensitivity, the number, or
// "Unavailable"; null for an action, which shows no value; may point into `buf`.
const char* imgui_value_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem& item, char (&buf)[128]);

// `text` cut to `width` pixels with "..." when it is longer; may point into `buf`.
const char* fitted(const char* text, float width, char (&buf)[256]);

// The desktop footer: the accept and back buttons' names, each with what it does.
std::string footer_hint(const RecompRuntimeUi* ui);

void draw_sections(RecompRuntimeUi* ui, const LauncherTheme& theme, bool single_pane);
void draw_items(RecompRuntimeUi* ui, const LauncherTheme& theme, bool touch);
void draw_toast(const RecompRuntimeUi* ui, const LauncherTheme& theme);

}  // namespace kelvarune::menu
