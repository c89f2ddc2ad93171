// Self-heal's run-time side with a fake compiler: the keys of requests, the worker's queue and
// the ready queue drained at slice start, failures that stay failed, the synchronous builds, the
// three adoption modes with parking, replay activation, shutdown and the switches read at init.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "loader_fixture.h"
#include "runtime/core/dispatch/overlay_hooks.h"

namespace {

using namespace kvtest;
using kelvarune::OverlayAdoptionMode;
using kelvarune::overlay_key;
using kelvarune::overlay_query;
using kelvarune::overlay_request_compile;

// The failure lines below print kB as 0x08000200, so these are addresses inside the cartridge
// image. They ascend because the key lists come back sorted and are compared with kA before kB
// before kC.
constexpr uint32_t kA = kCartBase + 0x100;
constexpr uint32_t kB = kCartBase + 0x200;
constexpr uint32_t kC = kCartBase + 0x300;

// Gives ~0 for a key that is not active, so a missing overlay can't be mistaken for one that was
// never called, which gives 0.
uint64_t calls_of(uint32_t pc, bool thumb) {
    uint64_t calls = ~0ull;
    return overlay_query(pc, thumb, &calls) ? calls : ~0ull;
}

// Addresses in the order the builds began. A refused build is listed too, and so is one still held
// at the gate, so the size counts attempts, not successes.
std::vector<uint32_t> built_pcs() {
    std::vector<uint32_t> pcs;
    for (const FakeBuild& b : FakeCompiler::get().builds()) pcs.push_back(b.pc);
    return pcs;
}

using SelfHealQueue = LoaderTest;

// Counters lists, in order, active overlays, native calls, keys in flight and failed keys. The
// later tests compare all four at once, so a stray change in one of them shows up too.
TEST_F(SelfHealQueue, AThumbAddressWithOrWithoutBitZeroIsOneKeyAndArmIsAnother) {
    start();
    EXPECT_FALSE(overlay_request_compile(kA | 1, true)) << "queued, not active yet";
    EXPECT_FALSE(overlay_request_compile(kA, true)) << "the same key is in flight";
    EXPECT_FALSE(overlay_request_compile(kA, false));
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    // Three requests but two keys: the second Thumb request met the first one in flight and queued
    // nothing.
    EXPECT_EQ(counters(), (Counters{2, 0, 0, 0}));
    const std::vector<FakeBuild> builds = FakeCompiler::get().builds();
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].pc, kA) << "bit 0 is cleared before the work item is made";
    EXPECT_TRUE(builds[0].thumb);
    EXPECT_FALSE(builds[1].thumb);
    EXPECT_TRUE(builds[0].compile);
    EXPECT_EQ(builds[0].image_base, kCartBase);
    EXPECT_EQ(builds[0].image_size, kCartBytes);
    EXPECT_NE(builds[0].thread, std::this_thread::get_id()) << "asynchronous builds run on the worker";

    // The return value says whether the key is active at this moment. The same request that gave
    // false when it was queued gives true after the drain.
    EXPECT_TRUE(overlay_request_compile(kA | 1, true)) << "active now";
    EXPECT_EQ(overlay_try_dispatch(kA | 1, 1), 1);
    EXPECT_EQ(overlay_try_dispatch(kA, 7), 1) << "any non-zero thumb counts as Thumb";
    EXPECT_EQ(overlay_try_dispatch(kA, 0), 1);
    EXPECT_EQ(overlay_try_dispatch(kB, 1), 0) << "no overlay there";
    // The dispatches with kA | 1 and with thumb = 7 land on the same entry, hence 2. The ARM entry
    // at the same address keeps a count of its own.
    EXPECT_EQ(calls_of(kA, true), 2u);
    EXPECT_EQ(calls_of(kA | 1, true), 2u);
    EXPECT_EQ(calls_of(kA, false), 1u);
    // 2 Thumb calls + 1 ARM call = 3; the miss at kB adds nothing.
    EXPECT_EQ(counters().native_calls, 3u);
    // Sorted by address first, and ARM comes before Thumb at the same address.
    EXPECT_EQ(kelvarune::overlay_active_keys(), (std::vector<uint64_t>{overlay_key(kA, false), overlay_key(kA, true)}));
    kelvarune::overlay_counters(nullptr, nullptr, nullptr, nullptr);  // every pointer may be null
}

