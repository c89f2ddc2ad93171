/*
 * Draws a chat log with an input row under it, reading and sending lines through the callbacks in
 * ChatPanelIo. Names and texts are filtered for display line by line, and lines of ignored players
 * are skipped. The caller's LauncherChatBuffers carry the state between frames: the typed text,
 * the serial last scrolled to and the wish to refocus the input.
 */
#include "launcher/ui/netplay/people/chat_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/utf8_text.h"
#include "launcher/netplay/moderation.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/people/player_menu.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kSendWidth = 72;
constexpr float kGap = 8;
constexpr size_t kLineSize = 640;
constexpr size_t kSentSize = 640;

void draw_line(LauncherModel* m, const LauncherTheme& t, const ChatLine& line) {
    char text[kLineSize];
    np_display_untrusted(line.text, text, sizeof text);
    if (line.is_system) {
        np_text(t.text_dim, text);
        return;
    }
    char name[128];
    // An empty sender is drawn as "?", while the menu below still gets the sender as it came.
    np_display_untrusted(line.sender[0] ? line.sender : "?", name, sizeof name);
    np_text(line.is_self ? t.good : t.accent, name);
    record_last_item(name);
    if (!line.is_self) np_player_menu(m, t, line.account_id, line.sender, line.message_id);
    ImGui::SameLine(0, 6);
    ImGui::TextUnformatted(text);
    record_last_item(text);
}

// The log; the serial of the last line that was read, 0 when there is none.
int draw_log(LauncherModel* m, const LauncherTheme& t, const ChatPanelIo& io, const ChatPanelTexts& texts, int n) {
    if (n <= 0) {
        np_label(t.text_dim, texts.empty_log);
        return 0;
    }
    int serial = 0;
    for (int i = 0; i < n; ++i) {
        ChatLine line{};
        if (!io.get(io.user, i, &line)) continue;
        serial = line.serial;
        // An ignored player's lines are hidden but still count as seen.
        if (!line.is_self && !line.is_system && recomp_moderation_is_ignored(line.account_id)) continue;
        ImGui::PushID(i);
        draw_line(m, t, line);
        ImGui::PopID();
    }
    return serial;
}

// Trailing spaces come off the buffer itself; leading ones stay there but are not sent.
void send(LauncherModel* m, const ChatPanelIo& io, const ChatPanelTexts& texts, LauncherChatBuffers* b) {
    const char* start = b->input;
    while (*start == ' ') ++start;
    // With only spaces typed, nothing is sent and the buffer keeps them.
    if (!*start) return;
    size_t end = std::strlen(b->input);
    while (end > 0 && b->input[end - 1] == ' ') --end;
    // This also shortens what start points at, since both share the buffer: "  hi  " becomes "
    // hi", and start reads "hi".
    b->input[end] = '\0';
    char restored[kEmojiRestoreSize];
    emoji_restore(start, restored);
    char sent[kSentSize];
    copy_text(sent, restored);
    // 0 means sent; after a failure the text stays in the box for another try.
    if (io.send(io.user, sent) == 0) {
        b->input[0] = '\0';
    } else {
        np_set_status(m, texts.failure);
    }
}

}  // namespace

void draw_chat_panel(LauncherModel* m, const LauncherTheme& t, const ChatPanelIo& io, const ChatPanelTexts& texts,
                     LauncherChatBuffers* b) {
    // Tested once here, because draw_log and send call these three without checking them.
    if (!m || !b || !io.send || !io.count || !io.get) return;
    ImGui::PushID(texts.id);
    np_text(t.highlight, texts.title);
    ImGui::Spacing();
    const int n = io.count(io.user);
    // Leaves 10 plus one input row free under the log: with 400 left and a row of 23 it is 367
    // high, and it never goes under 80.
    const float log_height = std::max(80.0f, ImGui::GetContentRegionAvail().y - (10 + ImGui::GetFrameHeight()));
    ImGui::BeginChild("##chat_log", ImVec2(0, log_height), true);
    ImGui::PushTextWrapPos(0.0f);
    const int serial = draw_log(m, t, io, texts, n);
    // Scrolls down only when the last serial changed, so a user reading older lines is not pulled
    // back each frame. It must run inside the child, after the last line is drawn.
    if (serial != b->last_serial) {
        ImGui::SetScrollHereY(1.0f);
        b->last_serial = serial;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    // The focus call applies to the next widget, so it stands before the input; Enter ends editing
    // and raises the flag, which brings the focus back a frame later.
    if (b->refocus) {
        ImGui::SetKeyboardFocusHere();
        b->refocus = 0;
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - kSendWidth - kGap);
    const bool enter = ImGui::InputTextWithHint("##chat_edit", launcher_i18n_text(texts.hint), b->input,
                                                sizeof b->input,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                                emoji_input_callback);
    record_last_item("##chat_edit");
    ImGui::SameLine(0, kGap);
    const bool pressed = ui_button(launcher_i18n_text("Send"), ImVec2(kSendWidth, 0));
    if (enter) b->refocus = 1;
    if (enter || pressed) send(m, io, texts, b);
    ImGui::PopID();
}

}  // namespace kelvarune::launcher
