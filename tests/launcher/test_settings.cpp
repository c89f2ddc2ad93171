/*
 * Checks that plain assignment of the launcher's settings record copies its texts and binding
 * tables by value, so the copy outlives its source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "launcher/launcher_settings.h"
#include "launcher/launcher_text.h"

namespace {

TEST(LauncherSettings, AWholeCopyKeepsEverySettingAfterTheSourceIsGone) {
    RecompLauncherCSettings copy{};
    {
        auto source = std::make_unique<RecompLauncherCSettings>();
        source->output_method = 2;
        launcher_text_set(source->bios_path, "/bios/gba_bios.bin");
        launcher_text_set(source->tpak_save_path[3], "/saves/port4.sav");
        source->key_bind[7][23] = 0x1234;
        source->pad_bind[0][0] = 109;
        launcher_text_set(source->rom_patch_crc32, "89abcdef");
        source->quality_prev_preset = 3;
        copy = *source;
        // Overwriting the source before it is freed makes a copy that still pointed into it fail,
        // instead of passing on leftover memory.
        std::memset(source.get(), 0xA5, sizeof *source);
    }
    EXPECT_EQ(copy.output_method, 2);
    EXPECT_STREQ(copy.bios_path, "/bios/gba_bios.bin");
    EXPECT_STREQ(copy.tpak_save_path[3], "/saves/port4.sav");
    EXPECT_EQ(copy.key_bind[7][23], 0x1234);
    EXPECT_EQ(copy.pad_bind[0][0], 109);
    EXPECT_STREQ(copy.rom_patch_crc32, "89abcdef");
    EXPECT_EQ(copy.quality_prev_preset, 3);
}

}  // namespace
