#pragma once
// Fills a launcher record's fixed text field from a C text: the base rule (cut to the size
// minus one at a UTF-8 character boundary, always terminated), with null taken as empty.
#include <cstddef>

// Nothing happens when size is 0.
void launcher_text_set(char* field, size_t size, const char* text);

template <size_t N> void launcher_text_set(char (&field)[N], const char* text) {
    launcher_text_set(field, N, text);
}
