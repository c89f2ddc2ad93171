// The compile worker against the game thread: thousands of requests built by a fake compiler
// while the game thread drains, dispatches, parks and adopts, then a shutdown with work still
// queued. Built once more alone under ThreadSanitizer (scripts/sanitize_extra.sh), which checks
// that the two threads meet only through the queues' locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "gba/bios/gba_bios.h"
#include "runtime/selfheal/overlay_loader.h"

namespace {

constexpr uint32_t kKeys = 3000;  // Thumb and ARM functions at every fourth BIOS byte
constexpr int kRounds = 4;

std::atomic<uint64_t> g_builds{0};
std::atomic<uint64_t> g_ran{0};

void overlay_body() { g_ran.fetch_add(1, std::memory_order_relaxed); }

bool quick_build(const kelvarune::OverlayWorkItem& item, const std::string&, const GbaOverlayCallbacks*, bool,
                 kelvarune::HealBackend, kelvarune::OverlayCompiled* out, std::string* error) {
    // A little work so that the worker is mid-build while the game thread drains.
    if (g_builds.fetch_add(1) % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (item.pc % 1000 == 8) {
        if (error) *error = "refused";
        return false;
    }
    *out = {item.pc, item.thumb, item.pc, item.pc + 4, nullptr, overlay_body, {}};
    return true;
}

uint32_t pc_of(uint32_t key) { return (key / 2) * 4; }
bool thumb_of(uint32_t key) { return key % 2 != 0; }

TEST(SelfHealWorker, RequestsDrainsAndAdoptionRaceNothing) {
    setenv("KELVARUNE_HEAL_BACKEND", "tcc", 1);
    static gba::GbaBios bios;
    bios.loaded = true;
    const std::string cache = testing::TempDir() + "selfheal_worker_stress";
    kelvarune::overlay_set_builder(quick_build);
    testing::internal::CaptureStderr();  // the failures' lines
    testing::internal::CaptureStdout();
    kelvarune::overlay_loader_init(cache, "worker", &bios);
    testing::internal::GetCapturedStdout();
    uint64_t dispatched = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool parked = round % 2 == 1;
        kelvarune::overlay_set_adoption_mode(parked ? kelvarune::OverlayAdoptionMode::Parked
                                                    : kelvarune::OverlayAdoptionMode::Immediate);
        for (uint32_t key = round; key < kKeys; key += kRounds) {
            kelvarune::overlay_request_compile(pc_of(key), thumb_of(key));
            if (key % 7 == 0) kelvarune::overlay_drain_ready();
            if (key % 5 == 0 && parked) kelvarune::overlay_adopt_parked();
            for (uint32_t k = key % 11; k < key; k += 97) dispatched += overlay_try_dispatch(pc_of(k), thumb_of(k));
        }
    }
    kelvarune::overlay_set_adoption_mode(kelvarune::OverlayAdoptionMode::Immediate);
    // Shutdown drops what is still queued: every request is seen through first.
    for (uint64_t inflight = 1; inflight != 0;) {
        kelvarune::overlay_drain_ready();
        kelvarune::overlay_counters(nullptr, nullptr, &inflight, nullptr);
        std::this_thread::yield();
    }
    kelvarune::overlay_loader_shutdown();
    testing::internal::GetCapturedStderr();
    kelvarune::overlay_set_builder(nullptr);
    std::filesystem::remove_all(cache);

    uint64_t healed = 0, calls = 0, inflight = 0, failed = 0;
    kelvarune::overlay_counters(&healed, &calls, &inflight, &failed);
    EXPECT_EQ(g_builds.load(), kKeys) << "every key built once";
    EXPECT_EQ(failed, 12u) << "both states at pcs 8, 1008, ..., 5008";
    EXPECT_EQ(healed + failed, kKeys);
    EXPECT_EQ(inflight, 0u);
    EXPECT_EQ(calls, dispatched);
    EXPECT_EQ(g_ran.load(), dispatched);
}

}  // namespace
