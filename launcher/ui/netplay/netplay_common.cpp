/*
 * Filters text from other players before it is drawn, and wraps the ImGui calls for coloured text,
 * tooltips and popups. The filter walks the bytes one UTF-8 sequence at a time, leaves out control
 * characters and stops before the first sequence that no longer fits; the display form then runs
 * the result through emoji_display. Popups follow a flag passed by value, so the caller hands it
 * in again each frame.
 */
#include "launcher/ui/netplay/netplay_common.h"

#include <imgui.h>

#include <cfloat>
#include <string>

#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// The length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // Bytes from 0xF8 up miss the first test and get 1 here; 0xE2 gives 3.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, two bytes from 0xC2).
bool control(const unsigned char* s, size_t n) {
    if (n == 1) return s[0] < 0x20 || s[0] == 0x7F;
    return n == 2 && s[0] == 0xC2 && s[1] >= 0x80 && s[1] <= 0x9F;
}

}  // namespace

const RecompLauncherCNetplayCallbacks* np_service(const LauncherModel* m) {
    return m && m->netplay_enabled ? m->netplay : nullptr;
}

void np_set_status(LauncherModel* m, const char* text) {
    if (m) launcher_text_set(m->netplay_status, text);
}

void np_text(const LauncherColor& colour, const char* text, float wrap) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(colour));
    if (wrap > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(text ? text : "");
    if (wrap > 0) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    record_last_item(text ? text : "");
}

void np_label(const LauncherColor& colour, const char* text, float wrap) {
    np_text(colour, launcher_i18n_text(text), wrap);
}

void np_tooltip(const char* text) {
    // The text goes in as an argument, since a percent sign in a format string would be read as a
    // conversion.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void np_untrusted_text(const char* text, char* out, size_t size) {
    if (!out || size == 0) return;
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    size_t used = 0;
    while (*s) {
        size_t n = sequence_length(*s);
        for (size_t i = 1; i < n; ++i) {
            // The terminator is no continuation byte either, so the scan cannot pass the end: E2
            // 80 00 gives n = 2, and the outer loop then meets the 0.
            if ((s[i] & 0xC0) != 0x80) n = i;  // a sequence cut short ends where it breaks
        }
        if (!control(s, n)) {
            // One byte stays free for the terminator, and a sequence goes in whole or not at all:
            // with size 4 and two bytes used, a two-byte character ends the copy.
            if (used + n > size - 1) break;
            for (size_t i = 0; i < n; ++i) out[used++] = static_cast<char>(s[i]);
        }
        s += n;
    }
    out[used] = '\0';
}

void np_display_untrusted(const char* text, char* out, size_t size) {
    std::string clean(size, '\0');
    np_untrusted_text(text, clean.data(), clean.size());
    emoji_display(clean.c_str(), out, size);
}

bool np_begin_modal(const char* title, bool raised, float width, uint8_t* close_clears) {
    if (raised && !ImGui::IsPopupOpen(title) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(title);
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    bool open = true;
    const bool shown = ImGui::BeginPopupModal(title, close_clears ? &open : nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    // Happens only with close_clears set, as ImGui gets no pointer otherwise; raised is a copy, so
    // it is lowered too.
    if (!open) {
        *close_clears = 0;
        raised = false;
    }
    if (!shown) return false;
    if (!raised) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void np_end_modal() { ImGui::EndPopup(); }

}  // namespace kelvarune::launcher
