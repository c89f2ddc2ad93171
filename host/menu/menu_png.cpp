/*
 * Turns a 32-bit pixel buffer into a PNG file: the arguments are checked, the rows are packed into
 * tight RGB bytes, and the encoded result is written beside the target before replacing it.
 */
#include "host/menu/menu_png.h"

#include <vector>

#include "base/durable_file.h"
#include "base/png.h"

namespace kelvarune::menu {
namespace {

// Always returns false, so a caller can report and leave in one statement; a null error pointer
// drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = "menu_png: " + text;
    return false;
}

}  // namespace

bool write_argb_png(const std::string& path, const uint32_t* pixels, int width, int height, int stride,
                    std::string* error) {
    // The long long factor keeps 4 * width from overflowing int. A negative stride fails this test
    // too.
    if (!pixels || width <= 0 || height <= 0 || stride < 4ll * width ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > debug::kPngMaxPixels)
        return fail(error, "bad pixel buffer");
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Stride counts bytes, so the step is made on a byte pointer; padding after a row is
        // skipped.
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                            static_cast<size_t>(stride) * y);
        for (int x = 0; x < width; ++x) {
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // 0xFF336699 becomes the bytes 0x33, 0x66, 0x99.
            out[0] = static_cast<uint8_t>(row[x] >> 16);
            out[1] = static_cast<uint8_t>(row[x] >> 8);
            out[2] = static_cast<uint8_t>(row[x]);
        }
    }
    const std::vector<uint8_t> file =
        debug::encode_png(rgb.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // Through a temporary copy, so a failed write leaves an earlier picture at `path` whole.
    const std::string tmp = path + ".tmp";
    if (debug::write_file_synced(tmp, file.data(), file.size()) != debug::WriteResult::kOk)
        return fail(error, "cannot write " + path);
    std::string replace_error;
    if (!debug::commit_replacement(tmp, path, &replace_error)) return fail(error, "cannot write " + path);
    return true;
}

}  // namespace kelvarune::menu
