#include "host/menu/menu_png.h"

#include <vector>

#include "debug/frame_dump.h"

namespace kelvarune::menu {

bool write_argb_png(const std::string& path, const uint32_t* pixels, int width, int height, int stride,
                    std::string* error) {
    if (!pixels || width <= 0 || height <= 0 || stride < 4ll * width) {
        if (error) *error = "menu_png: bad pixel buffer";
        return false;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(stride) * y);
        for (int x = 0; x < width; ++x) {
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = static_cast<uint8_t>(row[x] >> 16);
            out[1] = static_cast<uint8_t>(row[x] >> 8);
            out[2] = static_cast<uint8_t>(row[x]);
        }
    }
    return debug::write_png(path, rgb.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), error);
}

}  // namespace kelvarune::menu
