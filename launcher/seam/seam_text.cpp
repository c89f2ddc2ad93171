/*
 * Trims text, splits a file into lines and reads numbers from the front of a value. The trimming
 * functions return views into the caller's characters, so a result lasts only as long as that
 * text. The number readers skip no blanks, so a padded value reads as 0 unless it is trimmed
 * first.
 */
#include "launcher/seam/seam_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/regular_file.h"

namespace kelvarune_seam::text {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_line(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool read_lines(const std::string& path, std::vector<std::string>* lines) {
    std::string text;
    if (kelvarune::read_regular_text(path, text) != kelvarune::ReadResult::kOk) return false;
    // Cleared after the read has succeeded, so a failure leaves the caller's lines as they were.
    lines->clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a line feed: "a\nb" gives "a" and "b", and "a\n" gives just "a".
        if (end == std::string::npos) end = text.size();
        lines->emplace_back(text, start, end - start);
        start = end + 1;
    }
    return true;
}

int32_t leading_int(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    // 2147483648, the size of the lowest int32, so both signs can share the loop.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (size_t i = 0; i < s.size() && is_digit(s[i]); ++i) {
        // Clamping at each digit keeps the next multiplication within int64, however long the
        // number is.
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), kLimit);
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

// Decimal only: the words "inf" and "nan" read as no number at all.
float leading_float(std::string_view s) {
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    // from_chars accepts a minus itself, so this stops "--3", which reads as 0.
    if (s.empty() || !(is_digit(s.front()) || s.front() == '.')) return 0.0f;
    float value = 0.0f;
    if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc()) return 0.0f;
    return negative ? -value : value;
}

}  // namespace kelvarune_seam::text
