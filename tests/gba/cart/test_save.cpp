/*
 * Drives gba::GbaSave as SRAM, EEPROM and Flash and checks its stored bytes, its command state,
 * and the dirty flag and generation counter that record changes. Helpers turn a block, offset or
 * command into the series of bus writes a game would make; other tests call the chip's own methods
 * or set its fields. For EEPROM and Flash the order of those writes is the protocol, so a sequence
 * has to reach the bus unbroken. The last group serializes a chip and reads it back whole,
 * shortened and damaged.
 */
#include "../bus_test_support.h"

#include "base/snapshot.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using bustest::Machine;

namespace {

constexpr uint32_t kSave = 0x0E000000;
constexpr uint32_t kEeprom = 0x0D000000;

// ---- EEPROM through the bus, one bit per halfword as DMA would send them ----------------

void send_bits(gba::GbaBus& bus, const std::vector<int>& bits) {
    for (int b : bits) bus.write16(kEeprom, static_cast<uint16_t>(b));
}

// Most significant bit first: value 3 with count 6 appends 0,0,0,0,1,1. The loop test compares
// before it decrements, so the unsigned counter stops after bit 0 and a count of 0 appends
// nothing.
void append_number(std::vector<int>& bits, uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bits.push_back(static_cast<int>((value >> i) & 1));
}

// A read is 1,1, the address and a closing 0: 9 bits with a 6-bit address, 17 with a 14-bit one.
// Size detection depends on these lengths.
std::vector<int> read_request(uint32_t block, unsigned address_bits) {
    std::vector<int> bits = {1, 1};
    append_number(bits, block, address_bits);
    bits.push_back(0);
    return bits;
}

// The 64 data bits make this 73 bits long with a 6-bit address and 81 with a 14-bit one. data must
// point to 8 readable bytes.
std::vector<int> write_request(uint32_t block, unsigned address_bits, const uint8_t* data) {
    std::vector<int> bits = {1, 0};
    append_number(bits, block, address_bits);
    for (int k = 0; k < 8; ++k) append_number(bits, data[k], 8);
    bits.push_back(0);
    return bits;
}

// Reads the 68-bit answer: four dummy bits, then 8 bytes most significant bit first.
std::vector<uint8_t> read_block(gba::GbaBus& bus, uint32_t block, unsigned address_bits) {
    // The closing 0 of the request puts the chip into its reading state, so the whole request goes
    // out before the first read.
    send_bits(bus, read_request(block, address_bits));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bus.read16(kEeprom), 0u) << "dummy bit " << i;
    std::vector<uint8_t> bytes(8, 0);
    // Each read shifts the byte left and adds the new bit at the bottom, so after eight reads the
    // first one sits in bit 7.
    for (int i = 0; i < 64; ++i) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] << 1 | bus.read16(kEeprom));
    return bytes;
}

// ---- Flash command sequences through the bus ---------------------------------------------

void flash_command(gba::GbaBus& bus, uint8_t command) {
    // Two unlock writes at fixed offsets have to come before the command byte, or the chip does
    // not take it as a command.
    bus.write8(kSave + 0x5555, 0xAA);
    bus.write8(kSave + 0x2AAA, 0x55);
    bus.write8(kSave + 0x5555, command);
}

void flash_program(gba::GbaBus& bus, uint32_t offset, uint8_t value) {
    flash_command(bus, 0xA0);
    bus.write8(kSave + offset, value);
}

// Erase needs the unlock pair twice. The final write carries both the kind of erase and its
// target: offset picks the sector for 0x30 and has to be 0x5555 for 0x10, the whole chip.
void flash_erase(gba::GbaBus& bus, uint32_t offset, uint8_t command) {
    flash_command(bus, 0x80);
    bus.write8(kSave + 0x5555, 0xAA);
    bus.write8(kSave + 0x2AAA, 0x55);
    bus.write8(kSave + offset, command);
}

