#include "translated_session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "gba/ppu/gba_ppu.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_bios_hle.h"
#include "runtime/core/dispatch_tables.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/selfheal/miss_report.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/start/session_boot.h"
#include "runtime/session/session_slice.h"
#include "support/files/scratch_dir.h"
#include "support/machine/bridge_machine.h"

using kelvarune::g_machine;

namespace kvtest {
namespace {

// The slices a run may take before it is given up as one that stopped presenting: this many,
// or as many as its frames have cycles where that is more, since no slice runs less than one.
constexpr uint64_t kSliceLimit = 50000000;
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr uint32_t kResultsOffset = 0x3FF00;  // KV_RESULTS in EWRAM
// The cache folder's name, as the ROM's SHA-1 would be; the cache itself is new every run.
constexpr const char* kSelfHealId = "5e1f4ea15e1f4ea15e1f4ea15e1f4ea15e1f4ea1";

uint64_t fnv(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

size_t picture_bytes(const gba::GbaPpu& ppu) { return size_t{ppu.frame_width()} * ppu.frame_height() * 3; }

FrameRecord record(BridgeMachine& m, uint64_t start_cycles) {
    gba::GbaBus& bus = m.bus();
    FrameRecord r{};
    r.cpu = g_cpu;
    r.cycles = g_runtime_cycles - start_cycles;
    uint64_t h = fnv(kFnvBasis, bus.ewram, sizeof bus.ewram);
    h = fnv(h, bus.iwram, sizeof bus.iwram);
    h = fnv(h, bus.io.regs, sizeof bus.io.regs);
    h = fnv(h, bus.palette, sizeof bus.palette);
    h = fnv(h, bus.vram, sizeof bus.vram);
    r.memory = fnv(h, bus.oam, sizeof bus.oam);
    r.picture = fnv(kFnvBasis, m.ppu().latched_frame(), picture_bytes(m.ppu()));
    return r;
}

uint64_t g_entries = 0;
uint64_t g_ram_entries = 0;
void count_entry(uint32_t entry) {
    ++g_entries;
    if (entry >= 0x02000000u && entry < 0x04000000u) ++g_ram_entries;
}

// Self-heal for one run, as the session starts it after the boot, but with nothing translated:
// empty dispatch tables, no native-RAM templates, every miss built into a fresh cache by tcc,
// or by the back end that KELVARUNE_HEAL_BACKEND names (benchmarks measure both).
class SelfHeal {
public:
    SelfHeal(const std::vector<uint8_t>& bios_bytes, const std::string& cache)
        : chosen_(std::getenv("KELVARUNE_HEAL_BACKEND") != nullptr) {
        if (!chosen_) setenv("KELVARUNE_HEAL_BACKEND", "tcc", 1);
        kelvarune::self_heal_reset();
        runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
        runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
        gba::GbaBios bios;
        std::memcpy(bios.image, bios_bytes.data(), std::min(bios_bytes.size(), sizeof bios.image));
        bios.loaded = !bios_bytes.empty();
        kelvarune::overlay_loader_init(cache.empty() ? cache_.path() : cache, kSelfHealId, &bios);
    }
    ~SelfHeal() {
        kelvarune::overlay_loader_shutdown();
        if (!chosen_) unsetenv("KELVARUNE_HEAL_BACKEND");
    }
    SelfHeal(const SelfHeal&) = delete;
    SelfHeal& operator=(const SelfHeal&) = delete;

    static uint64_t adopted() {
        uint64_t healed = 0;
        kelvarune::overlay_counters(&healed, nullptr, nullptr, nullptr);
        return healed;
    }

    // Nothing queued or running, once what finished was taken in.
    static bool settled() {
        kelvarune::overlay_drain_ready();
        uint64_t inflight = 0;
        kelvarune::overlay_counters(nullptr, nullptr, &inflight, nullptr);
        return inflight == 0;
    }

    // Host time passes; guest time does not.
    static void wait_settled(std::chrono::steady_clock::time_point until) {
        while (!settled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    bool chosen_;
    ScratchDir cache_;
};

}  // namespace

bool self_heal_available() { return std::system("command -v tcc >/dev/null 2>&1") == 0; }

Run run(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& bios, Path path, size_t frames,
        bool keep_records, const std::string& heal_cache) {
    Run out;
    BridgeMachine m;
    m.load(rom, bios);
    // The translated and self-healing runs keep unchanged lines as the session does; the
    // interpreted run they are compared with draws every line, so each compared frame checks
    // the kept lines against a full drawing too.
    if (path != Path::kInterpreted) m.ppu().watch_video_writes(&m.bus().video_writes);
    std::optional<SelfHeal> heal;
    if (path == Path::kSelfHeal) heal.emplace(bios, heal_cache);
    const bool settle = heal && !heal_cache.empty();
    const bool wait_midway = heal && heal_cache.empty();
    const uint64_t bridged_before = g_machine.bridge.interp_insns;
    kelvarune::set_bios_hle_mode(gba::BiosHleMode::kLle);
    runtime_init(&m.bus());
    kelvarune::reset_guest_cpu();
    // What KELVARUNE_FORCE_INTERP=1 sets, and nothing else.
    g_force_interp = path == Path::kInterpreted;
    g_runtime_force_interp_hook = nullptr;
    g_entries = 0;
    g_ram_entries = 0;
    g_runtime_fn_entry_hook = keep_records ? count_entry : nullptr;
    const uint64_t start = g_runtime_cycles;
    const uint64_t unwinds_before = g_machine.present.stack_unwinds;
    // Recorded at each frame start, an event of the device clock: where the session presents
    // depends on where the code checks for a yield, which translated code does at fewer places.
    if (keep_records) runtime_set_frame_start_hook([&] { out.frames.push_back(record(m, start)); });
    const auto settle_by = std::chrono::steady_clock::now() + std::chrono::seconds(kSettleSeconds);
    runtime_set_frame_present_hook([&] {
        if (++out.presented == frames / 2 && wait_midway) SelfHeal::wait_settled(settle_by);
        if (out.presented < frames) return false;
        out.settled = settle && SelfHeal::settled();
        return !settle || out.settled || std::chrono::steady_clock::now() > settle_by;
    });
    // As the session does: present-in-place unwinds the guest once the host stack grows past its budget.
    runtime_mark_present_stack_base();
    kelvarune::GuestSlicer slicer(m.bus(), m.ppu());
    const auto began = std::chrono::steady_clock::now();
    // As the session's frame loop: forced interpretation runs slices back to back in batches.
    const uint64_t limit = settle ? UINT64_MAX : std::max<uint64_t>(kSliceLimit, frames * uint64_t{gba::kCyclesPerFrame});
    for (uint64_t i = 0; i < limit && !g_machine.present.quit;) i += slicer.run_batch(limit - i);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    runtime_set_frame_present_hook({});
    runtime_set_frame_start_hook({});
    g_runtime_fn_entry_hook = nullptr;
    g_force_interp = false;
    g_runtime_force_interp_hook = nullptr;
    const uint8_t* picture = m.ppu().latched_frame();
    out.last_picture.assign(picture, picture + picture_bytes(m.ppu()));
    out.cpu = g_cpu;
    out.translated_entries = g_entries;
    out.ram_entries = g_ram_entries;
    out.stack_unwinds = g_machine.present.stack_unwinds - unwinds_before;
    out.bridged_insns = g_machine.bridge.interp_insns - bridged_before;
    if (heal) out.overlays_adopted = SelfHeal::adopted();
    out.rows_drawn = m.ppu().rows_drawn();
    out.rows_kept = m.ppu().rows_kept();
    std::memcpy(out.results.data(), m.bus().ewram + kResultsOffset, sizeof out.results);
    return out;
}

}  // namespace kvtest