TEST_F(SelfHealQueue, TheWorkerBuildsInRequestOrderAndOnlyTheDrainInstalls) {
    start();
    // With the gate closed the first build can't finish, so the whole batch of requests is in
    // before the worker gets any further.
    FakeCompiler::get().close_gate();
    for (uint32_t pc : {kC, kA, kB, kA, kC}) overlay_request_compile(pc, true);
    // Five requests, of which the second kA and the second kC are repeats: 3 keys are in flight.
    EXPECT_EQ(counters(), (Counters{0, 0, 3, 0}));
    FakeCompiler::get().open_gate();
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    // kC has the highest address and is still built first, so the order is that of the requests
    // and not that of the keys.
    EXPECT_EQ(built_pcs(), (std::vector<uint32_t>{kC, kA, kB}));
    EXPECT_EQ(counters(), (Counters{3, 0, 0, 0}));
}

TEST_F(SelfHealQueue, AFinishedBuildIsNotDispatchableBeforeTheDrain) {
    start();
    overlay_request_compile(kA, true);
    // The worker is done once the ready queue holds the build; nothing drained yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The fake compiler records a build when it starts, so this loop only shows that the worker
    // has picked the item up. The pause after it gives the worker time to pass the result on.
    while (FakeCompiler::get().builds().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 0);
    EXPECT_FALSE(overlay_query(kA, true, nullptr));
    // The drain takes a key out of flight, not the worker, so a finished build still counts here.
    EXPECT_EQ(counters().inflight, 1u);
    kelvarune::overlay_drain_ready();
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 1);
}

TEST_F(SelfHealQueue, AFailedBuildStaysFailedAndIsReportedOnce) {
    start();
    FakeCompiler::get().fail_at(kB);
    ::testing::internal::CaptureStderr();
    overlay_request_compile(kB, false);
    ASSERT_TRUE(drain_until([] { return counters().failed == 1; }));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The whole captured text is compared, so a second report or any other output up to this point
    // would fail the test.
    EXPECT_EQ(err,
              "self_heal: compile FAILED for 0x08000200 (arm): fake compiler: refused - staying on the interpreter "
              "bridge this session.\n");
    // The failed key is remembered: asking again queues nothing, prints nothing new and leaves the
    // failed count at 1.
    EXPECT_FALSE(overlay_request_compile(kB, false));
    EXPECT_EQ(built_pcs().size(), 1u) << "a failed key is never built again";
    EXPECT_EQ(counters(), (Counters{0, 0, 0, 1}));
    EXPECT_EQ(overlay_try_dispatch(kB, 0), 0);
}

// An address no image covers, with the reason as the label for a failing check.
struct NoImageCase {
    const char* name;
    uint32_t pc;
};

