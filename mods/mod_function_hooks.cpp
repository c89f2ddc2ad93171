/*
 * Holds a table of up to 32 guest function hooks and runs the matching ones when the core reports
 * an entry address. Registration appends an entry that is switched off, the switching calls change
 * flags and keep g_active in step, and function_entry walks the table in registration order until
 * one callback takes the call. Entries are not removed, so their names stay in use until the
 * program ends.
 */
#include "mods/mod_function_hooks.h"

#include <cstring>

namespace kelvarune::mods {

namespace {

constexpr int32_t kMaxHooks = 32;

struct Hook {
    const char* name;
    uint32_t address;
    uint32_t thumb;
    int32_t enabled;
    GbaModFunctionEntryFn callback;
};

// The flags and counters may be flipped from another thread while the guest runs, so they are
// read and written atomically; the count is a plain int so that the core can test it with one
// load. Registration must not overlap a running check.
Hook g_hooks[kMaxHooks];
int32_t g_count = 0;
int32_t g_active = 0;
uint64_t g_hits = 0;

// Thumb entries lie on 2-byte and ARM entries on 4-byte boundaries: 0x08000102 passes as Thumb but
// not as ARM.
bool aligned(uint32_t address, int thumb) { return thumb ? (address & 1u) == 0 : (address & 3u) == 0; }

bool same(const Hook& h, const char* name, uint32_t address, uint32_t thumb, GbaModFunctionEntryFn callback) {
    return std::strcmp(h.name, name) == 0 && h.address == address && h.thumb == thumb && h.callback == callback;
}

// Sets one entry's flag and keeps the active count in step with the flags that changed.
void switch_hook(Hook& h, bool on) {
    // The exchange returns the former flag, so switching on a hook that is already on does not
    // count it twice.
    const int32_t old = __atomic_exchange_n(&h.enabled, on ? 1 : 0, __ATOMIC_SEQ_CST);
    if (on && old != 1) __atomic_add_fetch(&g_active, 1, __ATOMIC_SEQ_CST);
    if (!on && old != 0) __atomic_sub_fetch(&g_active, 1, __ATOMIC_SEQ_CST);
}

bool enabled(const Hook& h) { return __atomic_load_n(&h.enabled, __ATOMIC_SEQ_CST) == 1; }

}  // namespace

int function_entry(uint32_t pc, int thumb, ArmCpuState* cpu) {
    if (!cpu || __atomic_load_n(&g_active, __ATOMIC_RELAXED) == 0) return 0;
    // Registered addresses have bit 0 clear, so a pc that carries it would match none.
    pc &= ~1u;
    const uint32_t mode = thumb ? 1 : 0;
    for (int32_t i = 0; i < g_count; ++i) {
        const Hook& h = g_hooks[i];
        if (!enabled(h) || h.address != pc || h.thumb != mode) continue;
        // Taken anew for each matching hook, so one that declines hands the next an unchanged CPU;
        // anything else it altered stays altered.
        const ArmCpuState saved = *cpu;
        if (h.callback(pc, static_cast<int>(mode), cpu)) {
            __atomic_add_fetch(&g_hits, 1, __ATOMIC_SEQ_CST);
            return 1;
        }
        *cpu = saved;
    }
    return 0;
}

const int32_t* function_hooks_active_count() { return &g_active; }

}  // namespace kelvarune::mods

namespace mods = kelvarune::mods;

int gba_mod_register_function_entry_plugin(const char* name, uint32_t address, int thumb,
                                           GbaModFunctionEntryFn callback) {
    if (!name || !*name || !callback || (thumb != 0 && thumb != 1) || !mods::aligned(address, thumb)) return 0;
    const auto mode = static_cast<uint32_t>(thumb);
    // Runs before the table-full test, so repeating a registration succeeds even with 32 entries,
    // and the flag keeps its state.
    for (int32_t i = 0; i < mods::g_count; ++i) {
        if (mods::same(mods::g_hooks[i], name, address, mode, callback)) return 1;
    }
    if (mods::g_count == mods::kMaxHooks) return 0;
    mods::g_hooks[mods::g_count++] = {name, address, mode, 0, callback};
    return 1;
}

int gba_mod_set_function_hook_enabled(const char* name, int enabled) {
    if (!name) return 0;
    bool matched = false;
    // Several entries may share a name, and all of them are switched.
    for (int32_t i = 0; i < mods::g_count; ++i) {
        if (std::strcmp(mods::g_hooks[i].name, name) != 0) continue;
        mods::switch_hook(mods::g_hooks[i], enabled != 0);
        matched = true;
    }
    return matched ? 1 : 0;
}

void gba_mod_disable_all_function_hooks() {
    for (int32_t i = 0; i < mods::g_count; ++i) __atomic_store_n(&mods::g_hooks[i].enabled, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&mods::g_active, 0, __ATOMIC_SEQ_CST);
}

int gba_mod_function_hook_enabled(const char* name) {
    if (!name) return 0;
    for (int32_t i = 0; i < mods::g_count; ++i) {
        const mods::Hook& h = mods::g_hooks[i];
        if (std::strcmp(h.name, name) == 0 && mods::enabled(h)) return 1;
    }
    return 0;
}

uint64_t gba_mod_function_hook_hits() { return __atomic_load_n(&mods::g_hits, __ATOMIC_SEQ_CST); }
