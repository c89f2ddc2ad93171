// Coverage-guided fuzzing of the savestate loader with mod state (clang, libFuzzer): the input is
// a whole container, loaded into a small machine whose registry holds two providers, one with a
// fixed payload and one with a counted text. A refused state must leave the machine and the mod
// state as they were; an accepted one hands each provider only a payload it validated. A
// violation aborts.
//
// KV_FUZZ_WRITE_SEED=<file> makes the target write a state of its machine, MODS section and all,
// and then fuzz as usual, so that the corpus starts from a real container.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "debug/savestate/mod_state_registry.h"
#include "debug/savestate/savestate.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"

namespace {

using kelvarune::debug::ModStateProvider;
using kelvarune::debug::ModStateRegistry;
using kelvarune::debug::SnapshotReader;

constexpr char kRomSha1[] = "0123456789abcdef0123456789abcdef01234567";
constexpr uint32_t kMaxName = 64;
// A full comparison of the machine costs a save; every so many refusals is enough to catch a leak.
constexpr uint64_t kCompareEvery = 32;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_savestate_mods: %s %s\n", what, detail.c_str());
    std::abort();
}

// The mod state the two providers keep; `validated` is what the last validate accepted.
struct ModState {
    uint64_t counter = 0x1122334455667788ull;
    std::string name = "thornvale";
    uint64_t validated_counter = 0;
    std::string validated_name;
    int restores = 0;
};

bool save_counter(void* user, std::vector<uint8_t>* out, std::string*) {
    const uint64_t v = static_cast<ModState*>(user)->counter;
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
}

bool validate_counter(void* user, SnapshotReader& r, std::string* error) {
    const uint64_t v = r.u64();
    if (!r.ok || !r.at_end()) {
        *error = "counter payload is not 8 bytes";
        return false;
    }
    static_cast<ModState*>(user)->validated_counter = v;
    return true;
}

void restore_counter(void* user, SnapshotReader& r) {
    ModState& s = *static_cast<ModState*>(user);
    s.counter = r.u64();
    if (s.counter != s.validated_counter) fail("counter restored from a payload other than the validated one");
    ++s.restores;
}

bool save_name(void* user, std::vector<uint8_t>* out, std::string*) {
    const std::string& name = static_cast<ModState*>(user)->name;
    out->push_back(static_cast<uint8_t>(name.size()));
    out->insert(out->end(), name.begin(), name.end());
    return true;
}

bool validate_name(void* user, SnapshotReader& r, std::string* error) {
    const uint32_t n = r.u8();
    if (!r.ok || n > kMaxName || r.remaining() != n) {
        *error = "name payload does not hold its count";
        return false;
    }
    std::string name(n, '\0');
    r.bytes(name.data(), n);
    static_cast<ModState*>(user)->validated_name = name;
    return r.ok;
}

void restore_name(void* user, SnapshotReader& r) {
    ModState& s = *static_cast<ModState*>(user);
    const uint32_t n = r.u8();
    s.name.assign(n, '\0');
    r.bytes(s.name.data(), n);
    if (!r.ok || s.name != s.validated_name) fail("name restored from a payload other than the validated one");
    ++s.restores;
}

struct Machine {
    Machine() {
        bus->save.configure_sram(32768);
        bus->rtc.pinned = true;
        bus->rtc.pinned_seconds = 1000;
        std::string error;
        const ModStateProvider providers[] = {
            {"fuzz.counter", 1, &mods, save_counter, validate_counter, restore_counter},
            {"fuzz.name", 2, &mods, save_name, validate_name, restore_name},
        };
        for (const ModStateProvider& p : providers) {
            if (!registry.register_provider(p, &error)) fail("provider refused:", error);
        }
    }

    kelvarune::debug::SnapshotContext context() {
        kelvarune::debug::SnapshotContext ctx;
        ctx.bus = bus.get();
        ctx.ppu = ppu.get();
        ctx.rom_sha1 = kRomSha1;
        ctx.steps = &steps;
        ctx.cycles = &cycles;
        ctx.sync_frames = &sync_frames;
        ctx.mods = &registry;
        return ctx;
    }

    std::vector<uint8_t> bytes() {
        std::vector<uint8_t> out;
        std::string error;
        if (!kelvarune::debug::save_state_bytes(&out, context(), &error)) fail("save failed:", error);
        return out;
    }

    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    uint64_t steps = 7, cycles = 280896, sync_frames = 1;
    ModState mods;
    ModStateRegistry registry;
};

Machine& machine() {
    static Machine m;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seed = std::getenv("KV_FUZZ_WRITE_SEED")) {
        const std::vector<uint8_t> bytes = machine().bytes();
        std::ofstream(seed, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t refusals = 0;
    Machine& m = machine();
    const bool compare = refusals % kCompareEvery == 0;
    const std::vector<uint8_t> before = compare ? m.bytes() : std::vector<uint8_t>();
    const int restores = m.mods.restores;
    const uint64_t counter = m.mods.counter;
    const std::string name = m.mods.name;
    std::string error;
    if (kelvarune::debug::load_state_bytes(data, size, m.context(), &error)) {
        if (m.mods.restores != restores + 2) fail("an accepted state did not restore both providers");
        return 0;
    }
    ++refusals;
    if (error.empty()) fail("a refused state gave no reason");
    if (m.mods.restores != restores || m.mods.counter != counter || m.mods.name != name)
        fail("a refused state changed the mod state:", error);
    if (compare && m.bytes() != before) fail("a refused state changed the machine:", error);
    return 0;
}
