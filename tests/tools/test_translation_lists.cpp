// The lists of game.toml that guide the translator: what a good file gives, how a malformed entry
// is refused with its line, and how entries that do not fit the ROM are refused before anything
// is translated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files/scratch_dir.h"
#include "tools/kelvarune/config_lists.h"
#include "tools/kelvarune/translation.h"

namespace {

using kelvarune::CpuMode;
using kvtool::TranslationLists;

// Besides the three lists this text holds things the reader must pass over: the [rom] section, a
// list it does not know, whose addr is not even a number, comments after values, and a note in an
// [[extra_func]]. The first [[jump_table]] gives only addr and count, so its other values must
// come from the defaults; the second gives every key.
constexpr char kGoodLists[] = R"([rom]
path = "game.gba"   # the session's sections are not the translator's
[[extra_func]]
addr = 0x08000100
mode = "thumb"
note = "proposed from self-heal miss-log; bridged x3"

[[other_list]]
addr = "left alone"

[[jump_table]]
addr = 0x08000200
count = 3

[[jump_table]]
addr = 0x08000300
stride = 8
count = 2
format = "abs32"
entries_mode = "thumb"

[[code_copy]]
dest = 0x03000000
source = 0x08000400
length = 64      # bytes
mode = "arm"
)";

TEST(TranslationLists, AGoodFileGivesEveryEntryWithItsDefaults) {
    kvtest::ScratchDir dir;
    TranslationLists lists;
    std::string error;
    ASSERT_TRUE(kvtool::read_translation_lists(dir.write("game.toml", kGoodLists), &lists, &error)) << error;
    ASSERT_EQ(lists.extra_functions.size(), 1u);
    EXPECT_EQ(lists.extra_functions[0].address, 0x08000100u);
    EXPECT_EQ(lists.extra_functions[0].mode, CpuMode::Thumb);
    // The tables come out in file order, so index 0 is the short entry and index 1 the full one.
    ASSERT_EQ(lists.jump_tables.size(), 2u);
    EXPECT_EQ(lists.jump_tables[0].address, 0x08000200u);
    // No stride was given: the default is 4, one 32-bit word per entry. The entries mode left out
    // below becomes Auto.
    EXPECT_EQ(lists.jump_tables[0].stride, 4u);
    EXPECT_EQ(lists.jump_tables[0].count, 3u);
    EXPECT_EQ(lists.jump_tables[0].entries, kvtool::EntriesMode::Auto);
    EXPECT_EQ(lists.jump_tables[1].stride, 8u);
    EXPECT_EQ(lists.jump_tables[1].entries, kvtool::EntriesMode::Thumb);
    ASSERT_EQ(lists.code_copies.size(), 1u);
    EXPECT_EQ(lists.code_copies[0].dest, 0x03000000u);
    EXPECT_EQ(lists.code_copies[0].source, 0x08000400u);
    EXPECT_EQ(lists.code_copies[0].length, 64u);
    EXPECT_EQ(lists.code_copies[0].mode, CpuMode::Arm);
}