void flash_bank(gba::GbaBus& bus, uint8_t bank) {
    flash_command(bus, 0xB0);
    bus.write8(kSave, bank);
}

std::vector<uint8_t> payload_of(const gba::GbaSave& save) {
    kelvarune::debug::SnapshotWriter w;
    save.serialize(w);
    return w.data;
}

}  // namespace

// ---- SRAM --------------------------------------------------------------------------------

TEST(GbaSaveSram, Sizes) {
    // Pairs of size asked for and size given. Sizes other than 32 and 64 KiB become 32 KiB here,
    // even the larger 0x20000.
    const std::pair<uint64_t, uint64_t> cases[] = {{0x8000, 0x8000}, {0x10000, 0x10000}, {0x4000, 0x8000},
                                                   {0, 0x8000},      {0x20000, 0x8000}};
    for (auto [asked, got] : cases) {
        gba::GbaSave save;
        save.configure_sram(asked);
        EXPECT_TRUE(save.sram_enabled);
        EXPECT_EQ(save.sram_size, got) << asked;
        EXPECT_EQ(save.sram_bytes(), std::vector<uint8_t>(got, 0xFF)) << asked;
    }
}

TEST(GbaSaveSram, WritesThroughTheBusCountOnlyChanges) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_sram(0x8000);
    EXPECT_FALSE(save.dirty);
    // A 32 KiB chip repeats through the region: 0x8005 & 0x7FFF is 5.
    m.bus->write8(kSave + 0x8005, 0x42);
    EXPECT_EQ(save.sram[5], 0x42);
    EXPECT_TRUE(save.dirty);
    EXPECT_EQ(save.generation, 1u);
    // Cleared by hand, so that rewriting the value already stored can show that it leaves both the
    // flag and the counter alone.
    save.dirty = false;
    m.bus->write8(kSave + 5, 0x42);
    EXPECT_FALSE(save.dirty);
    EXPECT_EQ(save.generation, 1u);
    EXPECT_EQ(m.bus->read8(kSave + 0x18005), 0x42u);

    // Reconfiguring does not restart generation: two changing writes take it from 1 to 3. The wrap
    // point moves to 64 KiB, so 0x10003 lands in byte 3.
    save.configure_sram(0x10000);
    m.bus->write8(kSave + 0xFFFF, 1);
    m.bus->write8(kSave + 0x10003, 2);
    EXPECT_EQ(save.sram[0xFFFF], 1);
    EXPECT_EQ(save.sram[3], 2);
    EXPECT_EQ(save.generation, 3u);
}

TEST(GbaSaveSram, LoadsAndDisabledChip) {
    gba::GbaSave save;
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(save.load_sram_bytes(data, 4));
    EXPECT_EQ(save.sram_read(0), 0xFF);
    save.sram_write(0, 1);
    EXPECT_EQ(save.generation, 0u);
    EXPECT_TRUE(save.sram_bytes().empty());

    save.configure_sram(0x8000);
    save.sram_write(100, 9);
    EXPECT_FALSE(save.load_sram_bytes(nullptr, 4));
    const std::vector<uint8_t> big(0x8001, 7);
    EXPECT_FALSE(save.load_sram_bytes(big.data(), big.size()));
    EXPECT_EQ(save.sram[100], 9);  // a refused load changes nothing
    EXPECT_TRUE(save.dirty);
    // A short load replaces the whole chip: bytes past the four given become 0xFF, so the 9 at
    // byte 100 is gone.
    EXPECT_TRUE(save.load_sram_bytes(data, 4));
    EXPECT_FALSE(save.dirty);
    std::vector<uint8_t> expect(0x8000, 0xFF);
    std::copy(data, data + 4, expect.begin());
    EXPECT_EQ(save.sram_bytes(), expect);
    // Null is accepted when the length is 0, and the chip is then filled with 0xFF.
    EXPECT_TRUE(save.load_sram_bytes(nullptr, 0));
    EXPECT_EQ(save.sram_bytes(), std::vector<uint8_t>(0x8000, 0xFF));
}