TEST_F(SelfHealQueue, AddressesWithoutACodeImageFailAtOnceAndSilently) {
    const NoImageCase cases[] = {
        {"BIOS without a BIOS copy", 0x00000100},
        {"cartridge mirror at 0x0A000000", 0x0A000100},
        {"cartridge mirror at 0x0C000000", 0x0C000100},
        {"past the end of the cartridge", kCartBase + kCartBytes},
        {"EWRAM without the RAM switch", 0x02000100},
        {"IWRAM without the RAM switch", 0x03000100},
        {"I/O registers", 0x04000000},
    };
    // Started without a BIOS copy and without the RAM switch, which is what leaves the BIOS and
    // work-RAM cases without an image.
    start();
    ::testing::internal::CaptureStderr();
    uint64_t failed = 0;
    for (const NoImageCase& c : cases) {
        EXPECT_FALSE(overlay_request_compile(c.pc, true)) << c.name;
        EXPECT_FALSE(overlay_request_compile(c.pc, true)) << c.name;
        // The expected count goes up by one per case although each address is asked for twice: the
        // second request finds the key already failed.
        EXPECT_EQ(counters().failed, ++failed) << c.name;
        // Never in flight, so the failure is settled inside the request and needs neither worker
        // nor drain.
        EXPECT_EQ(counters().inflight, 0u) << c.name;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(FakeCompiler::get().builds().empty());
}

TEST_F(SelfHealQueue, TheBiosCopyIsTheImageOfBiosAddresses) {
    start(true);
    // 0x3FFC is the last ARM word of the 0x4000-byte BIOS: 0x3FFC + 4 = 0x4000.
    EXPECT_FALSE(overlay_request_compile(0x3FFC, false));
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    const std::vector<FakeBuild> builds = FakeCompiler::get().builds();
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].image_base, 0u);
    EXPECT_EQ(builds[0].image_size, 0x4000u);
    EXPECT_FALSE(overlay_request_compile(0x4000, false)) << "0x4000 is past the BIOS";
    // Counted without a drain, as for other addresses that have no image.
    EXPECT_EQ(counters().failed, 1u);
}

// One request with the RAM switch on. `base` and `size` describe the whole RAM region handed to
// the compiler, not the function, and are read only when `built` is true.
struct RamCase {
    uint32_t pc;
    bool built;
    uint32_t base;
    uint64_t size;
};

TEST_F(SelfHealQueue, WithTheRamSwitchWorkRamIsCopiedAndBuiltOnTheGameThread) {
    // Both ends of each region are tried: 0x0203FFFE and 0x03007FFE are the last halfwords,
    // 0x03008000 is the first address past IWRAM, and 0x05000000 lies in neither region.
    const RamCase cases[] = {
        {0x02000000, true, 0x02000000, 0x40000}, {0x0203FFFE, true, 0x02000000, 0x40000},
        {0x03000000, true, 0x03000000, 0x8000},  {0x03007FFE, true, 0x03000000, 0x8000},
        {0x03008000, false, 0, 0},               {0x05000000, false, 0, 0},
    };
    // Must be set before start(), since init is what reads the switches.
    EnvVar ram("KELVARUNE_RAM_OVERLAY_HEAL", "1");
    start();
    kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::Parked);  // a RAM build is installed all the same
    for (const RamCase& c : cases) {
        // The build list grows over the loop, so each case is judged by how much it adds: one
        // build, or none for an address outside RAM.
        const size_t before = FakeCompiler::get().builds().size();
        // No drain runs in this test. A true result means the overlay was built and made active
        // within the request itself.
        EXPECT_EQ(overlay_request_compile(c.pc, true), c.built) << std::hex << c.pc;
        const std::vector<FakeBuild> builds = FakeCompiler::get().builds();
        ASSERT_EQ(builds.size(), before + (c.built ? 1 : 0)) << std::hex << c.pc;
        // A refused case has no build of its own; back() would give the build of an earlier case.
        if (!c.built) continue;
        EXPECT_TRUE(builds.back().snapshot);
        EXPECT_EQ(builds.back().image_base, c.base);
        EXPECT_EQ(builds.back().image_size, c.size);
        EXPECT_EQ(builds.back().thread, std::this_thread::get_id());
        EXPECT_EQ(overlay_try_dispatch(c.pc, 1), 1) << std::hex << c.pc;
    }
    // Four builds, each dispatched once, and the two addresses outside work RAM as failures.
    EXPECT_EQ(counters(), (Counters{4, 4, 0, 2}));
}

