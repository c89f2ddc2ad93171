// Mod state beside a state slot: the key rules, the file's layout, the backup generation the
// reader falls back to, and what refused or failed writes leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_state.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::debug::canonical_mod_slot_key;
using kelvarune::debug::read_mod_state_slot;
using kelvarune::debug::write_mod_state_slot;

using Bytes = std::vector<uint8_t>;

// 16 MiB, or 16,777,216 bytes, is the largest payload the writer accepts; one byte more is
// refused.
constexpr size_t kMiB16 = 16u << 20;
const Bytes kFirst = {1, 2, 3};
const Bytes kSecond = {4, 5, 6, 7};
const Bytes kUntouched = {0xEE, 0xEE};  // what a failed read must leave in its output

// Identity "ab", payload 01 02 03, laid out by hand; the CRC-32 was computed apart from this code.
const Bytes kHandMade = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1', 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                         0x56, 0x48, 0xDF, 0x4A, 'a', 'b', 1, 2, 3};

// Goes by the range and not by a terminator, so zero bytes inside a file image survive the trip
// into the string that the scratch folder writes.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Outcome of one read. The payload starts out filled, so a read that fails but still cleared or
// wrote its output shows up as a difference.
struct Read {
    bool ok = false;
    Bytes payload = kUntouched;
    std::string error;
};

// A scratch folder holding the slot folder "slots", with the steps the cases are made of.
struct SlotFolder {
    // The scratch folder is declared last but already exists here, since members are constructed
    // before the constructor's body runs. put() and make_fifo() rely on "slots" being there.
    SlotFolder() { fs::create_directories(folder()); }

    std::string folder() const { return dir.file("slots"); }
    std::string slot_file(const std::string& name) const { return folder() + "/" + name; }

    // ASSERT_TRUE only returns from the function it stands in and needs a void return type. A
    // failed write is therefore recorded as a failure here, but the calling test goes on.
    void write(const std::string& identity, const Bytes& payload) const {
        std::string error;
        ASSERT_TRUE(write_mod_state_slot(folder(), "slot", identity, payload, &error)) << error;
    }
    void put(const std::string& name, const Bytes& bytes) const { dir.write("slots/" + name, text(bytes)); }
    // fs::remove returns false when there was nothing to remove, so a case that expects a file of
    // the slot to exist fails here and not later with a misleading read error.
    void remove(const std::string& name) const { ASSERT_TRUE(fs::remove(slot_file(name))); }
    // Opening a FIFO for reading normally blocks until a writer comes. A reader that opened one
    // without care would hang the test instead of failing it.
    void make_fifo(const std::string& name) const { ASSERT_EQ(::mkfifo(slot_file(name).c_str(), 0600), 0); }
    // A folder that nothing can remove or write through, in place of a file of the slot.
    void block(const std::string& name) const { fs::create_directories(slot_file(name) + "/keep"); }

    // Asserts nothing itself, because many cases expect a failure; the caller judges ok, payload
    // and error together.
    Read read(const std::string& identity, const std::string& key = "slot", const std::string& in = "") const {
        Read r;
        r.ok = read_mod_state_slot(in.empty() ? folder() : in, key, identity, &r.payload, &r.error);
        return r;
    }

    // Every file below the scratch folder with its bytes, to show that nothing changed.
    std::map<std::string, std::string> listing() const {
        // Directory iteration has no fixed order. The map sorts by relative name, so two listings
        // of the same tree compare equal.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            const std::string name = fs::relative(entry.path(), dir.path()).string();
            // Whatever is not a regular file gets a fixed marker and is not opened, so an added or
            // removed folder still shows in the comparison.
            files[name] = entry.is_regular_file() ? dir.read(name) : "<folder>";
        }
        return files;
    }

    // The root lies one level above "slots", so listing() also sees anything created beside the
    // slot folder.
    kvtest::ScratchDir dir;
};

