/*
 * Puts one instruction at a chosen address, points the program counter at it and checks whether
 * multiplayer_slice_safe accepts it. The fixture owns the bus, a small ROM and the CPU state, and
 * its helper writes the opcode and selects the instruction set before asking. Tests set the base,
 * index and stack registers first, because the answer for a load or store depends on the address
 * those registers form.
 */
#include "runtime/core/multiplayer_slice.h"

#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The T bit of the CPSR, set while the CPU runs Thumb code.
constexpr uint32_t kThumb = 0x20;
constexpr uint32_t kCode = 0x03000100;  // IWRAM

class SliceSafety : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus gets a bare pointer into this vector, so it must not be resized afterwards. At
        // 0x200 bytes, 0x08000200 is the first address past the image.
        rom_.assign(0x200, 0);
        bus_->rom = rom_.data();
        bus_->rom_size = rom_.size();
        cpu_.cpsr = 0x1F;
    }

    static void put(uint8_t* p, uint32_t value, uint32_t width) {
        // Low byte first, as the CPU reads it: 0xB510 becomes 0x10, 0xB5. Going byte by byte also
        // allows the misaligned addresses some tests use.
        for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Places one instruction at `pc` in IWRAM, EWRAM or the ROM image and asks about it.
    bool safe(uint32_t pc, uint32_t opcode, bool thumb) {
        const uint32_t width = thumb ? 2 : 4;
        const uint32_t region = pc >> 24;
        if (region == 0x03) put(bus_->iwram + (pc & 0x7FFF), opcode, width);
        if (region == 0x02) put(bus_->ewram + (pc & 0x3FFFF), opcode, width);
        // An opcode that would not fit in the image is not written, but the question is still
        // asked, as are those for regions with no branch here.
        if (region == 0x08 && (pc & 0x1FFFFFF) + width <= rom_.size()) put(rom_.data() + (pc & 0x1FFFFFF), opcode, width);
        cpu_.r[15] = pc;
        cpu_.cpsr = thumb ? (cpu_.cpsr | kThumb) : (cpu_.cpsr & ~kThumb);
        return kelvarune::multiplayer_slice_safe(*bus_, cpu_);
    }

    std::unique_ptr<gba::GbaBus> bus_ = std::make_unique<gba::GbaBus>();
    std::vector<uint8_t> rom_;
    ArmCpuState cpu_{};
};

}  // namespace

TEST_F(SliceSafety, ThumbInstructionsByKindAndAddress) {
    struct Case {
        const char* what;
        uint16_t opcode;
        uint32_t r1, sp;
        bool safe;
    };
    // Loads and stores here have offset zero, so r1 is the address itself. The push of two
    // registers takes 8 bytes: from 0x02000004 it starts at 0x01FFFFFC, outside EWRAM.
    const Case cases[] = {
        {"lsl r0, r0, #0", 0x0000, 0, 0, true},
        {"bx r0 (below 0x4800)", 0x4700, 0, 0, true},
        {"ldr r0, [r1] from IWRAM", 0x6808, 0x03001000, 0, true},
        {"ldr r0, [r1] from I/O", 0x6808, 0x04000130, 0, false},
        {"ldr r0, [r1] from the GPIO port", 0x6808, 0x080000C4, 0, false},
        {"ldr r0, [r1] from ROM", 0x6808, 0x08000100, 0, true},
        {"ldr r0, [r1] from SRAM", 0x6808, 0x0E000000, 0, false},
        {"str r0, [r1] to EWRAM", 0x6008, 0x02000010, 0, true},
        {"str r0, [r1] to ROM", 0x6008, 0x08000100, 0, false},
        {"push {r4, lr} on the IWRAM stack", 0xB510, 0, 0x03007F00, true},
        {"push {r4, lr} below EWRAM", 0xB510, 0, 0x02000004, false},
        {"swi 5", 0xDF05, 0, 0, false},
        {"b .", 0xE7FE, 0, 0, true},
        {"bl (first half)", 0xF000, 0, 0, true},
        {"bl (second half)", 0xF800, 0, 0, true},
    };
    for (const Case& c : cases) {
        cpu_.r[1] = c.r1;
        cpu_.r[13] = c.sp;
        EXPECT_EQ(safe(kCode, c.opcode, true), c.safe) << c.what;
    }
}

