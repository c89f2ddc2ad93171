#pragma once
#include <cstdint>
#include <string>

// Writes 0xAARRGGBB pixels (stride in bytes) as a PNG file, so a rendered menu can be looked at;
// alpha is dropped. A failed write leaves no partial file.
namespace kelvarune::menu {

bool write_argb_png(const std::string& path, const uint32_t* pixels, int width, int height, int stride,
                    std::string* error = nullptr);

}  // namespace kelvarune::menu
