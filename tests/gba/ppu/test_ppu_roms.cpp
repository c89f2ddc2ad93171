// Whole programs drawing through the real bus and the PPU: outside PPU test ROMs and our own
// guest program, run by the interpreter harness; final frames checked against reviewed hashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "debug/frame_dump.h"
#include "base/crc32.h"
#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

namespace {

constexpr size_t kPictureBytes = gba::kScreenHeight * gba::kNativeRowBytes;
constexpr uint32_t kResults = 0x3FF00;  // KV_RESULTS as an EWRAM offset

// The bus, the PPU and the LCD part of the device tick: lines are drawn at HBlank and the
// frame latched at VBlank, as the execution core does. No interrupts are delivered.
class PpuConsole {
public:
    explicit PpuConsole(std::vector<uint8_t> rom) : rom_(std::move(rom)) {
        std::string error;
        EXPECT_TRUE(bios_->load_from_file(kvtest::replacement_bios_path(), "", &error)) << error;
        bus_->bios = bios_.get();
        bus_->rom = rom_.data();
        bus_->rom_size = rom_.size();
        bus_->matrix.configure(rom_.data(), rom_.size());
        bus_->io.bus = bus_.get();
        bus_->io.ppu = ppu_.get();
        // The console's LCD starts with identity BG2/BG3 matrices; the I/O model starts at zero.
        for (uint32_t reg : {0x04000020u, 0x04000026u, 0x04000030u, 0x04000036u}) bus_->write16(reg, 0x100);
        harness_.boot_cartridge();
    }

    // Runs until the PPU has completed `frames` more frames; false if the program stopped on
    // something other than a branch to itself.
    bool run_frames(uint64_t frames) {
        const uint64_t target = ppu_->frame_counter() + frames;
        while (ppu_->frame_counter() < target) {
            const kvtest::RunResult r = harness_.run(200000);
            if (r.stop == kvtest::RunResult::Stop::PcLoop) {
                tick(static_cast<uint32_t>(gba::kCyclesPerFrame));  // parked: time still passes
            } else if (r.stop != kvtest::RunResult::Stop::Budget) {
                ADD_FAILURE() << "stopped at 0x" << std::hex << r.pc << "\n" << harness_.recent_trace();
                return false;
            }
        }
        return true;
    }

    // Runs until KV_RESULTS[0] reads `value` (at most `frames` frames).
    bool run_until_result(uint32_t value, uint64_t frames) {
        for (uint64_t i = 0; i < frames; ++i) {
            if (result(0) == value) return true;
            if (!run_frames(1)) return false;
        }
        return result(0) == value;
    }

    uint32_t result(uint32_t i) const {
        const uint8_t* p = bus_->ewram + kResults + 4 * i;
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    void set_result(uint32_t i, uint32_t v) {
        for (uint32_t b = 0; b < 4; ++b) bus_->ewram[kResults + 4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }

    std::vector<uint8_t> latched() const {
        return std::vector<uint8_t>(ppu_->latched_frame(), ppu_->latched_frame() + kPictureBytes);
    }

private:
    void tick(uint32_t cycles) {
        while (cycles > 0) {
            const uint32_t step = std::min(cycles, ppu_->cycles_until_next_event());
            const uint32_t events = ppu_->tick(step, static_cast<uint16_t>(bus_->io.dispstat() >> 8));
            cycles -= step;
            if ((events & gba::kPpuHBlankStart) && ppu_->vcount() < gba::kScreenHeight)
                ppu_->render_scanline(ppu_->vcount(), bus_->io.read16(0), bus_->io.regs, bus_->vram, bus_->oam,
                                      bus_->palette);
            if (events & gba::kPpuVBlankStart) ppu_->mark_framebuffer_latched();
        }
    }

    std::vector<uint8_t> rom_;
    std::unique_ptr<gba::GbaBios> bios_ = std::make_unique<gba::GbaBios>();
    std::unique_ptr<gba::GbaBus> bus_ = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu_ = std::make_unique<gba::GbaPpu>();
    kvtest::InterpHarness harness_{*bus_, [this](uint32_t cycles) { tick(cycles); }};
};

// KV_PPU_GOLDEN_OUT=<folder> keeps every checked frame as PNG for review.
void check_frame(const std::string& name, const std::vector<uint8_t>& frame, uint32_t golden) {
    const uint32_t crc = gba::crc32(frame.data(), frame.size());
    std::string dir = ::testing::TempDir();
    if (const char* out = std::getenv("KV_PPU_GOLDEN_OUT")) dir = std::string(out) + "/";
    const std::string path = dir + "rom_" + name + ".png";
    if (crc != golden || std::getenv("KV_PPU_GOLDEN_OUT")) kelvarune::debug::write_png(path, frame.data(), 240, 160);
    EXPECT_EQ(crc, golden) << name << ": frame CRC 0x" << std::hex << crc << ", written to " << path;
}

struct RomCase {
    const char* file;
    uint32_t golden;
};

void PrintTo(const RomCase& c, std::ostream* os) { *os << c.file; }

// Frames reviewed as pictures: "Hello world!" in white on black, sixteen bands of blue from
// black, even light and dark blue vertical stripes.
class PpuTestRoms : public ::testing::TestWithParam<RomCase> {};

TEST_P(PpuTestRoms, FinalFrameMatches) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const RomCase& c = GetParam();
    PpuConsole console(kvtest::read_bytes(kvtest::testrom(std::string("jsmolka-gba-tests/ppu/") + c.file)));
    ASSERT_TRUE(console.run_frames(30));
    check_frame(c.file, console.latched(), c.golden);
}

INSTANTIATE_TEST_SUITE_P(Jsmolka, PpuTestRoms,
                         ::testing::Values(RomCase{"hello.gba", 0x52F9B8A4}, RomCase{"shades.gba", 0x57EBC4ED},
                                           RomCase{"stripes.gba", 0xFBABD04A}),
                         [](const ::testing::TestParamInfo<RomCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace

namespace {

// Frames reviewed as pictures: scrolled tiles of four kinds, a gradient inside a white frame,
// rings of palette colours around the centre.
TEST(PpuGuestProgram, DrawsInModesZeroThreeAndFour) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    PpuConsole console(kvtest::read_bytes(kvtest::guest("ppu_modes")));
    struct Step {
        const char* name;
        uint32_t golden;
    };
    const Step steps[] = {
        {"ppu_modes_mode0", 0x563700A0}, {"ppu_modes_mode3", 0xA817B7CC}, {"ppu_modes_mode4", 0xF03A5236}};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(console.run_until_result(i + 1, 600)) << steps[i].name;
        check_frame(steps[i].name, console.latched(), steps[i].golden);
        console.set_result(1, i + 1);
    }
    ASSERT_TRUE(console.run_frames(2));
    EXPECT_EQ(console.result(63), 0x600Du);
}

}  // namespace