TEST_F(SelfHealQueue, TheSyncSwitchBuildsOnTheGameThreadInEveryMode) {
    EnvVar sync("KELVARUNE_SYNC_OVERLAY_HEAL", "1");
    EnvVar verbose("KELVARUNE_SELFHEAL_VERBOSE", "1");
    start();
    FakeCompiler::get().fail_at(kC);
    ::testing::internal::CaptureStderr();
    // One request in each adoption mode: immediate here, then parked, then no new asynchronous
    // builds. None of them needs a drain.
    EXPECT_TRUE(overlay_request_compile(kA, true));
    kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::Parked);
    EXPECT_TRUE(overlay_request_compile(kB, true)) << "installed at once while parking";
    kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::NoNewAsync);
    EXPECT_TRUE(overlay_request_compile(kB, false)) << "still built while no new asynchronous build is queued";
    EXPECT_FALSE(overlay_request_compile(kC, false));
    // The repeat is answered from the failed set, so kC is built once.
    EXPECT_FALSE(overlay_request_compile(kC, false));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Searched for rather than compared whole, because other lines are printed in the same
    // capture. The range is half-open: 0x08000120 is the first address after the function.
    EXPECT_NE(err.find("self_heal: HEALED 0x08000100 (thumb) -> native via tcc (crc=C0DE0100, "
                       "[0x08000100,0x08000120)); dispatching immediately.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("self_heal: sync compile FAILED for 0x08000300 (arm): fake compiler: refused - staying on "
                       "the interpreter bridge this session.\n"),
              std::string::npos)
        << err;
    for (const FakeBuild& b : FakeCompiler::get().builds()) EXPECT_EQ(b.thread, std::this_thread::get_id());
    // kA, kB as Thumb, kB as ARM and the refused kC make four attempts; three of them end up
    // active.
    EXPECT_EQ(FakeCompiler::get().builds().size(), 4u);
    EXPECT_EQ(counters(), (Counters{3, 0, 0, 1}));
}

TEST_F(SelfHealQueue, ParkedBuildsWaitForAdoption) {
    start();
    kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::Parked);
    // Requested with the higher address first, so that the sorted list from adoption differs from
    // the build order.
    for (uint32_t pc : {kC, kA}) overlay_request_compile(pc, true);
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 0) << "parked, not active";
    // A parked build has left the in-flight set but is not active, so no counter shows it. The
    // missed dispatch above adds no call either.
    EXPECT_EQ(counters(), (Counters{0, 0, 0, 0}));
    EXPECT_EQ(kelvarune::overlay_adopt_parked(), (std::vector<uint64_t>{overlay_key(kA, true), overlay_key(kC, true)}));
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 1);
    EXPECT_EQ(overlay_try_dispatch(kC, 1), 1);
    EXPECT_TRUE(kelvarune::overlay_adopt_parked().empty());
    // Adoption makes both active, and the two dispatches after it are the two calls. The second,
    // empty adoption changes nothing.
    EXPECT_EQ(counters(), (Counters{2, 2, 0, 0}));
}

// `to` is the mode set while one build is parked; `adopts` tells whether that step alone makes the
// build active.
struct ModeChangeCase {
    OverlayAdoptionMode to;
    bool adopts;
};

TEST_F(SelfHealQueue, LeavingParkedModeAdoptsWhatWasParked) {
    const ModeChangeCase cases[] = {
        {OverlayAdoptionMode::Parked, false},
        {OverlayAdoptionMode::Immediate, true},
        {OverlayAdoptionMode::NoNewAsync, true},
    };
    start();
    uint32_t pc = kA;
    for (const ModeChangeCase& c : cases) {
        // Each round starts from parking again, because the previous one ended in immediate mode.
        kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::Parked);
        overlay_request_compile(pc, false);
        ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
        kelvarune::overlay_set_adoption_mode(c.to);
        EXPECT_EQ(overlay_query(pc, false, nullptr), c.adopts) << static_cast<int>(c.to);
        kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::Immediate);
        EXPECT_TRUE(overlay_query(pc, false, nullptr)) << "leaving parking at last adopts it";
        // A fresh key for each round (0x08000100, then 0x08000110, then 0x08000120). A key that is
        // already active would pass the check without any adoption.
        pc += 0x10;
    }
}

