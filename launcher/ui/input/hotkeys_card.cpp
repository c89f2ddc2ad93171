// The HOTKEYS card: the game window's keyboard shortcuts that the profile shows, each with a
// button that starts its capture.
#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Bit i of a mask stands for hotkey index i, so these are indexes 11, 12 and 13.
constexpr uint32_t kSolarHotkeys = (1u << 11) | (1u << 12) | (1u << 13);
constexpr float kCellWidth = 280;
constexpr int kMaxColumns = 3;
constexpr float kLabelGap = 16;
constexpr float kButtonWidth = 130;

// Without a profile all hotkeys show. The solar bits are added last, so they appear even when the
// profile's own mask leaves them out.
uint32_t hotkey_mask(const LauncherModel& m) {
    uint32_t mask = m.profile ? m.profile->hotkey_mask : kHotkeyMaskAll;
    if (m.solar_offered) mask |= kSolarHotkeys;
    return mask;
}

}  // namespace

void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    begin_card("hotkeys", true);
    eyebrow_tracked(launcher_i18n_text("HOTKEYS"));
    const uint32_t mask = hotkey_mask(*m);
    // A first pass measures the widest visible name in its translation, so that the buttons can
    // line up in the second.
    float widest = 0;
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if (mask >> i & 1u) widest = ImMax(widest, ImGui::CalcTextSize(launcher_i18n_text(launcher_hotkey_name(i))).x);
    }
    // An available width of 900 gives three columns, 500 gives one, and 200 gives zero, which is
    // raised to one because a table needs at least one column.
    const int columns = ImClamp(static_cast<int>(ImGui::GetContentRegionAvail().x / kCellWidth), 1, kMaxColumns);
    if (ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < kLauncherHotkeyCount; ++i) {
            if (!(mask >> i & 1u)) continue;
            ImGui::TableNextColumn();
            // Several buttons can read "(unbound)", and the pushed index keeps their IDs apart.
            ImGui::PushID(i);
            const char* name = launcher_i18n_text(launcher_hotkey_name(i));
            ImGui::AlignTextToFramePadding();
            coloured_text(name, t.text_dim);
            // The gap shrinks as the name grows: with a widest name of 120, a name of 80 gets 56,
            // so its button starts 136 from the name's left edge, like the others.
            ImGui::SameLine(0, widest + kLabelGap - ImGui::CalcTextSize(name).x);
            // Held for the whole cell: a click below may start a capture, and the colour push and
            // pop must still agree.
            const bool capturing = m->hk_capture_active && m->hk_capture_index == i;
            const char* label = m->hotkey_labels[i];
            const char* text = capturing ? launcher_i18n_text("[ press... ]")
                               : label[0] ? label
                                          : launcher_i18n_text("(unbound)");
            if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(t.accent));
            if (ui_button(text, ImVec2(kButtonWidth, 0))) launcher_model_begin_hk_capture(m, i);
            if (capturing) ImGui::PopStyleColor();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    end_card("hotkeys", true);
}

}  // namespace kelvarune::launcher
