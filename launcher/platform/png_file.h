#pragma once
#include <cstdint>

namespace kelvarune::launcher {

// A PNG of w x h pixels of `channels` bytes each (3 RGB, 4 RGBA), rows top first, written to a
// .tmp file beside `path` and moved into place; false leaves no file behind.
bool write_png_file(const char* path, const uint8_t* pixels, int w, int h, int channels);

}  // namespace kelvarune::launcher
