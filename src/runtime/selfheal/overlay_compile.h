#pragma once
// Builds of self-heal overlays: a function's source written into the cache, compiled by tcc or
// a gcc-compatible compiler into a shared library and loaded, or the library of the same code
// bytes loaded straight from the cache.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/selfheal/overlay_emit.h"

namespace kelvarune {

enum class HealBackend : uint32_t { Gcc = 0, Tcc = 1 };

// "tcc" or "gcc": in folder names, messages and the status line.
const char* heal_backend_name(HealBackend backend);

// One compile request. A non-empty ram_snapshot is the code image; otherwise `image` (not owned).
struct OverlayWorkItem {
    uint32_t pc = 0;
    bool thumb = false;
    const uint8_t* image = nullptr;
    uint64_t image_size = 0;
    uint32_t image_base = 0;
    std::vector<uint8_t> ram_snapshot;
};

struct OverlayCompiled {
    uint32_t pc = 0;
    bool thumb = false;
    uint32_t crc = 0;  // of the code bytes [pc, end)
    uint32_t end = 0;  // exclusive, as the function finder reported it
    void* module = nullptr;
    OverlayFn fn = nullptr;
    std::vector<uint32_t> exits;  // as emit_overlay_c reports them
};

// The cache folder of one back end below the cache base (root / ROM SHA-1).
std::string cache_dir_for(const std::string& cache_base, HealBackend backend);

// The error of a build whose compiler was stopped at shutdown: not a failure of the code, and
// nothing of it is kept in the cache.
inline constexpr char kOverlayBuildStopped[] = "compiler stopped at shutdown";

// Finds the function, then loads the library of its exact code bytes from `folder` or, when
// compiling is allowed, writes the source, compiles and loads it. On failure the record is
// left as it was and `error` (when given) says why.
bool overlay_compile_one(const OverlayWorkItem& item, const std::string& folder, const GbaOverlayCallbacks* callbacks,
                         bool compile, HealBackend backend, OverlayCompiled* out, std::string* error);

// The compiler's argument vector for one build; `include_dir` holds overlay_runtime_arm.h.
std::vector<std::string> overlay_compile_command(HealBackend backend, const std::string& include_dir,
                                                 const std::string& output, const std::string& source);
std::string tcc_path();
std::string gcc_path();
bool overlay_bundled_tcc_available();

// Entry address and state of a cache library name ("%08X_%08X_%c.so"); false for any other name.
bool parse_cache_library_name(const std::string& name, uint32_t* pc, bool* thumb);

// What the warm load needs of its caller: the code image of an address (false when there is
// none) and where a loaded overlay goes.
struct WarmLoadSink {
    std::function<bool(uint32_t pc, OverlayWorkItem& item)> image_of;
    std::function<void(uint64_t key, const OverlayCompiled& compiled)> install;
};

// Loads, without compiling, every library of `folder` whose key is not yet in `seen` (each key
// is tried once, in the first folder that names it); answers how many were loaded. A folder
// that another user could have planted libraries in is refused with a message.
int warm_load_cache_dir(const std::string& folder, HealBackend backend, const GbaOverlayCallbacks* callbacks,
                        std::unordered_set<uint64_t>& seen, const WarmLoadSink& sink);

inline uint64_t overlay_key(uint32_t pc, bool thumb) {
    return (static_cast<uint64_t>(pc & ~1u) << 1) | (thumb ? 1u : 0u);
}

}  // namespace kelvarune