// ---- EEPROM ------------------------------------------------------------------------------

TEST(GbaSaveEeprom, Geometry) {
    struct Case {
        uint64_t asked, size;
        uint32_t bits, mask;
    };
    // The mask is the number of 8-byte blocks less one: 1024 / 8 - 1 = 127. Up to 512 bytes the
    // address has 6 bits, above that 14; 0 and 9000 become 8192 bytes.
    const Case cases[] = {{512, 512, 6, 63}, {8192, 8192, 14, 1023}, {0, 8192, 14, 1023},
                          {9000, 8192, 14, 1023}, {1024, 1024, 14, 127}, {64, 64, 6, 7}};
    for (const Case& c : cases) {
        gba::GbaSave save;
        save.configure_eeprom(c.asked);
        EXPECT_EQ(save.eeprom_size, c.size) << c.asked;
        EXPECT_EQ(save.eeprom_address_bits, c.bits) << c.asked;
        EXPECT_EQ(save.eeprom_address_mask, c.mask) << c.asked;
        EXPECT_EQ(save.eeprom_bytes(), std::vector<uint8_t>(c.size, 0xFF)) << c.asked;
    }
}

TEST(GbaSaveEeprom, SmallChipReadOfBlock3) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_eeprom(512);
    const std::vector<uint8_t> image = bustest::patterned(512);
    ASSERT_TRUE(save.load_eeprom_bytes(image.data(), image.size()));
    // Read command 1,1, block 3 as 000011, closing 0. Block 3 starts at byte 3 * 8 = 24, so the
    // answer holds bytes 24 to 31.
    send_bits(*m.bus, {1, 1, 0, 0, 0, 0, 1, 1, 0});
    EXPECT_TRUE(save.eeprom_reading);
    std::vector<int> answer;
    for (int i = 0; i < 68; ++i) answer.push_back(m.bus->read16(kEeprom));
    std::vector<int> expect = {0, 0, 0, 0};
    for (int k = 24; k < 32; ++k) append_number(expect, image[k], 8);
    EXPECT_EQ(answer, expect);
    EXPECT_EQ(m.bus->read16(kEeprom), 1u);  // the 69th bit: the read is over
    EXPECT_FALSE(save.eeprom_reading);
}

TEST(GbaSaveEeprom, WriteRequestsStoreAndCountChanges) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_eeprom(512);
    const uint8_t data[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // Block 63 is the last on this chip: 63 * 8 = 504, so bytes 504 to 511 are written.
    const std::vector<int> request = write_request(63, 6, data);
    ASSERT_EQ(request.size(), 73u);
    send_bits(*m.bus, request);
    EXPECT_TRUE(save.eeprom_bits.empty());
    for (int k = 0; k < 8; ++k) EXPECT_EQ(save.eeprom[504 + k], data[k]);
    EXPECT_TRUE(save.dirty);
    const uint64_t generation = save.generation;
    // The same request again stores identical bytes, which must count as no change. The counter is
    // compared with its earlier value, not a fixed number.
    save.dirty = false;
    send_bits(*m.bus, request);
    EXPECT_FALSE(save.dirty);
    EXPECT_EQ(save.generation, generation);
    EXPECT_EQ(read_block(*m.bus, 63, 6), std::vector<uint8_t>(data, data + 8));
}

