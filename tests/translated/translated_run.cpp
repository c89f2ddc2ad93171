// One program run twice in this process from the BIOS's reset, translated (this executable is
// linked with the program's and the BIOS's translation) and with every instruction interpreted:
// at the start of every frame both runs must have the same registers, cycle count, memory and
// picture, and they must end on the same frame and result registers after the same number of
// presented frames.
//
// Built once per program, with KV_TRANSLATED_TESTROM (a file under the outside test-ROM folder)
// or KV_TRANSLATED_GUEST (a guest program of ours), KV_TRANSLATED_FRAMES, KV_TRANSLATED_RESULT_REG
// and KV_TRANSLATED_LINKED (1 when a translation is linked in).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/translated_code.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/native_ram.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "support/machine/bridge_machine.h"
#include "translated_session.h"
#include "support/files/paths.h"

namespace {

using kvtest::FrameRecord;

#ifdef KV_TRANSLATED_TESTROM
const std::string kRomName = KV_TRANSLATED_TESTROM;
std::string rom_path() { return kvtest::testrom(kRomName); }
#define KV_REQUIRE_INPUTS()                              \
    do {                                                 \
        KV_REQUIRE_TESTROM(kRomName);                    \
        KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin"); \
    } while (0)
#else
const std::string kRomName = KV_TRANSLATED_GUEST;
std::string rom_path() { return kvtest::guest(kRomName); }
#define KV_REQUIRE_INPUTS() KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin")
#endif

std::string side_by_side(const FrameRecord& a, const FrameRecord& b) {
    std::ostringstream out;
    out << std::hex;
    auto line = [&](const std::string& name, uint64_t x, uint64_t y) {
        out << (x == y ? "  " : "* ") << name << "  interpreted=0x" << x << "  translated=0x" << y << "\n";
    };
    for (int r = 0; r < 16; ++r) line("r" + std::to_string(r), a.cpu.r[r], b.cpu.r[r]);
    line("cpsr", a.cpu.cpsr, b.cpu.cpsr);
    line("cycles", a.cycles, b.cycles);
    line("memory", a.memory, b.memory);
    line("picture", a.picture, b.picture);
    return out.str();
}

class TranslatedProgram : public testing::Test {
protected:
    void SetUp() override { game_register_translated_code(); }
    void TearDown() override { kvtest::reset_bridge_state(); }
};

TEST_F(TranslatedProgram, TheBootEntriesAndTheStartVectorAreTranslated) {
    KV_REQUIRE_INPUTS();
    ASSERT_EQ(KV_TRANSLATED_LINKED, 1) << "no translation was linked although the inputs exist";
    EXPECT_EQ(runtime_has_static_entry(0x00000000, 0), 1);
    EXPECT_EQ(runtime_has_static_entry(0x08000000, 0), 1);
    uint32_t offset = 1;
    const char* name = gba_symbol_lookup(0x08000000, &offset);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "gf_start_vector");
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(std::strlen(game_translated_rom_sha1()), 40u);
}

TEST_F(TranslatedProgram, RunsFrameByFrameAsTheInterpreter) {
    KV_REQUIRE_INPUTS();
    const std::vector<uint8_t> rom = kvtest::read_bytes(rom_path());
    const std::vector<uint8_t> bios = kvtest::read_bytes(kvtest::testrom("cult-of-gba-bios/bios.bin"));
    ASSERT_FALSE(rom.empty()) << rom_path();
    const kvtest::Run interpreted = kvtest::run(rom, bios, true, KV_TRANSLATED_FRAMES);
    const kvtest::Run translated = kvtest::run(rom, bios, false, KV_TRANSLATED_FRAMES);
    EXPECT_EQ(interpreted.translated_entries, 0u) << "KELVARUNE_FORCE_INTERP alone let translated code run";
    EXPECT_GT(translated.translated_entries, 0u) << "the translated run never entered translated code";
    if (kelvarune::native_ram_templates_registered()) {
        EXPECT_GT(translated.ram_entries, 0u) << "no native-RAM template ran, although the translation has some";
    }
    // Transfers between translated functions are jumps: no chain of them outgrows the host stack.
    EXPECT_EQ(translated.stack_unwinds, 0u) << "present-in-place unwound the translated run for want of host stack";
    ASSERT_EQ(interpreted.presented, size_t{KV_TRANSLATED_FRAMES}) << "the interpreted run stopped early";
    ASSERT_EQ(translated.presented, interpreted.presented);
    ASSERT_GE(interpreted.frames.size(), size_t{KV_TRANSLATED_FRAMES} - 1);
    ASSERT_EQ(translated.frames.size(), interpreted.frames.size());
    for (size_t i = 0; i < interpreted.frames.size(); ++i) {
        ASSERT_TRUE(interpreted.frames[i] == translated.frames[i])
            << kRomName << ": frame " << i << " differs\n" << side_by_side(interpreted.frames[i], translated.frames[i]);
    }
    EXPECT_TRUE(interpreted.last_picture == translated.last_picture) << "final frames differ";
    EXPECT_EQ(std::memcmp(&interpreted.cpu, &translated.cpu, sizeof(ArmCpuState)), 0);
    std::printf("%s: frames=%zu result_r%d=0x%X pc=0x%08X translated_entries=%llu ram_entries=%llu\n",
                kRomName.c_str(), translated.presented, KV_TRANSLATED_RESULT_REG,
                translated.cpu.r[KV_TRANSLATED_RESULT_REG], translated.cpu.r[15],
                static_cast<unsigned long long>(translated.translated_entries),
                static_cast<unsigned long long>(translated.ram_entries));
}

}  // namespace
