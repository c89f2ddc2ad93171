// The overlay source of one guest function: its fixed head, the exports, the translated body
// with the mod entry test.
#include <gtest/gtest.h>

#include <cstdio>

#include "overlay_fixture.h"
#include "runtime/recompiler/function_finder.h"
#include "runtime/selfheal/overlay_emit.h"
#include "support/session/run_program.h"

namespace {

using namespace kvtest;

uint32_t finder_end(const std::vector<uint8_t>& rom, uint32_t pc, bool thumb) {
    kelvarune::FunctionFinder finder(rom.data(), rom.size(), kRomBase);
    kelvarune::FunctionSeed seed;
    seed.address = pc;
    seed.mode = thumb ? kelvarune::CpuMode::Thumb : kelvarune::CpuMode::Arm;
    finder.add_seed(seed);
    finder.run(256);
    for (const kelvarune::Function& f : finder.functions)
        if (f.entry == pc && f.mode == seed.mode) return f.end;
    return 0;
}

std::string format(const char* pattern, uint32_t pc, const char* mode, uint32_t end) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, pc, mode, end);
    return buf;
}

TEST(OverlaySource, HeadExportsAndBodyOfArmAndThumbFunctions) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    for (const auto& [name, thumb] : {std::pair{"cg_arm_sum", false}, std::pair{"cg_thumb_sum_to", true}}) {
        const uint32_t pc = g.address(name);
        uint32_t end = 0;
        const std::string text = kelvarune::emit_overlay_c(pc, thumb, g.rom().data(), g.rom().size(), kRomBase, &end);
        const std::vector<std::string> lines = lines_of(text);
        ASSERT_GT(lines.size(), 21u) << name;
        EXPECT_EQ(end, finder_end(g.rom(), pc, thumb)) << name;
        EXPECT_GT(end, pc) << name;
        EXPECT_EQ(lines[0], "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.");
        EXPECT_EQ(lines[1], format("// function 0x%08X mode=%s end=0x%08X", pc, thumb ? "thumb" : "arm", end));
        EXPECT_EQ(lines[2], "#include \"overlay_runtime_arm.h\"");
        EXPECT_EQ(lines[15], "const GbaOverlayCallbacks* g_ovl = 0;");
        EXPECT_EQ(lines[16], "OVL_EXPORT uint32_t overlay_abi(void) { return 7u; }");
        EXPECT_EQ(lines[17], "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }");
        EXPECT_EQ(lines[18], "");
        char function_line[64];
        std::snprintf(function_line, sizeof function_line, "OVL_EXPORT void func_%08X(void) {", pc);
        EXPECT_EQ(lines[19], function_line);
        EXPECT_EQ(lines.back(), "}");
        EXPECT_NE(text.find("gba_mod_function_entry("), std::string::npos) << name;
        EXPECT_EQ(text.find("KELVARUNE_TAIL_CALL"), std::string::npos) << name;
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST(OverlaySource, TheTwoStatesOfOneAddressGiveTwoSources) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    const uint32_t pc = g.address("cg_thumb_sum_to");
    const std::string thumb = kelvarune::emit_overlay_c(pc, true, g.rom().data(), g.rom().size(), kRomBase, nullptr);
    const std::string arm = kelvarune::emit_overlay_c(pc, false, g.rom().data(), g.rom().size(), kRomBase, nullptr);
    EXPECT_FALSE(thumb.empty());
    EXPECT_NE(thumb, arm);
}

}  // namespace
