// State files through the program: a run saved at frame N and resumed in a fresh process with
// --load-state ends where the uninterrupted run ends; damaged or foreign states stop start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "debug/savestate/savestate.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/start/session_boot.h"
#include "runtime/session/start/session_start.h"
#include "runtime/session/saves/session_states.h"
#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::Image;
using kvtest::ProgramRun;
using kvtest::ScratchDir;

Image demo() { return kvtest::image_at(kvtest::guest("session_demo")); }

// The session's own start-up and guest slices, in this process, up to `frames` frames; then the
// machine is saved to `path`.
void save_after(const ScratchDir& dir, const Image& rom, int frames, const std::string& path) {
    // The session runs inside the test process, so its settings go into this process's
    // environment. They are removed at the end so that later tests do not inherit them.
    setenv("KELVARUNE_FORCE_INTERP", "1", 1);
    setenv("KELVARUNE_HEAL_CACHE", dir.file("recomp_cache").c_str(), 1);
    const std::string bios = kvtest::demo_bios();
    std::vector<std::string> args = {dir.file("prog"),  "--config",      dir.file("absent.toml"), "--no-window",
                                     "--rom",           rom.path,        "--rom-sha1",            rom.sha1,
                                     "--bios",          bios,            "--bios-sha1",           kvtest::file_sha1(bios),
                                     "--bios-skip-intro", "--frames",    std::to_string(frames),  "--quiet"};
    // The pointers lead into the strings of args, so args must stay alive and unchanged for as
    // long as argv is used.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    kelvarune::RunOptions options{};
    options.title = "states";
    options.expected_rom_sha1 = rom.sha1.c_str();
    kelvarune::SessionStart start;
    // An empty result means go on; a value means that start-up has ended the session. The same
    // holds for boot_machine.
    ASSERT_FALSE(kelvarune::start_session(static_cast<int>(argv.size()), argv.data(), options, start).has_value());
    auto m = std::make_unique<kelvarune::SessionMachine>(start, options);
    ASSERT_FALSE(kelvarune::boot_machine(*m).has_value());
    // The budget is counted from the frame counter after booting, not from zero. Slices run until
    // the wanted number of frames has passed since then.
    const uint64_t first = m->ppu.frame_counter();
    while (!kelvarune::headless_budget_reached(m->ppu.frame_counter(), first, frames)) m->slicer.run();
    std::string error;
    EXPECT_TRUE(kelvarune::debug::save_state(path, kelvarune::snapshot_context(*m), &error)) << error;
    kelvarune::overlay_loader_shutdown();
    // The state is already on disk by now. The active bus and PPU are cleared before the function
    // returns, because the machine they belong to is destroyed there and the pointers would
    // dangle.
    runtime_shutdown();
    kelvarune::set_active_bus(nullptr);
    kelvarune::set_active_ppu(nullptr);
    unsetenv("KELVARUNE_FORCE_INTERP");
    unsetenv("KELVARUNE_HEAL_CACHE");
}

TEST(LoadState, AResumedRunEndsWhereTheUninterruptedRunEnds) {
    // Two folders, because both runs write a picture called f.png. The frames add up: 20 before
    // the save and 30 after it make the 50 of the uninterrupted run.
    ScratchDir whole, resumed;
    const Image rom = demo();
    const ProgramRun full =
        kvtest::run_headless(whole, rom, kvtest::demo_bios(), {"--bios-skip-intro", "--frames", "50", "--dump-png", "f.png"});
    ASSERT_EQ(full.exit_code, 0) << full.err;

    const std::string state = resumed.file("at20.state");
    save_after(resumed, rom, 20, state);
    const ProgramRun rest = kvtest::run_headless(resumed, rom, kvtest::demo_bios(),
                                                 {"--bios-skip-intro", "--frames", "30", "--load-state", state, "--dump-png", "f.png"});
    ASSERT_EQ(rest.exit_code, 0) << rest.err;
    EXPECT_NE(rest.out.find("savestate_loaded path=\"" + state + "\" pc=0x"), std::string::npos) << rest.out;
    EXPECT_NE(rest.out.find(" frame=20\n"), std::string::npos) << rest.out;
    EXPECT_EQ(rest.out.find("bios_boot="), std::string::npos) << "a resumed run does not boot";
    // Cycles counted but not yet run through the devices are not part of a state (the recorder's
    // timing text carries them), so the slice counts may differ a little; place and frame do not.
    const auto a = kvtest::status_fields(full.out, "final_pc");
    const auto b = kvtest::status_fields(rest.out, "final_pc");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(b.at("final_pc"), a.at("final_pc"));
    // Equal only if the resumed run carries on from the saved count of 20 instead of starting
    // again at 0.
    EXPECT_EQ(b.at("ppu_frames"), a.at("ppu_frames"));
    EXPECT_EQ(b.at("ppu_vcount"), a.at("ppu_vcount"));
    // Two empty reads would compare equal, so the first picture must have content. The comparison
    // below is wrapped in EXPECT_TRUE to keep the binary data out of a failure message.
    ASSERT_FALSE(whole.read("f.png").empty());
    EXPECT_TRUE(whole.read("f.png") == resumed.read("f.png")) << "the same final frame";
}

TEST(LoadState, DamagedOrForeignStatesStopStartUpNamingTheFault) {
    ScratchDir dir;
    const Image rom = demo();
    const std::string state = dir.file("good.state");
    save_after(dir, rom, 3, state);
    const std::string good = dir.read("good.state");
    // Makes sure that the bytes changed below, at offsets 0 and 8, exist.
    ASSERT_GT(good.size(), 100u);
    std::string foreign = good;
    // Offset 8 lies in the ROM digest kept in the file. An 'f' becomes '0' and anything else
    // becomes 'f', so the byte always changes and is still a hex digit.
    foreign[8] = foreign[8] == 'f' ? '0' : 'f';
    // With the final byte gone, the last section claims one byte more than the file holds, while
    // the header stays intact.
    std::string truncated = good.substr(0, good.size() - 1);
    std::string no_magic = good;
    no_magic[0] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } rows[] = {
        {"foreign.state", foreign, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"},
        {"short.state", truncated, "snapshot: section overruns file"},
        {"other.state", no_magic, "snapshot: bad magic (not a GBAS file)"},
    };
    for (const auto& r : rows) {
        const std::string path = dir.write(r.name, r.bytes);
        const ProgramRun run =
            kvtest::run_headless(dir, rom, kvtest::demo_bios(), {"--frames", "3", "--load-state", path});
        EXPECT_EQ(run.exit_code, 1) << r.name;
        EXPECT_NE(run.err.find("[kelvarune:runtime] --load-state \"" + path + "\" failed: " + r.error + "\n"),
                  std::string::npos)
            << run.err;
        // final_pc is printed when a run ends, so its absence shows that the guest never ran on
        // from a refused state.
        EXPECT_EQ(run.out.find("final_pc="), std::string::npos) << r.name;
    }
}

}  // namespace
