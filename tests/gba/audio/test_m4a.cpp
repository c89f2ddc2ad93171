// Finding the MP2K sound engine in a ROM image, and the JSON dump of its live state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "gba/bus/gba_bus.h"
#include "gba/audio/gba_m4a.h"
#include "support/files/golden_file.h"

namespace {

using Image = std::vector<uint8_t>;

// Builds ROM images and console memory by hand and checks what the MP2K detector and the live dump
// make of them. The detection tests lay records or a forged checksum window over harmless filler
// and compare the offsets and info words found. The dump tests fill a console's memory with engine
// records and compare the JSON text. A write past the end grows the image here, which matters
// wherever a raw pointer to its data is already held.
void put32(Image& img, size_t at, uint32_t v) {
    if (img.size() < at + 4) img.resize(at + 4);
    std::memcpy(&img[at], &v, 4);
}

// The five words take 20 bytes, and only the third, eight bytes in, varies between records.
void put_record(Image& img, size_t at, uint32_t info) {
    const uint32_t words[5] = {0x03007FF0, 0x68736D53, info, 0x04000006, 0x350};
    for (int i = 0; i < 5; ++i) put32(img, at + 4 * i, words[i]);
}

// Filler that holds no record and no fingerprint window.
Image filler(size_t size) {
    Image img(size);
    // The pattern repeats every 256 bytes and is the same in each run, so the offsets found are
    // stable.
    for (size_t i = 0; i < size; ++i) img[i] = static_cast<uint8_t>(i * 31 + 7);
    return img;
}

// Sets the last four bytes of the 48 at `at` so that the CRC register over them reads
// `target`: the register after four bytes no longer depends on where it started.
void forge_window(Image& img, size_t at, uint32_t target) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // The register over the 44 bytes that stay as they are; only the last four are chosen.
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < 44; ++i) c = table[(c ^ img[at + i]) & 0xFF] ^ (c >> 8);
    uint32_t index[4];
    uint32_t t = target;
    // Works backwards. A step computes table[j] ^ (previous >> 8), and the shifted part has a zero
    // top byte, so the top byte of the result alone identifies j. Undoing the step leaves the low
    // byte of the previous register unknown, but four steps need just the four top bytes, which
    // stay known.
    for (int k = 3; k >= 0; --k) {
        uint32_t j = 0;
        while ((table[j] >> 24) != (t >> 24)) ++j;
        index[k] = j;
        t = (t ^ table[j]) << 8;
    }
    for (int k = 0; k < 4; ++k) {
        // Going forwards again, the byte is picked so that byte XOR register selects the table
        // entry found above.
        img[at + 44 + k] = static_cast<uint8_t>((c ^ index[k]) & 0xFF);
        c = table[index[k]] ^ (c >> 8);
    }
}

constexpr uint32_t kFingerprint = 0xD8158030;

struct Sig {
    uint64_t offset;
    uint32_t info;
};

struct DetectCase {
    const char* name;
    Image image;
    std::vector<Sig> expected;
};

Image with_records(size_t size, const std::vector<Sig>& records) {
    Image img = filler(size);
    for (const Sig& s : records) put_record(img, s.offset, s.info);
    return img;
}

Image with_fingerprint(size_t at, uint32_t info, size_t size = 4096) {
    Image img = filler(size);
    // The info word sits 116 bytes after the window's start, outside the 48 bytes of the checksum.
    // Zero skips the write, which near the end would grow the image and spoil the "past the end"
    // case.
    if (info) put32(img, at + 116, info);
    forge_window(img, at, kFingerprint);
    return img;
}

TEST(Mp2kDetect, RecordsAndFingerprint) {
    Image two_windows = with_fingerprint(0x202, 0x0300AB01);
    put32(two_windows, 0x602 + 116, 0x02000000);
    forge_window(two_windows, 0x602, kFingerprint);
    // The low two bits of a code address may be 0 or 1: 0x03001235 gives 1 and passes, 0x03001232
    // gives 2 and does not. Repeats of an info word keep the first offset, and a fifth different
    // record is dropped. Records must lie on the word grid, while the fingerprint is found at
    // 0x202.
    const DetectCase cases[] = {
        {"one record", with_records(4096, {{0x400, 0x03001235}}), {{0x400, 0x03001235}}},
        {"aligned code address", with_records(4096, {{0x400, 0x02000100}}), {{0x400, 0x02000100}}},
        {"same info twice", with_records(4096, {{0x100, 0x03001235}, {0x800, 0x03001235}}), {{0x100, 0x03001235}}},
        {"five different",
         with_records(4096, {{0x100, 0x03000001}, {0x200, 0x03000011}, {0x300, 0x03000021}, {0x400, 0x03000031},
                             {0x500, 0x03000041}}),
         {{0x100, 0x03000001}, {0x200, 0x03000011}, {0x300, 0x03000021}, {0x400, 0x03000031}}},
        {"code address bits 1-0 = 2", with_records(4096, {{0x400, 0x03001232}}), {}},
        {"code address in ROM", with_records(4096, {{0x400, 0x08001235}}), {}},
        {"record off the word grid", with_records(4096, {{0x402, 0x03001235}}), {}},
        {"record at the very end", with_records(4096 + 20, {{4096, 0x03001235}}), {{4096, 0x03001235}}},
        {"fingerprint", with_fingerprint(0x202, 0x0300AB01), {{0x202, 0x0300AB01}}},
        {"fingerprint, code address in ROM", with_fingerprint(0x202, 0x08000400), {}},
        {"fingerprint, code address past the end", with_fingerprint(4096 - 60, 0, 4096), {}},
        {"first fingerprint window only", two_windows, {{0x202, 0x0300AB01}}},
    };
    for (const DetectCase& c : cases) {
        const std::vector<gba::Mp2kSig> got = gba::mp2k_detect(c.image.data(), c.image.size());
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rom_offset, c.expected[i].offset) << c.name;
            EXPECT_EQ(got[i].info_word, c.expected[i].info) << c.name;
        }
    }
    EXPECT_TRUE(gba::mp2k_detect(nullptr, 4096).empty());
    const Image small = with_records(20, {{0, 0x03001235}});
    // A record needs all of its 20 bytes, so one byte less finds nothing.
    EXPECT_EQ(gba::mp2k_detect(small.data(), 19).size(), 0u);
    EXPECT_EQ(gba::mp2k_detect(small.data(), 20).size(), 1u);
}

