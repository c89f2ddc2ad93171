// A process killed at any step of a save write never loses the previous save: the battery save
// and a state file are either the old bytes or the new bytes, whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/durable_file.h"
#include "debug/savestate/savestate.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/session/saves/battery_save.h"
#include "runtime/runtime_arm.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::debug::WriteStep;

// Listed in the order a write passes through them. Only at the last one does the file's own name
// hold the new bytes.
constexpr WriteStep kSteps[] = {WriteStep::kOpened, WriteStep::kHalfWritten, WriteStep::kWritten,
                                WriteStep::kSynced, WriteStep::kClosed,      WriteStep::kReplaced};

WriteStep g_kill_at;

// SIGKILL cannot be caught, so no destructor or cleanup runs and whatever the write has left on
// disk stays there.
void kill_here(WriteStep step) {
    if (step == g_kill_at) raise(SIGKILL);
}

// Runs `write` in a child process that is killed at `step`; true when it died there.
bool killed_at(WriteStep step, const std::function<void()>& write) {
    // The child works on a copy of the parent's memory. The step and the hook are set only there,
    // so later writes in the parent run to their end.
    const pid_t pid = fork();
    if (pid == 0) {
        g_kill_at = step;
        kelvarune::debug::g_write_step_hook = kill_here;
        write();
        // Reached only if the write finished without meeting `step`; the normal exit then makes
        // the result false. `_exit` keeps the child from going on with the parent's tests and from
        // flushing copied stdio buffers.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by another signal does not count, so a write that crashes by itself is not taken for a
    // kill at `step`.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::string chip_bytes(uint8_t fill) { return std::string(32768, static_cast<char>(fill)); }

// The battery save written with fresh bytes, which it returns.
std::string write_battery_save(const std::string& path) {
    gba::GbaSave save;
    save.configure_sram(32768);
    const std::string fresh = chip_bytes(0x22);
    save.load_sram_bytes(reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size());
    save.dirty = true;
    kelvarune::BatterySaveWriter(save, path, true).flush();
    return fresh;
}

TEST(SaveKill, TheBatterySaveIsOldOrNewAtEveryStep) {
    for (const WriteStep step : kSteps) {
        kvtest::ScratchDir dir;
        // A new folder with the old save for each step, so a temporary copy left by one kill
        // cannot affect the next.
        const std::string path = dir.write("game.sav", chip_bytes(0x11));
        ASSERT_TRUE(killed_at(step, [&] { write_battery_save(path); })) << static_cast<int>(step);
        const std::string now = dir.read("game.sav");
        EXPECT_EQ(now, chip_bytes(step == WriteStep::kReplaced ? 0x22 : 0x11)) << "killed at " << static_cast<int>(step);
    }
}

TEST(SaveKill, AStateFileIsOldOrNewAtEveryStep) {
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    bus->rtc.pinned = true;
    g_cpu.cpsr = 0x1F;
    kelvarune::debug::SnapshotContext ctx;
    ctx.bus = bus.get();
    ctx.ppu = ppu.get();
    for (const WriteStep step : kSteps) {
        kvtest::ScratchDir dir;
        const std::string path = dir.file("slot.state");
        // The first byte of `ewram` tells the states apart: 1 is in the old file, 2 in the new
        // one. It is set to 0 before loading, so a load that restored nothing would show.
        bus->ewram[0] = 1;
        std::string error;
        ASSERT_TRUE(kelvarune::debug::save_state(path, ctx, &error)) << error;
        const std::string old_bytes = dir.read("slot.state");
        bus->ewram[0] = 2;
        // The child inherits the 2 through the fork, so the interrupted write is of the new state.
        ASSERT_TRUE(killed_at(step, [&] { kelvarune::debug::save_state(path, ctx, nullptr); }));
        bus->ewram[0] = 0;
        ASSERT_TRUE(kelvarune::debug::load_state(path, ctx, &error)) << "killed at " << static_cast<int>(step) << ": " << error;
        EXPECT_EQ(bus->ewram[0], step == WriteStep::kReplaced ? 2 : 1) << "killed at " << static_cast<int>(step);
        // After the replacement the file holds new bytes of which no copy was kept, so that case
        // rests on the loaded value alone.
        if (step != WriteStep::kReplaced) {
            EXPECT_EQ(dir.read("slot.state"), old_bytes);
        }
        ASSERT_TRUE(kelvarune::debug::save_state(path, ctx, &error)) << "a stale temporary copy is no obstacle";
    }
}

// The battery save and a state file, each written with fresh bytes; a writer returns what it
// wrote.
struct Writer {
    const char* name;
    std::string (*write)(const std::string& path);
};


std::string write_state_file(const std::string& path) {
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    bus->rtc.pinned = true;
    bus->ewram[0] = 2;
    g_cpu.cpsr = 0x1F;
    kelvarune::debug::SnapshotContext ctx;
    ctx.bus = bus.get();
    ctx.ppu = ppu.get();
    kelvarune::debug::save_state(path, ctx, nullptr);
    std::vector<uint8_t> bytes;
    // Serialises the same unchanged machine again to get the expected bytes. The caller compares
    // them with the file, so two snapshots of one state must be identical.
    kelvarune::debug::save_state_bytes(&bytes, ctx, nullptr);
    return std::string(bytes.begin(), bytes.end());
}

constexpr Writer kWriters[] = {{"battery save", write_battery_save}, {"state file", write_state_file}};

// What a `<name>.tmp` found beside the file may be.
struct Stale {
    const char* name;
    void (*plant)(const kvtest::ScratchDir& dir, const Writer& writer);
};

constexpr Stale kStale[] = {
    {"left by a killed write",
     [](const kvtest::ScratchDir& dir, const Writer& w) {
         // The result is not checked here; the test itself asserts that `file.tmp` exists after
         // planting.
         killed_at(WriteStep::kHalfWritten, [&] { w.write(dir.file("file")); });
     }},
    {"a hard link to the file",
     [](const kvtest::ScratchDir& dir, const Writer&) {
         ::link(dir.file("file").c_str(), dir.file("file.tmp").c_str());
     }},
    {"a link to the file",
     [](const kvtest::ScratchDir& dir, const Writer&) {
         ::symlink(dir.file("file").c_str(), dir.file("file.tmp").c_str());
     }},
    {"a link elsewhere",
     [](const kvtest::ScratchDir& dir, const Writer&) {
         ::symlink(dir.file("elsewhere").c_str(), dir.file("file.tmp").c_str());
     }},
};

TEST(SaveKill, AStaleTemporaryCopyIsReplacedNeverWrittenThrough) {
    for (const Writer& w : kWriters) {
        for (const Stale& stale : kStale) {
            kvtest::ScratchDir dir;
            // Both files must exist before planting, since a hard link needs an existing target
            // and `elsewhere` has to hold known bytes.
            dir.write("file", "old");
            dir.write("elsewhere", "other");
            stale.plant(dir, w);
            // `symlink_status` looks at the link itself and does not follow it, so a planted link
            // counts as present whatever it points to.
            ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("file.tmp"))))
                << w.name << ", " << stale.name;
            const std::string fresh = w.write(dir.file("file"));
            // Had the planted link been kept and renamed into place, `file` would now be a
            // symbolic link.
            EXPECT_FALSE(std::filesystem::is_symlink(dir.file("file"))) << w.name << ", " << stale.name;
            // Comparing inside EXPECT_TRUE keeps a failure from printing both binary strings.
            EXPECT_TRUE(dir.read("file") == fresh) << w.name << ", " << stale.name << ": not the bytes written";
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("file.tmp"))))
                << w.name << ", " << stale.name;
            // A write that opened the planted link and followed it would have put the new bytes
            // here.
            EXPECT_EQ(dir.read("elsewhere"), "other") << w.name << ", " << stale.name;
        }
    }
}

}  // namespace
