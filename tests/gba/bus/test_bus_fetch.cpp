// The opcode fetch reads BIOS, work RAM and plain cartridge ROM in place; it must give exactly
// what the general read of the same width gives, with the same side effects, in every region,
// alignment and mirror and under every device or setting that can take a read away from the
// arrays.
#include "../bus_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using bustest::Machine;

namespace {

constexpr uint32_t kLatch = 0xAABBCCDD;
constexpr uint32_t kUnsetWord = 0x5EED5EED;

// Code addresses: both ends of each memory, the last halfword and word, misaligned tails that
// run past an array's end, mirrors, the cartridge's GPIO bytes, the bank mapper's pages and
// every window, and regions that code does not run from.
constexpr uint32_t kAddresses[] = {
    0x00000000, 0x00000002, 0x00000100, 0x00003FFC, 0x00003FFD, 0x00003FFE, 0x00003FFF, 0x00004000,
    0x00FFFFFC, 0x01000000, 0x02000000, 0x02000102, 0x0203FFFC, 0x0203FFFD, 0x0203FFFE, 0x0203FFFF,
    0x02040000, 0x02FFFFFC, 0x03000000, 0x03000106, 0x03007FFC, 0x03007FFE, 0x03007FFF, 0x03008000,
    0x03FFFFFE, 0x04000000, 0x04000130, 0x04000800, 0x05000000, 0x050003FE, 0x06000000, 0x06017FFC,
    0x06018000, 0x07000000, 0x070003FF, 0x08000000, 0x08000002, 0x080000C0, 0x080000C2, 0x080000C4,
    0x080000C6, 0x080000C8, 0x080000CA, 0x08000FFE, 0x08001004, 0x08002000, 0x08007FFC, 0x08007FFE,
    0x08008000, 0x08008002, 0x08FFFFFC, 0x09000100, 0x09FFFFFE, 0x0A000100, 0x0B0000C4, 0x0C000100,
    0x0CFFFFFC, 0x0D000000, 0x0D000100, 0x0E000000, 0x0F000002, 0x10000000, 0xFFFFFFFC,
};

// Cartridge hooks that change what a read sees.
int hook16(uint32_t address, uint16_t value, uint16_t* out) {
    *out = static_cast<uint16_t>(value ^ address);
    return 1;
}
int hook32(uint32_t address, uint32_t value, uint32_t* out) {
    *out = value + address;
    return address & 4 ? 1 : 0;
}

class DrivenPins : public gba::GpioDevice {
public:
    bool gpio_active() const override { return true; }
    void gpio_write(uint8_t) override {}
    int gpio_drive(uint8_t pin) const override { return pin == 0 ? 1 : -1; }
};

struct Setting {
    const char* what;
    std::function<void(Machine&, gba::GbaBios&)> apply;
};

const Setting kSettings[] = {
    {"plain", [](Machine&, gba::GbaBios&) {}},
    {"bios read from outside", [](Machine& m, gba::GbaBios&) { m.bus->bios_readable = false; }},
    {"no bios", [](Machine& m, gba::GbaBios&) { m.bus->bios = nullptr; }},
    {"bios not loaded", [](Machine&, gba::GbaBios& b) { b.loaded = false; }},
    {"no cartridge", [](Machine& m, gba::GbaBios&) { m.map({}); m.bus->rom = nullptr; }},
    {"game hooks",
     [](Machine&, gba::GbaBios&) {
         g_rom_read16_override = hook16;
         g_rom_read32_override = hook32;
     }},
    {"gpio readable",
     [](Machine& m, gba::GbaBios&) {
         static DrivenPins pins;
         m.bus->gpio.attach(&pins);
         m.bus->write16(0x080000C6, 0x0002);
         m.bus->write16(0x080000C8, 1);
     }},
    {"eeprom", [](Machine& m, gba::GbaBios&) { m.bus->save.eeprom_enabled = true; }},
    {"bank mapper", [](Machine& m, gba::GbaBios&) { m.map(bustest::mapper_image()); }},
};

// Every memory holds the pattern, offset per region so that no two regions look alike.
void fill(Machine& m) {
    gba::GbaBus& bus = *m.bus;
    const struct {
        uint8_t* mem;
        uint32_t size;
    } arrays[] = {{bus.ewram, gba::kEwramSize}, {bus.iwram, gba::kIwramSize}, {bus.palette, gba::kPaletteSize},
                  {bus.vram, gba::kVramSize},   {bus.oam, gba::kOamSize}};
    uint64_t seed = 0;
    for (const auto& a : arrays) {
        for (uint32_t i = 0; i < a.size; ++i) a.mem[i] = bustest::pattern_byte(seed + i);
        seed += 0x3131;
    }
}

struct Seen {
    uint32_t value;
    uint32_t last_bios_word;
    uint64_t unmapped;
};

template <typename Read> Seen observe(gba::GbaBus& bus, Read read) {
    bus.last_bios_word = kUnsetWord;
    const uint64_t before = bus.unmapped_count;
    const uint32_t value = read();
    return {value, bus.last_bios_word, bus.unmapped_count - before};
}

}  // namespace