TEST_F(SliceSafety, ArmInstructionsByKindAndAddress) {
    struct Case {
        const char* what;
        uint32_t opcode;
        uint32_t r1, r2;
        bool safe;
    };
    // The shifted index counts: 0x03000000 + (0x100 << 2) is 0x03000400, still IWRAM. A swap also
    // writes, so ROM is refused for it.
    const Case cases[] = {
        {"mov r0, r1", 0xE1A00001, 0, 0, true},
        {"mul r0, r1, r2", 0xE0000291, 0, 0, true},
        {"mrs r0, cpsr", 0xE10F0000, 0, 0, true},
        {"ldr r0, [r1, r2, lsl #2] in IWRAM", 0xE7910102, 0x03000000, 0x100, true},
        {"ldr r0, [r1, r2, lsl #2] in I/O", 0xE7910102, 0x04000000, 0x1, false},
        {"swp r0, r2, [r1] in IWRAM", 0xE1010092, 0x03000010, 0, true},
        {"swp r0, r2, [r1] in ROM", 0xE1010092, 0x08000010, 0, false},
        {"stmdb sp!, {r0-r3}", 0xE92D000F, 0, 0, true},
        {"swi 0", 0xEF000000, 0, 0, false},
        {"bx r0", 0xE12FFF10, 0, 0, false},
        {"undefined", 0xE7F000F0, 0, 0, false},
    };
    // Only the stmdb row uses the stack pointer; its four words start at 0x03007EF0.
    cpu_.r[13] = 0x03007F00;
    for (const Case& c : cases) {
        cpu_.r[1] = c.r1;
        cpu_.r[2] = c.r2;
        EXPECT_EQ(safe(kCode, c.opcode, false), c.safe) << c.what;
    }
}

TEST_F(SliceSafety, PcRelativeLiteralInRom) {
    // The base is the instruction's address plus 4, so the literal is read at 0x08000108, inside
    // the image.
    EXPECT_TRUE(safe(0x08000100, 0x4801, true));  // ldr r0, [pc, #4]
}

// The opcodes are ones accepted at kCode in the tests above, so a refusal here comes from the
// address alone.
TEST_F(SliceSafety, CodeOnlyFromPlacesThatHoldIt) {
    EXPECT_FALSE(safe(kCode + 1, 0x0000, true)) << "misaligned Thumb";
    EXPECT_FALSE(safe(kCode + 2, 0xE1A00001, false)) << "misaligned ARM";
    EXPECT_TRUE(safe(0x02000100, 0x0000, true)) << "EWRAM";
    EXPECT_FALSE(safe(0x04000000, 0x0000, true)) << "I/O";
    EXPECT_FALSE(safe(0x06000000, 0x0000, true)) << "VRAM";
    EXPECT_FALSE(safe(0x08000200, 0x0000, true)) << "past the ROM image";
    EXPECT_FALSE(safe(0x00000100, 0x0000, true)) << "BIOS not loaded";
}

TEST_F(SliceSafety, BiosCodeWhenLoaded) {
    // The helper does not write BIOS memory, so the code bytes, T bit and program counter are set
    // by hand. The bus holds only a raw pointer, so this object must outlive both queries.
    auto bios = std::make_unique<gba::GbaBios>();
    bios->loaded = true;
    bios->image[0x100] = 0x05;  // swi 5 (0xDF05)
    bios->image[0x101] = 0xDF;
    bios->image[0x102] = 0x00;  // lsl r0, r0, #0
    bios->image[0x103] = 0x00;
    bus_->bios = bios.get();
    cpu_.cpsr |= kThumb;
    cpu_.r[15] = 0x100;
    EXPECT_FALSE(kelvarune::multiplayer_slice_safe(*bus_, cpu_));
    cpu_.r[15] = 0x102;
    EXPECT_TRUE(kelvarune::multiplayer_slice_safe(*bus_, cpu_));
}
