// The battery-save writer: when the timing rule writes, and what a write leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gba/cart/gba_save.h"
#include "runtime/session/saves/battery_save.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::BatterySaveWriter;

// Must stay below the 65536 bytes of the older saves in the backup tests, or no write there would
// shrink a file.
constexpr uint64_t kSram = 32768;

struct TimingCase {
    // Also the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    // An empty set means a change at every frame, not none.
    std::set<uint64_t> write_frames;  // the game changes a byte at these frames
    uint64_t last_frame;
    std::vector<uint64_t> flush_frames;
};

// A write is due 60 frames after the last change: 10 gives 70, and the burst ending at 40 gives
// 100. When changes never pause, the wait is cut short at frame 600 and again at 1200.
const TimingCase kTimingCases[] = {
    {"once", {10}, 200, {70}},
    {"burst_then_quiet", {10, 20, 40}, 200, {100}},
    {"every_frame", {}, 1300, {600, 1200}},
    {"quiet_long_enough_twice", {5, 300}, 500, {65, 360}},
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class BatteryTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(BatteryTiming, WritesWhenTheGameStoppedOrTooLongAfterTheFirstChange) {
    const TimingCase& c = GetParam();
    kvtest::ScratchDir dir;
    gba::GbaSave save;
    save.configure_sram(kSram);
    BatterySaveWriter writer(save, dir.file("game.sav"), true);
    std::vector<uint64_t> flushed;
    for (uint64_t f = 0; f <= c.last_frame; ++f) {
        // Consecutive frames store different values, also where the byte wraps, so each of these
        // writes really alters the byte.
        if (c.write_frames.empty() || c.write_frames.count(f)) save.sram_write(0, static_cast<uint8_t>(f + 1));
        // Read after the game's write and before the check, so that a flush in the very frame of a
        // change, as at 600, is seen too.
        const bool was_dirty = save.dirty;
        writer.check(f);
        if (was_dirty && !save.dirty) flushed.push_back(f);
    }
    EXPECT_EQ(flushed, c.flush_frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatteryTiming, testing::ValuesIn(kTimingCases),
                         [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

class BatteryFlush : public testing::Test {
protected:
    void SetUp() override { save.configure_sram(kSram); }

    std::string path(const std::string& name) const { return dir.file(name); }

    // Each call builds a new writer, so only the chip and the files on disk carry over from one
    // call to the next. The standard error of the latest call replaces the earlier one in err.
    BatterySaveWriter::Result flush(const std::string& save_path) {
        BatterySaveWriter writer(save, save_path, true);
        testing::internal::CaptureStderr();
        const BatterySaveWriter::Result r = writer.flush();
        err = testing::internal::GetCapturedStderr();
        return r;
    }

    kvtest::ScratchDir dir;
    gba::GbaSave save;
    std::string err;
};

TEST_F(BatteryFlush, NothingToWriteWithoutAPathOrAChange) {
    EXPECT_EQ(flush(path("clean.sav")), BatterySaveWriter::kNothing);
    EXPECT_FALSE(dir.exists("clean.sav"));
    save.sram_write(3, 0x42);
    // Now the chip is dirty but has no path; it must stay dirty, since its bytes were saved
    // nowhere.
    EXPECT_EQ(flush(""), BatterySaveWriter::kNothing);
    EXPECT_TRUE(save.dirty);
}

TEST_F(BatteryFlush, WritesTheChipBytesAndClearsDirty) {
    save.sram_write(0, 0x11);
    // With the write to byte 0 this touches both ends of the chip, so a file cut short or shifted
    // would differ.
    save.sram_write(kSram - 1, 0x22);
    BatterySaveWriter writer(save, path("game.sav"), false);
    testing::internal::CaptureStdout();
    ASSERT_EQ(writer.flush(), BatterySaveWriter::kWritten);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "save_flushed path=\"" + path("game.sav") + "\" size=32768\n");
    EXPECT_EQ(kvtest::read_bytes(path("game.sav")), save.sram_bytes());
    EXPECT_FALSE(save.dirty);
    // The bytes pass through this temporary name, which must be gone after a successful write.
    EXPECT_FALSE(dir.exists("game.sav.tmp"));
}

TEST_F(BatteryFlush, CreatesTheSaveFolder) {
    save.sram_write(0, 1);
    ASSERT_EQ(flush(path("saves/deeper/game.sav")), BatterySaveWriter::kWritten);
    EXPECT_EQ(kvtest::read_bytes(path("saves/deeper/game.sav")).size(), kSram);
}

TEST_F(BatteryFlush, BacksUpALargerSaveOnceBeforeShrinkingIt) {
    const std::string older(65536, 'o');
    dir.write("game.sav", older);
    save.sram_write(0, 1);
    ASSERT_EQ(flush(path("game.sav")), BatterySaveWriter::kWritten);
    EXPECT_EQ(dir.read("game.sav.prev-size.bak"), older);
    EXPECT_EQ(kvtest::read_bytes(path("game.sav")).size(), kSram);

    // Puts a larger save in place again, while the first backup exists. The new writer has no
    // memory of that backup, so it has to be found on disk.
    dir.write("game.sav", std::string(65536, 'n'));
    save.sram_write(0, 2);
    ASSERT_EQ(flush(path("game.sav")), BatterySaveWriter::kWritten);
    EXPECT_EQ(dir.read("game.sav.prev-size.bak"), older) << "the oldest larger save is kept";
}

TEST_F(BatteryFlush, AFailedBackupWritesNothing) {
    const std::string older(65536, 'o');
    dir.write("game.sav", older);
    // The backup name leads into a folder that does not exist, so the copy cannot be made.
    fs::create_symlink(path("missing/bak"), path("game.sav.prev-size.bak"));
    save.sram_write(0, 1);
    EXPECT_EQ(flush(path("game.sav")), BatterySaveWriter::kFailed);
    // Matches only the start of the message, because the reason in the parentheses comes from the
    // system.
    EXPECT_EQ(err.rfind("[kelvarune:runtime] save not written: could not back up " + path("game.sav") +
                            " before shrinking it (",
                        0),
              0u)
        << err;
    EXPECT_EQ(dir.read("game.sav"), older);
    EXPECT_TRUE(save.dirty);
}

TEST_F(BatteryFlush, AnUnwritableTemporaryFileFailsAndKeepsTheChipDirty) {
    // A folder under the temporary name makes opening it for writing fail, even for a user whom
    // file permissions do not stop.
    fs::create_directory(path("game.sav.tmp"));
    save.sram_write(0, 1);
    EXPECT_EQ(flush(path("game.sav")), BatterySaveWriter::kFailed);
    EXPECT_EQ(err, "[kelvarune:runtime] could not open save file for write " + path("game.sav.tmp") + "\n");
    EXPECT_TRUE(save.dirty);
}

TEST_F(BatteryFlush, AFolderInTheWayOfTheSaveDirectoryFails) {
    dir.write("plain", "not a folder");
    save.sram_write(0, 1);
    EXPECT_EQ(flush(path("plain/game.sav")), BatterySaveWriter::kFailed);
    EXPECT_EQ(err.rfind("[kelvarune:runtime] could not create save directory " + path("plain") + ": ", 0), 0u) << err;
}

TEST_F(BatteryFlush, FlashAndEepromChipsAreWrittenToo) {
    gba::GbaSave flash;
    flash.configure_flash(65536);
    // Set by hand, since no write goes through the chip here and a clean chip would give kNothing.
    flash.dirty = true;
    BatterySaveWriter flash_writer(flash, path("flash.sav"), true);
    EXPECT_EQ(flash_writer.flush(), BatterySaveWriter::kWritten);
    // Comparing with this chip's own bytes catches a writer that takes the buffer of another chip
    // type.
    EXPECT_EQ(kvtest::read_bytes(path("flash.sav")), flash.flash_bytes());

    gba::GbaSave eeprom;
    eeprom.configure_eeprom(8192);
    eeprom.dirty = true;
    BatterySaveWriter eeprom_writer(eeprom, path("eeprom.sav"), true);
    EXPECT_EQ(eeprom_writer.flush(), BatterySaveWriter::kWritten);
    EXPECT_EQ(kvtest::read_bytes(path("eeprom.sav")), eeprom.eeprom_bytes());
}

}  // namespace
