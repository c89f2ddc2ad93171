#pragma once
// The one way a launcher record's fixed text field is filled: cut to its size minus one at a
// UTF-8 character boundary and always terminated, so a screen never shows half a character.
#include <cstddef>

// Copies `text` (null is empty) into `field` of `size` bytes; nothing happens when size is 0.
void launcher_text_set(char* field, size_t size, const char* text);

template <size_t N> void launcher_text_set(char (&field)[N], const char* text) {
    launcher_text_set(field, N, text);
}
