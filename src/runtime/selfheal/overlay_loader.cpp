/*
 * Turns guest code that has no native version yet into compiled overlays and keeps the set that
 * the dispatcher may enter. A request on the game thread is checked against the healed, in-flight
 * and failed sets, then built on the spot or queued for the worker thread. The worker hands
 * results back through a ready queue, and a drain on the game thread adopts or parks them, which
 * can lead to further requests. Each queue has its own mutex; the key maps and sets have none, so
 * they belong to the game thread. Shutdown has to join the worker before init may run again.
 */
#include "runtime/selfheal/overlay_loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/env_switch.h"
#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/dispatch/overlay_hooks.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

namespace {

// Inclusive, like the two Last bounds below: 0x3FFF is still BIOS and 0x4000 is not.
constexpr uint32_t kBiosEnd = 0x3FFF;
constexpr uint32_t kRomBase = 0x08000000;
constexpr uint32_t kEwramBase = 0x02000000, kEwramLast = 0x0203FFFF;
constexpr uint32_t kIwramBase = 0x03000000, kIwramLast = 0x03007FFF;
// Leaves room in the 512-byte buffer of gcc_toolchain_available: at most 479 characters of folder,
// a slash, the five of "clang" and the terminator make 486.
constexpr size_t kMaxPathEntry = 480;

// One overlay that can be entered. The code it stands for covers [pc, end), and an entry whose fn
// is null counts as no overlay when the dispatcher looks it up.
struct HealedEntry {
    uint32_t pc = 0;
    bool thumb = false;
    OverlayFn fn = nullptr;
    void* module = nullptr;
    uint32_t crc = 0;
    uint32_t end = 0;
    uint64_t calls = 0;
};

// A build result on its way from the worker to the game thread. The drain looks at stopped first,
// then at ok; result is used only when ok is true.
struct ReadyEntry {
    uint64_t key = 0;
    bool ok = false;
    bool stopped = false;  // the compiler was stopped at shutdown: neither healed nor failed
    OverlayCompiled result;
};

bool s_active = false;
// Stays true after shutdown, until the next init, so that a finished run can still be asked
// whether self-heal was on.
bool s_ever_active = false;
// The worker reads the back end, the active cache folder, the BIOS bytes and the builder without a
// lock, so they must be settled before its thread starts and left alone while it runs.
HealBackend s_backend = HealBackend::Tcc;
std::string s_cache_base;
std::string s_active_cache_dir;
std::vector<uint8_t> s_bios_bytes;
OverlayBuilder s_builder = overlay_compile_one;

std::deque<OverlayWorkItem> s_work;
std::mutex s_work_mtx;
std::condition_variable s_work_cv;
std::thread s_worker;
// Written under s_work_mtx although it is atomic: otherwise the worker could test it, miss the
// change and then sleep through the notification.
std::atomic<bool> s_stop{false};
bool s_abandon = false;  // under s_work_mtx: drop what is still queued
bool s_worker_done = false;  // under s_work_mtx
std::condition_variable s_done_cv;

std::deque<ReadyEntry> s_ready;
std::mutex s_ready_mtx;
// Number of entries in s_ready, changed under s_ready_mtx but read without it, so that an idle
// drain costs no lock.
std::atomic<uint32_t> s_ready_pending{0};

// A key in s_inflight or s_failed is not requested again. The first is cleared key by key as
// results are drained, the second lasts until the next init.
std::unordered_set<uint64_t> s_inflight;
std::unordered_set<uint64_t> s_failed;
std::unordered_map<uint64_t, HealedEntry> g_healed;
// Finished builds held back in Parked mode; the dispatcher does not see them until they are
// adopted.
std::unordered_map<uint64_t, OverlayCompiled> s_parked_results;
// Overlays a replay has set aside. They keep their function and call count, so making them active
// again needs no build.
std::unordered_map<uint64_t, HealedEntry> s_pool;
OverlayAdoptionMode s_adoption = OverlayAdoptionMode::Immediate;
uint64_t s_native_calls_total = 0;
// Host time the game thread spent taking finished builds in, which the frame phase ring shows.
uint64_t s_game_thread_ns = 0;

// Adds the lifetime of one object to s_game_thread_ns. The drain creates it after its idle check,
// so idle drains cost and count nothing, while work-RAM builds that an adoption starts inside the
// drain are counted.
class GameThreadTime {
public:
    GameThreadTime() : start_(std::chrono::steady_clock::now()) {}
    ~GameThreadTime() {
        s_game_thread_ns += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    GameThreadTime(const GameThreadTime&) = delete;
    GameThreadTime& operator=(const GameThreadTime&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

// The switches a request follows, read when the loader starts: the bridge asks at every transfer.
bool s_ram_heal = false;
bool s_sync_heal = false;

// Only the exact spellings "0", "false" and "off" switch it off; an unset or empty variable, or
// "OFF", leaves it on.
bool recompile_switched_off() {
    const char* v = std::getenv("KELVARUNE_SELFHEAL_RECOMPILE");
    return v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0);
}

const char* state_name(bool thumb) { return thumb ? "thumb" : "arm"; }

// The initialiser goes by position, so it must follow the field order of HealedEntry. The call
// count starts at 0, also when an overlay replaces an earlier one.
HealedEntry entry_of(const OverlayCompiled& c) { return {c.pc, c.thumb, c.fn, c.module, c.crc, c.end, 0}; }

// Declared ahead because the two call each other: adopt requests exits, and a request built on the
// spot ends in adopt.
bool request(uint32_t pc, bool thumb, bool remember_failure);

// Where adopted code leaves itself for code at a fixed address (by state), and the straight runs
// of instructions the bridge made (first to last, by state). An exit the bridge reached is where
// the next run's native code dispatches: it is built in this run, so that a run with a warm
// cache builds nothing.
std::set<uint32_t> s_exits[2];
std::map<uint32_t, uint32_t> s_runs[2];
// No straight run of instructions is longer than this.
constexpr uint32_t kLongestRun = 0x10000;

// Tells whether a recorded run covers the address, both ends included. With a run from 0x08000100
// to 0x08000120, address 0x08000110 starts the search at 0x07FF0110, finds that run and answers
// true. Runs may overlap, so the nearest one below the address is not enough: an earlier, longer
// one may be the one that covers it.
bool reached(bool thumb, uint32_t address) {
    const std::map<uint32_t, uint32_t>& runs = s_runs[thumb];
    const uint32_t from = address > kLongestRun ? address - kLongestRun : 0;
    for (auto it = runs.lower_bound(from); it != runs.end() && it->first <= address; ++it) {
        if (it->second >= address) return true;
    }
    return false;
}

// The bridge runs work-RAM code through its transfers while self-heal has nothing to do there:
// it builds no RAM code, or none at all, and holds none (a replay may build some either way).
void refresh_ram_quiet() {
    // A key holds the pc above its lowest bit, which is the Thumb flag, so shifting right by one
    // gives the address back.
    const bool holds_ram = std::any_of(g_healed.begin(), g_healed.end(),
                                       [](const auto& e) { return in_work_ram(static_cast<uint32_t>(e.first >> 1)); });
    set_overlay_hooks_ram_quiet(!s_active || (!s_ram_heal && !holds_ram));
}

void adopt(uint64_t key, const OverlayCompiled& c) {
    // Entered before the exits are followed. With synchronous builds the request below can come
    // back here, and code that loops to itself or to its caller then finds its key present, which
    // ends the recursion.
    g_healed[key] = entry_of(c);
    if (in_work_ram(c.pc)) refresh_ram_quiet();
    for (const uint32_t exit : c.exits) {
        // Recorded even when the bridge has not been there yet; overlay_note_run picks the exit up
        // when a later run covers it.
        s_exits[c.thumb].insert(exit);
        if (reached(c.thumb, exit)) request(exit, c.thumb, false);
    }
}

// A gcc-compatible compiler answering to its bare name somewhere on PATH.
bool gcc_toolchain_available() {
    static int s_cached = -1;
    if (s_cached >= 0) return s_cached == 1;
    // Set before the search, so a missing PATH or a search without a hit is remembered as "no" and
    // PATH is walked once per process.
    s_cached = 0;
    const char* path = std::getenv("PATH");
    static constexpr const char* exes[] = {"g++", "gcc", "cc", "clang"};
    for (const char* p = path; p && *p;) {
        const char* colon = std::strchr(p, ':');
        const size_t n = colon ? static_cast<size_t>(colon - p) : std::strlen(p);
        for (const char* exe : exes) {
            // Leaves the loop over names only; the outer loop goes on with the next folder.
            if (n == 0 || n >= kMaxPathEntry) break;
            char file[512];
            std::snprintf(file, sizeof file, "%.*s/%s", static_cast<int>(n), p, exe);
            if (std::FILE* f = std::fopen(file, "rb")) {
                std::fclose(f);
                s_cached = 1;
                return true;
            }
        }
        if (!colon) break;
        p = colon + 1;
    }
    return false;
}

// A named choice is taken without checking that the compiler is there. For other values, or none,
// a bundled tcc comes first, then a gcc-like compiler on PATH, and Tcc again when neither is
// found.
HealBackend choose_backend() {
    const char* v = std::getenv("KELVARUNE_HEAL_BACKEND");
    const std::string choice = v ? v : "";
    if (choice == "gcc") return HealBackend::Gcc;
    if (choice == "tcc" || choice == "auto-no-gcc") return HealBackend::Tcc;
    if (overlay_bundled_tcc_available()) return HealBackend::Tcc;
    return gcc_toolchain_available() ? HealBackend::Gcc : HealBackend::Tcc;
}

// Points the item at BIOS or ROM bytes without copying them, so both must outlive the build. On
// false the item is unchanged, which lets callers try ram_snapshot next.
bool region_bytes(uint32_t pc, OverlayWorkItem& item) {
    if (pc <= kBiosEnd) {
        if (s_bios_bytes.empty()) return false;
        item.image = s_bios_bytes.data();
        item.image_size = s_bios_bytes.size();
        item.image_base = 0;
        return true;
    }
    const gba::GbaBus* bus = active_bus();
    // The test against kRomBase comes before the subtraction, which would wrap for lower
    // addresses. With a ROM of 0x400000 bytes, 0x083FFFFF is the last address accepted.
    if (!bus || !bus->rom || bus->rom_size == 0 || pc < kRomBase || pc - kRomBase >= bus->rom_size) return false;
    item.image = bus->rom;
    item.image_size = bus->rom_size;
    item.image_base = kRomBase;
    return true;
}

// A copy of the work RAM that holds pc, taken now.
bool ram_snapshot(uint32_t pc, OverlayWorkItem& item) {
    const gba::GbaBus* bus = active_bus();
    if (!bus) return false;
    if (pc >= kEwramBase && pc <= kEwramLast) {
        // The whole region is copied, not just the code at pc, as the guest can rewrite work RAM
        // at any time. The item owns the copy, and a non-empty copy is also what marks it as RAM
        // code for request.
        item.ram_snapshot.assign(bus->ewram, bus->ewram + sizeof bus->ewram);
        item.image_base = kEwramBase;
    } else if (pc >= kIwramBase && pc <= kIwramLast) {
        item.ram_snapshot.assign(bus->iwram, bus->iwram + sizeof bus->iwram);
        item.image_base = kIwramBase;
    } else {
        return false;
    }
    item.image_size = item.ram_snapshot.size();
    return true;
}

// The one place where the loader calls the builder to compile, on either thread. The error pointer
// may be null, as activate_by_building passes it.
bool build(const OverlayWorkItem& item, OverlayCompiled* out, std::string* error) {
    return s_builder(item, s_active_cache_dir, overlay_runtime_callbacks(), true, s_backend, out, error);
}

void print_healed(const OverlayCompiled& c, bool ram, const char* tail) {
    std::fprintf(stderr, "self_heal: HEALED %s0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); %s\n",
                 ram ? "RAM " : "", c.pc, state_name(c.thumb), heal_backend_name(s_backend), c.crc, c.pc, c.end, tail);
}

// A build stopped at shutdown says so, and is not counted as a failure of its code.
bool report_stopped(const OverlayWorkItem& item, const std::string& error) {
    if (error != kOverlayBuildStopped) return false;
    std::fprintf(stderr, "self_heal: compile of 0x%08X (%s) stopped at shutdown\n", item.pc, state_name(item.thumb));
    return true;
}

// Builds and adopts on the calling thread, which waits for the compiler. A failure is remembered
// whether the request was a miss or a hint, but a build stopped at shutdown is not.
bool compile_now(const OverlayWorkItem& item, uint64_t key) {
    OverlayCompiled result;
    std::string error;
    if (build(item, &result, &error)) {
        adopt(key, result);
        if (env_switch_on("KELVARUNE_SELFHEAL_VERBOSE")) print_healed(result, !item.ram_snapshot.empty(), "dispatching immediately.");
        return true;
    }
    if (report_stopped(item, error)) return false;
    s_failed.insert(key);
    std::fprintf(stderr,
                 "self_heal: sync compile FAILED for 0x%08X (%s): %s - staying on the interpreter bridge this "
                 "session.\n",
                 item.pc, state_name(item.thumb), error.c_str());
    return false;
}

// Takes the next item; false when the worker is to end.
bool next_item(OverlayWorkItem& item) {
    std::unique_lock<std::mutex> lock(s_work_mtx);
    // Stopping alone does not end the worker: items still queued are handed out first, and false
    // comes only with an empty queue. s_abandon empties it at once.
    s_work_cv.wait(lock, [] { return s_stop.load() || !s_work.empty(); });
    if (s_abandon) s_work.clear();
    if (s_work.empty()) return false;
    item = std::move(s_work.front());
    s_work.pop_front();
    return true;
}

void worker_main() {
    OverlayWorkItem item;
    while (next_item(item)) {
        ReadyEntry ready{overlay_key(item.pc, item.thumb), false, false, {}};
        std::string error;
        // Runs without a lock, so the game thread can go on queueing and draining during a long
        // compile.
        ready.ok = build(item, &ready.result, &error);
        // The RAM flag is false because request builds work-RAM items itself and queues only BIOS
        // and ROM code.
        if (ready.ok && env_switch_on("KELVARUNE_SELFHEAL_VERBOSE"))
            print_healed(ready.result, false, "the interpreter bridge stops for this PC.");
        if (!ready.ok) ready.stopped = report_stopped(item, error);
        if (!ready.ok && !ready.stopped)
            std::fprintf(stderr,
                         "self_heal: compile FAILED for 0x%08X (%s): %s - staying on the interpreter bridge this "
                         "session.\n",
                         item.pc, state_name(item.thumb), error.c_str());
        std::lock_guard<std::mutex> lock(s_ready_mtx);
        s_ready.push_back(std::move(ready));
        s_ready_pending.fetch_add(1);
    }
    // Set under the mutex that shutdown waits with, so the wait cannot miss it.
    std::lock_guard<std::mutex> lock(s_work_mtx);
    s_worker_done = true;
    s_done_cv.notify_all();
}

int warm_load() {
    WarmLoadSink sink;
    sink.image_of = region_bytes;
    // Goes straight into g_healed rather than through adopt, so exits of cached overlays are
    // neither recorded nor requested.
    sink.install = [](uint64_t key, const OverlayCompiled& c) { g_healed[key] = entry_of(c); };
    std::unordered_set<uint64_t> seen;
    int loaded = 0;
    // Both back ends' folders are loaded, whichever one builds in this run, and they share one set
    // of seen keys.
    for (HealBackend backend : {HealBackend::Gcc, HealBackend::Tcc}) {
        loaded += warm_load_cache_dir(cache_dir_for(s_cache_base, backend), backend, overlay_runtime_callbacks(), seen,
                                      sink);
    }
    return loaded;
}

// A process that ends without overlay_loader_shutdown (a caller's early exit) must not end with
// the worker running, which std::thread's destructor answers with terminate: what is queued is
// dropped and a running compiler killed, as nothing will use them.
void stop_worker_at_exit() {
    // After a regular shutdown the thread has been joined, and there is nothing left to do.
    if (!s_worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s_work_mtx);
        // Set before the compiler is killed, so that the worker, back from the broken-off build,
        // drops the queue instead of starting on the next item.
        s_abandon = true;
        s_stop = true;
    }
    abandon_compilers();
    s_work_cv.notify_all();
    s_worker.join();
}

// A run starts with nothing adopted, queued or failed: what an earlier run in this process
// healed belongs to its code, which need not be today's.
void forget_earlier_run() {
    {
        std::lock_guard<std::mutex> lock(s_ready_mtx);
        s_ready.clear();
        s_ready_pending.store(0);
    }
    // No lock is needed here, as init has made sure that no worker exists.
    s_work.clear();
    s_abandon = false;
    s_inflight.clear();
    s_failed.clear();
    g_healed.clear();
    for (bool thumb : {false, true}) {
        s_exits[thumb].clear();
        s_runs[thumb].clear();
    }
    s_parked_results.clear();
    s_pool.clear();
    s_adoption = OverlayAdoptionMode::Immediate;
    s_native_calls_total = 0;
    s_active = s_ever_active = false;
}

std::vector<uint64_t> sorted_keys(const std::vector<uint64_t>& keys) {
    std::vector<uint64_t> out = keys;
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Null restores the default builder.
void overlay_set_builder(OverlayBuilder builder) { s_builder = builder ? builder : overlay_compile_one; }

void overlay_loader_init(const std::string& cache_root, const std::string& rom_sha1, const gba::GbaBios* bios) {
    // Assigning a new thread over a running one would end the process anyway, and
    // forget_earlier_run clears the queue without its lock.
    if (s_worker.joinable()) std::abort();  // one worker per process
    forget_earlier_run();
    if (env_switch_on("KELVARUNE_STRICT_STATIC")) {
        s_active = false;
        std::printf("strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED interpreter_bridge=ABORT\n");
        std::fflush(stdout);
        return;
    }
    if (recompile_switched_off()) {
        s_active = false;
        std::printf("self_heal_recompile=DISABLED (%s - pure Stage-1 interpreter bridge this session)\n",
                    "KELVARUNE_SELFHEAL_RECOMPILE=0");
        std::fflush(stdout);
        return;
    }
    const char* env_root = std::getenv("KELVARUNE_HEAL_CACHE");
    // A non-empty KELVARUNE_HEAL_CACHE wins over cache_root, and "recomp_cache" is used when both
    // are empty. Root "/a" with hash "abc" gives the base "/a/abc", below which each back end has
    // its folder.
    const std::string root = env_root && *env_root ? env_root : !cache_root.empty() ? cache_root : "recomp_cache";
    s_cache_base = (std::filesystem::path(root) / rom_sha1).string();
    s_backend = choose_backend();
    s_active_cache_dir = cache_dir_for(s_cache_base, s_backend);
    s_ram_heal = env_switch_on("KELVARUNE_RAM_OVERLAY_HEAL");
    s_sync_heal = env_switch_on("KELVARUNE_SYNC_OVERLAY_HEAL");
    std::error_code ec;
    // The error code keeps a folder that cannot be created from throwing out of init.
    std::filesystem::create_directories(s_active_cache_dir, ec);
    // Without a loaded BIOS this stays empty, and region_bytes then refuses addresses up to
    // 0x3FFF. It has to be filled before warm_load, which looks up images through region_bytes.
    s_bios_bytes.clear();
    if (bios && bios->loaded) {
        s_bios_bytes.resize(gba::GbaBios::kSize);
        for (uint32_t i = 0; i < gba::GbaBios::kSize; ++i) s_bios_bytes[i] = bios->read8(i);
    }
    overlay_runtime_callbacks();
    s_active = s_ever_active = true;
    // The dispatcher sits below self-heal and reaches it only through these.
    static constexpr OverlayHooks kDispatchHooks = {overlay_enter, overlay_request_compile,
                                                    overlay_request_hint, overlay_active, overlay_drain_ready,
                                                    overlay_note_run};
    set_overlay_hooks(&kDispatchHooks);
    const int warm = warm_load();
    // Needed here because the warm load bypasses adopt, which otherwise keeps this setting up to
    // date for work RAM.
    refresh_ram_quiet();
    // Both flags may be left over from an earlier run. With s_stop still true, the new worker
    // would find an empty queue and end at once.
    s_stop = false;
    s_worker_done = false;
    s_worker = std::thread(worker_main);
    // A static, so the handler is registered once however often init runs. It runs before the
    // queue and mutex are destroyed, as those were constructed before it was registered.
    [[maybe_unused]] static const int stops_at_exit = std::atexit(stop_worker_at_exit);
    std::printf("self_heal_recompile=ENABLED backend=%s cache=\"%s\" warm_loaded=%d\n", heal_backend_name(s_backend),
                s_active_cache_dir.c_str(), warm);
    std::fflush(stdout);
}

void overlay_loader_shutdown(std::chrono::milliseconds wait) {
    if (s_worker.joinable()) {
        std::unique_lock<std::mutex> lock(s_work_mtx);
        // The run is over: what has not started would only be built for a later run.
        const size_t dropped = s_work.size();
        s_work.clear();
        s_stop.exchange(true);
        s_work_cv.notify_all();
        // The wait releases s_work_mtx, which the worker needs to report that it is done.
        if (!s_done_cv.wait_for(lock, wait, [] { return s_worker_done; })) {
            // A compiler that does not finish must not hold the exit.
            std::fprintf(stderr, "self_heal: compiles still running at shutdown; stopping them and dropping %zu "
                                 "queued request(s)\n", dropped);
            s_abandon = true;
            abandon_compilers();
        }
        // Must come before the join: the worker takes this mutex on its way out, and joining with
        // it held would deadlock.
        lock.unlock();
        s_worker.join();
    }
    // After the join, so that a build which finished during the wait is still taken in.
    overlay_drain_ready();
    s_active = false;
    set_overlay_hooks(nullptr);
}

namespace {

// A request for code self-heal cannot build is remembered as failed when the dispatcher missed
// it, and dropped when it was only a hint.
bool request(uint32_t pc, bool thumb, bool remember_failure) {
    if (!s_active) return false;
    // Bit 0 of a branch target may carry the Thumb state, which is passed separately: 0x08000101
    // and 0x08000100 become the same key.
    pc &= ~1u;
    const uint64_t key = overlay_key(pc, thumb);
    if (g_healed.count(key)) return true;
    if (s_inflight.count(key) || s_failed.count(key)) return false;
    OverlayWorkItem item;
    item.pc = pc;
    item.thumb = thumb;
    // Work RAM counts as buildable only with its switch on; replay does not ask for the switch.
    if (!region_bytes(pc, item) && !(s_ram_heal && ram_snapshot(pc, item))) {
        if (remember_failure) s_failed.insert(key);
        return false;
    }
    // Stands before the NoNewAsync test, so synchronous and work-RAM builds still happen during
    // playback.
    if (s_sync_heal || !item.ram_snapshot.empty()) return compile_now(item, key);
    if (s_adoption == OverlayAdoptionMode::NoNewAsync) return false;
    // Marked before it is queued, so a second miss at this address does not queue it twice.
    s_inflight.insert(key);
    {
        std::lock_guard<std::mutex> lock(s_work_mtx);
        s_work.push_back(std::move(item));
    }
    s_work_cv.notify_one();
    return false;
}

}  // namespace

bool overlay_request_compile(uint32_t pc, bool thumb) { return request(pc, thumb, true); }

bool overlay_request_hint(uint32_t pc, bool thumb) { return request(pc, thumb, false); }

void overlay_note_run(uint32_t first, uint32_t last, bool thumb) {
    if (!s_active) return;
    // One run is kept per start address, the longest seen. After 0x08000100 to 0x08000110, a run
    // ending at 0x08000108 changes nothing, while one ending at 0x08000120 extends the entry and
    // goes through the exits again.
    const auto [it, added] = s_runs[thumb].emplace(first, last);
    if (!added && it->second >= last) return;
    it->second = last;
    const std::set<uint32_t>& exits = s_exits[thumb];
    // A request may build at once and add exits to this set during the loop, which leaves set
    // iterators valid. New exits behind the current position are not missed, because adopt checks
    // them against the run stored above.
    for (auto e = exits.lower_bound(first); e != exits.end() && *e <= last; ++e) request(*e, thumb, false);
}

void overlay_drain_ready() {
    if (s_ready_pending.load() == 0) return;
    const GameThreadTime timed;
    std::deque<ReadyEntry> ready;
    {
        std::lock_guard<std::mutex> lock(s_ready_mtx);
        // Swapping keeps the lock short and lets the worker deliver while builds are adopted. The
        // counter is reset under the same lock, so it keeps matching the queue.
        ready.swap(s_ready);
        s_ready_pending.store(0);
    }
    for (ReadyEntry& r : ready) {
        // Removed one at a time: results further back in this batch still count as in flight, so
        // an adoption that asks for one of them does not start a second build. A stopped build
        // leaves no mark and may be requested again.
        s_inflight.erase(r.key);
        if (r.stopped) continue;
        if (!r.ok) {
            s_failed.insert(r.key);
        } else if (s_adoption == OverlayAdoptionMode::Parked) {
            s_parked_results[r.key] = r.result;
        } else {
            adopt(r.key, r.result);
        }
    }
}

std::vector<uint64_t> overlay_adopt_parked() {
    std::vector<uint64_t> keys;
    for (const auto& [key, result] : s_parked_results) {
        adopt(key, result);
        keys.push_back(key);
    }
    s_parked_results.clear();
    // The map has no fixed order; sorting makes the answer the same for the same set of keys.
    return sorted_keys(keys);
}

void overlay_set_adoption_mode(OverlayAdoptionMode mode) {
    // Adopts while the mode is still Parked, so exits requested here can be queued even when the
    // new mode is NoNewAsync.
    if (s_adoption == OverlayAdoptionMode::Parked && mode != OverlayAdoptionMode::Parked) overlay_adopt_parked();
    s_adoption = mode;
}

std::vector<uint64_t> overlay_active_keys() {
    std::vector<uint64_t> keys;
    for (const auto& [key, entry] : g_healed) keys.push_back(key);
    return sorted_keys(keys);
}

namespace {

// Builds a key that is neither active nor pooled, on this thread.
void activate_by_building(uint64_t key) {
    OverlayWorkItem item;
    // Undoes overlay_key: 0x10000101 gives pc 0x08000080 in Thumb state.
    item.pc = static_cast<uint32_t>(key >> 1);
    item.thumb = (key & 1) != 0;
    if (!s_active || !(region_bytes(item.pc, item) || ram_snapshot(item.pc, item))) return;
    OverlayCompiled result;
    // Does not go through adopt, whose exit requests could add overlays the replay did not list. A
    // failure is not remembered either; the caller sees that the key is absent.
    if (build(item, &result, nullptr)) g_healed[key] = entry_of(result);
    refresh_ram_quiet();
}

}  // namespace

// With A and B active and B and C wanted, A moves to the pool, B stays with its call count, and C
// comes from the pool or is built. Keys that cannot be made active do not stop the others, and
// error is written only when some are missing.
bool overlay_replay_set_active(const std::vector<uint64_t>& keys, std::string* error) {
    const std::unordered_set<uint64_t> wanted(keys.begin(), keys.end());
    for (auto it = g_healed.begin(); it != g_healed.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        s_pool[it->first] = it->second;
        it = g_healed.erase(it);
    }
    std::string missing;
    for (const uint64_t key : keys) {
        // Also skips a key listed twice once it is active.
        if (g_healed.count(key)) continue;
        if (auto pooled = s_pool.find(key); pooled != s_pool.end()) {
            g_healed[key] = pooled->second;
            s_pool.erase(pooled);
            continue;
        }
        activate_by_building(key);
        if (g_healed.count(key)) continue;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s0x%08X(%s)", missing.empty() ? "" : " ", static_cast<uint32_t>(key >> 1),
                      state_name(key & 1));
        missing += buf;
    }
    refresh_ram_quiet();
    if (!missing.empty() && error)
        *error = "cannot make native here: " + missing + (s_active ? "" : " (self-heal recompile is disabled)");
    return missing.empty();
}

// Looks up without counting a call, unlike overlay_enter.
bool overlay_active(uint32_t pc, bool thumb) {
    if (!s_active) return false;
    const auto it = g_healed.find(overlay_key(pc, thumb));
    return it != g_healed.end() && it->second.fn;
}

// Does not ask whether self-heal is on, so the counts of a run can still be read after shutdown.
bool overlay_query(uint32_t pc, bool thumb, uint64_t* calls) {
    const auto it = g_healed.find(overlay_key(pc, thumb));
    if (it == g_healed.end()) return false;
    if (calls) *calls = it->second.calls;
    return true;
}

void overlay_counters(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed) {
    if (healed) *healed = g_healed.size();
    if (native_calls) *native_calls = s_native_calls_total;
    if (inflight) *inflight = s_inflight.size();
    if (failed) *failed = s_failed.size();
}

bool overlay_enabled() { return s_active; }

bool overlay_was_enabled() { return s_ever_active; }

uint64_t overlay_game_thread_compile_ns() { return s_game_thread_ns; }

}  // namespace kelvarune

namespace kelvarune {

// Counts the call before the caller makes it, so the function returned is expected to be run. The
// total keeps growing when an overlay is replaced and its own count starts again at 0.
OverlayFn overlay_enter(uint32_t pc, int thumb) {
    if (!s_active) return nullptr;
    const auto it = g_healed.find(overlay_key(pc, thumb != 0));
    if (it == g_healed.end() || !it->second.fn) return nullptr;
    ++it->second.calls;
    ++s_native_calls_total;
    return it->second.fn;
}

}  // namespace kelvarune

extern "C" int overlay_try_dispatch(uint32_t pc, int thumb) {
    const kelvarune::OverlayFn fn = kelvarune::overlay_enter(pc, thumb);
    if (!fn) return 0;
    // The pointer was copied out of the map, so a change to g_healed during the call does not
    // affect it.
    fn();
    return 1;
}
