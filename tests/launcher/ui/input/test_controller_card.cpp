// The dashboard's controller card in a headless frame, with made-up connected pads: what the
// input-source list offers on each kind of profile, what a choice does to the model, the player
// tabs and the connection mark.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/binds_model.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/stores/console_pad_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/input/controller_card.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/netplay/fake_netplay.h"
#include "support/files/scratch_dir.h"
#include "launcher/ui/ui_harness.h"
#include "launcher/ui/widgets/launcher_pictures.h"

namespace {

using namespace kelvarune::launcher;

constexpr char kGuidA[] = "030000005e0400008e02000010010000";
constexpr char kGuidB[] = "050000004c050000cc09000000810000";

// Replaces the whole list of connected pads. The order given here is the order in which the source
// list shows them, unless a player's own pad moves to the front.
void plug(std::initializer_list<LauncherPadState> pads) {
    g_pad_count = 0;
    for (const LauncherPadState& p : pads) g_pads[g_pad_count++] = p;
}

// Takes the instance id, the name and the GUID. The instance id is what pad_instance holds once
// the pad is chosen.
constexpr auto pad = binds_test::connected_pad;

class ControllerCard : public testing::Test {
protected:
    void SetUp() override {
        g_th = &h.theme;
        g_pad_count = 0;
    }
    void TearDown() override {
        // The theme lives in the harness, a member of this fixture, so the global pointer must not
        // outlast it.
        g_th = nullptr;
        g_pad_count = 0;
        g_launcher_config_path.clear();
        g_launcher_keybinds_path.clear();
    }
    // May be called again within a test to change profile. The model and the scratch directory
    // stay the same, so earlier choices remain in the model.
    void use(const LauncherSystemProfile* profile, int players) {
        m->profile = profile;
        m->player_count = players;
        launcher_binds_load(m.get(), dir.file("config.ini").c_str(), dir.file("keybinds.ini").c_str());
    }
    // Draws the card several times because ImGui needs more than one frame to settle a window or
    // list that has just opened or changed size. The fixed place and size keep the point that
    // close_list clicks inside the window.
    void frames() {
        for (int i = 0; i < 3; ++i) {
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(500, 700));
                ImGui::Begin("dash", nullptr, ImGuiWindowFlags_NoDecoration);
                panel_controller_draw(m.get(), h.theme);
                ImGui::End();
            });
        }
    }
    // Draws first, so the label is looked up in the current state of the model. A failed
    // ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void click(const std::string& label) {
        frames();
        ASSERT_TRUE(h.click(label, [&] { frames(); })) << label;
    }
    // The entries of the open source list after None and the keyboard ones (the list is drawn
    // inside the combo, before Configure), with their state.
    std::vector<std::string> sources() {
        click("##src");
        std::vector<std::string> out;
        bool after_keyboard = false;
        for (const auto& it : h.items) {
            if (it.label == "Configure") break;
            // Tested before the flag is set below, so the Keyboard entry itself stays out of the
            // result.
            if (after_keyboard) out.push_back(it.label + (it.enabled ? "" : " [off]"));
            if (it.label == "Keyboard") after_keyboard = true;
        }
        close_list();
        return out;
    }
    // A click on the card's empty bottom closes an open list.
    void close_list() {
        ImGuiIO& io = ImGui::GetIO();
        // Move, press and release each get frames of their own, since ImGui sees a click as a
        // change of the button between frames.
        io.MousePos = ImVec2(490, 690);
        frames();
        io.MouseDown[0] = true;
        frames();
        io.MouseDown[0] = false;
        frames();
    }
    bool shows(const char* label) const { return h.item(label) != nullptr; }

    ui_test::Harness h{false, ImVec2(1100, 800)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
    kvtest::ScratchDir dir;
};

