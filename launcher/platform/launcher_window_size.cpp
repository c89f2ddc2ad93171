/*
 * Pure size arithmetic and parsing of the two override strings, free of SDL calls.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "launcher/platform/launcher_platform.h"

namespace kelvarune::launcher {
namespace {

constexpr int kScreenMargin = 64;
constexpr int kMinWidth = 820;
constexpr int kTallHeight = 600;

// min(limit, value), or `fallback` when the result is not positive.
int capped(int limit, int value, int fallback) {
    const int v = std::min(limit, value);
    return v > 0 ? v : fallback;
}

}  // namespace

WindowSize first_window_size(int w, int h, int usable_w, int usable_h) {
    const int room_w = usable_w - kScreenMargin;
    const int room_h = usable_h - kScreenMargin;
    if (w <= 0 || h <= 0 || room_w <= 0 || room_h <= 0 || (w <= room_w && h <= room_h)) return {w, h};
    // One factor shrinks both sides, then the minimums may break the proportions. For 1600 x 900
    // on 1024 x 768 the room is 960 x 704 and the factor 0.6, giving 960 x 540; the height is then
    // raised to 600.
    const double s = std::min(static_cast<double>(room_w) / w, static_cast<double>(room_h) / h);
    if (s <= 0.0 || s >= 1.0) return {w, h};
    const int shrunk_w = static_cast<int>(w * s);
    const int shrunk_h = static_cast<int>(h * s);
    const bool tall = room_h > kTallHeight - 1 && shrunk_h <= kTallHeight - 1;
    const int height = tall ? kTallHeight : capped(room_h, shrunk_h, h);
    if (shrunk_w < kMinWidth && room_w >= kMinWidth) return {kMinWidth, height};
    return {capped(room_w, shrunk_w, w), height};
}

float forced_scale(const char* value) {
    if (!value || !*value) return 0.0f;
    char* end = nullptr;
    const float v = std::strtof(value, &end);
    // Trailing text such as "2x" is rejected, and so is 1 itself.
    return end != value && *end == '\0' && v > 1.0f && v <= 4.0f ? v : 0.0f;
}

bool forced_bounds(const char* value, int* w, int* h) {
    // Either output may be written even when the result is false, and text after the second number
    // is ignored.
    return value && std::sscanf(value, "%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}

}  // namespace kelvarune::launcher