TEST(GbaBusFetch, OpcodeFetchIsTheReadOfItsWidthEverywhere) {
    auto bios = bustest::patterned_bios();
    for (const Setting& s : kSettings) {
        Machine m;
        m.insert(bustest::patterned(0x8003));  // an image that ends inside a word
        fill(m);
        bios->loaded = true;
        m.bus->bios = bios.get();
        m.bus->bios_latch = kLatch;
        m.bus->fetch_pc = 0x08000100;  // what open-bus reads see
        s.apply(m, *bios);
        gba::GbaBus& bus = *m.bus;
        for (uint32_t address : kAddresses) {
            for (bool thumb : {false, true}) {
                const Seen read = observe(bus, [&] { return thumb ? bus.read16(address) : bus.read32(address); });
                const Seen fetched = observe(bus, [&] { return bus.fetch_opcode(address, thumb); });
                const auto where = [&] {
                    return testing::Message() << s.what << " " << (thumb ? "thumb" : "arm") << " at 0x" << std::hex
                                              << address;
                };
                EXPECT_EQ(fetched.value, read.value) << where();
                EXPECT_EQ(fetched.last_bios_word, read.last_bios_word) << where();
                EXPECT_EQ(fetched.unmapped, read.unmapped) << where();
            }
        }
        g_rom_read16_override = nullptr;
        g_rom_read32_override = nullptr;
    }
}

namespace {

template <unsigned W> uint32_t read_width(gba::GbaBus& bus, uint32_t address) {
    if constexpr (W == 1) return bus.read8(address);
    if constexpr (W == 2) return bus.read16(address);
    return bus.read32(address);
}

// Where the plain ROM span answers, its bytes are the read's and the read has no side effect
// that skipping it would lose. Answers how many addresses it answered.
template <unsigned W> int check_plain_rom_span(gba::GbaBus& bus, const char* what) {
    int answered = 0;
    for (uint32_t address : kAddresses) {
        for (uint32_t at : {address, address + 1}) {
            const uint8_t* span = bus.plain_rom_span<W>(at);
            if (!span) continue;
            ++answered;
            const Seen read = observe(bus, [&] { return read_width<W>(bus, at); });
            EXPECT_EQ(gba::le_load<W>(span), read.value) << what << " width " << W << " at 0x" << std::hex << at;
            EXPECT_EQ(read.unmapped, 0u) << what << " width " << W << " at 0x" << std::hex << at;
            EXPECT_EQ(read.last_bios_word, kUnsetWord) << what << " width " << W << " at 0x" << std::hex << at;
        }
    }
    return answered;
}

}  // namespace

// The bridge reads plain cartridge ROM through the span: it must give what read<W> gives, and
// answer nothing where a device, a mapper, a game hook or the end of the image takes the read.
TEST(GbaBusFetch, PlainRomSpanIsTheReadOfItsWidth) {
    auto bios = bustest::patterned_bios();
    for (const Setting& s : kSettings) {
        Machine m;
        m.insert(bustest::patterned(0x8003));
        fill(m);
        m.bus->bios = bios.get();
        s.apply(m, *bios);
        const int answered = check_plain_rom_span<1>(*m.bus, s.what) + check_plain_rom_span<2>(*m.bus, s.what) +
                             check_plain_rom_span<4>(*m.bus, s.what);
        const std::string what = s.what;
        if (what == "plain") {
            EXPECT_GT(answered, 40) << "the span answers plain ROM in every window";
        }
        if (what == "no cartridge" || what == "bank mapper") {
            EXPECT_EQ(answered, 0) << what;
        }
        g_rom_read16_override = nullptr;
        g_rom_read32_override = nullptr;
    }
}

namespace {

// Every address of a code span that a loop fetching from it reads: both ends, and a stretch on
// either side of where it was asked.
template <unsigned W> std::vector<uint32_t> span_probes(const gba::GbaBus::CodeSpan& span, uint32_t asked) {
    std::vector<uint32_t> at = {span.base, span.base + span.size - 1};
    for (uint32_t k = 0; k < 16; ++k) {
        at.push_back(asked + k);
        at.push_back(asked - k);
    }
    std::vector<uint32_t> kept;
    for (uint32_t a : at) {
        a &= ~(W - 1);
        if (a - span.base < span.size) kept.push_back(a);
    }
    return kept;
}

// Answers how many addresses had a span.
template <unsigned W> int check_code_span(gba::GbaBus& bus, const char* what) {
    int answered = 0;
    for (uint32_t address : kAddresses) {
        const uint32_t pc = address & ~(W - 1);
        const gba::GbaBus::CodeSpan span = bus.code_span<W>(pc);
        if (span.size == 0) continue;
        ++answered;
        const auto where = [&](uint32_t at) {
            return testing::Message() << what << " width " << W << " asked at 0x" << std::hex << pc << " read at 0x"
                                      << at;
        };
        EXPECT_LT(pc - span.base, span.size) << where(pc);
        EXPECT_NE(pc >> 24, 0u) << where(pc) << ": the BIOS latches what it fetches, so it has no span";
        for (uint32_t at : span_probes<W>(span, pc)) {
            const Seen fetched = observe(bus, [&] { return bus.fetch_opcode(at, W == 2); });
            EXPECT_EQ(gba::le_load<W>(span.host + (at - span.base)), fetched.value) << where(at);
            EXPECT_EQ(fetched.unmapped, 0u) << where(at);
        }
    }
    return answered;
}

}  // namespace

// The quiet interpreted loop fetches from a code span in place of fetch_opcode: every aligned
// address it covers must give what the fetch gives, and none where a device, a mapper, a game
// hook, the GPIO port or the end of the image takes the fetch.
TEST(GbaBusFetch, CodeSpanIsTheOpcodeFetchWhereverItReaches) {
    auto bios = bustest::patterned_bios();
    for (const Setting& s : kSettings) {
        Machine m;
        m.insert(bustest::patterned(0x8003));
        fill(m);
        bios->loaded = true;
        m.bus->bios = bios.get();
        s.apply(m, *bios);
        const int answered = check_code_span<2>(*m.bus, s.what) + check_code_span<4>(*m.bus, s.what);
        const std::string what = s.what;
        if (what == "plain") {
            EXPECT_GT(answered, 40) << "work RAM and plain ROM have spans";
        }
        g_rom_read16_override = nullptr;
        g_rom_read32_override = nullptr;
    }
}