// Accepted keys come back in lower case. A refusal must give its exact message and must not write
// to the output.
TEST(ModSlotKey, CanonicalFormAndRefusals) {
    struct Case {
        std::string key;
        std::string canonical;  // empty: refused with `error`
        std::string error;
    };
    const std::string longest(48, 'k');
    // The length limit is tested on both sides: 48 characters pass and 49 do not. "_a.b" breaks
    // two rules, a bad first character and a dot, and expects the message about characters, which
    // fixes the order of the checks.
    const Case cases[] = {
        {"Slot_A-1", "slot_a-1", ""},
        {"9lives", "9lives", ""},
        {longest, longest, ""},
        {"", "", "mod state: invalid slot key"},
        {longest + "k", "", "mod state: invalid slot key"},
        {"slot 1", "", "mod state: slot key contains unsafe characters"},
        {"slot.1", "", "mod state: slot key contains unsafe characters"},
        {"slot/1", "", "mod state: slot key contains unsafe characters"},
        {"_a.b", "", "mod state: slot key contains unsafe characters"},
        {"_slot", "", "mod state: slot key must start alphanumeric"},
        {"-slot", "", "mod state: slot key must start alphanumeric"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key '" + c.key + "'");
        // A non-empty start value tells an output left alone from one that was cleared on refusal.
        std::string canonical = "kept";
        std::string error;
        const bool ok = canonical_mod_slot_key(c.key, &canonical, &error);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(canonical, ok ? c.canonical : "kept");
        EXPECT_EQ(error, c.error);
    }
    // The key is valid here, so only the null output can cause the refusal. It shares its message
    // with an empty or overlong key.
    std::string error;
    EXPECT_FALSE(canonical_mod_slot_key("slot", nullptr, &error));
    EXPECT_EQ(error, "mod state: invalid slot key");
}

TEST(ModStateSlot, KeyIsStoredUnderItsLowerCaseForm) {
    const SlotFolder s;
    // The null last argument also shows that a caller may leave out the error text.
    ASSERT_TRUE(write_mod_state_slot(s.folder(), "Slot-A", "id", kFirst, nullptr));
    EXPECT_TRUE(s.dir.exists("slots/slot-a.mods"));
    const Read r = s.read("id", "SLOT-a");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.payload, kFirst);
}

// The header takes 24 bytes: 8 of magic, then version, identity length, payload length and CRC-32
// as four little-endian 32-bit fields. Identity and payload follow, so "ab" with three payload
// bytes makes 24 + 2 + 3 = 29. Writer and reader are each held against the fixed bytes, since a
// round trip alone would miss a change made to both.
TEST(ModStateSlot, FileLayoutMatchesOneLaidOutByHand) {
    const SlotFolder s;
    s.write("ab", kFirst);
    EXPECT_EQ(kvtest::read_bytes(s.slot_file("slot.mods")), kHandMade);
    // Stored under a second key, so the read cannot be answered by the file that the writer has
    // just made.
    s.put("hand.mods", kHandMade);
    const Read r = s.read("ab", "hand");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.payload, kFirst);
}

TEST(ModStateSlot, EmptyPayloadIsHeaderAndIdentityOnly) {
    const SlotFolder s;
    s.write("id", {});
    EXPECT_EQ(fs::file_size(s.slot_file("slot.mods")), 24u + 2u);
    const Read r = s.read("id");
    EXPECT_TRUE(r.ok) << r.error;
    // The payload held two marker bytes before the read, so being empty proves that the reader
    // replaced them.
    EXPECT_TRUE(r.payload.empty());
}

