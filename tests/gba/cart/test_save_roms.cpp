// The outside save-chip test programs, run by the interpreter on the modelled bus.
#include "../bus_test_support.h"

#include "gba/ppu/gba_ppu.h"
#include "gba/cart/gba_rom_header.h"
#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The chip the session would configure from the ROM's signature.
void configure_save(gba::GbaSave& save, gba::SaveType type) {
    switch (type) {
    case gba::SaveType::Sram: save.configure_sram(0x8000); break;
    case gba::SaveType::Flash64: save.configure_flash(0x10000); break;
    case gba::SaveType::Flash128: save.configure_flash(0x20000); break;
    case gba::SaveType::Eeprom: save.configure_eeprom(0x2000); break;
    case gba::SaveType::Unknown: break;
    }
}

// The model differs from the console on purpose in two places these programs check: with no
// chip the save region reads 0 (the console's undriven bus gives 0xFF, test 1 of none.gba), and
// a halfword store keeps the value's low byte whatever the address lane (test 6 of the others).
// Every test before those passes.
struct RomCase {
    const char* file;
    gba::SaveType type;
    uint32_t first_failure;
};

class JsmolkaSaveRoms : public ::testing::TestWithParam<RomCase> {};

// The programs park on a branch to themselves with the first failing test's number in R12.
TEST_P(JsmolkaSaveRoms, FirstFailureIsTheModelsOwnChoice) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const RomCase& c = GetParam();
    bustest::Machine m;
    m.insert(kvtest::read_bytes(kvtest::testrom(std::string("jsmolka-gba-tests/save/") + c.file)));
    ASSERT_GT(m.rom.size(), 0xC0u);
    const gba::RomHeader header = gba::parse_rom(m.rom.data(), m.rom.size());
    ASSERT_TRUE(header.valid) << header.error;
    ASSERT_EQ(header.save_type, c.type);
    configure_save(m.bus->save, header.save_type);
    gba::GbaBios bios;
    ASSERT_TRUE(bios.load_from_file(kvtest::replacement_bios_path(), ""));
    m.bus->bios = &bios;
    m.bus->io.bus = m.bus.get();
    // The programs wait for VBlank before they draw their verdict, so the LCD's timing runs.
    auto ppu = std::make_unique<gba::GbaPpu>();
    m.bus->io.ppu = ppu.get();
    auto tick = [&](uint32_t cycles) {
        while (cycles > 0) {
            const uint32_t step = std::min(cycles, ppu->cycles_until_next_event());
            ppu->tick(step, static_cast<uint16_t>(m.bus->io.dispstat() >> 8));
            cycles -= step;
        }
    };

    kvtest::InterpHarness harness(*m.bus, tick);
    harness.boot_cartridge();
    const kvtest::RunResult run = harness.run(20'000'000);
    ASSERT_EQ(run.stop, kvtest::RunResult::Stop::PcLoop) << harness.recent_trace();
    EXPECT_EQ(harness.cpu().r[12], c.first_failure) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Save, JsmolkaSaveRoms,
                         ::testing::Values(RomCase{"none.gba", gba::SaveType::Unknown, 1},
                                           RomCase{"sram.gba", gba::SaveType::Sram, 6},
                                           RomCase{"flash64.gba", gba::SaveType::Flash64, 6},
                                           RomCase{"flash128.gba", gba::SaveType::Flash128, 6}),
                         [](const ::testing::TestParamInfo<RomCase>& info) {
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
