#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarune {

// Whole-text signed integer with automatic base ("0x" hex, leading "0" octal); saturates to
// 32 bits. `out` is written only on success.
bool parse_int(std::string_view text, int32_t& out);

// Hexadecimal u32 with an optional "0x"; anything invalid or out of range gives 0.
uint32_t parse_hex_u32(std::string_view text);

std::string trim(std::string_view text);
// `text` without any of `blanks` at either end.
std::string trim(std::string_view text, std::string_view blanks);

// Set and not empty.
bool has_text(const char* text);
bool starts_with(std::string_view text, std::string_view prefix);

// A game.toml line without its comment. There are no escapes: every '"' toggles quoting, and the
// first '#' outside quotes starts the comment.
std::string_view strip_comment(std::string_view line);
std::string lower_ascii(std::string text);

}  // namespace kelvarune
