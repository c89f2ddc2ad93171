#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/input/hotkeys.h"

namespace kelvarune::input {

inline constexpr size_t kButtonCount = 10;

// Key map, hotkeys and assist settings as the launcher's files leave them.
struct InputConfig {
    std::array<int32_t, kButtonCount> key_map{};  // SDL scancode per button in key-input order, 0 = unbound
    Hotkeys hotkeys{};
    int32_t assist_rewind_key = 30;   // the 1 key
    int32_t assist_fast_key = 31;     // the 2 key
    int32_t assist_rewind_pad = 109;  // left trigger
    int32_t assist_fast_pad = 111;    // right trigger
    bool assist_tools = true;
    int32_t fast_forward_multiplier = 4;
};

InputConfig default_input_config();

// Reads keybinds.ini [player1], then config.ini [KeyMap] and [Launcher], from `directory`;
// missing files leave what is there.
void load_input_config(InputConfig& config, const std::string& directory, bool assist_tools_default,
                       int fast_forward_default);

// A keybinds.ini value: SDL's scancode name, else one of the launcher's short aliases; 0 = none.
int32_t scancode_from_bind_name(std::string_view value);
// Decimal text as the launcher writes it: blanks, a sign, digits up to the first non-digit.
int32_t read_decimal(std::string_view text);

}  // namespace kelvarune::input
