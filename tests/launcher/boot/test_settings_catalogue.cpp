/*
 * Checks how launcher settings travel between a config.ini and the settings struct. Loading
 * changes only the fields whose key, section and value are accepted, so the tests seed fields
 * first and see which ones survive. Saving compares the settings with an earlier copy and writes
 * the differences, which makes the copy passed as `before` as important as the new values. Both do
 * nothing unless the configuration carries the Super Nintendo label.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/boot/settings_catalogue.h"
#include "support/files/scratch_dir.h"

namespace {

// A configuration that the catalogue accepts. Options not set here stay zero and so are not
// offered, which the tests rely on for frame blending and rewind.
struct SnesConfig {
    explicit SnesConfig(const std::string& path) : path(path) {
        config.system_label = "Super Nintendo";
        // The pointer must refer to the member and not to the parameter of the same name, which
        // may be gone after construction. For the same reason a copy of this struct would still
        // point into the original's string.
        config.config_path = this->path.c_str();
        config.vsync_offered = 1;
        config.aspect_mask = 2;
        config.shader_offered = 1;
    }
    std::string path;
    RecompLauncherCConfig config{};
};

// Frequency and volume start with usable values, so a rejected line shows up as 32768 or 100 and
// not as a zero that could mean anything.
RecompLauncherCSettings loaded(const std::string& text, SnesConfig* snes, kvtest::ScratchDir& dir) {
    dir.write("config.ini", text);
    RecompLauncherCSettings s{};
    s.audio_freq = 32768;
    s.volume = 100;
    launcher_settings_load(&s, &snes->config);
    return s;
}

// A null configuration and a null label both count as unsupported. Case is ignored, but the whole
// text must match: "snes9" is not "SNES".
TEST(SettingsCatalogue, OnlyTheSuperNintendoLabelUsesIt) {
    RecompLauncherCConfig c{};
    EXPECT_EQ(launcher_settings_supported(nullptr), 0);
    EXPECT_EQ(launcher_settings_supported(&c), 0);
    c.system_label = "GAME BOY ADVANCE";
    EXPECT_EQ(launcher_settings_supported(&c), 0);
    c.system_label = "super NINTENDO";
    EXPECT_EQ(launcher_settings_supported(&c), 1);
    EXPECT_EQ(equal("SNES", "snes"), 1);
    EXPECT_EQ(equal("SNES", "snes9"), 0);
}

TEST(SettingsCatalogue, LoadsKnownKeysInRangeAndIgnoresTheRest) {
    kvtest::ScratchDir dir;
    SnesConfig snes(dir.file("config.ini"));
    // The value 5 stands at the start of the line, so a reader that merely cut the line to its
    // buffer would still set the volume to 5.
    const std::string long_line = "Volume = 5" + std::string(2100, ' ') + "\n";
    // Section and key names match in any case, and words become numbers: Adaptive gives 3,
    // SquarePixels 1. SourceP1 follows a header with no closing bracket, so it does not count as a
    // controller key.
    const RecompLauncherCSettings s = loaded(
        "; comment\n[graphics]\n  vsync = Adaptive ; trailing\nDisplayAspect=SquarePixels\nWindowScale = 9\n"
        "Shader = shaders/crt.glsl # kept\nLinearFiltering = true\nOutputMethod = sdl-software\n"
        "FrameBlend = 1\n[Sound]\nAudioFreq = 4000\n" + long_line +
        "[Controller\nSourceP1 = 2\n[Controller]\nSourceP2 = 2\nGuidP1 = 030000005e040000\n[GamepadMap]\nDeadzoneP2 = 101\n",
        &snes, dir);
    EXPECT_EQ(s.vsync, 3);
    EXPECT_EQ(s.aspect_index, 1);
    EXPECT_EQ(s.window_scale, 0) << "out of range";
    EXPECT_STREQ(s.shader_path, "shaders/crt.glsl # kept") << "text rows keep comments";
    EXPECT_EQ(s.linear_filter, 1);
    EXPECT_EQ(s.output_method, 1);
    EXPECT_EQ(s.frame_blend, 0) << "gated off";
    EXPECT_EQ(s.audio_freq, 32768) << "below the range";
    EXPECT_EQ(s.volume, 100) << "an over-long line is skipped whole";
    EXPECT_EQ(s.player_source[0], 0) << "a section without ']' is no section";
    EXPECT_EQ(s.player_source[1], 2);
    EXPECT_STREQ(s.pad_guid[0], "030000005e040000");
    EXPECT_EQ(s.deadzone[1], 0);
}

// The file's 20 must not reach the settings, and the 50 set afterwards differs from `before`, so a
// save that ignored the label would have something to write.
TEST(SettingsCatalogue, AGameBoyAdvanceConfigurationNeitherLoadsNorSaves) {
    kvtest::ScratchDir dir;
    dir.write("config.ini", "[Sound]\nVolume = 20\n");
    RecompLauncherCConfig c{};
    c.system_label = "GAME BOY ADVANCE";
    const std::string path = dir.file("config.ini");
    c.config_path = path.c_str();
    RecompLauncherCSettings s{}, before{};
    launcher_settings_load(&s, &c);
    EXPECT_EQ(s.volume, 0);
    s.volume = 50;
    launcher_settings_save(&s, &before, &c);
    EXPECT_EQ(dir.read("config.ini"), "[Sound]\nVolume = 20\n");
}

TEST(SettingsCatalogue, SavesChangedValuesAsTheirWords) {
    kvtest::ScratchDir dir;
    SnesConfig snes(dir.file("config.ini"));
    // Vsync and aspect stay as loaded, so the save must leave their lines exactly as typed,
    // lower-case "adaptive" included.
    const RecompLauncherCSettings before = loaded("[Graphics]\nVSync = adaptive\nDisplayAspect = SquarePixels\n", &snes, dir);
    RecompLauncherCSettings s = before;
    s.volume = 40;
    s.output_method = 2;
    // Each player source also decides a second key: source 2 writes EnableGamepad1 = true, and
    // source 1 writes EnableGamepad2 = false.
    s.player_source[0] = 2;
    s.player_source[1] = 1;
    std::strcpy(s.shader_path, "a\nb");  // never written: it would break the file
    s.rewind_depth = 9;                  // gated off
    s.window_scale = 12;                 // out of range
    launcher_settings_save(&s, &before, &snes.config);
    // The full text fixes the layout too: a new key joins the end of its existing section, and new
    // sections follow after a blank line.
    EXPECT_EQ(dir.read("config.ini"),
              "[Graphics]\nVSync = adaptive\nDisplayAspect = SquarePixels\nOutputMethod = OpenGL\n\n"
              "[Sound]\nVolume = 40\n\n[Controller]\nSourceP1 = 2\nSourceP2 = 1\n\n"
              "[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = false\n");
    // Now `s` is the earlier state, so only vsync and aspect differ. Their lines are replaced
    // where they stand.
    RecompLauncherCSettings again = s;
    again.vsync = 2;
    again.aspect_index = 2;
    launcher_settings_save(&again, &s, &snes.config);
    EXPECT_NE(dir.read("config.ini").find("VSync = 0\nDisplayAspect = 1:1\n"), std::string::npos) << dir.read("config.ini");
    // Reading the file back closes the circle: vsync 2 was written as 0, not as its own number,
    // and must load as 2 again.
    const RecompLauncherCSettings reread = loaded(dir.read("config.ini"), &snes, dir);
    EXPECT_EQ(reread.vsync, 2);
    EXPECT_EQ(reread.aspect_index, 2);
}

}  // namespace