TEST(GbaSaveEeprom, MalformedRequestsAreDropped) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_eeprom(512);
    // A lone 0 is kept, because the command takes two bits and is judged only at the second.
    send_bits(*m.bus, {0});
    EXPECT_EQ(save.eeprom_bits.size(), 1u);
    send_bits(*m.bus, {1});  // command 01: dropped after its second bit
    EXPECT_TRUE(save.eeprom_bits.empty());
    // A write request ends a read in progress.
    send_bits(*m.bus, read_request(1, 6));
    EXPECT_TRUE(save.eeprom_reading);
    const uint8_t data[8] = {};
    send_bits(*m.bus, write_request(2, 6, data));
    EXPECT_FALSE(save.eeprom_reading);
    EXPECT_EQ(m.bus->read16(kEeprom), 1u);
    // A disabled chip takes nothing and answers 1.
    gba::GbaSave off;
    off.eeprom_write_bit(1);
    EXPECT_TRUE(off.eeprom_bits.empty());
    EXPECT_EQ(off.eeprom_read_bit(), 1u);
}

// Random traffic against a plain model of the chip, on both sizes.
TEST(GbaSaveEeprom, RandomTrafficMatchesAModel) {
    for (uint64_t size : {512u, 8192u}) {
        Machine m;
        gba::GbaSave& save = m.bus->save;
        save.configure_eeprom(size);
        const unsigned bits = size == 512 ? 6 : 14;
        std::vector<uint8_t> model(size, 0xFF);
        std::mt19937 rng(static_cast<uint32_t>(size));
        for (int step = 0; step < 200; ++step) {
            // Stays below the block count, 64 or 1024, so no address wraps and block * 8 is a
            // valid model index.
            const uint32_t block = rng() % (size / 8);
            if (rng() % 2) {
                uint8_t data[8];
                for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
                send_bits(*m.bus, write_request(block, bits, data));
                std::copy(data, data + 8, model.begin() + block * 8);
            } else {
                EXPECT_EQ(read_block(*m.bus, block, bits),
                          std::vector<uint8_t>(model.begin() + block * 8, model.begin() + block * 8 + 8));
            }
        }
        // The final comparison of the whole chip also finds stray writes to blocks that no later
        // read visited.
        EXPECT_EQ(save.eeprom_bytes(), model) << size;
    }
}

TEST(GbaSaveEeprom, AddressBitsAboveTheMaskWrap) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_eeprom(8192);
    const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    send_bits(*m.bus, write_request(0x3C05, 14, data));  // & 1023 = block 5
    EXPECT_EQ(save.eeprom[40], 9);
    // The finished request has emptied the bit buffer, so there is no address to report. The
    // partial one below has its address before the closing bit.
    EXPECT_EQ(save.command_address(), 0u);
    std::vector<int> partial = {1, 1};
    append_number(partial, 0x0123, 14);
    send_bits(*m.bus, partial);  // no stop bit yet
    EXPECT_EQ(save.command_address(), 0x123u);
}

TEST(GbaSaveEeprom, SizeFromTheGamesRequests) {
    gba::GbaSave save;
    EXPECT_FALSE(save.eeprom_observe_request_length(9));
    save.configure_eeprom(8192);
    save.eeprom[10] = 1;
    save.eeprom[600] = 2;
    // 17 and 81 fit the 14-bit address already in use and 10 matches no request form, so the size
    // stays and the result is false.
    EXPECT_FALSE(save.eeprom_observe_request_length(17));
    EXPECT_FALSE(save.eeprom_observe_request_length(81));
    EXPECT_FALSE(save.eeprom_observe_request_length(10));
    // Nine bits imply a 6-bit address, so the chip shrinks to 512 bytes. Byte 10 survives; byte
    // 600 now lies outside and becomes 0xFF.
    EXPECT_TRUE(save.eeprom_observe_request_length(9));
    EXPECT_EQ(save.eeprom_size, 512u);
    EXPECT_EQ(save.eeprom_address_bits, 6u);
    EXPECT_EQ(save.eeprom_address_mask, 63u);
    EXPECT_EQ(save.eeprom[10], 1);
    EXPECT_EQ(save.eeprom[600], 0xFF);
    EXPECT_FALSE(save.eeprom_observe_request_length(73));
    save.eeprom[500] = 3;
    // 81 bits imply a 14-bit address, so the chip grows back. The first 512 bytes are kept, but
    // byte 600 does not regain its 2.
    EXPECT_TRUE(save.eeprom_observe_request_length(81));
    EXPECT_EQ(save.eeprom_size, 8192u);
    EXPECT_EQ(save.eeprom_address_mask, 1023u);
    EXPECT_EQ(save.eeprom[500], 3);
    EXPECT_EQ(save.eeprom[600], 0xFF);
}

