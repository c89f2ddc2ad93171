/*
 * Translates between the key names in the bind files and binding codes, which are SDL scancodes
 * plus five mouse codes beyond them. Reading asks SDL first and the hand-written names second, as
 * far as the store's set allows; writing gives SDL's name or the mouse name, so a short name such
 * as "esc" comes back as "Escape".
 */
#include "launcher/binds/ini/key_names.h"

#include <SDL.h>

#include <string>

#include "base/text_parse.h"

namespace kelvarune::binds {
namespace {

constexpr size_t kMaxExtraName = 31;
constexpr int32_t kScancodeEnd = 512;  // mouse codes lie beyond
constexpr int32_t kMouseFirst = 513;

struct ExtraName {
    const char* name;
    int32_t code;
    bool keyboard;  // the 16-button store takes it; the PlayStation store takes every row
};

// The mouse rows follow SDL's button order: left, middle, right. "none" gives 0, the same answer
// as an unknown name.
constexpr ExtraName kExtraNames[] = {
    {"enter", SDL_SCANCODE_RETURN, true},
    {"return", SDL_SCANCODE_RETURN, true},
    {"tab", SDL_SCANCODE_TAB, true},
    {"space", SDL_SCANCODE_SPACE, true},
    {"lshift", SDL_SCANCODE_LSHIFT, true},
    {"rshift", SDL_SCANCODE_RSHIFT, true},
    {"lctrl", SDL_SCANCODE_LCTRL, true},
    {"rctrl", SDL_SCANCODE_RCTRL, true},
    {"lalt", SDL_SCANCODE_LALT, false},
    {"ralt", SDL_SCANCODE_RALT, false},
    {"backslash", SDL_SCANCODE_BACKSLASH, true},
    {"escape", SDL_SCANCODE_ESCAPE, true},
    {"esc", SDL_SCANCODE_ESCAPE, true},
    {"backspace", SDL_SCANCODE_BACKSPACE, true},
    {"none", 0, false},
    {"mouse1", kMouseFirst, false},
    {"mouse2", kMouseFirst + 1, false},
    {"mouse3", kMouseFirst + 2, false},
    {"mouse4", kMouseFirst + 3, false},
    {"mouse5", kMouseFirst + 4, false},
    {"lmb", kMouseFirst, false},
    {"mmb", kMouseFirst + 1, false},
    {"rmb", kMouseFirst + 2, false},
};

constexpr const char* kMouseNames[] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

}  // namespace

int32_t code_from_key_name(std::string_view value, KeyNames set) {
    if (value.empty()) return 0;
    const SDL_Scancode code = SDL_GetScancodeFromName(std::string(value).c_str());
    if (code != SDL_SCANCODE_UNKNOWN) return code;
    // The table's names are shorter than 31 characters, so a value cut here matches none of them.
    const std::string lower = lower_ascii(std::string(value.substr(0, kMaxExtraName)));
    for (const ExtraName& e : kExtraNames) {
        if ((e.keyboard || set == KeyNames::kPlayStation) && lower == e.name) return e.code;
    }
    return 0;
}

const char* mouse_name(int32_t code) {
    return code >= kMouseFirst && code < kMouseFirst + 5 ? kMouseNames[code - kMouseFirst] : nullptr;
}

// Code 514 is "Mouse2" in the PlayStation set but "None" in the keyboard set, as it lies past the
// scancodes.
const char* key_name_of_code(int32_t code, KeyNames set) {
    if (set == KeyNames::kPlayStation && mouse_name(code)) return mouse_name(code);
    const char* name = code > 0 && code < kScancodeEnd ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : nullptr;
    return name && *name ? name : "None";
}

}  // namespace kelvarune::binds