TEST(Mp2kDetect, TheFingerprintIsTheCrcRegister) {
    const Image img = with_fingerprint(0x40, 0x03000001);
    // CRC-32 inverts its register at the end; inverting again gives the raw value that
    // forge_window aims for.
    EXPECT_EQ(~gba::crc32(img.data() + 0x40, 48), kFingerprint);
}

// A console whose IWRAM holds a SoundInfo record with a few channels and waves in ROM.
struct EngineConsole {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    Image rom = filler(0x4000);

    EngineConsole() {
        // The bus keeps a raw pointer, so the image must not grow after this. Waves have to stay
        // inside its 0x4000 bytes, or put32 would move the data.
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->matrix.configure(rom.data(), rom.size());
    }
    // The mask keeps the offset within the 32 KiB of IWRAM: 0x03007FF0 becomes 0x7FF0.
    void iwram32(uint32_t address, uint32_t v) { std::memcpy(&bus->iwram[address & 0x7FFF], &v, 4); }
    void iwram8(uint32_t address, uint8_t v) { bus->iwram[address & 0x7FFF] = v; }
    // Takes a ROM offset, not an address: 0x1000 here is 0x08001000 in a channel. The filler
    // behind the 16-byte header serves as sample data.
    void wave(uint32_t offset, uint16_t status, uint32_t loop, uint32_t size) {
        put32(rom, offset, static_cast<uint32_t>(status) << 16);
        put32(rom, offset + 8, loop);
        put32(rom, offset + 12, size);
    }
    void channel(int k, uint8_t status, uint8_t type, uint32_t count, uint32_t wav) {
        // Channel records start 80 bytes into SoundInfo and are 64 bytes apart, so channel 2 is at
        // 0x030010D0. Several values depend on k, so that mixed-up channels show in the dump.
        const uint32_t a = 0x03001000 + 80 + 64 * k;
        iwram8(a, status);
        iwram8(a + 1, type);
        iwram8(a + 2, 0x40 + k);
        iwram8(a + 3, 0x80 - k);
        iwram8(a + 9, 0xC0);
        iwram32(a + 24, count);
        iwram32(a + 32, 0x4000 * (k + 1));
        iwram32(a + 36, wav);
    }
};

TEST(Mp2kDumpLive, LiveEngineMatchesGolden) {
    EngineConsole c;
    c.iwram32(0x03007FF0, 0x03001000);
    c.iwram32(0x03001000, 0x68736D54);
    c.iwram8(0x03001005, 0x85);
    c.iwram8(0x03001006, 5);
    c.iwram8(0x03001007, 0x3C);
    c.iwram32(0x03001010, 224);
    c.iwram32(0x03001014, 13379);
    c.wave(0x1000, 0x4000, 0x10, 0x800);  // looping
    c.wave(0x2000, 0x0000, 0x900, 0x800);  // loop past the end: bad header
    c.channel(0, 0x80, 0x00, 0x800, 0x08001000);
    c.channel(1, 0x03, 0x00, 0x100, 0x08002000);  // corrupt: bad header
    c.channel(2, 0x40, 0x01, 0x100, 0x05000000);  // wave out of region, but not a PCM voice
    c.channel(3, 0x02, 0x00, 0x10, 0x05000000);   // corrupt: wave out of region
    c.channel(4, 0x00, 0x00, 0, 0x08001000);      // inactive
    c.channel(5, 0x01, 0x00, 0x06000000, 0x08001000);  // corrupt: data runs out of ROM space
    std::string json;
    gba::mp2k_dump_live(*c.bus, json);
    // The comparison returns an empty string on a match and otherwise its complaint, which the
    // test then prints.
    EXPECT_EQ(kvtest::compare_with_golden(json + "\n", "gba/golden/mp2k_live.json"), "");
}

TEST(Mp2kDumpLive, SoundInfoPointerAndChannelCount) {
    EngineConsole c;
    std::string json;
    gba::mp2k_dump_live(*c.bus, json);
    EXPECT_EQ(json,
              "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of RAM\",\"sound_info\":0}");
    struct Case {
        uint8_t stored;
        const char* shown;
    };
    // The channel count, six bytes into the record, is clamped to 1 through 12 and shown even when
    // the engine is not live.
    for (const Case& k : {Case{0, "\"max_chans\":1,"}, Case{200, "\"max_chans\":12,"}, Case{7, "\"max_chans\":7,"}}) {
        c.iwram32(0x03007FF0, 0x02000400);
        c.bus->ewram[0x406] = k.stored;
        // Emptied so that the searches below see this case's text alone.
        json.clear();
        gba::mp2k_dump_live(*c.bus, json);
        EXPECT_NE(json.find(k.shown), std::string::npos) << json;
        EXPECT_NE(json.find("\"live\":false"), std::string::npos) << "no ident in EWRAM";
    }
}

}  // namespace