// Channel 3 DMA is how a game speaks to the chip; the first request also fixes its size.
TEST(GbaSaveEeprom, DmaRequestThroughTheIoBlock) {
    Machine m;
    gba::GbaBus& bus = *m.bus;
    bus.io.bus = &bus;
    bus.save.configure_eeprom(8192);
    // Six address bits disagree with the 8192-byte setting, so the chip has to shrink before a
    // 9-bit request can be complete.
    const std::vector<int> request = read_request(3, 6);
    for (size_t i = 0; i < request.size(); ++i) bus.write16(0x02000000 + 2 * i, static_cast<uint16_t>(request[i]));
    testing::internal::CaptureStderr();
    // Source and destination go first, because the last write starts the transfer: bit 31 enables
    // the channel and the low half holds the count, 9 halfwords.
    bus.write32(0x040000D4, 0x02000000);
    bus.write32(0x040000D8, kEeprom);
    bus.write32(0x040000DC, 0x80000000u | static_cast<uint32_t>(request.size()));
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "[kelvarune:save] EEPROM part taken from the game's requests: 4 Kbit (9-bit request, 512 bytes)\n");
    EXPECT_EQ(bus.save.eeprom_size, 512u);
    EXPECT_TRUE(bus.save.eeprom_reading);
    EXPECT_EQ(bus.save.eeprom_read_base, 24u);
}

TEST(GbaSaveEeprom, Loads) {
    gba::GbaSave save;
    const std::vector<uint8_t> data(512, 0x11);
    EXPECT_FALSE(save.load_eeprom_bytes(data.data(), data.size()));
    save.configure_eeprom(512);
    EXPECT_FALSE(save.load_eeprom_bytes(nullptr, 1));
    const std::vector<uint8_t> big(513, 0x22);
    EXPECT_FALSE(save.load_eeprom_bytes(big.data(), big.size()));
    // Leaves a request half sent, to show that a successful load discards the pending bit.
    save.eeprom_write_bit(1);
    EXPECT_TRUE(save.load_eeprom_bytes(data.data(), 100));
    EXPECT_TRUE(save.eeprom_bits.empty());
    std::vector<uint8_t> expect(512, 0xFF);
    std::fill(expect.begin(), expect.begin() + 100, 0x11);
    EXPECT_EQ(save.eeprom_bytes(), expect);
    EXPECT_EQ(save.eeprom[600], 0xFF);
}

// ---- Flash -------------------------------------------------------------------------------

TEST(GbaSaveFlash, Sizes) {
    // 64 and 128 KiB are kept, while 0x8000 and 0 become 128 KiB. Bank count and device id follow
    // the resulting size, not the one asked for.
    const std::pair<uint64_t, uint64_t> cases[] = {{0x10000, 0x10000}, {0x20000, 0x20000}, {0x8000, 0x20000}, {0, 0x20000}};
    for (auto [asked, got] : cases) {
        gba::GbaSave save;
        save.configure_flash(asked);
        EXPECT_EQ(save.flash_size, got) << asked;
        EXPECT_EQ(save.flash_banks, got == 0x10000 ? 1u : 2u) << asked;
        EXPECT_EQ(save.flash_device_id, got == 0x10000 ? 0x1C : 0x09) << asked;
        EXPECT_EQ(save.flash_maker_id, 0xC2) << asked;
        EXPECT_EQ(save.flash_bytes(), std::vector<uint8_t>(got, 0xFF)) << asked;
    }
}