TEST_F(SelfHealQueue, NoNewAsyncRecordsNothingAndTheNextMissAsksAgain) {
    start();
    // Holds kA in flight across the mode change; otherwise it could be finished before the new
    // mode applies.
    FakeCompiler::get().close_gate();
    overlay_request_compile(kA, true);  // under way before the mode changes
    kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::NoNewAsync);
    EXPECT_FALSE(overlay_request_compile(kB, true));
    // Only kA is in flight. kB is neither queued nor marked failed, and that is what lets the
    // later request for it succeed.
    EXPECT_EQ(counters(), (Counters{0, 0, 1, 0}));
    FakeCompiler::get().open_gate();
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    EXPECT_TRUE(overlay_query(kA, true, nullptr)) << "what was under way is installed as in mode 0";
    kelvarune::overlay_set_adoption_mode(OverlayAdoptionMode::Immediate);
    EXPECT_FALSE(overlay_request_compile(kB, true));
    ASSERT_TRUE(drain_until([] { return counters().inflight == 0; }));
    EXPECT_TRUE(overlay_query(kB, true, nullptr));
    EXPECT_EQ(built_pcs(), (std::vector<uint32_t>{kA, kB}));
}

TEST_F(SelfHealQueue, ReplayActivationMakesExactlyTheGivenKeysActive) {
    EnvVar sync("KELVARUNE_SYNC_OVERLAY_HEAL", "1");
    start();
    // The synchronous switch makes these three active on return, so replay starts from a known set
    // without a drain.
    for (uint32_t pc : {kA, kB, kC}) ASSERT_TRUE(overlay_request_compile(pc, true));
    // One call on kB, so that its count can be looked for again after it has been out of the
    // active set.
    overlay_try_dispatch(kB, 1);
    const uint64_t a = overlay_key(kA, true), b = overlay_key(kB, true), c = overlay_key(kC, true);
    // A marker text: success must leave the error string as it was, not clear it.
    std::string error = "untouched";
    EXPECT_TRUE(kelvarune::overlay_replay_set_active({c}, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(kelvarune::overlay_active_keys(), std::vector<uint64_t>{c});
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 0) << "pooled, not active";

    // Pooled entries come back with their calls; a new key in the image is built here and now.
    const uint64_t arm_a = overlay_key(kA, false);
    // Given out of order on purpose; the active list is sorted all the same. a and b come from the
    // pool, so only arm_a is compiled: 3 + 1 = 4 builds.
    EXPECT_TRUE(kelvarune::overlay_replay_set_active({arm_a, b, a}, &error));
    EXPECT_EQ(kelvarune::overlay_active_keys(), (std::vector<uint64_t>{arm_a, a, b}));
    EXPECT_EQ(calls_of(kB, true), 1u);
    EXPECT_EQ(FakeCompiler::get().builds().size(), 4u);
    EXPECT_EQ(FakeCompiler::get().builds().back().thread, std::this_thread::get_id());

    EXPECT_TRUE(kelvarune::overlay_replay_set_active({}, &error));
    EXPECT_TRUE(kelvarune::overlay_active_keys().empty());
    // This counter follows the active set, so it drops to zero although the overlays were built.
    EXPECT_EQ(counters().healed, 0u);
}

TEST_F(SelfHealQueue, ReplayActivationNamesTheKeysItCannotProvide) {
    start();
    FakeCompiler::get().fail_at(kB);
    // A mirror address without an image, a build that is refused, and a work-RAM address that can
    // be built although its switch is off.
    const std::vector<uint64_t> keys = {overlay_key(0x0A000010, true), overlay_key(kB, false),
                                        overlay_key(0x02000000, false)};
    std::string error;
    EXPECT_FALSE(kelvarune::overlay_replay_set_active(keys, &error));
    // The keys are named in the order they were given, not by address.
    EXPECT_EQ(error, "cannot make native here: 0x0A000010(thumb) 0x08000200(arm)") << "RAM needs no switch here";
    // The RAM key is active although the other two could not be provided: a false result does not
    // undo what worked.
    EXPECT_EQ(counters(), (Counters{1, 0, 0, 0})) << "the failed and in-flight sets are left alone";
    // The error pointer may be null on failure too.
    EXPECT_FALSE(kelvarune::overlay_replay_set_active(keys, nullptr));

    kelvarune::overlay_loader_shutdown();
    // With self-heal stopped even an ordinary cartridge address is refused, and the text adds the
    // reason. It replaces the earlier message instead of adding to it.
    EXPECT_FALSE(kelvarune::overlay_replay_set_active({overlay_key(kA, true)}, &error));
    EXPECT_EQ(error, "cannot make native here: 0x08000100(thumb) (self-heal recompile is disabled)");
}

// The bridge runs work-RAM code through its transfers without asking self-heal only while
// self-heal neither builds nor holds code there.
TEST_F(SelfHealQueue, WorkRamIsLeftAloneOnlyWhileNothingIsOrWillBeBuiltThere) {
    const uint64_t ram = overlay_key(0x03000100, false);
    start();
    EXPECT_TRUE(kelvarune::g_overlay_hooks_ram_quiet) << "no RAM switch, nothing healed in RAM";
    EXPECT_TRUE(kelvarune::overlay_replay_set_active({ram, overlay_key(kA, true)}, nullptr));
    EXPECT_FALSE(kelvarune::g_overlay_hooks_ram_quiet) << "a replay built RAM code";
    EXPECT_TRUE(kelvarune::overlay_replay_set_active({overlay_key(kA, true)}, nullptr));
    EXPECT_TRUE(kelvarune::g_overlay_hooks_ram_quiet) << "the RAM overlay is pooled, not active";
    kelvarune::overlay_loader_shutdown();
    EXPECT_FALSE(kelvarune::g_overlay_hooks_ram_quiet) << "no self-heal, no answer of its own";

    // Set between the shutdown and the second start, so only the second init sees it. The flag is
    // then false before any RAM code is built.
    EnvVar switch_on("KELVARUNE_RAM_OVERLAY_HEAL", "1");
    start();
    EXPECT_FALSE(kelvarune::g_overlay_hooks_ram_quiet) << "RAM code is built on request";
}

// The build in progress finishes and is adopted; the queue behind it is dropped.
TEST_F(SelfHealQueue, ShutdownFinishesTheRunningBuildAndDropsTheQueue) {
    start();
    FakeCompiler::get().close_gate();
    for (uint32_t pc : {kA, kB, kC}) overlay_request_compile(pc, true);
    // Waits until the worker is inside the build of kA. Shutting down sooner could find kA still
    // in the queue and drop it with the others.
    ASSERT_TRUE(drain_until([] { return FakeCompiler::get().builds().size() == 1; }));
    // Shutdown blocks this thread while it waits for the held build, so another thread has to open
    // the gate. The delay lets shutdown begin first; otherwise the worker could go on to kB.
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FakeCompiler::get().open_gate();
    });
    kelvarune::overlay_loader_shutdown();
    opener.join();
    EXPECT_EQ(built_pcs(), (std::vector<uint32_t>{kA}));
    // kA was adopted by shutdown itself, without a drain from the test. kB and kC still count as
    // in flight.
    EXPECT_EQ(counters(), (Counters{1, 0, 2, 0})) << "the dropped requests were never finished";
    EXPECT_FALSE(kelvarune::overlay_enabled());
    EXPECT_TRUE(kelvarune::overlay_was_enabled());
    EXPECT_TRUE(overlay_query(kA, true, nullptr)) << "kept for the end-of-run reports";
    // The entry can still be queried, but nothing is dispatched to it once self-heal is off.
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 0);
    EXPECT_FALSE(overlay_request_compile(kA, true));
    kelvarune::overlay_loader_shutdown();  // a second shutdown changes nothing
    EXPECT_EQ(counters(), (Counters{1, 0, 2, 0}));
}

