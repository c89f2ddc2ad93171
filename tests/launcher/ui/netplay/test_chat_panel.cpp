// The chat panel over the scriptable service's lobby chat: which lines show, when the log scrolls,
// and what a send takes from the input.
#include "launcher/ui/netplay/people/chat_panel.h"

#include <gtest/gtest.h>

#include "launcher/netplay/moderation.h"
#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::chat_line;
using netplay_test::NetplayScreen;

// The panel reaches the service through `io`, built from the three lobby chat entries of the table
// and its user pointer. `draw` reads the member on each frame, so a test can take an operation
// away after construction.
class ChatPanel : public NetplayScreen {
protected:
    ChatPanel() {
        recomp_moderation_load(dir.path().c_str());
        io = {table.user, table.lobby_chat_send, table.lobby_chat_count, table.lobby_chat_get};
        draw = [this] { draw_chat_panel(m.get(), h.theme, io, kLobbyChatTexts, &m->lobby_chat); };
    }
    ~ChatPanel() override { recomp_moderation_set("acct-bo", nullptr, 0); }
    void send_text(const char* text) {
        // Writes the model's buffer directly instead of typing, so the text replaces what was
        // there and needs no focus.
        std::snprintf(m->lobby_chat.input, sizeof m->lobby_chat.input, "%s", text);
        ASSERT_TRUE(click("Send"));
    }

    kvtest::ScratchDir dir;
    ChatPanelIo io{};
};

TEST_F(ChatPanel, AnEmptyLogShowsItsTextAndKeepsSerialZero) {
    // A serial left from an earlier log has to fall back to 0, or new lines with low serials would
    // not count as new.
    m->lobby_chat.last_serial = 5;
    frame();
    EXPECT_EQ(m->lobby_chat.last_serial, 0);
    EXPECT_EQ(h.item("Ann"), nullptr);
}

TEST_F(ChatPanel, LinesOfIgnoredPlayersAreHiddenButStillCountAsSeen) {
    fake.lobby_chat = {chat_line("Ann", "acct-ann", "hi all", 1, 1), chat_line("Bo", "acct-bo", "spam spam", 2),
                       chat_line("", "", "Cy joined\r\n", 3)};
    fake.lobby_chat[2].is_system = 1;
    recomp_moderation_set("acct-bo", "Bo", 1);
    frame();
    EXPECT_NE(h.item("Ann"), nullptr);
    EXPECT_NE(h.item("hi all"), nullptr);
    EXPECT_EQ(h.item("Bo"), nullptr);
    EXPECT_EQ(h.item("spam spam"), nullptr);
    EXPECT_EQ(m->lobby_chat.last_serial, 3);
    recomp_moderation_set("acct-bo", nullptr, 0);
    frame();
    EXPECT_NE(h.item("Bo"), nullptr);
}

TEST_F(ChatPanel, OtherPlayersNamesCarryThePlayerMenuWithTheMessageId) {
    // Control bytes are stripped from the name and the text before they are drawn, so the lookups
    // use the plain forms. Serial 7 gives the message id `m7`, which the report must carry.
    fake.lobby_chat = {chat_line("Bo\x1b", "acct-bo", "hello\x07", 7)};
    ASSERT_TRUE(right_click("Bo"));
    EXPECT_TRUE(shown("hello"));
    ASSERT_TRUE(click("Report Message..."));
    EXPECT_STREQ(m->report_message_id, "m7");
    EXPECT_STREQ(m->report_sender, "Bo");
}

TEST_F(ChatPanel, ASendTrimsTheInputAndAFailureKeepsIt) {
    send_text("   ");
    EXPECT_STREQ(m->lobby_chat.input, "   ");
    EXPECT_EQ(fake.count("lobby_chat_send"), 0);

    send_text("  gg wp  ");
    EXPECT_EQ(fake.calls.back(), "lobby_chat_send gg wp");
    EXPECT_STREQ(m->lobby_chat.input, "");

    // A refused send leaves the text for another try. Its trailing blanks are already cut by then,
    // but the leading ones remain, so `  again  ` becomes `  again`.
    fake.chat_send_result = 1;
    send_text("  again  ");
    EXPECT_STREQ(m->lobby_chat.input, "  again");
    EXPECT_STREQ(m->netplay_status, "Chat is not available in this room.");
}

TEST_F(ChatPanel, EnterSendsAndKeepsTheCursorInTheInput) {
    ASSERT_TRUE(click("##chat_edit"));
    type("ready?");
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(fake.calls.back(), "lobby_chat_send ready?");
    EXPECT_STREQ(m->lobby_chat.input, "");
    // Sending with Enter ends the edit, and `refocus` asks for the input again. This frame uses
    // the request up, so the `x` arrives without another click.
    frame();
    EXPECT_EQ(m->lobby_chat.refocus, 0);
    type("x");
    EXPECT_STREQ(m->lobby_chat.input, "x");
}

TEST_F(ChatPanel, WithoutAllThreeOperationsNothingIsDrawn) {
    io.get = nullptr;
    frame();
    EXPECT_EQ(h.item("Send"), nullptr);
}

}  // namespace