TEST(GbaSaveFlash, IdMode) {
    for (uint64_t size : {0x10000u, 0x20000u}) {
        Machine m;
        m.bus->save.configure_flash(size);
        m.bus->save.flash[0] = 0x12;
        flash_command(*m.bus, 0x90);
        EXPECT_EQ(m.bus->read8(kSave), 0xC2u);
        EXPECT_EQ(m.bus->read8(kSave + 1), size == 0x10000 ? 0x1Cu : 0x09u);
        EXPECT_EQ(m.bus->read8(kSave + 2), 0xFFu);
        // A halfword read repeats the one addressed byte in both halves, so 0x1C reads as 0x1C1C.
        EXPECT_EQ(m.bus->read16(kSave + 1), size == 0x10000 ? 0x1C1Cu : 0x0909u);
        m.bus->write8(kSave + 0x1234, 0xF0);  // any address
        EXPECT_EQ(m.bus->read8(kSave), 0x12u);
    }
}

TEST(GbaSaveFlash, ProgramReplacesTheByte) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_flash(0x10000);
    flash_program(*m.bus, 0x0100, 0xF0);  // 0xF0 is data inside a program command
    EXPECT_EQ(save.flash[0x100], 0xF0);
    // Programming stores the value as given and does not merely clear bits: 0xF0 & 0x0F would
    // leave 0, but 0x0F is expected.
    flash_program(*m.bus, 0x0100, 0x0F);
    EXPECT_EQ(save.flash[0x100], 0x0F);
    EXPECT_EQ(save.generation, 2u);
    flash_program(*m.bus, 0x0100, 0x0F);
    EXPECT_EQ(save.generation, 2u);
    flash_program(*m.bus, 0x1FFFF, 0x33);  // only offset & 0xFFFF counts
    EXPECT_EQ(save.flash[0xFFFF], 0x33);
    EXPECT_EQ(m.bus->read8(kSave + 0x100), 0x0Fu);
    EXPECT_EQ(m.bus->read32(kSave + 0x10100), 0x0F0F0F0Fu);
    // A broken sequence programs nothing.
    m.bus->write8(kSave + 0x5555, 0xAA);
    // One past the second unlock address, so the sequence is dropped here and the 0xA0 and 0x44
    // after it belong to no command.
    m.bus->write8(kSave + 0x2AAB, 0x55);
    m.bus->write8(kSave + 0x5555, 0xA0);
    m.bus->write8(kSave + 0x200, 0x44);
    EXPECT_EQ(save.flash[0x200], 0xFF);
    EXPECT_EQ(save.flash_state, gba::GbaSave::kFlashIdle);
}

TEST(GbaSaveFlash, ChipAndSectorErase) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_flash(0x10000);
    const std::vector<uint8_t> image = bustest::patterned(0x10000);
    ASSERT_TRUE(save.load_flash_bytes(image.data(), image.size()));
    flash_erase(*m.bus, 0x3000, 0x30);
    for (uint32_t i = 0; i < 0x10000; ++i)
        ASSERT_EQ(save.flash[i], i >= 0x3000 && i < 0x4000 ? 0xFF : image[i]) << i;
    EXPECT_TRUE(save.dirty);
    flash_erase(*m.bus, 0x3456, 0x30);  // the sector of any address in it
    EXPECT_EQ(save.generation, 2u);     // an erase counts even when nothing changed
    flash_erase(*m.bus, 0x5555, 0x10);
    EXPECT_EQ(save.flash_bytes(), std::vector<uint8_t>(0x10000, 0xFF));
    EXPECT_EQ(save.generation, 3u);
    flash_erase(*m.bus, 0x1234, 0x10);  // chip erase needs 0x5555
    EXPECT_EQ(save.generation, 3u);
}

