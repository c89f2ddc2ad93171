#pragma once
// The source of one self-heal overlay and the calling interface between the program and every
// overlay library: the exports overlay_abi, overlay_init and func_XXXXXXXX, and the table of
// runtime entry points handed to overlay_init.
#include <cstdint>
#include <string>
#include <vector>

struct GbaOverlayCallbacks;

namespace kelvarune {

// The overlay interface version; a library built for another one is deleted from the cache.
constexpr uint32_t kOverlayAbi = 7;

// Finds the function that starts at pc in the image (guest address image_base at byte 0) and
// wraps its translated body as an overlay source; "" when no function of that state starts
// there. Stores the function's end (exclusive) through `end` when given, and through `exits`
// the addresses where its code leaves it for code of its own state at a fixed address: direct
// branches and calls out of its ranges, and the function it runs on into where it was cut short.
std::string emit_overlay_c(uint32_t pc, bool thumb, const uint8_t* image, uint64_t image_size, uint32_t image_base,
                           uint32_t* end, std::vector<uint32_t>* exits = nullptr);

using OverlayFn = void (*)();

// The one table of runtime entry points that every overlay is given; filled on first use and
// never changed afterwards.
const GbaOverlayCallbacks* overlay_runtime_callbacks();

// Loads a built overlay, checks its interface version, hands it the table and finds the
// function of pc. A library cut short is never mapped. A library of another version is deleted;
// one without overlay_init or the function is kept. A successful library stays loaded for the rest of the process.
bool load_and_resolve(const std::string& path, uint32_t pc, const GbaOverlayCallbacks* callbacks, void** module,
                      OverlayFn* fn, std::string* error);

}  // namespace kelvarune
