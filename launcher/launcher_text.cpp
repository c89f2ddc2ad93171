#include "launcher/launcher_text.h"

#include <cstring>
#include <string_view>

#include "base/utf8_text.h"

void launcher_text_set(char* field, size_t size, const char* text) {
    if (!field || size == 0) return;
    // Never read past what the field can take: a source may be another fixed field.
    const std::string_view source(text ? text : "", text ? strnlen(text, size) : 0);
    const size_t n = kelvarune::utf8_prefix(source, size - 1);
    if (n) std::memmove(field, source.data(), n);
    field[n] = '\0';
}
