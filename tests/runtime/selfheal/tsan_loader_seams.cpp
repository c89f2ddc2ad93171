// What the loader reaches beyond its queues, reduced to the least the worker stress test needs,
// so that the ThreadSanitizer build compiles only the loader itself: no console is active, the
// cache is never read, and every build goes through the test's builder.
#include <cstdlib>

#include "runtime/core/dispatch/overlay_hooks.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/selfheal/overlay_compile.h"

namespace kelvarune {

gba::GbaBus* active_bus() { return nullptr; }

void set_overlay_hooks(const OverlayHooks*) {}
void set_overlay_hooks_ram_quiet(bool) {}

const char* heal_backend_name(HealBackend backend) { return backend == HealBackend::Gcc ? "gcc" : "tcc"; }

std::string cache_dir_for(const std::string& cache_base, HealBackend backend) {
    return cache_base + "/" + heal_backend_name(backend);
}

bool overlay_bundled_tcc_available() { return false; }

bool overlay_compile_one(const OverlayWorkItem&, const std::string&, const GbaOverlayCallbacks*, bool, HealBackend,
                         OverlayCompiled*, std::string*) {
    std::abort();  // the stress test injects its own builder
}

int warm_load_cache_dir(const std::string&, HealBackend, const GbaOverlayCallbacks*, std::unordered_set<uint64_t>&,
                        const WarmLoadSink&) {
    return 0;
}

const GbaOverlayCallbacks* overlay_runtime_callbacks() { return nullptr; }

}  // namespace kelvarune
