#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "mods/mod_provider.h"

struct LauncherModel;

// One row per mod option: a control chosen by the option's type, whose new value goes back to the
// provider as text ("true"/"false", a choice's value, a decimal integer, the text itself). Each
// control answers whether `value` (128 bytes) now holds a new value to send. Integer and text
// rows keep their half-typed input across frames, keyed by the row's ImGui ID.
namespace kelvarune::launcher {

inline constexpr size_t kModValueSize = 128;

// Fetches choice `index` of the option being drawn; false when it cannot be had.
using ModChoiceFetch = std::function<bool(int index, RecompLauncherCModChoice* out)>;

bool draw_mod_bool_option(const RecompLauncherCModOption& option, char* value, size_t size);
bool draw_mod_choice_option(const RecompLauncherCModOption& option, const ModChoiceFetch& fetch, char* value,
                            size_t size);
bool draw_mod_integer_option(const RecompLauncherCModOption& option, char* value, size_t size);
bool draw_mod_text_option(const RecompLauncherCModOption& option, char* value, size_t size);
// The control for the option's type (other types count as integers), then its description as a
// tooltip; disabled and silent when the option is read-only.
bool draw_mod_option_control(const RecompLauncherCModOption& option, const ModChoiceFetch& fetch, char* value,
                             size_t size);

// A feature's option row; a changed value goes to the provider's feature option setter, and a
// refusal to the mods status line.
void draw_mod_feature_option(LauncherModel* model, const RecompLauncherCModFeature& feature,
                             const RecompLauncherCModOption& option);

// An integer input's value as sent: clamped into [minimum, maximum], then down onto the grid
// minimum + k * step (a step below 1 counts as 1).
int64_t mod_integer_snap(int64_t v, int64_t minimum, int64_t maximum, int64_t step);

}  // namespace kelvarune::launcher
