#pragma once
// One chat widget for the two conversations the service carries, the server-wide chat and the
// lobby room's: the log with the player menu on senders, ignored players hidden, and the input
// that sends what the user types.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

// A conversation's three operations; callers draw the panel only when all three exist.
struct ChatPanelIo {
    void* user;
    int (*send)(void* user, const char* text);  // 0: sent
    int (*count)(void* user);
    int (*get)(void* user, int index, ChatLine* out);  // non-zero: filled
};

// The texts one caller gives its panel.
struct ChatPanelTexts {
    const char* id;
    const char* title;
    const char* empty_log;
    const char* hint;
    const char* failure;  // the status line when a send fails
};

inline constexpr ChatPanelTexts kServerChatTexts{
    "server_chat", "SERVER CHAT",
    "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you are here.",
    "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now."};
inline constexpr ChatPanelTexts kLobbyChatTexts{"lobby_chat", "CHAT",
                                                "Say hello \xE2\x80\x94 everyone in the room sees this.",
                                                "Message the lobby\xE2\x80\xA6", "Chat is not available in this room."};

void draw_chat_panel(LauncherModel* model, const LauncherTheme& theme, const ChatPanelIo& io,
                     const ChatPanelTexts& texts, LauncherChatBuffers* buffers);

}  // namespace kelvarune::launcher