TEST_F(ControllerCard, TheGbaCardListsNoneTheKeyboardAndEachConnectedPad) {
    use(&kSystemProfileGba, 1);
    // The plain name Gamepad is listed as Controller, while Pro Pad keeps its own name.
    plug({pad(3, "Gamepad", kGuidA), pad(4, "Pro Pad", kGuidB)});
    frames();
    EXPECT_TRUE(shows("PLAYER 1"));
    EXPECT_FALSE(shows("PLAYER 1###ptab0")) << "one player has no tabs";
    EXPECT_TRUE(shows("not assigned"));
    EXPECT_EQ(sources(), (std::vector<std::string>{"Controller", "Pro Pad"}));
    click("##src");
    EXPECT_TRUE(shows("None"));
    click("Pro Pad");
    EXPECT_EQ(m->settings.player_source[0], 2);
    EXPECT_STREQ(m->settings.pad_guid[0], kGuidB);
    EXPECT_EQ(m->pad_instance[0], 4);
    frames();
    EXPECT_TRUE(shows("connected"));
}

// The pad picture takes its room only when one shipped; without it the source list follows the title.
TEST_F(ControllerCard, ThePadPictureTakesRoomOnlyWhenItShipped) {
    use(&kSystemProfileGba, 1);
    // Measures from the bottom of the title to the top of the source list. It gives -1 if either
    // is absent, which the ASSERT_GE below turns into a failure.
    const auto gap = [&] {
        frames();
        const auto* title = h.item("PLAYER 1");
        const auto* list = h.item("##src");
        return title && list ? list->rect.Min.y - title->rect.Max.y : -1.0f;
    };
    const float without = gap();
    ASSERT_GE(without, 0);
    EXPECT_LT(without, 78) << "no empty picture area";
    // g_pad is global, so it is saved and put back. The check in between is an EXPECT, which does
    // not return, so the restore runs even when it fails. The id is made up, and 78 is half the
    // height of 156.
    const LauncherTexture saved = g_pad;
    g_pad.id = 7;
    g_pad.width = 240;
    g_pad.height = 156;
    EXPECT_GE(gap(), without + 78) << "a shipped picture is drawn 78 high";
    g_pad = saved;
}

TEST_F(ControllerCard, AKeyboardPlayerIsConnectedAndConfigureOpensItsView) {
    use(&kSystemProfileGba, 1);
    click("##src");
    click("Keyboard");
    EXPECT_EQ(m->settings.player_source[0], 1);
    frames();
    EXPECT_TRUE(shows("connected"));
    click("Configure");
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->config_player, 0);
}

TEST_F(ControllerCard, TwoPadsWithOneGuidAreOneEntryExceptOnTheNes) {
    // The GUID cannot tell these two apart, only the instance ids 3 and 8 can. That is why the NES
    // part also checks pad_instance after the choice.
    plug({pad(3, "Twin", kGuidA), pad(8, "Twin", kGuidA)});
    use(&kSystemProfileSnes, 2);
    EXPECT_EQ(sources(), (std::vector<std::string>{"Twin"}));
    use(&kSystemProfileNes, 2);
    EXPECT_EQ(sources(), (std::vector<std::string>{"Twin", "Twin"}));
    click("##src");
    click("Twin");  // the first of the two
    EXPECT_EQ(m->pad_instance[0], 3);
    EXPECT_EQ(m->settings.pad_slot[0], 4);
}

TEST_F(ControllerCard, ARememberedPlayStationPadIsListedUnpluggedAndCanBeChosen) {
    m->settings.multitap = 1;
    use(&kSystemProfilePsx, 2);
    // The profile goes into input.ini beside the config file that use has loaded. Its last value,
    // 25, is the deadzone expected in the settings once the pad is chosen.
    lks_psx_pad_binds_save_profile(dir.file("input.ini").c_str(), kGuidA, "Old Faithful", 1, 25);
    plug({pad(9, "Xbox Pad", kGuidB)});
    EXPECT_EQ(sources(), (std::vector<std::string>{"Old Faithful (disconnected)", "Xbox Pad"}));
    click("##src");
    click("Old Faithful (disconnected)");
    EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
    // Zero stands for no connected pad: the choice is remembered by GUID alone.
    EXPECT_EQ(m->pad_instance[0], 0);
    EXPECT_EQ(m->settings.deadzone[0], 25) << "the remembered profile applies";
}