TEST(GbaSaveFlash, BankSelectOn128KiB) {
    Machine m;
    gba::GbaSave& save = m.bus->save;
    save.configure_flash(0x20000);
    const std::vector<uint8_t> image = bustest::patterned(0x20000);
    ASSERT_TRUE(save.load_flash_bytes(image.data(), image.size()));
    // Bank 1 maps the upper 64 KiB: offset 0x10 reads byte 0x10010. The erase and program below
    // move likewise, 0x3000 to 0x13000 and 0x20 to 0x10020.
    flash_bank(*m.bus, 1);
    EXPECT_EQ(save.flash_bank, 1);
    EXPECT_EQ(m.bus->read8(kSave + 0x10), image[0x10010]);
    flash_erase(*m.bus, 0x3000, 0x30);
    for (uint32_t i = 0; i < 0x20000; ++i)
        ASSERT_EQ(save.flash[i], i >= 0x13000 && i < 0x14000 ? 0xFF : image[i]) << i;
    flash_program(*m.bus, 0x20, 0x77);
    EXPECT_EQ(save.flash[0x10020], 0x77);
    flash_bank(*m.bus, 2);  // only bit 0 selects
    EXPECT_EQ(save.flash_bank, 0);
    EXPECT_EQ(m.bus->read8(kSave + 0x10), image[0x10]);

    // With a single bank, asking for bank 1 leaves bank 0 selected.
    Machine small;
    small.bus->save.configure_flash(0x10000);
    flash_bank(*small.bus, 1);
    EXPECT_EQ(small.bus->save.flash_bank, 0);
}

TEST(GbaSaveFlash, LoadsAndDisabledChip) {
    gba::GbaSave save;
    EXPECT_EQ(save.flash_read(0), 0xFF);
    save.flash_write(0x5555, 0xAA);
    EXPECT_EQ(save.flash_state, gba::GbaSave::kFlashIdle);
    save.configure_flash(0x10000);
    const std::vector<uint8_t> half(0x8000, 0x5A);
    // Puts the chip in the middle of a program command and in id mode, so the load can be seen to
    // reset both.
    save.flash_state = gba::GbaSave::kFlashProgram;
    save.flash_id_mode = true;
    EXPECT_TRUE(save.load_flash_bytes(half.data(), half.size()));
    EXPECT_EQ(save.flash_state, gba::GbaSave::kFlashIdle);
    EXPECT_FALSE(save.flash_id_mode);
    EXPECT_EQ(save.flash[0x7FFF], 0x5A);
    EXPECT_EQ(save.flash[0x8000], 0xFF);
    const std::vector<uint8_t> big(0x10001, 0);
    EXPECT_FALSE(save.load_flash_bytes(big.data(), big.size()));
    EXPECT_EQ(save.flash[0], 0x5A);
}

// ---- SAV0 --------------------------------------------------------------------------------

namespace {

// One chip of every kind in use, each with something in it.
gba::GbaSave busy_chip() {
    // The EEPROM is left with three bits of an unfinished read request and the Flash in
    // kFlashCommand with bank 1 selected, so a snapshot has to carry protocol state as well as
    // stored bytes.
    gba::GbaSave save;
    save.configure_eeprom(512);
    save.eeprom[7] = 0x77;
    save.eeprom_write_bit(1);
    save.eeprom_write_bit(1);
    save.eeprom_write_bit(0);
    save.configure_flash(0x20000);
    save.flash[0x10005] = 0x55;
    save.flash_bank = 1;
    save.flash_state = gba::GbaSave::kFlashCommand;
    save.configure_sram(0x8000);
    save.sram_write(3, 0x33);
    return save;
}

}  // namespace

