#pragma once
#include <cstdint>
#include <string>

// Image files of one RGB888 frame (rows packed top first, R, G, B per pixel).
namespace kelvarune::debug {

// Both writers go through `path` + ".tmp" and rename it into place, so `path` is either
// complete or untouched. False with an error text on a bad size or any file failure.
bool write_png(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
               std::string* error = nullptr);
bool write_bmp(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
               std::string* error = nullptr);

}  // namespace kelvarune::debug
