// The network settings file in a scratch working folder: what is written, which lines are read
// back, and the browser's one reading of it when it first opens.
#include "launcher/ui/netplay/browser/network_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/ui/netplay/browser/browser.h"
#include "netplay_screen.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kelvarune::launcher;
using netplay_test::NetplayScreen;

// Each test gets an empty scratch folder as its working folder. put writes the file directly and
// not through np_save_network_settings, so tests can feed the reader lines that the writer would
// not produce.
class NetworkSettings : public NetplayScreen {
protected:
    std::string file() const { return dir.read(kNpNetworkSettingsPath); }
    void put(const std::string& text) {
        // Nothing has been saved yet at this point, so the folders may not exist.
        std::filesystem::create_directories(dir.file("saves/netplay"));
        dir.write(kNpNetworkSettingsPath, text);
    }

    kvtest::ScratchDir dir;
    kvtest::WorkingDir cwd{dir.path()};
};

TEST_F(NetworkSettings, TheFileAlwaysHoldsItsThreeLines) {
    np_save_network_settings(m.get());
    // An empty address still gets its line, and the other two hold the model's starting values.
    EXPECT_EQ(file(), "lobby_url=\npreferred_ip=Detecting...\npreferred_port=7777\n");
    std::snprintf(m->netplay_service_text, sizeof m->netplay_service_text, "wss://lobby.example.org");
    std::snprintf(m->preferred_ip, sizeof m->preferred_ip, "192.168.1.20");
    std::snprintf(m->preferred_port, sizeof m->preferred_port, "7790");
    // Set only to show that the password stays out of the file.
    std::snprintf(m->host_password, sizeof m->host_password, "secret");
    np_save_network_settings(m.get());
    EXPECT_EQ(file(), "lobby_url=wss://lobby.example.org\npreferred_ip=192.168.1.20\npreferred_port=7790\n");
    EXPECT_FALSE(dir.exists("saves/netplay/network settings.tmp"));
}

TEST_F(NetworkSettings, AFolderInTheWayLeavesNothingBehind) {
    // A plain file named saves makes it impossible to create the folder; the save must give up
    // quietly and leave that file as it was.
    dir.write("saves", "a file where the folder would go");
    np_save_network_settings(m.get());
    EXPECT_EQ(dir.read("saves"), "a file where the folder would go");
}

TEST_F(NetworkSettings, OnlyExactKeysWithValuesAreRead) {
    // With no file the result is false.
    EXPECT_FALSE(np_load_network_settings(m.get()));
    std::snprintf(m->netplay_service_text, sizeof m->netplay_service_text, "kept.example.org");
    // Only two lines count. The spaces around the second line's key make it a different key, the
    // empty lobby_url does not replace the address already held, and the carriage return is not
    // part of the IP.
    put("# comment\n lobby_url = wss://spaced\nlobby_url=\npreferred_ip=10.0.0.7\r\nlanguage=fr\nno equals sign\n"
        "preferred_port=7801=extra\n");
    EXPECT_TRUE(np_load_network_settings(m.get()));
    EXPECT_STREQ(m->netplay_service_text, "kept.example.org");
    // The one preferred_ip line fills both host_ip and preferred_ip.
    EXPECT_STREQ(m->host_ip, "10.0.0.7");
    EXPECT_STREQ(m->preferred_ip, "10.0.0.7");
    EXPECT_STREQ(m->preferred_port, "7801=extra");  // split at the first =

    // A value too long for its field is cut, not refused: of 400 characters 255 are kept.
    put("lobby_url=" + std::string(400, 'u') + "\n");
    EXPECT_TRUE(np_load_network_settings(m.get()));
    EXPECT_EQ(std::string(m->netplay_service_text), std::string(255, 'u'));
}

// The browser reads the file once per process, hands the saved address to the service, then
// sends its first-open notices and lists this machine's addresses.
TEST_F(NetworkSettings, TheBrowserReadsTheFileOnceWhenItFirstOpens) {
    // Because the reading happens once per process, this test needs a process in which the browser
    // has not been drawn before.
    put("lobby_url=wss://saved.example.org\npreferred_ip=10.0.0.9\n");
    fake.addresses = {LocalAddress{"10.0.0.4", "Wi-Fi"}, LocalAddress{"10.0.0.9", "Ethernet"}};
    std::snprintf(m->settings.netplay_name, sizeof m->settings.netplay_name, "Ann");
    m->view = 3;
    draw = [this] { draw_netplay(m.get(), h.theme); };
    frame();
    // Only the first five calls are compared, in order; whatever else the first frame asks of the
    // service is left open.
    const std::vector<std::string> first(fake.calls.begin(), fake.calls.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string>{"set_lobby_url wss://saved.example.org", "first_open_b 1",
                                               "first_open_a 1", "local_address_at 0", "local_address_at 1"}));
    EXPECT_STREQ(m->host_ip, "10.0.0.9");
    EXPECT_EQ(m->local_address_count, 2);
    // A later change to the file must go unnoticed: no second notice, no second address and the
    // old text in the field.
    put("lobby_url=wss://changed.example.org\n");
    frames(2);
    EXPECT_EQ(fake.count("first_open_a"), 1);
    EXPECT_EQ(fake.count("set_lobby_url"), 1);
    EXPECT_STREQ(m->netplay_service_text, "wss://saved.example.org");
}

}  // namespace