TEST(GbaSaveSnapshot, RoundTrip) {
    const gba::GbaSave a = busy_chip();
    const std::vector<uint8_t> saved = payload_of(a);
    gba::GbaSave b;
    // Unlike the source's own count, to show that loading leaves the receiver's generation alone.
    b.generation = 40;
    kelvarune::debug::SnapshotReader r(saved.data(), saved.size());
    ASSERT_TRUE(b.deserialize(r));
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(payload_of(b), saved);
    EXPECT_EQ(b.generation, 40u);
    EXPECT_TRUE(b.dirty);
    EXPECT_EQ(b.eeprom_bits, (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(b.flash[0x10005], 0x55);
    EXPECT_EQ(b.sram[3], 0x33);
}

TEST(GbaSaveSnapshot, ShorterFormsKeepTheLaterChips) {
    const std::vector<uint8_t> saved = payload_of(busy_chip());
    // Section lengths, field by field. The EEPROM section stores 8192 bytes even for a 512-byte
    // chip, and the 3 is one byte per pending bit. It ends at 8226, and the Flash section at
    // 139320.
    const size_t eeprom_part = 1 + 1 + 8 + 4 + 4 + 8192 + 4 + 3 + 1 + 4 + 4;
    const size_t flash_part = eeprom_part + 1 + 8 + 4 + 5 + 4 + 0x20000;
    ASSERT_EQ(saved.size(), flash_part + 1 + 8 + 4 + 0x8000);
    // A payload may stop exactly at the end of a section. Chips without a section keep what they
    // had, so live starts with different sizes and bytes to tell restored from kept.
    for (size_t length : {eeprom_part, flash_part}) {
        gba::GbaSave live;
        live.configure_flash(0x10000);
        live.flash[1] = 0x11;
        live.configure_sram(0x10000);
        live.sram[2] = 0x22;
        kelvarune::debug::SnapshotReader r(saved.data(), length);
        ASSERT_TRUE(live.deserialize(r)) << length;
        EXPECT_EQ(live.eeprom_size, 512u);
        EXPECT_EQ(live.eeprom[7], 0x77);
        EXPECT_EQ(live.sram_size, 0x10000u) << length;
        EXPECT_EQ(live.sram[2], 0x22) << length;
        if (length == eeprom_part) {
            EXPECT_EQ(live.flash_size, 0x10000u);
            EXPECT_EQ(live.flash[1], 0x11);
        } else {
            EXPECT_EQ(live.flash_size, 0x20000u);
            EXPECT_EQ(live.flash[0x10005], 0x55);
        }
    }
}

TEST(GbaSaveSnapshot, TruncatedOrCorruptPayloadsAreRefused) {
    const std::vector<uint8_t> saved = payload_of(busy_chip());
    std::vector<std::vector<uint8_t>> bad;
    // Apart from the empty one, these stop inside a section: 8220 is 6 bytes short of the EEPROM
    // section's end, 9000 falls within Flash, and the last keeps the SRAM header without its
    // 0x8000 bytes.
    for (size_t length : {size_t{0}, size_t{5}, size_t{9000}, size_t{8220}, saved.size() - 1, saved.size() - 0x8000})
        bad.emplace_back(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(length));
    // Changes four bytes in a fresh copy, low byte first, so each payload has one fault. 9000 is
    // 0x2328 and is stored as 0x28, 0x23, 0, 0.
    auto poke32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> p = saved;
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
        bad.push_back(p);
    };
    poke32(8210, 0xFFFFFFFF);  // pending-bit count far beyond the section
    poke32(2, 9000);           // EEPROM size above its 8 KiB of storage
    poke32(10, 40);            // address bits beyond any chip
    for (const auto& p : bad) {
        gba::GbaSave live;
        live.configure_sram(0x8000);
        live.sram[0] = 0x99;
        live.generation = 3;
        kelvarune::debug::SnapshotReader r(p.data(), p.size());
        EXPECT_FALSE(live.deserialize(r)) << p.size();
        EXPECT_TRUE(live.sram_enabled);
        // Refusal is all or nothing: with only the last byte cut off, the EEPROM section is
        // complete, yet it must not reach the live chip.
        EXPECT_FALSE(live.eeprom_enabled);
        EXPECT_EQ(live.sram[0], 0x99);
        EXPECT_EQ(live.generation, 3u);
    }
}
