#include "launcher/launcher_text.h"

#include <cstdint>
#include <cstring>

void launcher_text_set(char* field, size_t size, const char* text) {
    if (!field || size == 0) return;
    const size_t limit = size - 1;
    size_t n = text ? strnlen(text, size) : 0;
    if (n > limit) {
        n = limit;
        // Back off over continuation bytes so the cut lands before a character's lead byte.
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n) std::memmove(field, text, n);
    field[n] = '\0';
}
