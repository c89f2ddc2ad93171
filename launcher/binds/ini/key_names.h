#pragma once
// The key-name rule the key stores share: SDL's scancode names in any case, then a few short
// names people write by hand, of which each store knows its own set.
#include <cstdint>
#include <string_view>

namespace kelvarune::binds {

enum class KeyNames { kKeyboard, kPlayStation };

// The binding code a file's value names; 0 for an unknown name (unbound).
int32_t code_from_key_name(std::string_view value, KeyNames set);

// "Mouse1".."Mouse5" for the mouse codes 513..517; nullptr for any other code.
const char* mouse_name(int32_t code);

// What a file says for `code`: SDL's name, "Mouse1".."Mouse5" for 513..517 in the PlayStation
// set, else "None".
const char* key_name_of_code(int32_t code, KeyNames set);

}  // namespace kelvarune::binds