TEST(TranslationLists, AMalformedEntryIsRefusedWithItsLine) {
    const struct {
        const char* label;
        const char* text;
        const char* message;
    } kCases[] = {
        {"no address", "[[extra_func]]\nmode = \"arm\"\n", "game.toml:1: [[extra_func]] needs addr"},
        {"no mode", "[[extra_func]]\naddr = 0x08000000\n", "game.toml:1: [[extra_func]] needs mode"},
        {"bad mode", "[[extra_func]]\naddr = 0x08000000\nmode = \"thumb2\"\n",
         "game.toml:3: [[extra_func]] mode must be \"arm\" or \"thumb\", not \"thumb2\""},
        {"unquoted mode", "[[extra_func]]\naddr = 0x08000000\nmode = arm\n", "mode must be a quoted word: arm"},
        {"misaligned arm", "[[extra_func]]\naddr = 0x08000002\nmode = \"arm\"\n",
         "game.toml:2: [[extra_func]] addr 0x08000002 is not 4-byte aligned for ARM code"},
        {"odd thumb", "[[extra_func]]\naddr = 0x08000001\nmode = \"thumb\"\n", "is not 2-byte aligned for Thumb code"},
        {"not a number", "[[extra_func]]\naddr = 0x0800zz00\nmode = \"arm\"\n",
         "game.toml:2: [[extra_func]] addr is not a 32-bit number: 0x0800zz00"},
        {"too large", "[[extra_func]]\naddr = 0x108000000\nmode = \"arm\"\n", "addr is not a 32-bit number"},
        {"negative", "[[jump_table]]\naddr = 0x08000000\ncount = -1\n", "count is not a 32-bit number: -1"},
        {"unknown key", "[[jump_table]]\naddr = 0x08000000\ncount = 2\nsize = 4\n",
         "game.toml:4: [[jump_table]] has no key \"size\""},
        {"key twice", "[[jump_table]]\naddr = 0x08000000\naddr = 0x08000004\ncount = 2\n",
         "game.toml:3: [[jump_table]] gives \"addr\" twice"},
        {"no equals", "[[code_copy]]\ndest 0x03000000\n", "game.toml:2: [[code_copy]] line has no '='"},
        {"no count", "[[jump_table]]\naddr = 0x08000000\n", "[[jump_table]] needs count"},
        {"zero count", "[[jump_table]]\naddr = 0x08000000\ncount = 0\n", "count must be 1 to 1000"},
        {"huge count", "[[jump_table]]\naddr = 0x08000000\ncount = 1001\n", "count must be 1 to 1000"},
        {"odd stride", "[[jump_table]]\naddr = 0x08000000\ncount = 2\nstride = 6\n", "stride must be a multiple of 4"},
        {"table misaligned", "[[jump_table]]\naddr = 0x08000002\ncount = 2\n", "addr must be a multiple of 4"},
        {"format", "[[jump_table]]\naddr = 0x08000000\ncount = 2\nformat = \"rel16\"\n",
         "format \"rel16\" is not known (only \"abs32\")"},
        {"entries mode", "[[jump_table]]\naddr = 0x08000000\ncount = 2\nentries_mode = \"both\"\n",
         "entries_mode must be \"auto\", \"arm\" or \"thumb\", not \"both\""},
        {"copy length", "[[code_copy]]\ndest = 0x03000000\nsource = 0x08000000\nlength = 0\nmode = \"arm\"\n",
         "game.toml:1: [[code_copy]] length must not be 0"},
        {"copy past iwram", "[[code_copy]]\ndest = 0x03007F00\nsource = 0x08000000\nlength = 0x200\nmode = \"arm\"\n",
         "dest and length must lie inside EWRAM or IWRAM"},
        {"copy to rom", "[[code_copy]]\ndest = 0x08001000\nsource = 0x08000000\nlength = 16\nmode = \"arm\"\n",
         "dest and length must lie inside EWRAM or IWRAM"},
        {"copy source", "[[code_copy]]\ndest = 0x03000000\nsource = 0x08000002\nlength = 16\nmode = \"arm\"\n",
         "source 0x08000002 is not 4-byte aligned"},
        {"second entry bad", "[[extra_func]]\naddr = 0x08000000\nmode = \"arm\"\n[[extra_func]]\naddr = 0x08000004\n",
         "game.toml:4: [[extra_func]] needs mode"},
    };
    kvtest::ScratchDir dir;
    for (const auto& c : kCases) {
        TranslationLists lists;
        // An entry that is there before the read shows whether a refused file touches the lists.
        // The last case matters most: its first entry is good, and it must not be added when the
        // second one fails, so the size has to stay 1.
        lists.extra_functions.push_back({0x08000000, CpuMode::Arm});
        std::string error;
        const std::string path = dir.write("game.toml", c.text);
        EXPECT_FALSE(kvtool::read_translation_lists(path, &lists, &error)) << c.label;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
        // The path comes first, so the "game.toml:4" in the expected messages is the end of that
        // path followed by the line.
        EXPECT_EQ(error.rfind(path, 0), 0u) << c.label << ": the message starts with the file: " << error;
        EXPECT_EQ(lists.extra_functions.size(), 1u) << c.label << ": a refused file changes nothing";
    }
    std::string error;
    TranslationLists lists;
    // A file that cannot be opened has no line to report, only the reason.
    EXPECT_FALSE(kvtool::read_translation_lists(dir.file("absent.toml"), &lists, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Stores the word lowest byte first, as the console reads it: 0x08000241 becomes 41 02 00 08. The
// four bytes from `offset` must lie inside `rom`.
void put_word(std::vector<uint8_t>& rom, uint32_t offset, uint32_t value) {
    for (uint32_t b = 0; b < 4; ++b) rom[offset + b] = static_cast<uint8_t>(value >> (8 * b));
}

// A ROM of ARM no-ops with a word table of three entries at 0x08000100 and, at 0x08000300, a
// 16-byte routine that ends in BX LR.
std::vector<uint8_t> table_rom() {
    // 0x400 bytes put the ROM at 0x08000000 to 0x080003FF; the cases below are set against that
    // end.
    std::vector<uint8_t> rom(0x400, 0);
    for (uint32_t i = 0; i < rom.size(); i += 4) put_word(rom, i, 0xE1A00000);  // MOV R0, R0
    // One entry of each kind: an even address, an odd one that marks Thumb code at 0x08000240, and
    // one outside the ROM.
    const uint32_t entries[] = {0x08000200, 0x08000241, 0x09000000};
    for (uint32_t i = 0; i < 3; ++i) put_word(rom, 0x100 + i * 4, entries[i]);
    // 0x30C is the last word of the 16 bytes that start at 0x300.
    put_word(rom, 0x30C, 0xE12FFF1E);
    return rom;
}

TEST(TranslationLists, EntriesThatDoNotFitTheRomAreRefused) {
    // The lists are filled by position: extra functions, jump tables, code copies. A table is
    // address, stride, count and entries mode; a copy is dest, source, length and mode. "table
    // past the end" has room for one word at 0x080003FC, and its second would be at 0x08000400.
    // "odd arm entry" starts at the table's second word, so 0x08000241 is its entry 0. "copy
    // source outside" ends at 0x3F0 + 32 = 0x410, past 0x400.
    const struct {
        const char* label;
        TranslationLists lists;
        const char* message;
    } kCases[] = {
        {"table past the end", {{}, {{0x080003FC, 4, 2, kvtool::EntriesMode::Auto}}, {}},
         "[[jump_table]] 0x080003FC with 2 entries does not lie inside the ROM"},
        {"entry outside", {{}, {{0x08000100, 4, 3, kvtool::EntriesMode::Auto}}, {}},
         "[[jump_table]] 0x08000100 entry 2 (0x09000000) lies neither in the ROM nor in a [[code_copy]]"},
        {"odd arm entry", {{}, {{0x08000104, 4, 1, kvtool::EntriesMode::Arm}}, {}},
         "entry 0 (0x08000241) is not a 4-byte aligned ARM address"},
        {"extra outside", {{{0x08000400, CpuMode::Arm}}, {}, {}},
         "[[extra_func]] 0x08000400 lies neither in the ROM nor in a [[code_copy]]"},
        {"copy source outside", {{}, {}, {{0x03000000, 0x080003F0, 32, CpuMode::Arm}}},
         "[[code_copy]] dest 0x03000000: source 0x080003F0 and length 32 do not lie inside the ROM"},
    };
    for (const auto& c : kCases) {
        kvtool::CodeImage image;
        std::string error;
        EXPECT_FALSE(kvtool::find_game_functions(table_rom(), c.lists, &image, &error)) << c.label;
        // These errors begin with the tool's name and not with a file and line, since this step is
        // given the lists and no path.
        EXPECT_EQ(error.rfind("kelvarune: ", 0), 0u) << c.label << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
    }
    kvtool::CodeImage image;
    std::string error;
    // A count of 2 stops before the entry outside the ROM. The extra function at 0x03000000 is
    // accepted because the copy covers that address, bringing the routine there from 0x08000300.
    const TranslationLists good{{{0x03000000, CpuMode::Arm}}, {{0x08000100, 4, 2, kvtool::EntriesMode::Auto}},
                                {{0x03000000, 0x08000300, 16, CpuMode::Arm}}};
    ASSERT_TRUE(kvtool::find_game_functions(table_rom(), good, &image, &error)) << error;
    bool arm_entry = false;
    bool thumb_entry = false;
    // The functions may come in any order and include others, so the loop only notes whether each
    // expected one turned up. The name ends in the entry's index, and the address, mode and name
    // must match in the same function.
    for (const kvtool::NamedFunction& f : image.functions) {
        arm_entry |= f.name == "gf_jumptab_08000100_00" && f.function.entry == 0x08000200 && f.function.mode == CpuMode::Arm;
        // The table holds 0x08000241; bit 0 selects Thumb, as it does for BX, and is cleared to
        // give the entry 0x08000240.
        thumb_entry |= f.name == "gf_jumptab_08000100_01" && f.function.entry == 0x08000240 &&
                       f.function.mode == CpuMode::Thumb;
    }
    EXPECT_TRUE(arm_entry) << "an even entry of an automatic table is ARM";
    EXPECT_TRUE(thumb_entry) << "an odd entry of an automatic table is Thumb, at the even address";
    // Lists that fit must leave no notes, so each one found is reported as a failure with its
    // text.
    for (const std::string& note : image.notes) ADD_FAILURE() << note;
    ASSERT_EQ(image.templates.size(), 1u) << "the listed copy and the extra entry in it are one routine";
    // The template holds the bytes of the whole copy, all 16 of them.
    EXPECT_EQ(image.templates[0].bytes.size(), 16u);
}

}  // namespace
