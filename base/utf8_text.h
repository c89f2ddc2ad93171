#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvarune {

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
inline size_t utf8_prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t n = limit;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Fills a fixed-size text field of a flat record: cut to the field's size less one at a character
// boundary, always terminated.
template <size_t N>
void copy_text(char (&field)[N], std::string_view text) {
    static_assert(N > 0, "a text field holds at least its terminator");
    const size_t n = utf8_prefix(text, N - 1);
    if (n) std::memcpy(field, text.data(), n);  // an empty view may hold no pointer at all
    field[n] = '\0';
}

}  // namespace kelvarune
