#pragma once
// Dear ImGui as Debian ships it (1.86, 16-bit characters, no test-engine hooks) under the calls
// the launcher's screens make. Every difference from the later ImGui the screens were laid out
// for is bridged here, and nowhere else.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace kelvarune::launcher {

// --- Fonts rasterised at the UI scale ---
// 1.86 has no rasteriser density: a font is loaded at its logical size times the density and the
// whole interface is drawn at 1/density, so sizes stay logical while glyphs stay sharp.
float font_density(float scale);
// A font configuration for `pixels` logical pixels at `density`.
ImFontConfig font_config(float pixels, float density, bool merge);
void use_font_density(float density);
// The atlas's glyph offsets and sizes are in rasterised pixels; logical units are these times
// 1/density.
inline float atlas_pixels(float logical, float density) { return logical * density; }

// --- Children fitted to their content ---
// 1.86 children cannot size themselves to their content: the child takes the content height it
// measured in the previous frame (kept in the parent's storage), so a new child settles after
// one frame. A width of 0 fills the available width. Every begin needs its end.
bool begin_child_fit(const char* id, float width, bool border = false, ImGuiWindowFlags flags = 0);
void end_child_fit();

// --- Indeterminate progress ---
// A bar whose segment sweeps on its own (the later ImGui's ProgressBar with a negative fraction);
// a width of 0 or less fills the available width.
void indeterminate_bar(const ImVec2& size);

// --- Popups ---
// Closes the popup `id` (and those above it) from outside its Begin/End: 1.86 closes a popup only
// from inside it, and a modal no longer drawn would still hold every window below it.
void close_popup(const char* id);

// --- Navigation cursor ---
// Keeps the keyboard and gamepad cursor drawn while the mouse moves (the later ImGui's
// ConfigNavCursorVisibleAlways); call after NewFrame.
void keep_nav_cursor_visible();

// --- Item recorder ---
// What the screens submitted, for tests: every widget drawn through the wrappers below leaves a
// row taken from ImGui's last-item data.
struct RecordedItem {
    ImGuiID id = 0;
    std::string label;
    ImRect rect;
    bool enabled = true;
};

// Rows go to `sink` until it is set to null.
void record_items(std::vector<RecordedItem>* sink);
void record_last_item(const char* label);

bool ui_button(const char* label, const ImVec2& size = ImVec2(0, 0));

}  // namespace kelvarune::launcher
