// The built-in browser in the real launcher window (Xvfb and Mesa), with no desktop picker on
// PATH: a UI script clicks a ROM and then a BIOS in it, at the places the item recorder saw them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/xvfb_launcher.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvarune::launcher::ui;

class BrowserGl : public ui_test::XvfbLauncher {
public:
    kvtest::ScratchDir dir;
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";

    void SetUp() override {
        XvfbLauncher::SetUp();
        if (stopped()) return;
        fs::create_directory(dir.file("bin"));
        setenv("PATH", dir.file("bin").c_str(), 1);  // no desktop picker
        fs::create_directory(dir.file("roms"));
        setenv("HOME", dir.file("roms").c_str(), 1);
    }
    void TearDown() override {
        XvfbLauncher::TearDown();
        setenv("PATH", saved_path.c_str(), 1);
        g_picker = BuiltinPickerState{};
    }
    static std::string shot(const char* name) { return XvfbLauncher::shot("tests/launcher/ui", name); }

    // Shows the browser, then clicks `row` and the accept button once a new run has laid it out.
    void pick(const std::string& row, const std::string& shot) {
        ASSERT_TRUE(g_picker.open);
        EXPECT_EQ(run("wait:3;shot:" + shot + ";quit"), 2);
        EXPECT_TRUE(fs::is_regular_file(shot));
        const std::string click_row = at(row);
        const std::string click_accept = at("Use selected file");
        EXPECT_EQ(run("wait:3;click:" + click_row + ";wait:2;click:" + click_accept + ";wait:2;quit"), 2);
        EXPECT_FALSE(g_picker.open);
    }
};

TEST_F(BrowserGl, AScriptPicksARomAndThenABiosInTheBuiltInBrowser) {
    const std::string rom = dir.write("roms/thornvale.gba", std::string(4096, 'r'));
    const std::string bios = dir.write("roms/gba_bios.bin", std::string(16384, 'b'));
    dir.write("roms/readme.txt", "not listed");
    fs::create_directory(dir.file("roms/saves"));
    const char* const patterns[] = {"*.gba"};
    request_rom_picker(model.get(), "", patterns, 1, "Game Boy Advance ROM (.gba)", false);
    pick("thornvale.gba", shot("file_browser_rom.png"));
    EXPECT_STREQ(launcher_model_rom_path(model.get()), rom.c_str());

    request_bios_picker(model.get(), "", false);
    EXPECT_EQ(std::string(g_picker.selection), rom) << "opens at the media file";
    pick("gba_bios.bin", shot("file_browser_bios.png"));
    EXPECT_STREQ(model->settings.bios_path, bios.c_str());
}

}  // namespace
