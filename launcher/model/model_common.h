#pragma once
// What every group of model operations shares: the neutral model that reads of a null model
// see, the wrapping rule of list cycles, clamps and the static buffers of number labels.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <iterator>

#include "base/text_parse.h"
#include "launcher/launcher_model.h"

namespace launcher_model_detail {

// A zero-filled model: a label of a null model shows what a stored 0 means.
const LauncherModel& read(const LauncherModel* m);

// The model when it exists and offers the row behind `flag`; null otherwise.
inline LauncherModel* gated(LauncherModel* m, uint8_t LauncherModel::*flag) { return m && m->*flag ? m : nullptr; }

// Flips a 0/1 setting (any non-zero counts as on) and gives the new value.
inline int32_t toggle(int32_t& v) { return v = v ? 0 : 1; }

constexpr int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// The next entry of a list of n: a negative index steps to 1, one past the end counts as the last.
constexpr int32_t wrap_next(int32_t index, int32_t n) {
    if (n <= 0) return 0;
    if (index < 0) return 1 % n;
    return (std::min(index, n - 1) + 1) % n;
}

// Index of v in a table, -1 when absent.
template <class T, size_t N> int index_of(const T (&table)[N], T v) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == v) return static_cast<int>(i);
    }
    return -1;
}

// The entry of a list at index clamped into it; null without a list or for a missing entry.
const char* clamped_entry(const char* const* list, int32_t count, int32_t index);

// Rewind depth and interval outside their lists fall back to 50 and 15.
void repair_rewind(RecompLauncherCSettings& s);

// A non-empty path that opens for reading ("rb").
bool opens_for_reading(const char* path);

// The part after the last '/' or '\'; the whole text without either.
const char* file_name_part(const char* path);

using kelvarune::has_text;

// Formats into the caller's own static buffer (one per label operation) and returns it.
template <size_t N> const char* format_label(char (&buffer)[N], const char* format, ...)
    __attribute__((format(printf, 2, 3)));

const char* vformat(char* buffer, size_t size, const char* format, va_list args);

template <size_t N> const char* format_label(char (&buffer)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* out = vformat(buffer, N, format, args);
    va_end(args);
    return out;
}

}  // namespace launcher_model_detail
