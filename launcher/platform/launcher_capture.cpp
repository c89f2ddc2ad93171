/*
 * Saves the current GL framebuffer as a PNG. The pixels are read as RGBA into a temporary buffer,
 * packed to RGB and flipped in that same buffer, encoded in memory and only then written to disk.
 * The GL context must be current on the calling thread, and the outcome is logged to standard
 * error.
 */
#include <GL/gl.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/durable_file.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/png_file.h"

namespace kelvarune::launcher {

void pack_capture_rows(uint8_t* pixels, int width, int height) {
    const size_t count = static_cast<size_t>(width) * height;
    // Going forward keeps each write at or behind its read: pixel 1 moves from bytes 4..6 to 3..5.
    // Those ranges overlap, hence memmove.
    for (size_t i = 0; i < count; ++i) std::memmove(&pixels[i * 3], &pixels[i * 4], 3);
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> swap(row);
    // The rows meet in the middle; with height 5, rows 0/4 and 1/3 swap and row 2 stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), &pixels[top * row], row);
        std::memcpy(&pixels[top * row], &pixels[bottom * row], row);
        std::memcpy(&pixels[bottom * row], swap.data(), row);
    }
}

}  // namespace kelvarune::launcher

namespace kelvarune::launcher {
namespace {

// Adds to the end, so the encoder may deliver the PNG in any number of pieces.
void append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

}  // namespace

// The picture appears whole or not at all: written beside its place first, then moved there.
bool write_png_file(const char* path, const uint8_t* pixels, int w, int h, int channels) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(append, &png, w, h, channels, pixels, w * channels) || png.empty()) return false;
    const std::string tmp = std::string(path) + ".tmp";
    if (kelvarune::debug::write_file_synced(tmp, png.data(), png.size()) != kelvarune::debug::WriteResult::kOk)
        return false;
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and replaces an older picture in one step.
    if (std::rename(tmp.c_str(), path) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

}  // namespace kelvarune::launcher

namespace {

bool capture(const char* path, int w, int h) {
    if (!path || !*path) return false;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    if (!pixels) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    kelvarune::launcher::pack_capture_rows(pixels, w, h);
    const bool written = kelvarune::launcher::write_png_file(path, pixels, w, h, 3);
    std::free(pixels);
    return written;
}

}  // namespace

extern "C" bool launcher_capture_png(const char* path, int width, int height) {
    // Keeps zero and negative sizes out of the buffer size computed in capture().
    if (width <= 0 || height <= 0) return false;
    if (!capture(path, width, height)) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
        return false;
    }
    std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    return true;
}