// The fixture's start() is left out on purpose: before init each call must give its "nothing here"
// answer instead of touching a loader that isn't set up.
TEST_F(SelfHealQueue, NothingRunsBeforeInit) {
    EXPECT_FALSE(kelvarune::overlay_enabled());
    EXPECT_FALSE(overlay_request_compile(kA, true));
    EXPECT_EQ(overlay_try_dispatch(kA, 1), 0);
    kelvarune::overlay_drain_ready();
    EXPECT_EQ(kelvarune::overlay_game_thread_compile_ns(), 0u);
}

// One environment setting and its expected effect. `line` points into a string owned by the test,
// which must outlive the table.
struct SwitchCase {
    const char* name;
    const char* value;
    bool on;
    const char* line;  // the status line init prints
};

TEST_F(SelfHealQueue, InitSwitches) {
    const std::string enabled = "self_heal_recompile=ENABLED backend=tcc cache=\"" + cache_.path() +
                                "/0123456789abcdef0123456789abcdef01234567/tcc/linux-x64/abi7-ram3\" warm_loaded=0\n";
    const std::string strict =
        "strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED interpreter_bridge=ABORT\n";
    const std::string off =
        "self_heal_recompile=DISABLED (KELVARUNE_SELFHEAL_RECOMPILE=0 - pure Stage-1 interpreter bridge this "
        "session)\n";
    // Strict mode is turned on by "1" and "yes", but not by "0" or an empty value. The recompile
    // switch is turned off only by an exact match here: "00" and "OFF" leave it on.
    const SwitchCase cases[] = {
        {"KELVARUNE_STRICT_STATIC", "1", false, strict.c_str()},
        {"KELVARUNE_STRICT_STATIC", "yes", false, strict.c_str()},
        {"KELVARUNE_STRICT_STATIC", "0", true, enabled.c_str()},
        {"KELVARUNE_STRICT_STATIC", "", true, enabled.c_str()},
        {"KELVARUNE_SELFHEAL_RECOMPILE", "0", false, off.c_str()},
        {"KELVARUNE_SELFHEAL_RECOMPILE", "false", false, off.c_str()},
        {"KELVARUNE_SELFHEAL_RECOMPILE", "off", false, off.c_str()},
        {"KELVARUNE_SELFHEAL_RECOMPILE", "00", true, enabled.c_str()},
        {"KELVARUNE_SELFHEAL_RECOMPILE", "OFF", true, enabled.c_str()},
        {"KELVARUNE_SELFHEAL_RECOMPILE", "", true, enabled.c_str()},
    };
    for (const SwitchCase& c : cases) {
        EnvVar set(c.name, c.value);
        // start() returns what init printed, and the whole text must match.
        EXPECT_EQ(start(), c.line) << c.name << "=" << c.value;
        EXPECT_EQ(kelvarune::overlay_enabled(), c.on) << c.name << "=" << c.value;
        EXPECT_EQ(kelvarune::overlay_was_enabled(), c.on) << c.name << "=" << c.value;
        // False in both kinds of run, for different reasons: queued but not yet active when on,
        // refused when off.
        EXPECT_EQ(overlay_request_compile(kA, true), false);
        if (c.on) {
            EXPECT_TRUE(drain_until([] { return counters().inflight == 0; }));
        }
        kelvarune::overlay_loader_shutdown();
        // An on run ends with its one overlay active and nothing in flight. The sum stays at 1 in
        // later rounds, so a new start does not carry over the overlays of the one before.
        EXPECT_EQ(counters().inflight + counters().healed, c.on ? 1u : 0u) << c.name << "=" << c.value;
    }
    // On are "0" and the empty value for strict mode, and "00", "OFF" and the empty value for the
    // recompile switch: 2 + 3 = 5.
    EXPECT_EQ(built_pcs().size(), 5u) << "only the runs that were on built anything";
}

TEST_F(SelfHealQueue, TheCacheRootComesFromTheEnvironmentFirst) {
    kvtest::ScratchDir other;
    // The variable takes the place of the fixture's own cache folder, which start() would
    // otherwise use; it has to be set before init runs.
    EnvVar root("KELVARUNE_HEAL_CACHE", other.path().c_str());
    EXPECT_NE(start().find("cache=\"" + other.path() + "/0123456789abcdef0123456789abcdef01234567/tcc/"),
              std::string::npos);
    const std::string folder = other.path() + "/0123456789abcdef0123456789abcdef01234567/tcc/linux-x64/abi7-ram3";
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "init creates the back end's folder";
}

}  // namespace
