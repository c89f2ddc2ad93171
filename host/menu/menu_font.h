#pragma once
#include <cstdint>

// The 5x7 bitmap font of the software menu renderer. Row r (0 = top) of a glyph is bits
// 5r..5r+4, bit 4 the leftmost column.
namespace kelvarune::menu {

// The glyph of a character code below 128 (lower case as upper case, unknown codes as the
// fallback question mark); bytes of 128 and above have none and return false.
bool font_glyph(unsigned char c, uint64_t* pattern);

}  // namespace kelvarune::menu
