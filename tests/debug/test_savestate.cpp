// The "GBAS" savestate container: round trips, every check of the loader with its message, and
// refused states that leave the machine exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debug/savestate/mod_state_registry.h"
#include "debug/savestate/savestate.h"
#include "debug/savestate/savestate_sections.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/runtime_arm.h"
#include "savestate_machine.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::debug::load_state_bytes;
using kelvarune::debug::save_state_bytes;
using kelvarune::debug::section_tag;
using savestate_test::Machine;

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as the container stores its numbers. It overwrites and does not grow
// the vector, so at + 4 must lie within b; edits that shorten b have to resize before they write.
void put_u32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
// The top byte is widened to unsigned before its shift, because a promoted int would run into the
// sign bit for values of 0x80 and up.
uint32_t get_u32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Offsets of each section header (tag, length) in a container.
std::vector<size_t> section_offsets(const Bytes& b) {
    // Walks the container by its own count and lengths without bounds checks, so b must still be
    // well formed. The edits below therefore look up their offset before they damage anything.
    std::vector<size_t> out;
    // Sections start after 4 bytes of magic, 4 of version, 40 of ROM digest and 4 of section
    // count: 4 + 4 + 40 + 4 = 52.
    size_t at = 52;
    for (uint32_t i = 0; i < get_u32(b, 48); ++i) {
        out.push_back(at);
        // The length counts the payload alone, so the step adds the 8 bytes of tag and length. A
        // section at 52 with a 184-byte payload puts the next one at 52 + 8 + 184 = 244.
        at += 8 + get_u32(b, at + 4);
    }
    return out;
}

// Builds one complete section. It does not touch the count at offset 48, which the caller must
// raise, or the loader sees the appended bytes as trailing data.
Bytes section(uint32_t tag, const Bytes& payload) {
    // Sized at once: growing an 8-byte vector by insert trips a false -Warray-bounds at -O3.
    Bytes out(8 + payload.size());
    put_u32(out, 0, tag);
    put_u32(out, 4, static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

TEST(Savestate, SaveLoadSaveGivesTheSameBytesAndRestoresEverything) {
    Machine m;
    const Bytes first = m.bytes();
    const ArmCpuState cpu = g_cpu;
    // The stack is copied out because the pointer leads to the live stack, which scramble and the
    // load change.
    const std::vector<uint32_t> stack(runtime_call_stack_data(), runtime_call_stack_data() + runtime_call_stack_depth());
    const uint64_t steps = m.steps, cycles = m.cycles, frames = m.sync_frames;
    m.scramble(99);
    // Without a real difference here, a load that did nothing would pass the checks below.
    ASSERT_NE(m.bytes(), first);
    std::string error;
    ASSERT_TRUE(load_state_bytes(first.data(), first.size(), m.context(), &error)) << error;
    EXPECT_EQ(m.bytes(), first);
    // The live registers, stack and counters are compared as well as the saved bytes, since a
    // field that both saving and loading forgot would not show up in the bytes.
    EXPECT_EQ(std::memcmp(&cpu, &g_cpu, sizeof cpu), 0);
    EXPECT_EQ(std::vector<uint32_t>(runtime_call_stack_data(), runtime_call_stack_data() + runtime_call_stack_depth()),
              stack);
    EXPECT_EQ(m.steps, steps);
    EXPECT_EQ(m.cycles, cycles);
    EXPECT_EQ(m.sync_frames, frames);
}

TEST(Savestate, LayoutOfTheHeaderAndSections) {
    Machine m;
    const Bytes b = m.bytes();
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "GBAS");
    EXPECT_EQ(get_u32(b, 4), 2u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 48), savestate_test::kRomSha1);
    ASSERT_EQ(get_u32(b, 48), 7u) << "no mod providers, no MODS section";
    const char* tags[] = {"CPU0", "BUS0", "IO_0", "AUD0", "SAV0", "PPU0", "META"};
    const std::vector<size_t> at = section_offsets(b);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(std::string(b.begin() + at[i], b.begin() + at[i] + 4), tags[i]);
    // CPU0 holds 180 fixed bytes, a 4-byte stack depth at payload offset 180, then 4 bytes for
    // each entry. With an empty stack that makes 184.
    EXPECT_EQ(get_u32(b, at[0] + 4), 180u + 4 + 4 * runtime_call_stack_depth());
    EXPECT_EQ(get_u32(b, at[6] + 4), 24u);
    EXPECT_EQ(at[6] + 8 + 24, b.size()) << "the container ends with the last section";
}