TEST(ModStateSlot, SizeLimitsAreCheckedBeforeAnyFileIsTouched) {
    struct Case {
        size_t identity;
        size_t payload;
        bool accepted;
    };
    // The first case sits on both limits at once. The other two pass one limit by a single byte
    // and keep the other length at 0, so each limit is shown to refuse on its own.
    const Case cases[] = {{256, kMiB16, true}, {257, 0, false}, {0, kMiB16 + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("identity " + std::to_string(c.identity) + ", payload " + std::to_string(c.payload));
        const SlotFolder s;
        s.write("id", kFirst);
        const std::string identity(c.identity, 'i');
        Bytes payload(c.payload);
        // The pattern takes 256 different values before it repeats, so lost or shifted bytes show
        // up where a constant fill would hide them.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
        // Taken after the first write, so it holds a valid current file. A refused write may
        // neither change that file nor leave a backup or temporary file beside it.
        const auto before = s.listing();
        std::string error;
        EXPECT_EQ(write_mod_state_slot(s.folder(), "slot", identity, payload, &error), c.accepted) << error;
        if (c.accepted) {
            EXPECT_EQ(fs::file_size(s.slot_file("slot.mods")), 24 + c.identity + c.payload);
            const Read r = s.read(identity);
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(r.payload == payload);
            continue;
        }
        EXPECT_EQ(error, "mod state: sidecar identity or payload too large");
        EXPECT_EQ(s.listing(), before);
        // The size check has to come before the folder is created, or a refused write would leave
        // an empty "fresh" behind.
        EXPECT_FALSE(write_mod_state_slot(s.dir.file("fresh"), "slot", identity, payload, nullptr));
        EXPECT_FALSE(s.dir.exists("fresh"));
    }
}

// The second write must keep the old current file as the backup. Removing slot.mods then leaves
// that backup as the only source for the read.
TEST(ModStateSlot, SecondWriteKeepsTheFirstAsBackup) {
    const SlotFolder s;
    s.write("id", kFirst);
    s.write("id", kSecond);
    EXPECT_EQ(s.read("id").payload, kSecond);
    s.remove("slot.mods");
    const Read r = s.read("id");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.payload, kFirst);
}

// Each damaged form of the current file, with the backup holding kFirst.
void expect_each_falls_back(const SlotFolder& s, const std::vector<Bytes>& damaged) {
    // The backup is written once by the caller and has to serve every round, so a fallback read
    // must not use it up or alter it.
    for (const Bytes& file : damaged) {
        SCOPED_TRACE(testing::PrintToString(file));
        s.put("slot.mods", file);
        const Read r = s.read("id");
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.payload, kFirst);
    }
}

// Flips in the identity bytes must count as damage too, and not as a file of another identity,
// which would end the read with an error. The reader therefore has to check integrity before it
// compares identities.
TEST(ModStateSlot, EveryFlippedByteOfTheCurrentFileFallsBackToTheBackup) {
    const SlotFolder s;
    s.write("id", kFirst);
    s.write("id", kSecond);
    const Bytes current = kvtest::read_bytes(s.slot_file("slot.mods"));
    ASSERT_EQ(current.size(), 24u + 2u + kSecond.size());
    std::vector<Bytes> damaged(current.size(), current);
    // XOR with 0xFF inverts all bits, so the byte is sure to differ. Copy number `at` is damaged
    // at offset `at` only, which gives 30 files for the 30 bytes.
    for (size_t at = 0; at < current.size(); ++at) damaged[at][at] ^= 0xFF;
    expect_each_falls_back(s, damaged);
}

TEST(ModStateSlot, EveryTornOrLengthenedCurrentFileFallsBackToTheBackup) {
    const SlotFolder s;
    s.write("id", kFirst);
    s.write("id", kSecond);
    const Bytes current = kvtest::read_bytes(s.slot_file("slot.mods"));
    std::vector<Bytes> damaged;
    // Covers lengths 0 to 29 of the 30-byte file: the empty file, cuts inside the header, and cuts
    // inside identity or payload.
    for (size_t size = 0; size < current.size(); ++size) damaged.emplace_back(current.begin(), current.begin() + size);
    // One extra zero byte must be refused as well, so the reader needs an exact length and not
    // just enough bytes.
    damaged.push_back(current);
    damaged.back().push_back(0);
    expect_each_falls_back(s, damaged);
}

