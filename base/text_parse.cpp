/*
 * Turns text into numbers or into trimmed, lower-cased or comment-free text. Both number parsers
 * copy the view into a std::string, since strtoll and strtoull need a terminator, and accept a
 * result only if the parse ended at the last byte. Nothing is kept between calls.
 */
#include "base/text_parse.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace kelvarune {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool parse_int(std::string_view text, int32_t& out) {
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 0);
    // An embedded NUL stops strtoll early, so compare against the full length.
    if (end == begin || end != begin + copy.size()) return false;
    constexpr long long lo = std::numeric_limits<int32_t>::min();
    constexpr long long hi = std::numeric_limits<int32_t>::max();
    // strtoll itself stops at the long long limits, so 99999999999999999999 still ends up above hi
    // and gives 2147483647.
    out = static_cast<int32_t>(value < lo ? lo : value > hi ? hi : value);
    return true;
}

uint32_t parse_hex_u32(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    const std::string digits(text);
    const char* begin = digits.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject good digits.
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 16);
    if (end == begin || end != begin + digits.size() || errno == ERANGE) return 0;
    if (value > std::numeric_limits<uint32_t>::max()) return 0;
    return static_cast<uint32_t>(value);
}

std::string trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string trim(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A kept character exists here, so the second search cannot fail: "[ab]" without "[]" has
    // first 1, last 2 and length 2.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

bool has_text(const char* text) { return text && *text; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view strip_comment(std::string_view line) {
    // An unclosed quote lasts to the end of the line, so a later '#' stays in the text.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) return line.substr(0, i);
    }
    return line;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace kelvarune
