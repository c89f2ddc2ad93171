// Where the launcher opens its data files: beside the program, with Windows names made portable.
#include "launcher/ui/widgets/launcher_assets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/exe_dir.h"

namespace {

using kelvarune::launcher::asset;
using kelvarune::launcher::asset_in;

// One row of the table: the base folder, the name to look up, which may be null, and the exact
// path expected.
struct AssetCase {
    const char* folder;
    const char* name;
    const char* path;
};

TEST(LauncherAsset, RelativeNamesComeFromTheFolderAndAbsoluteOnesStay) {
    // Backslashes become slashes, and one separator joins the parts whether or not the folder ends
    // in one. A drive path or a leading slash replaces the folder. An empty or null name yields
    // the folder with no separator added, and an empty folder yields the name alone.
    const AssetCase cases[] = {
        {"C:\\Games\\x\\", "assets/img/boxart.tga", "C:/Games/x/assets/img/boxart.tga"},
        {"C:\\Games\\x", "assets\\img\\boxart.tga", "C:/Games/x/assets/img/boxart.tga"},
        {"C:\\Games\\x\\", "D:\\pics\\a.png", "D:/pics/a.png"},
        {"C:\\Games\\x\\", "\\server\\a.png", "/server/a.png"},
        {"/opt/game", "/usr/share/a.png", "/usr/share/a.png"},
        {"/opt/game", "fonts/a.ttf", "/opt/game/fonts/a.ttf"},
        {"/opt/game/", "", "/opt/game/"},
        {"/opt/game", "", "/opt/game"},
        {"/opt/game", "c:", "/opt/game/c:"},  // a drive letter alone names no absolute path
        {"", "assets/a.png", "assets/a.png"},
        {"/opt/game", nullptr, "/opt/game"},
    };
    for (const AssetCase& c : cases) {
        // The label swaps a null name for readable text in the failure message.
        EXPECT_EQ(asset_in(c.folder, c.name), c.path) << c.folder << " + " << (c.name ? c.name : "(null)");
    }
}

TEST(LauncherAsset, TheProgramsOwnFolderIsTheBase) {
    const std::string folder = kelvarune::executable_dir(nullptr);
    EXPECT_EQ(asset(""), folder);
    // Holds only if the folder has no trailing slash, since asset_in would not add a second one.
    EXPECT_EQ(asset("assets/fonts/a.ttf"), folder + "/assets/fonts/a.ttf");
    EXPECT_TRUE(std::filesystem::exists(asset("")));
}

}  // namespace
