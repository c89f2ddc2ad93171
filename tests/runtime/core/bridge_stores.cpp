// Stores through the bus bridge: the plain-memory shortcut leaves the console exactly as the
// bus's own write does, for every region and width, and still counts video writes, disturbs
// the idle-loop sites once and lets an installed observer see (and veto) the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gba/bus/gba_bus.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_idle.h"
#include "support/machine/bridge_machine.h"

using kelvarune::g_machine;

namespace {

// The video flag says whether the store must move the bus's video_writes count. The address is a
// base that the tests align down to each width.
struct StoreCase {
    const char* name;
    uint32_t address;
    bool video;
};

// Each memory at its start, its last halfword, a mirror, and the places where a store is no
// plain one: the VRAM hole, the BIOS, the cartridge, the save chip and unmapped space.
constexpr StoreCase kStoreCases[] = {
    {"ewram", 0x02000010, false},       {"ewram end", 0x0203FFFE, false}, {"ewram mirror", 0x02840122, false},
    {"iwram", 0x03000200, false},       {"iwram end", 0x03007FFE, false}, {"iwram mirror", 0x03FF7F00, false},
    {"palette", 0x05000040, true},      {"palette end", 0x050003FE, true}, {"palette mirror", 0x05000C06, true},
    {"vram", 0x06000100, true},         {"vram end", 0x06017FFE, true},   {"vram hole", 0x0601A000, true},
    {"vram mirror", 0x06020300, true},  {"oam", 0x07000008, true},        {"oam end", 0x070003FE, true},
    {"oam mirror", 0x07000A10, true},   {"bios", 0x00000100, false},      {"rom", 0x08000200, false},
    {"sram", 0x0E000010, false},        {"unmapped", 0x10000000, false},
};

// Work RAM and video memory end to end.
struct Memories {
    // The arrays lie one after another in the order arrays() gives, with no offsets kept, so of()
    // and restore() must both walk that same list.
    std::vector<uint8_t> bytes;

    static Memories of(gba::GbaBus& bus) {
        Memories m;
        for (const Array a : arrays(bus)) m.bytes.insert(m.bytes.end(), a.mem, a.mem + a.size);
        return m;
    }
    // Only the memory bytes go back. Counters such as video_writes and the idle epoch keep their
    // values, so a test has to sample them after this call.
    void restore(gba::GbaBus& bus) const {
        size_t at = 0;
        for (const Array a : arrays(bus)) {
            std::memcpy(a.mem, bytes.data() + at, a.size);
            at += a.size;
        }
    }
    struct Array {
        uint8_t* mem;
        size_t size;
    };
    // The sizes come from sizeof, so the bus members must be real arrays. The pointers lead into
    // the bus itself and are good only while it lives.
    static std::vector<Array> arrays(gba::GbaBus& bus) {
        return {{bus.ewram, sizeof bus.ewram}, {bus.iwram, sizeof bus.iwram}, {bus.palette, sizeof bus.palette},
                {bus.vram, sizeof bus.vram}, {bus.oam, sizeof bus.oam}};
    }
};

// The reference path. Narrow widths keep the low part of the value: 0xA5C3E1F7 is stored as 0xF7
// or 0xE1F7. A width other than 1, 2 or 4 stores nothing.
void bus_store(gba::GbaBus& bus, uint32_t address, unsigned width, uint32_t value) {
    if (width == 1) bus.write8(address, static_cast<uint8_t>(value));
    if (width == 2) bus.write16(address, static_cast<uint16_t>(value));
    if (width == 4) bus.write32(address, value);
}

void bridged_store(uint32_t address, unsigned width, uint32_t value) {
    if (width == 1) bus_write_u8(address, static_cast<uint8_t>(value));
    if (width == 2) bus_write_u16(address, static_cast<uint16_t>(value));
    if (width == 4) bus_write_u32(address, value);
}

// Records each store it is offered and answers true, which makes the bus drop it.
class Veto : public gba::BusWriteObserver {
public:
    bool on_bus_write(uint8_t, uint64_t, uint32_t address, uint8_t width, uint32_t, uint32_t) override {
        seen.push_back({address, width});
        return true;
    }
    struct Seen {
        uint32_t address;
        uint8_t width;
    };
    std::vector<Seen> seen;
};

class BridgeStores : public ::testing::Test {
protected:
    void SetUp() override {
        // The fill runs 3, 10, 17 and so on, modulo 256. Neighbouring bytes differ, so a store
        // that lands one byte off or writes too much changes the comparison.
        Memories pattern = Memories::of(m.bus());
        for (size_t i = 0; i < pattern.bytes.size(); ++i) pattern.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        pattern.restore(m.bus());
    }

    kvtest::BridgeMachine m;
};

TEST_F(BridgeStores, EveryRegionAndWidthStoresAsTheBusDoes) {
    gba::GbaBus& bus = m.bus();
    for (const StoreCase& c : kStoreCases) {
        for (unsigned width : {1u, 2u, 4u}) {
            // Aligning down keeps the wide stores inside the memory: 0x0203FFFE becomes 0x0203FFFC
            // for a word, the last one of EWRAM.
            const uint32_t address = c.address & ~(width - 1);
            const Memories before = Memories::of(bus);
            // The bus's own store sets the expectation, then its bytes are undone so that the
            // bridged store starts from the same memory.
            bus_store(bus, address, width, 0xA5C3E1F7u);
            const Memories expected = Memories::of(bus);
            before.restore(bus);
            // Sampled only now because the reference store may have moved these counts as well.
            const uint64_t video = bus.video_writes;
            const uint64_t epoch = g_machine.timing.idle_disturb_epoch;
            bridged_store(address, width, 0xA5C3E1F7u);
            EXPECT_TRUE(Memories::of(bus).bytes == expected.bytes) << c.name << " width " << width;
            EXPECT_EQ(bus.video_writes > video, c.video) << c.name << " width " << width;
            EXPECT_EQ(g_machine.timing.idle_disturb_epoch, epoch + 1) << c.name << " width " << width;
        }
    }
}

TEST_F(BridgeStores, AnObserverSeesEveryStoreAndMayDropIt) {
    gba::GbaBus& bus = m.bus();
    Veto veto;
    bus.observer = &veto;
    const Memories before = Memories::of(bus);
    for (const StoreCase& c : kStoreCases) {
        for (unsigned width : {1u, 2u, 4u}) {
            const uint32_t address = c.address & ~(width - 1);
            veto.seen.clear();
            bridged_store(address, width, 0x5A3C1E0Fu);
            // One report for each store, whatever the width, so a word must not arrive as two
            // halfwords. The assertion also guards the indexing below.
            ASSERT_EQ(veto.seen.size(), 1u) << c.name << " width " << width;
            EXPECT_EQ(veto.seen[0].address, address) << c.name;
            EXPECT_EQ(veto.seen[0].width, width) << c.name;
        }
    }
    // The observer is a local, while the machine belongs to the fixture and outlives the test
    // body.
    bus.observer = nullptr;
    // One comparison after all 60 stores is enough, since a single byte let through would remain
    // in memory.
    EXPECT_TRUE(Memories::of(bus).bytes == before.bytes) << "every store was dropped";
}

}  // namespace
