// The Player Name dialog, the player menu, the Ignored & Blocked list, the Report Message dialog
// and the country flags, driven in the harness against the scriptable service; and how text from
// other players is made safe to draw.
#include "launcher/ui/netplay/people/player_menu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "launcher/netplay/moderation.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::NetplayScreen;

// Copies through "%s" so that a percent sign in the text is not read as a format; text that is too
// long is cut and still terminated.
void set(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }
// Works only on real arrays: for a pointer, sizeof would give the size of the pointer and the text
// would be cut to that.
#define SET(field, text) set(field, sizeof(field), text)

TEST(NetplayUntrustedText, ControlsAreDroppedAndCutsFallBetweenCharacters) {
    // size counts bytes and includes the terminator. With size 4, "ab" leaves one byte free and
    // the two-byte é is dropped whole; with size 5 the four-byte emoji just fits and the "!" is
    // lost. The literal is split after \x7F because the D that follows would otherwise be read as
    // another hex digit.
    const struct {
        const char* in;
        size_t size;
        const char* out;
    } cases[] = {
        {"Ann", 64, "Ann"},
        {"A\nB\tC\x7F" "D\x1b[31m", 64, "ABCD[31m"},
        {"C1\xC2\x85" "x\xC2\x9F" "y\xC2\xA0z", 64, "C1xy\xC2\xA0z"},  // NEL and APC go, NBSP stays
        {"ab\xC3\xA9", 4, "ab"},                                        // é does not fit whole
        {"\xF0\x9F\x98\x80!", 5, "\xF0\x9F\x98\x80"},
        {"cut\xE2\x82", 64, "cut\xE2\x82"},  // a broken tail is kept as it is, not read past
        {"", 8, ""},
    };
    for (const auto& c : cases) {
        // Must be at least as large as the biggest size in the table, which is 64.
        char out[64];
        np_untrusted_text(c.in, out, c.size);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Starts as 'x' to prove that the terminator is really written when there is room for nothing
    // else. A null input acts like an empty one.
    char tiny[1] = {'x'};
    np_untrusted_text("abc", tiny, 1);
    EXPECT_EQ(tiny[0], '\0');
    np_untrusted_text(nullptr, tiny, 1);
    EXPECT_EQ(tiny[0], '\0');
}

class PlayerName : public NetplayScreen {
protected:
    PlayerName() {
        draw = [this] { draw_netplay_player_modal(m.get(), h.theme); };
        m->name_dialog_open = 1;
    }
};

TEST_F(PlayerName, RenamingMovesAnUntouchedDefaultLobbyNameOnly) {
    // The lobby name follows the player only if it is empty or still equals the old name plus "'s
    // Lobby". With an empty old name that default is just "'s Lobby", so it is replaced too, while
    // "Friday Night" is kept.
    const struct {
        const char* old_name;
        const char* lobby;
        const char* lobby_after;
    } cases[] = {
        {"Ann", "Ann's Lobby", "Bea's Lobby"},
        {"Ann", "", "Bea's Lobby"},
        {"Ann", "Friday Night", "Friday Night"},
        {"", "'s Lobby", "Bea's Lobby"},
    };
    for (const auto& c : cases) {
        SET(m->settings.netplay_name, c.old_name);
        SET(m->host_lobby_name, c.lobby);
        SET(m->netplay_player_name, "Bea");
        // The previous row's save closed the dialog and logged a call, so both are reset for the
        // counts to hold for this row alone.
        m->name_dialog_open = 1;
        fake.calls.clear();
        ASSERT_TRUE(click("Save")) << c.lobby;
        EXPECT_STREQ(m->settings.netplay_name, "Bea");
        EXPECT_STREQ(m->host_lobby_name, c.lobby_after) << c.lobby;
        EXPECT_EQ(m->name_dialog_open, 0);
        EXPECT_EQ(fake.count("set_player_name Bea"), 1);
        // The dialog has to be gone from the screen before the next row opens it again.
        frames(2);
        EXPECT_FALSE(shown("Save"));
    }
}

TEST_F(PlayerName, ARefusedNameKeepsTheDialogWithItsErrorUntilEdited) {
    // The fake refuses this exact name only, so "Admins" passes later on.
    fake.refused_names = {"Admin"};
    SET(m->netplay_player_name, "Admin");
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(m->name_dialog_open, 1);
    EXPECT_STREQ(m->name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m->settings.netplay_name, "");
    EXPECT_EQ(fake.count("set_player_name"), 0);
    ASSERT_TRUE(click("##player_name"));
    // The first edit clears the error, before anything is saved again.
    type("s");
    EXPECT_STREQ(m->netplay_player_name, "Admins");
    EXPECT_STREQ(m->name_error, "");
    press(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(m->settings.netplay_name, "Admins");
    EXPECT_EQ(m->name_dialog_open, 0);
}

TEST_F(PlayerName, SaveIsDisabledForAnEmptyNameAndEnterDoesNothing) {
    EXPECT_FALSE(enabled("Save"));
    ASSERT_TRUE(click("##player_name"));
    // Return must follow the same rule as the disabled button, or an empty name could be saved
    // from the keyboard.
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(m->name_dialog_open, 1);
}

// Online play needs a name. With none stored, Cancel goes back to view 0 and clears name_prompted,
// so the question can be asked again; with "Ann" stored it stays in view 3 and only puts the
// stored name back in the field.
TEST_F(PlayerName, CancellingWithoutANameLeavesNetplay) {
    m->view = 3;
    m->name_prompted = 1;
    SET(m->netplay_player_name, "typed but not saved");
    SET(m->name_error, "old");
    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(m->view, 0);
    EXPECT_EQ(m->name_prompted, 0);
    EXPECT_EQ(m->name_dialog_open, 0);
    EXPECT_STREQ(m->netplay_player_name, "");
    EXPECT_STREQ(m->name_error, "");

    m->view = 3;
    m->name_prompted = 1;
    m->name_dialog_open = 1;
    SET(m->settings.netplay_name, "Ann");
    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(m->view, 3);
    EXPECT_EQ(m->name_prompted, 1);
    EXPECT_STREQ(m->netplay_player_name, "Ann");
}

TEST_F(PlayerName, ASignedInUserRenamesTheAccountAndKeepsTheGuestName) {
    fake.signin = 1;
    fake.signin_state_value = 2;
    fake.account = "Cy\x1b";
    fake.handle = "cy99";
    SET(m->settings.netplay_name, "Ann");
    // The effective name is the account's, returned raw with its control byte, so code that draws
    // it must pass it through np_untrusted_text first.
    EXPECT_STREQ(np_effective_name(m.get()), "Cy\x1b");
    EXPECT_TRUE(shown("Sign out"));
    EXPECT_TRUE(shown("##player_name"));
    SET(m->netplay_player_name, "Cyd");
    // A result other than 0 means the service refused the account name; the user sees the same
    // text as for a refused guest name.
    fake.account_name_result = 1;
    ASSERT_TRUE(click("Save"));
    EXPECT_STREQ(m->name_error, "That name can't be used. Please pick another one.");
    EXPECT_EQ(fake.count("set_player_name"), 0);
    fake.account_name_result = 0;
    ASSERT_TRUE(click("Save"));
    EXPECT_EQ(fake.count("set_player_name Cyd"), 1);
    // The guest name is stored apart from the account, so renaming the account must not touch it.
    EXPECT_STREQ(m->settings.netplay_name, "Ann");
    EXPECT_EQ(m->name_dialog_open, 0);
}

TEST_F(PlayerName, SigningInFromTheDialogReportsAFailureToStart) {
    fake.signin = 1;
    // Any value but 0 means the sign-in did not start. Without a reason from the service a fixed
    // text is shown; with one, that text is used after its control characters are dropped, which
    // joins "browser\nmissing" into one word.
    fake.start_signin_result = 1;
    ASSERT_TRUE(click("Sign in with Discord"));
    EXPECT_STREQ(m->name_error, "Could not start the sign-in.");
    fake.signin_failure = "browser\nmissing";
    ASSERT_TRUE(click("Sign in with Discord"));
    EXPECT_STREQ(m->name_error, "browsermissing");
    // A sign-in that does start removes the error left by the attempt before it.
    fake.start_signin_result = 0;
    ASSERT_TRUE(click("Sign in with Discord"));
    EXPECT_STREQ(m->name_error, "");
    EXPECT_EQ(fake.count("start_signin"), 3);
    fake.signin_state_value = 1;
    EXPECT_FALSE(shown("Sign in with Discord"));
    // Without the signin_offered entry the dialog must still offer the plain name field.
    table.signin_offered = nullptr;
    EXPECT_FALSE(shown("Sign in with Discord"));
    EXPECT_TRUE(shown("##player_name"));
}

// The player menu on a name, the moderation list and the report dialog share one process-wide
// moderation store, loaded from a scratch folder.
class PlayerMenu : public NetplayScreen {
protected:
    PlayerMenu() {
        recomp_moderation_load(dir.path().c_str());
        // np_player_menu and record_last_item both work on the item drawn just before them, so the
        // text has to come first with nothing in between. The lambda reads account and message
        // through this, so a test can change them between frames.
        draw = [this] {
            ImGui::TextUnformatted("Bo");
            record_last_item("Bo");
            np_player_menu(m.get(), h.theme, account, "Bo", message);
            draw_netplay_moderation_modal(m.get(), h.theme);
            draw_netplay_report_modal(m.get(), h.theme);
        };
    }
    // The store outlives the fixture, so entries left here would show up in the next test. Entry 0
    // is removed each time because the rest move up after a removal; a rising index would skip
    // some. This body runs before the members are destroyed, so the scratch folder still exists.
    ~PlayerMenu() override {
        while (recomp_moderation_count() > 0) {
            char id[40];
            recomp_moderation_get(0, id, sizeof id, nullptr, 0, nullptr);
            recomp_moderation_set(id, nullptr, 0);
        }
    }
    // The entry is clicked only if the right click worked, since it exists only inside the open
    // menu.
    bool choose(const char* entry) { return right_click("Bo") && click(entry); }

    kvtest::ScratchDir dir;
    // An empty account stands for a guest, and a null message for a name that is not on a chat
    // line.
    const char* account = "acct-bo";
    const char* message = nullptr;
};

// Level 0 is nothing, 1 ignored and 2 blocked. Both entries are toggles: choosing the same one
// again goes back to 0.
TEST_F(PlayerMenu, IgnoreAndBlockFollowTheStoredLevel) {
    ASSERT_TRUE(choose("Ignore Player"));
    EXPECT_EQ(recomp_moderation_level("acct-bo"), 1);
    EXPECT_NE(dir.read("moderation.ini").find("[ignored]\nacct-bo = Bo\n"), std::string::npos);
    ASSERT_TRUE(choose("Ignore Player"));
    EXPECT_EQ(recomp_moderation_level("acct-bo"), 0);
    ASSERT_TRUE(choose("Block Player"));
    EXPECT_EQ(recomp_moderation_level("acct-bo"), 2);
    ASSERT_TRUE(right_click("Bo"));
    const auto* ignore = item("Ignore Player");
    ASSERT_NE(ignore, nullptr);
    // A block already covers ignoring, so the entry stays visible but cannot be chosen until the
    // block is lifted.
    EXPECT_FALSE(ignore->enabled);
    // Uses click and not choose because the menu is still open from the right click above.
    ASSERT_TRUE(click("Block Player"));
    EXPECT_EQ(recomp_moderation_level("acct-bo"), 0);
}

TEST_F(PlayerMenu, NoMenuInLanModeAndNoEntriesForAGuest) {
    // Mode 1 is LAN, which has no accounts to moderate; in mode 2 the missing account is what
    // empties the menu.
    m->netplay_mode = 1;
    ASSERT_TRUE(right_click("Bo"));
    EXPECT_FALSE(shown("Ignore Player"));
    m->netplay_mode = 2;
    account = "";
    ASSERT_TRUE(right_click("Bo"));
    EXPECT_FALSE(shown("Ignore Player"));
    EXPECT_FALSE(shown("Moderation list..."));
}

TEST_F(PlayerMenu, ReportingALineSendsItsIdReasonAndNote) {
    message = "m17";
    ASSERT_TRUE(choose("Report Message..."));
    EXPECT_EQ(m->report_dialog_open, 1);
    EXPECT_STREQ(m->report_message_id, "m17");
    EXPECT_STREQ(m->report_sender, "Bo");
    m->report_reason = 9;  // out of range: the first reason
    SET(m->report_note, "said rude things");
    // The first attempt fails: the dialog stays open with an error, and the note is kept for the
    // second try.
    fake.report_result = 1;
    ASSERT_TRUE(click("Send Report"));
    EXPECT_STREQ(m->report_error, "Could not send the report. Are you still connected?");
    EXPECT_EQ(m->report_dialog_open, 1);
    m->report_reason = 4;
    fake.report_result = 0;
    ASSERT_TRUE(click("Send Report"));
    // Both attempts are in the log. Reason 9 fell back to the first entry, harassment, and reason
    // 4 is spam.
    EXPECT_EQ(fake.count("report_messages m17 harassment said rude things"), 1);
    EXPECT_EQ(fake.count("report_messages m17 spam said rude things"), 1);
    EXPECT_EQ(m->report_dialog_open, 0);
    EXPECT_STREQ(m->netplay_status, "Report sent to the moderation queue.");
}

TEST_F(PlayerMenu, ReportNeedsAMessageAndTheServiceEntry) {
    ASSERT_TRUE(right_click("Bo"));
    EXPECT_FALSE(shown("Report Message..."));
    message = "m3";
    table.report_messages = nullptr;
    ASSERT_TRUE(right_click("Bo"));
    EXPECT_FALSE(shown("Report Message..."));
    EXPECT_TRUE(shown("Moderation list..."));
    // Closes the menu, so that the dialog is tested by itself.
    press(SDL_SCANCODE_ESCAPE);
    m->report_dialog_open = 1;
    SET(m->report_message_id, "m3");
    // A message id is not enough: without the service entry there is nobody to send the report to,
    // so only Cancel works.
    EXPECT_FALSE(enabled("Send Report"));
    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(m->report_dialog_open, 0);
    EXPECT_EQ(fake.count("report_messages"), 0);
}

TEST_F(PlayerMenu, TheModerationListRemovesOneEntryAtATime) {
    // Names are stored as they came and cleaned when drawn, so the escape byte is gone from the
    // row; an empty name is shown as "(unknown)".
    recomp_moderation_set("acct-a", "Al\x1b[2J", 1);
    recomp_moderation_set("acct-b", "", 2);
    ASSERT_TRUE(choose("Moderation list..."));
    EXPECT_EQ(m->moderation_dialog_open, 1);
    EXPECT_TRUE(shown("Al[2J"));
    EXPECT_TRUE(shown("(unknown)"));
    // Each row has its own Remove button under the same label, and one click must take away one
    // row only.
    ASSERT_TRUE(click("Remove"));
    EXPECT_EQ(recomp_moderation_count(), 1);
    ASSERT_TRUE(click("Remove"));
    EXPECT_EQ(recomp_moderation_count(), 0);
    // Removing the last entry leaves the dialog open until the user closes it.
    EXPECT_TRUE(shown("Close"));
    ASSERT_TRUE(click("Close"));
    EXPECT_EQ(m->moderation_dialog_open, 0);
}

class CountryFlag : public NetplayScreen {};

TEST_F(CountryFlag, TwoLettersInEitherCaseOrNothing) {
    const struct {
        const char* code;
        const char* drawn;
    } cases[] = {{"us", "[US]"}, {"US", "[US]"}, {"jP", "[JP]"}, {"U1", nullptr}, {"USA", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        // The row is captured by reference, so the frame has to be drawn within the same round of
        // the loop.
        draw = [&] { np_draw_country_flag(h.theme, c.code); };
        frame();
        if (c.drawn) {
            EXPECT_NE(h.item(c.drawn), nullptr) << c.code;
        } else {
            // Nothing at all may be drawn for a bad code, not even the code itself as text.
            EXPECT_TRUE(h.items.empty()) << c.code;
        }
    }
}

}  // namespace
