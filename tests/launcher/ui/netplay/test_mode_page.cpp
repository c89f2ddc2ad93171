// The netplay mode page, the sign-in page, the Network Settings dialog and the display size combo
// in the harness against the scriptable service. Time advances one second per frame where the
// sign-in waits matter.
#include "launcher/ui/netplay/browser/mode_page.h"

#include <gtest/gtest.h>

#include "launcher/ui/netplay/browser/network_settings.h"
#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::NetplayScreen;

// The escaped bytes are the UTF-8 form of the ellipsis character, so the expected text does not
// depend on how the source file is encoded.
constexpr char kConnecting[] = "Connecting to lobby server\xE2\x80\xA6";

// Starts on view 8 with the mode page as the draw callback; SigninPage derives from this and
// replaces both.
class ModePage : public NetplayScreen {
protected:
    ModePage() {
        m->view = 8;
        draw = [this] { draw_netplay_mode_page(m.get(), h.theme); };
    }
    // The frame time sits in ImGui's IO and not in the fixture, so a value set through
    // seconds_per_frame has to be put back here.
    ~ModePage() override { ImGui::GetIO().DeltaTime = 1.0f / 60.0f; }
    void seconds_per_frame(float s) { ImGui::GetIO().DeltaTime = s; }
};

TEST_F(ModePage, TheLanCardOpensTheBrowserInLanMode) {
    // Old values are planted in both fields, so the checks below prove that the click resets them.
    m->list_requested = 1;
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "old");
    ASSERT_TRUE(click("LAN / Direct IP"));
    EXPECT_EQ(m->netplay_mode, 1);
    EXPECT_EQ(m->view, 3);
    EXPECT_EQ(m->list_requested, 0);
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_GE(fake.count("poll"), 1);
}

TEST_F(ModePage, TheOnlineCardGoesOnlineOrToSignIn) {
    // View 9 needs three things together: sign-in offered, a start_signin entry, and a state other
    // than 2. Offered with state 3 gives 9, but offered with state 0 and no entry gives 3. State 1
    // has its own test below.
    const struct {
        const char* name;
        int offered;
        int state;
        bool has_start;
        int view;
    } cases[] = {
        {"guest_server", 0, 0, true, 3},
        {"no_start_signin_is_a_guest_card", 1, 0, false, 3},
        {"offered_and_signed_in", 1, 2, true, 3},
        {"offered_not_signed_in", 1, 0, true, 9},
        {"offered_failed", 1, 3, true, 9},
    };
    for (const auto& c : cases) {
        // One model serves all rows, so the view and mode left by the previous click are put back
        // first.
        m->view = 8;
        m->netplay_mode = 0;
        fake.signin = c.offered;
        fake.signin_state_value = c.state;
        // Taken from a new table each time, because the second row leaves the entry null and the
        // third needs it again.
        table.start_signin = c.has_start ? fake.table().start_signin : nullptr;
        ASSERT_TRUE(click("Online Netplay")) << c.name;
        EXPECT_EQ(m->view, c.view) << c.name;
        if (c.view == 3) {
            EXPECT_EQ(m->netplay_mode, 2) << c.name;
            EXPECT_STREQ(m->netplay_status, kConnecting) << c.name;
        }
    }
}

TEST_F(ModePage, ASavedSignInIsCheckedQuietlyForFiveSeconds) {
    fake.signin = 1;
    fake.signin_state_value = 1;
    seconds_per_frame(1.0f);
    EXPECT_FALSE(enabled("Online Netplay"));
    // Each frame counts as one second: these three stay inside the quiet period, and the next
    // three carry the wait past five seconds.
    frames(3);
    EXPECT_FALSE(enabled("Online Netplay"));
    frames(3);
    ASSERT_TRUE(enabled("Online Netplay"));
    // With the period over, the card works although the state is still 1, and it leads to the
    // sign-in page.
    seconds_per_frame(1.0f / 60.0f);
    ASSERT_TRUE(click("Online Netplay"));
    EXPECT_EQ(m->view, 9);
    // Leaving the checking state and coming back starts the quiet period again.
    m->view = 8;
    // The page sees the state only when it is drawn, so a frame must pass with 0; going straight
    // back to 1 would look like no change.
    fake.signin_state_value = 0;
    frame();
    fake.signin_state_value = 1;
    EXPECT_FALSE(enabled("Online Netplay"));
}

// The ModePage constructor runs first, so the view and draw set here win, and its destructor still
// restores the frame time.
class SigninPage : public ModePage {
protected:
    SigninPage() {
        m->view = 9;
        draw = [this] { draw_netplay_signin_page(m.get(), h.theme); };
        fake.signin = 1;
    }
};

