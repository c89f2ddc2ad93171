/*
 * Drives the launcher model through its C-style calls and checks what they leave on disk, in the
 * settings and in the message texts. The battery save and password tests use fixtures that hold a
 * scratch directory and a model whose path fields point into strings owned by the fixture. The
 * console and solar rows are table entries: a setup function adjusts a model, an action calls it
 * and packs the results into one string, and that string is compared with the expected text. The
 * last test passes a null model to a range of the same calls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/gba_launcher_config.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/tools/launcher_password.h"
#include "model_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::ScratchDir;
using model_test::cat;
using model_test::Step;
using model_test::step_name;
using model_test::str;
using M = LauncherModel;

// Setup for rows that want the model unchanged. A lambda without captures converts to a plain
// function pointer, so it can be named once here and used in several rows.
constexpr void (*kAsIs)(M&) = [](M&) {};

// The battery save is this program's one peripheral with a file: what an import or a clear
// leaves on disk and what the screens are told.
class BatterySave : public testing::Test {
protected:
    // The model gets a raw pointer into save_, so save_ must not be reassigned or resized while a
    // test still uses the model.
    BatterySave() : m_(model_test::gba_model()), save_(dir_.file("game.sav")) {
        m_->sram_offered = 1;
        m_->sram_path = save_.c_str();
    }

    // Declaration order matters: members are built in this order and the constructor calls
    // dir_.file() to make save_, so dir_ has to come first.
    ScratchDir dir_;
    std::unique_ptr<M> m_;
    std::string save_;
};

TEST_F(BatterySave, ImportKeepsThePreviousSaveAsABackup) {
    // Both saves have the same size, because an import of another size than the existing save is
    // refused. The different fill letters show which content ended up in which file.
    const std::string old(32768, 'o');
    const std::string fresh(32768, 'n');
    dir_.write("game.sav", old);
    // The temporary string returned by write() lives until the end of this statement, so the
    // pointer stays valid for the whole call.
    launcher_model_import_sram(m_.get(), dir_.write("other.sav", fresh).c_str());
    EXPECT_EQ(dir_.read("game.sav"), fresh);
    EXPECT_EQ(dir_.read("game.sav.bak"), old);
    EXPECT_FALSE(dir_.exists("game.sav.tmp"));
    EXPECT_STREQ(m_->error_text, "");
    EXPECT_EQ(std::string(m_->info_text), "Save imported. The previous save is kept as " + save_ + ".bak.");
}

TEST_F(BatterySave, ImportWithoutASaveMakesNoBackup) {
    // With no current save there is no size to match, yet 8192 bytes is accepted here while
    // SaveRefused shows 1000 being turned down.
    launcher_model_import_sram(m_.get(), dir_.write("other.sav", std::string(8192, 'n')).c_str());
    EXPECT_EQ(dir_.read("game.sav").size(), 8192u);
    EXPECT_FALSE(dir_.exists("game.sav.bak"));
    EXPECT_STREQ(m_->info_text, "Save imported.");
}

// This program's save follows the chosen ROM: after another ROM is picked, Import and Clear work
// on the save beside that one, and without a ROM there is no save to offer.
TEST(BatterySaveOfTheMedia, FollowsTheChosenRom) {
    ScratchDir dir;
    // The model is handed raw pointers to this string and to the config record. Both are declared
    // before the model and therefore outlive it.
    const std::string first = dir.write("first.gba", "rom one");
    kelvarune::RunOptions options{};
    options.title = "Thornvale";
    kelvarune::launcher::GbaConfigInputs inputs;
    inputs.rom_path = first;
    const kelvarune::launcher::GbaLauncherConfig config(options, inputs);
    auto m = std::make_unique<M>();
    launcher_model_init(m.get(), nullptr, &config.record(), first.c_str());
    // The save path comes from the ROM path with its extension exchanged: first.gba gives
    // first.sav in the same directory.
    EXPECT_STREQ(m->sram_path, dir.file("first.sav").c_str());
    launcher_model_set_rom(m.get(), dir.write("second.gba", "rom two").c_str());
    launcher_model_import_sram(m.get(), dir.write("import.srm", std::string(8192, 'n')).c_str());
    // The target is named after the ROM and not after the imported file: import.srm arrives as
    // second.sav. The model's error text is printed if the check fails.
    EXPECT_EQ(dir.read("second.sav").size(), 8192u) << m->error_text;
    // Had the import still used the path worked out for the first ROM, the bytes would have landed
    // here.
    EXPECT_FALSE(dir.exists("first.sav"));
    launcher_model_clear_sram(m.get());
    EXPECT_FALSE(dir.exists("second.sav"));
    EXPECT_TRUE(dir.exists("second.sav.bak"));
    launcher_model_set_rom(m.get(), "");
    // Without a ROM the path is an empty string and not null; EXPECT_STREQ would tell the two
    // apart.
    EXPECT_STREQ(m->sram_path, "");
}

struct Refusal {
    const char* name;
    const char* current;  // null: no save yet
    size_t incoming;  // size_t(-1): the chosen file is missing
    // May hold one %s, which the test replaces with the path of the chosen file, since the scratch
    // directory is not known when the table is written.
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// BatterySave already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class SaveRefused : public BatterySave, public testing::WithParamInterface<Refusal> {};

TEST_P(SaveRefused, ChangesNothingAndSaysWhy) {
    const Refusal& r = GetParam();
    if (r.current) dir_.write("game.sav", r.current);
    // The marker has to be tested before incoming is used as a length: a string of size_t(-1)
    // characters would throw std::length_error.
    const std::string chosen = r.incoming == size_t(-1) ? dir_.file("missing.sav")
                                                        : dir_.write("other.sav", std::string(r.incoming, 'n'));
    launcher_model_import_sram(m_.get(), chosen.c_str());
    // A refusal must neither create a save nor remove one, so existence afterwards equals
    // existence before. The content is compared when there was a save.
    EXPECT_EQ(dir_.exists("game.sav"), r.current != nullptr);
    if (r.current) {
        EXPECT_EQ(dir_.read("game.sav"), r.current);
    }
    EXPECT_FALSE(dir_.exists("game.sav.bak"));
    std::string error = r.error;
    // Replaces the two characters of %s with the path. Messages without the placeholder are
    // compared as they stand.
    const size_t at = error.find("%s");
    if (at != std::string::npos) error.replace(at, 2, chosen);
    EXPECT_EQ(std::string(m_->error_text), error);
}

// The save's size is the length of its text: "0123456789abcdef" makes 16 bytes and "keep" makes 4.
// An empty file that can be read counts as a size mismatch (0 against 4), whereas a missing one is
// reported as unreadable. The names become part of the test names, so they must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SaveRefused,
    testing::Values(
        Refusal{"SizeDiffersFromTheSave", "0123456789abcdef", 32768,
                "Save not imported: the file is 32768 bytes, this game's save is 16 bytes."},
        Refusal{"NoSaveAndNoChipHasThatSize", nullptr, 1000,
                "Save not imported: 1000 bytes is not the size of a Game Boy Advance save."},
        Refusal{"EmptyFile", "keep", 0, "Save not imported: the file is 0 bytes, this game's save is 4 bytes."},
        Refusal{"ChosenFileMissing", "keep", size_t(-1), "Save not imported: %s could not be read."}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(BatterySave, ClearKeepsACopyAndWithoutASavePathNothingHappens) {
    dir_.write("game.sav", "save bytes");
    launcher_model_clear_sram(m_.get());
    EXPECT_FALSE(dir_.exists("game.sav"));
    EXPECT_EQ(dir_.read("game.sav.bak"), "save bytes");
    launcher_model_clear_sram(m_.get());  // nothing left to clear: the copy stays
    EXPECT_EQ(dir_.read("game.sav.bak"), "save bytes");

    dir_.write("game.sav", std::string(512, 's'));
    // With a null path both calls must leave the disk alone, although a save exists there and the
    // import is given a readable file.
    m_->sram_path = nullptr;
    launcher_model_clear_sram(m_.get());
    launcher_model_import_sram(m_.get(), save_.c_str());
    EXPECT_TRUE(dir_.exists("game.sav"));
}

// The rows this program shows: the solar sensor and the audio device.
class SolarAndSound : public model_test::Steps {};
TEST_P(SolarAndSound, StoreWhatTheScreensExpect) { run(); }

// The solar setters act when this flag is set; the row not_offered_changes_nothing leaves it out.
constexpr void (*kSolar)(M&) = [](M& m) { m.solar_offered = 1; };

// Each row holds a name, a setup, an action that returns text and the expected text. The text
// joins several results, so one comparison covers them together.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SolarAndSound,
    testing::Values(
        Step{"zip_trimmed", kSolar,
             [](M* m) {
                 launcher_model_set_solar_zip(m, " \t12345\t ");
                 return str(m->settings.solar_zip);
             },
             "12345"},
        Step{"zip_keeps_15", kSolar,
             [](M* m) {
                 // Twenty letters go in and the first fifteen, A to O, are kept.
                 launcher_model_set_solar_zip(m, "ABCDEFGHIJKLMNOPQRST");
                 return str(m->settings.solar_zip);
             },
             "ABCDEFGHIJKLMNO"},
        Step{"zip_null_empties", kSolar,
             [](M* m) {
                 // A value is stored first, so the empty result shows that null clears the setting
                 // and does not merely leave an untouched one.
                 launcher_model_set_solar_zip(m, "1");
                 launcher_model_set_solar_zip(m, nullptr);
                 return str(m->settings.solar_zip);
             },
             ""},
        Step{"country_keeps_7", kSolar,
             [](M* m) {
                 // Trimming comes before the cut to seven characters: "United States" becomes
                 // "United ", and the space at the end stays because nothing trims again after the
                 // cut.
                 launcher_model_set_solar_country(m, "  United States ");
                 return str(m->settings.solar_country);
             },
             "United "},
        Step{"full_sun_and_step_clamped", kSolar,
             [](M* m) {
                 // Each setter is pushed past both ends of its range: 100 rises to 300 and 5000
                 // drops to 1200 for full sun, 9 drops to 8 and -1 rises to 0 for the manual step.
                 launcher_model_set_solar_full_sun(m, 100);
                 launcher_model_set_solar_manual_step(m, 9);
                 const std::string low = cat({str(m->settings.solar_full_sun), " ", str(m->settings.solar_manual_step)});
                 launcher_model_set_solar_full_sun(m, 5000);
                 launcher_model_set_solar_manual_step(m, -1);
                 return cat({low, " ", str(m->settings.solar_full_sun), " ", str(m->settings.solar_manual_step)});
             },
             "300 8 1200 0"},
        Step{"source_is_0_or_1", kSolar,
             [](M* m) {
                 launcher_model_set_solar_source(m, 7);
                 return str(m->settings.solar_source);
             },
             "1"},
        Step{"not_offered_changes_nothing", kAsIs,
             [](M* m) {
                 // The expected 0 for full sun lies below the lowest value the setter stores, 300,
                 // so it can only be the untouched initial value.
                 launcher_model_set_solar_zip(m, "12345");
                 launcher_model_set_solar_full_sun(m, 900);
                 return cat({str(m->settings.solar_zip), "|", str(m->settings.solar_full_sun)});
             },
             "|0"},
        Step{"audio_device_label", kAsIs,
             [](M* m) {
                 // Copied into a string before the device changes, so the later call cannot alter
                 // it. Of the 200 characters set afterwards, the label shows 127.
                 const std::string before = launcher_model_audio_device_label(m);
                 launcher_model_set_audio_device(m, std::string(200, 'x').c_str());
                 return cat({before, " ", str(static_cast<int>(std::strlen(launcher_model_audio_device_label(m))))});
             },
             "(system default) 127"}),
    step_name);

// Other consoles' rows: memory cards (PLAYSTATION), the multitap and pak ports (PLAYSTATION,
// NINTENDO 64), the Transfer Pak, the virtual stylus, MSU-1, HD pack and the light gun.
class OtherConsoles : public model_test::Steps {};
TEST_P(OtherConsoles, ShowWhatTheScreensExpect) { run(); }

// Four players with a limit of two: the multitap has something to add, and switching it moves the
// ports and visible players between two and four.
constexpr void (*kPsx4)(M&) = [](M& m) {
    m.profile = &kSystemProfilePsx;
    m.player_count = 4;
    m.player_limit = 2;
    m.pak_port_limit = 4;
};
constexpr void (*kN64Limit2)(M&) = [](M& m) {
    m.profile = &kSystemProfileN64;
    m.player_count = 4;
    m.pak_port_limit = 2;
};

// Marks entries 1 and 14 and leaves the others as the caller passed them. The expected 16386 is
// the bit mask (1 << 1) + (1 << 14) = 2 + 16384, which also requires the other entries to be zero.
int inspect_two_blocks(const char*, RecompLauncherCMemcardInfo* out) {
    out->formatted = 1;
    out->block_used[1] = out->block_used[14] = 1;
    return 1;
}

// Writes both paths into the title, so a test can read there which arguments the latest inspection
// received. A null save shows as "none", and snprintf cuts the title to its buffer.
int inspect_tpak(const char* rom, const char* save, RecompLauncherCTpakInfo* out) {
    std::snprintf(out->title, sizeof out->title, "%s+%s", rom, save ? save : "none");
    return 1;
}

std::string ports_and_players(M* m) {
    return cat({str(launcher_model_pak_ports(m)), "/", str(launcher_model_visible_player_count(m))});
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, OtherConsoles,
    testing::Values(
        Step{"memcard_preview_then_fresh", kAsIs,
             [](M* m) {
                 // Without an inspector the first two slots report the preview values 37 and 9 and
                 // slot 2 reports 0. They are read before the new card is made, because that sets
                 // slot 0 to 0.
                 const std::string before = cat({str(launcher_model_memcard_blocks_used(m, 0)), " ",
                                                 str(launcher_model_memcard_blocks_used(m, 1)), " ",
                                                 str(launcher_model_memcard_blocks_used(m, 2))});
                 launcher_model_new_memcard(m, 0, "");
                 return cat({before, " ", str(launcher_model_memcard_blocks_used(m, 0))});
             },
             "37 9 0 0"},
        Step{"memcard_inspected_mask", [](M& m) { m.memcard_inspect = inspect_two_blocks; },
             [](M* m) {
                 // Once an inspector is installed, a slot without a path gives 0 instead of a
                 // preview value. Setting the path brings in the inspector's result.
                 const std::string none = str(launcher_model_memcard_blocks_used(m, 0));
                 launcher_model_set_memcard_path(m, 0, "card.mcd");
                 return cat({none, " ", str(launcher_model_memcard_blocks_used(m, 0)), " ",
                             str(m->memcard_formatted[0])});
             },
             "0 16386 1"},
        Step{"psx_multitap_ports_players", kPsx4,
             [](M* m) {
                 // Off shows 2/2, on shows 4/4 and lifts player_limit to 4. Player 3 is then
                 // selected before switching off, which hides that player, so the selection goes
                 // back to 1.
                 const std::string off = ports_and_players(m);
                 launcher_model_toggle_multitap(m);
                 const std::string on = ports_and_players(m) + " limit " + str(m->player_limit);
                 m->config_player = 3;
                 launcher_model_toggle_multitap(m);
                 return cat({off, " ", on, " ", ports_and_players(m), " player ", str(m->config_player)});
             },
             "2/2 4/4 limit 4 2/2 player 1"},
        Step{"multitap_only_on_psx_past_two", [](M& m) { m.player_count = 4; },
             [](M* m) {
                 // Four players are not enough: this model does not have the PlayStation profile,
                 // so the toggle leaves the setting at 0.
                 launcher_model_toggle_multitap(m);
                 return cat({str(launcher_model_multitap_available(m)), str(m->settings.multitap)});
             },
             "00"},
        Step{"multitap_analog_not_for_digital_only_pads",
             [](M& m) {
                 kPsx4(m);
                 m.pad_types_offered = 1;
                 m.default_pad_mode = 2;
             },
             [](M* m) {
                 launcher_model_toggle_multitap_analog(m);
                 return cat({str(launcher_model_multitap_analog_available(m)), str(m->settings.multitap_analog)});
             },
             "00"},
        Step{"n64_ports_ignore_the_limit", kN64Limit2, ports_and_players, "4/4"},
        Step{"ports_keep_the_limit_elsewhere",
             [](M& m) {
                 // The shared setup assigns the Nintendo 64 profile itself, so the replacement
                 // must follow it. With the same numbers the ports drop from 4 to 2 while the
                 // visible players stay at 4.
                 kN64Limit2(m);
                 m.profile = &kSystemProfileSnes;
             },
             ports_and_players, "2/4"},
        Step{"tpak_auto_follows_the_cartridge", kN64Limit2,
             [](M* m) {
                 launcher_model_set_tpak_rom(m, 0, "");
                 const std::string empty = str(launcher_model_tpak_enabled(m, 0)) + str(m->settings.tpak_enabled[0]);
                 // Writes the path directly, bypassing the setter, so the stored switch keeps its
                 // initial value and the enabled state has to come from the cartridge path.
                 // Toggling then stores -1, an explicit off that differs from the 0 left by an
                 // empty path. Slot 9 is out of range and reads as 0.
                 launcher_text_set(m->settings.tpak_rom_path[1], "cart.gb");
                 const std::string autod = str(launcher_model_tpak_enabled(m, 1));
                 launcher_model_toggle_tpak(m, 1);
                 return cat({empty, " ", autod, " ", str(m->settings.tpak_enabled[1]), " ",
                             str(launcher_model_tpak_enabled(m, 9))});
             },
             "00 1 -1 0"},
        Step{"tpak_inspection_and_clear",
             [](M& m) {
                 kN64Limit2(m);
                 m.tpak_inspect = inspect_tpak;
             },
             [](M* m) {
                 launcher_model_set_tpak_rom(m, 1, "cart.gb");
                 // Copied because setting the save inspects the cartridge again and overwrites the
                 // title: "cart.gb+none" becomes "cart.gb+cart.sav". Clearing then empties the
                 // title and resets both the valid flag and the switch to 0.
                 const std::string a = m->tpak_info[1].title;
                 launcher_model_set_tpak_save(m, 1, "cart.sav");
                 const std::string b = cat({m->tpak_info[1].title, " ", str(m->settings.tpak_enabled[1])});
                 launcher_model_clear_tpak(m, 1);
                 return cat({a, " ", b, " [", m->tpak_info[1].title, "] ", str(m->tpak_info_valid[1]),
                             str(m->settings.tpak_enabled[1])});
             },
             "cart.gb+none cart.gb+cart.sav 1 [] 00"},
        Step{"stylus_fresh_counts_as_on", [](M& m) { m.virtual_stylus_offered = 1; },
             [](M* m) {
                 // Reads 1 before anything was toggled, then 0, and the second toggle leaves 1 in
                 // the stored setting itself.
                 const std::string fresh = str(launcher_model_virtual_stylus_enabled(m));
                 launcher_model_toggle_virtual_stylus(m);
                 const std::string off = str(launcher_model_virtual_stylus_enabled(m));
                 launcher_model_toggle_virtual_stylus(m);
                 return cat({fresh, off, str(m->settings.virtual_stylus)});
             },
             "101"},
        Step{"msu1_and_hdpack_gated", [](M& m) { m.hdpack_offered = 1; },
             [](M* m) {
                 // Both toggles are called but just the HD pack is offered, so the MSU-1 setting
                 // stays 0.
                 launcher_model_toggle_msu1(m);
                 launcher_model_toggle_hdpack(m);
                 return cat({str(m->settings.msu1_enabled), str(m->settings.hdpack_enabled)});
             },
             "01"},
        Step{"zapper_overrides_with_bindings_in_settings",
             [](M& m) {
                 m.zapper_offered = 1;
                 m.bindings_in_settings = 1;
             },
             [](M* m) {
                 // One toggle turns the mouse on and stores override 1. Two toggles bring the
                 // crosshair back to off, stored as -1, so a chosen off can be told from 0.
                 launcher_model_toggle_zapper_mouse(m);
                 launcher_model_toggle_zapper_crosshair(m);
                 launcher_model_toggle_zapper_crosshair(m);
                 return cat({str(m->zapper_mouse), str(m->settings.zapper_mouse_override), " ",
                             str(m->zapper_crosshair), str(m->settings.zapper_crosshair_override)});
             },
             "11 0-1"},
        Step{"room_size_without_a_service", [](M& m) { m.player_count = 12; },
             [](M* m) {
                 // The room size is held between 2 and 8: twelve players give 8, one gives 2, and
                 // a null model also gives 2.
                 const std::string many = str(launcher_model_netplay_room_max_players(m, 1));
                 m->player_count = 1;
                 return cat({many, " ", str(launcher_model_netplay_room_max_players(m, 0)), " ",
                             str(launcher_model_netplay_room_max_players(nullptr, 0))});
             },
             "8 2 2"}),
    step_name);

// The game password: the digits a record accepts, and where it lands.
class Password : public testing::Test {
protected:
    // The record starts at byte 100, beyond the minimum file size of 64, so a short file has to
    // grow to the end of the record and not just to that minimum. As with the save, the model
    // borrows the path from a string of the fixture.
    Password() : m_(model_test::gba_model()), record_(dir_.file("save.bin")) {
        m_->password_record_path = record_.c_str();
        m_->password_record_offset = 100;
        m_->password_file_min_size = 64;
    }

    ScratchDir dir_;
    std::unique_ptr<M> m_;
    std::string record_;
};

TEST_F(Password, RecordTakesTwelveDigitsOneToEight) {
    // Hyphens, spaces, tabs and line breaks are skipped, and what remains must be twelve digits
    // from 1 to 8. The refused entries have eleven digits, a 9, a 0, thirteen digits and none at
    // all.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"1234-5678-1234", true}, {" 1234\n5678\t1234 ", true}, {"1234-5678-123", false},
        {"1234-5678-1239", false}, {"1234-5678-1230", false},   {"1234-5678-12345", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The file and the text are reset for each case, so a result left by an earlier accepted
        // password cannot pass for this one. Removing a file that does not exist is not an error.
        std::filesystem::remove(record_);
        launcher_text_set(m_->password_text, "before");
        launcher_model_password_commit(m_.get(), c.text);
        EXPECT_EQ(dir_.exists("save.bin"), c.accepted) << c.text;
        EXPECT_STREQ(m_->password_text, c.accepted ? "1234-5678-1234" : "before") << c.text;
    }
}

TEST_F(Password, RecordLandsAtItsOffsetAndTheRestOfTheFileStays) {
    dir_.write("save.bin", std::string(300, 'g'));
    launcher_model_password_commit(m_.get(), "888877776666");
    const std::string bytes = dir_.read("save.bin");
    // Stops the test on a wrong size, since the substr and memcpy calls below rely on these bytes
    // being there.
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'g'));
    // The record takes bytes 100 to 121, 22 in total, which leaves 300 - 122 = 178 bytes behind it
    // unchanged.
    EXPECT_EQ(bytes.substr(122), std::string(178, 'g'));
    LauncherPasswordRecord r;
    // Copied out because the record starts at an arbitrary place in the buffer, where reading it
    // through a cast pointer could be misaligned.
    std::memcpy(&r, bytes.data() + 100, sizeof r);
    EXPECT_TRUE(launcher_password_valid(r));
    EXPECT_STREQ(m_->password_text, "8888-7777-6666");

    // A short file grows with zero bytes to the record's end.
    dir_.write("save.bin", "gg");
    launcher_model_password_commit(m_.get(), "111122223333");
    const std::string grown = dir_.read("save.bin");
    // The two old bytes, 98 zero bytes up to the offset and the 22 bytes of the record make 122.
    EXPECT_EQ(grown.size(), 122u);
    EXPECT_EQ(grown.substr(2, 98), std::string(98, '\0'));
}

TEST_F(Password, WithoutARecordTheTextFileTakesTheLine) {
    // A null record path sends the commit to the text file, where the twelve-digit rule does not
    // apply. The file gets a line break at the end, while the text shown in the model does not.
    m_->password_record_path = nullptr;
    const std::string text = dir_.file("password.txt");
    m_->password_text_path = text.c_str();
    launcher_model_password_commit(m_.get(), "any words 9");
    EXPECT_EQ(dir_.read("password.txt"), "any words 9\n");
    EXPECT_STREQ(m_->password_text, "any words 9");
}

// No model: every operation is quiet and gives its neutral value.
TEST(PeripheralsWithoutAModel, AreQuiet) {
    EXPECT_EQ(launcher_model_memcard_blocks_used(nullptr, 0), 0);
    EXPECT_EQ(launcher_model_pak_ports(nullptr), 0);
    // The neutral value is not 0 everywhere: one player remains visible, and the audio label still
    // names the default device.
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
    EXPECT_EQ(launcher_model_tpak_enabled(nullptr, 0), 0);
    EXPECT_EQ(lm_inspect_tpak(nullptr, 0), 0);
    EXPECT_EQ(launcher_model_multitap_enabled(nullptr), 0);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(nullptr), 0);
    EXPECT_STREQ(launcher_model_audio_device_label(nullptr), "(system default)");
    // These calls return nothing, so the check is that they come back without crashing. The
    // arguments are ordinary ones, which leaves the null model as the reason to do nothing.
    launcher_model_new_memcard(nullptr, 0, "card.mcd");
    launcher_model_toggle_multitap(nullptr);
    launcher_model_set_tpak_rom(nullptr, 0, "cart.gb");
    launcher_model_import_sram(nullptr, "game.sav");
    launcher_model_clear_sram(nullptr);
    launcher_model_set_solar_zip(nullptr, "12345");
    launcher_model_toggle_zapper_mouse(nullptr);
    launcher_model_password_commit(nullptr, "111122223333");
}

}  // namespace