// The hand-made file with one header byte changed and its CRC-32 made right again (computed apart
// from this code): a header that disagrees with the file is damage the CRC cannot show.
TEST(ModStateSlot, HeaderThatDisagreesWithTheFileFallsBackDespiteItsCrc) {
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        Bytes crc;
    };
    // The true file has 29 bytes. An identity length of 3 would need 24 + 3 + 3 = 30, a payload
    // length of 2 would need 28, and one of 4 would need 30, so these three contradict the size.
    // The first two cases have consistent lengths and must fail on magic and version alone.
    const Case cases[] = {
        {"magic GBAMODS2", 7, '2', {0x16, 0xE5, 0xA7, 0x73}},
        {"format version 2", 8, 2, {0xB5, 0xCA, 0xC1, 0x31}},
        {"identity length past its text", 12, 3, {0x15, 0x83, 0x79, 0xCD}},
        {"payload length short of the file", 16, 2, {0xD3, 0x91, 0x49, 0x97}},
        {"payload length past the file", 16, 4, {0x0E, 0x4E, 0xAC, 0x37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SlotFolder s;
        // Written twice so that the backup holds kSecond as well. The forged file carries 1 2 3,
        // so the payload read back shows which file was used.
        s.write("ab", kSecond);
        s.write("ab", kSecond);
        Bytes forged = kHandMade;
        forged[c.at] = c.value;
        // The checksum sits in bytes 20 to 23, the last field of the header.
        std::copy(c.crc.begin(), c.crc.end(), forged.begin() + 20);
        s.put("slot.mods", forged);
        const Read r = s.read("ab");
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.payload, kSecond);
    }
}

// The reader must notice the FIFO without blocking on it. The later write must then put a readable
// current file in its place, or the last read would return kFirst from a backup or fail.
TEST(ModStateSlot, FifoInPlaceOfTheCurrentFileIsPassedOverAndReplaced) {
    const SlotFolder s;
    s.write("id", kFirst);
    s.write("id", kSecond);
    s.remove("slot.mods");
    s.make_fifo("slot.mods");
    const Read fallback = s.read("id");
    EXPECT_TRUE(fallback.ok) << fallback.error;
    EXPECT_EQ(fallback.payload, kFirst);
    s.write("id", kSecond);
    EXPECT_EQ(s.read("id").payload, kSecond);
}

TEST(ModStateSlot, FailedReadsNameTheirCauseAndLeaveTheOutputAlone) {
    struct Case {
        const char* what;
        std::function<void(const SlotFolder&)> setup;
        std::string identity;
        std::string key;
        std::string in;  // empty: the slot folder
        const char* error;
    };
    // In the first case the backup does hold the wanted identity, yet the read fails: an intact
    // current file of another identity ends the search, and only a missing or damaged one leads on
    // to the backup. In the damaged pair the backup lacks its last payload byte, while its
    // identity matches the one asked for.
    const Case cases[] = {
        {"current file of another identity, valid backup",
         [](const SlotFolder& s) {
             s.write("b", kFirst);
             s.write("a", kSecond);
         },
         "b", "slot", "", "mod state: sidecar identity mismatch"},
        {"backup of another identity",
         [](const SlotFolder& s) {
             s.write("a", kFirst);
             s.write("a", kSecond);
             s.remove("slot.mods");
         },
         "b", "slot", "", "mod state: backup identity mismatch"},
        {"nothing written", [](const SlotFolder&) {}, "a", "slot", "", "mod state: no valid sidecar slot"},
        {"both files damaged",
         [](const SlotFolder& s) {
             s.put("slot.mods", {1});
             s.put("slot.bak", Bytes(kHandMade.begin(), kHandMade.end() - 1));
         },
         "ab", "slot", "", "mod state: no valid sidecar slot"},
        {"FIFO and no backup", [](const SlotFolder& s) { s.make_fifo("slot.mods"); }, "a", "slot", "",
         "mod state: no valid sidecar slot"},
        {"FIFOs for both files",
         [](const SlotFolder& s) {
             s.make_fifo("slot.mods");
             s.make_fifo("slot.bak");
         },
         "a", "slot", "", "mod state: no valid sidecar slot"},
        {"unsafe key", [](const SlotFolder& s) { s.write("a", kFirst); }, "a", "slot.mods", "",
         "mod state: slot key contains unsafe characters"},
        {"drive-relative folder", [](const SlotFolder&) {}, "a", "slot", "C:slots",
         "mod state: drive-relative sidecar directory rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SlotFolder s;
        c.setup(s);
        const Read r = s.read(c.identity, c.key, c.in);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.payload, kUntouched);
    }
    const SlotFolder s;
    std::string error;
    // The folder is empty too, so the message shows that the null output is reported ahead of the
    // missing slot.
    EXPECT_FALSE(read_mod_state_slot(s.folder(), "slot", "a", nullptr, &error));
    EXPECT_EQ(error, "mod state: null payload output");
}