TEST_F(SigninPage, SigningInMovesOnByItself) {
    ASSERT_TRUE(click("Sign in with Discord"));
    EXPECT_EQ(fake.count("start_signin"), 1);
    // The page watches the state while drawn, so one frame with state 2 moves on without a click,
    // to the same view and mode as the online card.
    fake.signin_state_value = 2;
    frame();
    EXPECT_EQ(m->view, 3);
    EXPECT_EQ(m->netplay_mode, 2);
}

TEST_F(SigninPage, AfterTenSecondsOfWaitingTheRetryAppears) {
    fake.signin_state_value = 1;
    seconds_per_frame(1.0f);
    EXPECT_FALSE(shown("Sign in with Discord"));
    // Eight one-second frames stay under the ten-second limit; with three more the wait is at
    // least eleven.
    frames(8);
    EXPECT_FALSE(shown("Retry Discord Sign In"));
    frames(3);
    ASSERT_TRUE(shown("Retry Discord Sign In"));
    // The click takes frames of its own. At a sixtieth of a second they cannot use up a new wait,
    // which would bring the retry back before the check that it is hidden.
    seconds_per_frame(1.0f / 60.0f);
    ASSERT_TRUE(click("Retry Discord Sign In"));
    EXPECT_EQ(fake.count("start_signin"), 1);
    EXPECT_FALSE(shown("Retry Discord Sign In"));
    ASSERT_TRUE(click("Back"));
    EXPECT_EQ(m->view, 8);
}

class NetworkDialog : public NetplayScreen {
protected:
    NetworkDialog() {
        m->network_dialog_open = 1;
        draw = [this] { draw_netplay_network_modal(m.get(), h.theme); };
    }
    kvtest::ScratchDir dir;
    // Declared after dir because it is built from dir.path(); members are destroyed in reverse
    // order, so this one goes first.
    kvtest::WorkingDir cwd{dir.path()};
};

TEST_F(NetworkDialog, AnEmptyAddressCannotBeSaved) {
    EXPECT_FALSE(enabled("Save"));
    // Return in the field is a second way to save, so it must refuse an empty address just as the
    // disabled button does.
    ASSERT_TRUE(click("##lobby_server_url"));
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(m->network_dialog_open, 1);
    EXPECT_EQ(fake.count("set_lobby_url"), 0);
    EXPECT_FALSE(dir.exists(kNpNetworkSettingsPath));
}

TEST_F(NetworkDialog, SaveHandsTheAddressOverWritesItAndConnects) {
    ASSERT_TRUE(click("##lobby_server_url"));
    type("wss://new.example.org");
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(m->network_dialog_open, 0);
    EXPECT_EQ(fake.count("set_lobby_url wss://new.example.org"), 1);
    EXPECT_EQ(fake.count("connect"), 1);
    EXPECT_EQ(fake.count("request_lobby_list"), 1);
    EXPECT_EQ(m->list_requested, 1);
    EXPECT_EQ(dir.read(kNpNetworkSettingsPath),
              "lobby_url=wss://new.example.org\npreferred_ip=Detecting...\npreferred_port=7777\n");
}

TEST_F(NetworkDialog, CancelPutsBackTheServicesAddress) {
    // Cancel refills the field from current_lobby_url. Once that entry is null there is no address
    // to ask for, and the field ends up empty.
    std::snprintf(m->netplay_service_text, sizeof m->netplay_service_text, "half typed");
    ASSERT_TRUE(click("Cancel"));
    EXPECT_STREQ(m->netplay_service_text, "lobby.example.org");
    EXPECT_EQ(m->network_dialog_open, 0);
    m->network_dialog_open = 1;
    table.current_lobby_url = nullptr;
    ASSERT_TRUE(click("Cancel"));
    EXPECT_STREQ(m->netplay_service_text, "");
}

class DisplaySize : public NetplayScreen {
protected:
    DisplaySize() {
        draw = [this] { draw_netplay_view(m.get()); };
    }
};

TEST_F(DisplaySize, TheComboNeedsTwoSizesAndEditsTheIndex) {
    // The model is given only a pointer to the list, so the arrays are static and outlive the test
    // body.
    static const char* const kOne[] = {"Native"};
    static const char* const kThree[] = {"Native", "2x", "Fill"};
    m->netplay_view_names = kOne;
    m->netplay_view_count = 1;
    EXPECT_FALSE(shown("Your display##netplay_view"));
    m->netplay_view_names = kThree;
    m->netplay_view_count = 3;
    ASSERT_TRUE(click("Your display##netplay_view"));
    ASSERT_TRUE(click("Fill"));
    EXPECT_EQ(m->settings.netplay_view_index, 2);
}

}  // namespace