TEST_F(ControllerCard, APadAnotherPlayerUsesIsOffInThisPlayersList) {
    use(&kSystemProfileSnes, 2);
    plug({pad(3, "Pad A", kGuidA), pad(4, "Pad B", kGuidB)});
    // Players count from 0 here, so this gives Pad B to player 2. Player 1 has chosen nothing, so
    // Pad A stays enabled in both lists.
    launcher_model_set_source(m.get(), 1, 2, 4, "Pad B", kGuidB);
    EXPECT_EQ(sources(), (std::vector<std::string>{"Pad A", "Pad B [off]"}));
    // ImGui takes the part from ### on as the identity, which also tells the tab from the card's
    // title, a plain PLAYER 2.
    click("PLAYER 2###ptab1");
    EXPECT_TRUE(shows("PLAYER 2"));
    EXPECT_EQ(sources(), (std::vector<std::string>{"Pad B", "Pad A"})) << "player 2's own pad first";
}

TEST_F(ControllerCard, TheSelectedTabFallsBackToTheFirstPlayerWhenPlayersGo) {
    use(&kSystemProfileSnes, 2);
    frames();
    EXPECT_TRUE(shows("PLAYER 1###ptab0"));
    EXPECT_TRUE(shows("PLAYER 2###ptab1"));
    click("PLAYER 2###ptab1");
    EXPECT_TRUE(shows("PLAYER 2"));
    m->player_count = 1;
    frames();
    EXPECT_TRUE(shows("PLAYER 1"));
    EXPECT_FALSE(shows("PLAYER 1###ptab0"));
    // Drawing with one player moved the selection itself back to the first tab, so a returning
    // second player does not bring the old choice back.
    m->player_count = 2;
    frames();
    EXPECT_TRUE(shows("PLAYER 1")) << "the reset stays";
}

LobbyMember member(int slot, const char* name) {
    LobbyMember m{};
    m.slot = slot;
    std::strcpy(m.name, name);
    return m;
}

TEST_F(ControllerCard, WithNetplayTheFirstCardNamesTheLocalSeat) {
    use(&kSystemProfileGba, 1);
    netplay_test::FakeNetplay np;
    const RecompLauncherCNetplayCallbacks table = np.table();
    m->netplay = &table;
    // Seats count from 0 and titles from 1, so seat 2 reads PLAYER 3. That seat wins over the
    // room, where Ann sits in slot 0. With seat -1 the player is searched by name among the
    // members, and a member with a negative slot counts by position: second in the list gives
    // PLAYER 2. If no name matches, the title is PLAYER 1.
    const struct {
        const char* what;
        NetplayLaunch launch;
        std::vector<LobbyMember> members;
        const char* own_name;
        const char* saved;
        const char* title;
    } cases[] = {
        {"the pending match's seat", {1, 2, {}}, {member(0, "Ann")}, "Ann", "", "PLAYER 3 / NETPLAY"},
        {"an unknown seat: the room seat by name", {1, -1, {}}, {member(0, "Bo"), member(3, "Ann")}, "Ann", "",
         "PLAYER 4 / NETPLAY"},
        {"the saved name when the model has none", {}, {member(1, "Cy")}, "", "Cy", "PLAYER 2 / NETPLAY"},
        {"a negative slot counts by place", {}, {member(0, "Bo"), member(-1, "Ann")}, "Ann", "",
         "PLAYER 2 / NETPLAY"},
        {"nobody by that name", {}, {member(2, "Bo")}, "Ann", "", "PLAYER 1 / NETPLAY"},
    };
    for (const auto& c : cases) {
        np.launch = c.launch;
        np.members = c.members;
        np.saved_name = c.saved;
        std::strcpy(m->settings.netplay_name, c.own_name);
        m->netplay_enabled = 1;
        frames();
        EXPECT_TRUE(shows(c.title)) << c.what;
    }
    // The callbacks stay attached, so the flag alone must bring back the plain title.
    m->netplay_enabled = 0;
    frames();
    EXPECT_TRUE(shows("PLAYER 1")) << "netplay switched off";
}

}  // namespace