TEST(ModStateSlot, FailedWritesKeepThePreviousGeneration) {
    struct Case {
        const char* what;
        std::function<void(const SlotFolder&)> setup;
        std::string in;  // below the slot folder; empty: the slot folder
        const char* error;
        bool temp_left;
    };
    // With slot.tmp blocked, the entry still there afterwards is the blocking folder itself, which
    // the failed write must leave alone. With slot.bak blocked, the temporary file was the
    // writer's own and has to be gone.
    const Case cases[] = {
        {"folder below a plain file", [](const SlotFolder& s) { s.put("plain", kFirst); }, "plain/sub",
         "mod state: cannot create sidecar directory", false},
        {"temporary name taken by a folder", [](const SlotFolder& s) { s.block("slot.tmp"); }, "",
         "mod state: temporary sidecar write failed", true},
        {"backup name taken by a folder", [](const SlotFolder& s) { s.block("slot.bak"); }, "",
         "mod state: cannot make sidecar backup", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SlotFolder s;
        // Comes before the setup, so that a good generation exists when the obstacle appears.
        s.write("id", kFirst);
        c.setup(s);
        std::string error;
        const std::string in = c.in.empty() ? s.folder() : s.slot_file(c.in);
        EXPECT_FALSE(write_mod_state_slot(in, "slot", "id", kSecond, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.dir.exists("slots/slot.tmp"), c.temp_left);
        // Reads the slot folder even where the write was aimed below "plain". Only one write
        // succeeded, so there is no backup file to fall back to, and kFirst can only come from an
        // untouched slot.mods.
        const Read r = s.read("id");
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.payload, kFirst);
    }
}

TEST(ModStateSlot, DriveRelativeFoldersAreRefusedByText) {
    struct Case {
        std::string folder;
        bool refused;
    };
    // A letter and a colon are refused unless a slash or backslash follows. "1:x" passes because a
    // digit is no drive letter. The rule looks at the text alone, so it also holds on systems
    // where a colon is an ordinary character in a name.
    const Case cases[] = {
        {"C:", true}, {"C:x", true}, {"z:slots", true}, {"C:/x", false}, {"C:\\x", false}, {"1:x", false},
    };
    const kvtest::ScratchDir dir;
    // The accepted names are relative paths here, so the folders they create must land in the
    // scratch folder. Being declared after `dir`, this object is destroyed before it.
    const kvtest::WorkingDir working(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE("folder '" + c.folder + "'");
        std::string write_error;
        Read r;
        const bool written = write_mod_state_slot(c.folder, "slot", "id", kFirst, &write_error);
        r.ok = read_mod_state_slot(c.folder, "slot", "id", &r.payload, &r.error);
        if (c.refused) {
            EXPECT_FALSE(written);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(write_error, "mod state: drive-relative sidecar directory rejected");
            EXPECT_EQ(r.error, "mod state: drive-relative sidecar directory rejected");
            // Holds only while earlier accepted cases have cleaned up after themselves, so keep
            // the removal at the end of the loop.
            EXPECT_TRUE(fs::is_empty(dir.path()));
            continue;
        }
        EXPECT_TRUE(written) << write_error;
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.payload, kFirst);
        // Made relative to the working folder, and taken away again.
        const fs::path made = fs::path(dir.path()) / c.folder;
        EXPECT_TRUE(fs::is_regular_file(made / "slot.mods"));
        // Removes the first path component and what is below it. For "C:/x" that is "C:"; removing
        // just the inner "x" would leave "C:" behind.
        fs::remove_all(fs::path(dir.path()) / *fs::path(c.folder).begin());
    }
}

}  // namespace
