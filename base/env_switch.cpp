/*
 * Reads environment variables as switches or as optional text.
 */
#include "base/env_switch.h"

#include <cstdlib>

namespace kelvarune {

// Only the first character is tested, so "false" counts as on.
bool switch_text_on(const char* text) { return text && text[0] != '\0' && text[0] != '0'; }

bool env_switch_on(const char* name) { return switch_text_on(std::getenv(name)); }

const char* env_text(const char* name) {
    const char* text = std::getenv(name);
    return text && *text ? text : nullptr;
}

}  // namespace kelvarune