// One way to damage a good state. The edit works on a fresh copy, and error is the loader's whole
// message, compared exactly.
struct Refusal {
    const char* name;
    std::function<void(Bytes&)> edit;
    std::string error;
};

// Rows aim at a single fault and keep the rest consistent, so the message tells which check fired.
// For example, impossible_count leaves 72 - 52 = 20 bytes after the header while three section
// headers alone need 24.
const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> rows = {
        {"empty", [](Bytes& b) { b.clear(); }, "snapshot: empty/unreadable memory state"},
        {"magic_only", [](Bytes& b) { b.resize(4); }, "snapshot: version mismatch (file v0, runtime v2)"},
        {"bad_magic", [](Bytes& b) { b[0] = 'X'; }, "snapshot: bad magic (not a GBAS file)"},
        {"version_3", [](Bytes& b) { put_u32(b, 4, 3); }, "snapshot: version mismatch (file v3, runtime v2)"},
        {"other_rom", [](Bytes& b) { b[20] ^= 1; },
         "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
        {"no_count", [](Bytes& b) { b.resize(48); }, "snapshot: truncated header"},
        {"impossible_count", [](Bytes& b) { b.resize(72); put_u32(b, 48, 3); }, "snapshot: impossible section count"},
        {"section_overruns", [](Bytes& b) { b.pop_back(); }, "snapshot: section overruns file"},
        {"trailing_byte", [](Bytes& b) { b.push_back(0); }, "snapshot: trailing container data"},
        {"truncated_section_header",
         [](Bytes& b) {
             // The count now promises one more section, but of the 8 bytes added only 4 stay, half
             // a section header.
             put_u32(b, 48, get_u32(b, 48) + 1);
             b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8});
             b.resize(b.size() - 4);
         },
         "snapshot: truncated section header"},
        {"duplicate_cpu",
         [](Bytes& b) {
             // The count rises with the append so that the copy is read as a section. Its 184
             // bytes are the size of a CPU0 with an empty stack, which leaves the repeated tag as
             // the fault.
             put_u32(b, 48, 8);
             append(b, section(section_tag("CPU0"), Bytes(184, 0)));
         },
         "snapshot: duplicate section"},
        {"missing_ppu", [](Bytes& b) { b[section_offsets(b)[5]] = 'X'; }, "snapshot: missing required section"},
        {"legacy_with_eight",
         [](Bytes& b) {
             // An eighth section with an unknown tag is fine in version 2, as AcceptedVariants
             // shows, so here it is the version 1 marking that gets the file refused.
             put_u32(b, 4, 1);
             put_u32(b, 48, 8);
             append(b, section(section_tag("XTRA"), {}));
         },
         "snapshot: unsupported legacy v1 section catalog"},
        {"mods_naming_providers",
         [](Bytes& b) {
             // The second word of the payload is the provider count. It says 1 while no provider
             // is registered; the same payload with 0 there is accepted below.
             put_u32(b, 48, 8);
             append(b, section(section_tag("MODS"), {1, 0, 0, 0, 1, 0, 0, 0}));
         },
         "mod state: catalog format or provider count mismatch"},
        {"cpu_in_no_mode", [](Bytes& b) { b[section_offsets(b)[0] + 8 + 64] = 0x00; },
         "snapshot: section CPU0 rejected"},
        {"stack_deeper_than_its_entries",
         [](Bytes& b) { put_u32(b, section_offsets(b)[0] + 8 + 180, 50); }, "snapshot: section CPU0 rejected"},
        {"ppu_line_out_of_range", [](Bytes& b) { put_u32(b, section_offsets(b)[5] + 8, 5000); },
         "snapshot: section PPU0 rejected"},
    };
    return rows;
}

TEST(Savestate, RefusedStatesNameTheirFaultAndChangeNothing) {
    Machine m;
    const Bytes good = m.bytes();
    for (const Refusal& r : refusals()) {
        Bytes b = good;
        r.edit(b);
        std::string error;
        EXPECT_FALSE(load_state_bytes(b.data(), b.size(), m.context(), &error)) << r.name;
        EXPECT_EQ(error, r.error) << r.name;
        // A loader that applied the first sections before finding a fault in a later one would be
        // caught here, row by row.
        EXPECT_EQ(m.bytes(), good) << r.name << " changed the machine";
    }
}

TEST(Savestate, AcceptedVariants) {
    Machine m;
    const Bytes good = m.bytes();
    std::string error;
    Bytes extra = good;  // a section no reader asks for is ignored
    put_u32(extra, 48, 8);
    append(extra, section(section_tag("XTRA"), {9, 9}));
    EXPECT_TRUE(load_state_bytes(extra.data(), extra.size(), m.context(), &error)) << error;
    Bytes empty_catalog = good;  // MODS with zero providers, none registered
    put_u32(empty_catalog, 48, 8);
    append(empty_catalog, section(section_tag("MODS"), {1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(load_state_bytes(empty_catalog.data(), empty_catalog.size(), m.context(), &error)) << error;
    Bytes legacy = good;
    // Version 1 with the usual seven sections still loads; the table above covers version 1 with
    // eight.
    put_u32(legacy, 4, 1);
    EXPECT_TRUE(load_state_bytes(legacy.data(), legacy.size(), m.context(), &error)) << error;
    // The ROM check depends on the caller's context: this copy lets a changed digest through,
    // while the machine's own context refuses one in the other_rom row.
    kelvarune::debug::SnapshotContext anonymous = m.context();
    anonymous.rom_sha1 = "";
    Bytes other_rom = good;
    other_rom[8] ^= 1;
    EXPECT_TRUE(load_state_bytes(other_rom.data(), other_rom.size(), anonymous, &error)) << error;
    // The variants all carry the same machine state, so after four loads the machine must still
    // save the original bytes.
    EXPECT_EQ(m.bytes(), good);
}

TEST(Savestate, ADeepStackKeepsTheFirst1024Entries) {
    Machine m;
    Bytes b = m.bytes();
    const size_t cpu = section_offsets(b)[0];
    // The 180 fixed bytes come from the real state, so the CPU mode stays valid and the deep stack
    // is the one unusual thing.
    Bytes payload(b.begin() + cpu + 8, b.begin() + cpu + 8 + 180);
    payload.resize(184 + 2000 * 4);
    put_u32(payload, 180, 2000);
    for (uint32_t i = 0; i < 2000; ++i) put_u32(payload, 184 + 4 * i, 0x08000000 + 4 * i);
    // The end of the old CPU0 has to come from its old length, since the new section is far
    // longer: 8 + 184 + 8000 bytes.
    const size_t old_end = cpu + 8 + get_u32(b, cpu + 4);
    Bytes rebuilt(b.begin(), b.begin() + cpu);
    append(rebuilt, section(section_tag("CPU0"), payload));
    rebuilt.insert(rebuilt.end(), b.begin() + old_end, b.end());
    std::string error;
    ASSERT_TRUE(load_state_bytes(rebuilt.data(), rebuilt.size(), m.context(), &error)) << error;
    ASSERT_EQ(runtime_call_stack_depth(), 1024u);
    // Entry i holds 0x08000000 + 4 * i, so index 1023 must read 0x08000FFC. Had the last 1024 been
    // kept instead, it would hold entry 1999.
    EXPECT_EQ(runtime_call_stack_data()[1023], 0x08000000u + 4 * 1023);
}

// Every shorter prefix of a real state is refused; the machine ends as it began.
TEST(Savestate, EveryTruncationIsRefused) {
    Machine m;
    const Bytes good = m.bytes();
    size_t accepted = 0;
    // The bool adds 0 or 1 to the total. Passing nullptr also shows that the message is optional.
    for (size_t n = 0; n < good.size(); ++n) accepted += load_state_bytes(good.data(), n, m.context(), nullptr);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(m.bytes(), good);
}

// Flips in the header, the section headers and range-checked fields are refused untouched.
TEST(Savestate, FlippedStructureBytesAreRefused) {
    Machine m;
    const Bytes good = m.bytes();
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 52; ++i) offsets.push_back(i);
    const std::vector<size_t> sections = section_offsets(good);
    for (const size_t at : sections) {
        // META is optional: under another tag it is a section nobody reads, and the load stands.
        for (size_t i = at == sections.back() ? 4 : 0; i < 8; ++i) offsets.push_back(at + i);
    }
    // Skips the 8-byte section header and takes the top byte of the line number, so a flip adds at
    // least 0x01000000 to a small line.
    offsets.push_back(section_offsets(good)[5] + 8 + 3);  // PPU line, high byte
    for (const size_t at : offsets) {
        // Tries the lowest and the highest bit of the byte, a small and a large change to a length
        // or count.
        for (const uint8_t mask : {0x01, 0x80}) {
            if (at >= 8 && at < 48) continue;  // the ROM digest: covered by the refusal table
            Bytes b = good;
            b[at] ^= mask;
            std::string error;
            EXPECT_FALSE(load_state_bytes(b.data(), b.size(), m.context(), &error)) << "offset " << at;
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_EQ(m.bytes(), good);
}

TEST(Savestate, FilesGoThroughATemporaryCopy) {
    kvtest::ScratchDir dir;
    Machine m;
    const std::string path = dir.file("slot.state");
    std::string error;
    ASSERT_TRUE(kelvarune::debug::save_state(path, m.context(), &error)) << error;
    // Neither helper file may be left behind after a successful save.
    EXPECT_FALSE(dir.exists("slot.state.tmp"));
    EXPECT_FALSE(dir.exists("slot.state.bak"));
    const Bytes saved = m.bytes();
    m.scramble(5);
    ASSERT_TRUE(kelvarune::debug::load_state(path, m.context(), &error)) << error;
    EXPECT_EQ(m.bytes(), saved);
    EXPECT_FALSE(kelvarune::debug::load_state(dir.file("absent"), m.context(), &error));
    EXPECT_EQ(error, "snapshot: cannot open for read: " + dir.file("absent"));
    dir.write("empty", "");
    EXPECT_FALSE(kelvarune::debug::load_state(dir.file("empty"), m.context(), &error));
    EXPECT_EQ(error, "snapshot: empty/unreadable: " + dir.file("empty"));
    // A folder is named for what it is; a FIFO without a writer is refused instead of waited on.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& path : {dir.path(), dir.file("fifo")}) {
        EXPECT_FALSE(kelvarune::debug::load_state(path, m.context(), &error));
        EXPECT_EQ(error, "snapshot: " + path + " is not a regular file");
    }
    // The refused loads above must have left the state from the last good load in place.
    EXPECT_EQ(m.bytes(), saved);
    EXPECT_FALSE(kelvarune::debug::save_state(dir.file("no/folder/x"), m.context(), &error));
    // The message names the .tmp path, since that is the file the save opens first.
    EXPECT_EQ(error, "snapshot: cannot open for write: " + dir.file("no/folder/x.tmp"));
}

TEST(Savestate, ContextChecks) {
    Machine m;
    std::string error;
    kelvarune::debug::SnapshotContext no_ppu = m.context();
    no_ppu.ppu = nullptr;
    const uint8_t byte = 0;
    // One zero byte is no container either, so this message shows that the context is checked
    // before the contents.
    EXPECT_FALSE(load_state_bytes(&byte, 1, no_ppu, &error));
    EXPECT_EQ(error, "snapshot: bus/ppu not wired");
    Bytes out = {1, 2, 3};
    EXPECT_FALSE(save_state_bytes(&out, no_ppu, &error));
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << "a failed save leaves the output alone";
    EXPECT_FALSE(save_state_bytes(nullptr, m.context(), &error));
    EXPECT_EQ(error, "snapshot: output buffer not provided");
}

}  // namespace
