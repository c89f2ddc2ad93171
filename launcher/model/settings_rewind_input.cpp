// Rewind, VSync, the language and the stick deadzone.
#include "launcher/launcher_model_settings.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};
constexpr int32_t kDeadzoneMax = 50;
constexpr int32_t kDeadzoneStep = 5;

// The next entry of a cycle, or `unknown` for a value the cycle does not hold.
template <size_t N> int32_t cycle(const int32_t (&table)[N], int32_t v, int32_t unknown) {
    const int i = index_of(table, v);
    return i < 0 ? unknown : table[(i + 1) % N];
}

// Used by the labels only: an unlisted value is shown as a listed one, while the setting keeps
// what it held.
template <size_t N> int32_t listed_or(const int32_t (&table)[N], int32_t v, int32_t shown) {
    return index_of(table, v) < 0 ? shown : v;
}

}  // namespace

extern "C" {

void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::rewind_offered))) toggle(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::rewind_offered))) {
        // An unlisted depth is labelled 50, so its next step is 100, the entry after 50. The
        // fallback here and the one in the label have to change together.
        m->settings.rewind_depth = cycle(kRewindDepths, m->settings.rewind_depth, 100);
    }
}

const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
    static char buffer[16];
    return format_label(buffer, "%d", listed_or(kRewindDepths, read(m).settings.rewind_depth, 50));
}

void launcher_model_cycle_rewind_interval(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::rewind_offered))) {
        // The same pairing holds for the interval: an unlisted value is shown as 15 and therefore
        // steps to 30.
        m->settings.rewind_interval = cycle(kRewindIntervals, m->settings.rewind_interval, 30);
    }
}

const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
    static char buffer[16];
    return format_label(buffer, "%d", listed_or(kRewindIntervals, read(m).settings.rewind_interval, 15));
}

void launcher_model_set_vsync(LauncherModel* m, int v) {
    // A mode outside 1 to 3 is ignored, not clamped, so the old choice stays.
    if ((m = gated(m, &LauncherModel::vsync_offered)) && v >= 1 && v <= 3) m->settings.vsync = v;
}

const char* launcher_model_vsync_label(const LauncherModel* m) {
    const int32_t v = read(m).settings.vsync;
    // Off is 2 and Adaptive is 3; every other value, 0 included, reads as On.
    return v == 2 ? "Off" : v == 3 ? "Adaptive" : "On";
}

void launcher_model_cycle_vsync(LauncherModel* m) {
    if (!(m = gated(m, &LauncherModel::vsync_offered))) return;
    int32_t& v = m->settings.vsync;
    // The modes run 1, 2, 3, 1. An unknown value is labelled On, so it moves to Off, the step
    // after On.
    v = v >= 1 && v <= 3 ? v % 3 + 1 : 2;
}

void launcher_model_toggle_vsync(LauncherModel* m) {
    // Both On and Adaptive go to Off, and Off goes back to On, so Adaptive is not restored.
    if ((m = gated(m, &LauncherModel::vsync_offered))) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

void launcher_model_cycle_language(LauncherModel* m) {
    if (!m || m->language_count <= 0) return;
    int32_t& i = m->settings.language_index;
    // A negative index is lifted to -1 first, so its next step is the first language; the last one
    // wraps to 0.
    i = (std::max(i, -1) + 1) % m->language_count;
}

const char* launcher_model_language_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    const char* name = clamped_entry(r.language_names, r.language_count, r.settings.language_index);
    return name ? name : "";
}

int launcher_model_cycle_deadzone_pct(LauncherModel* m) {
    if (!m) return 0;
    // The value is clamped, rounded down to a multiple of 5 and then raised by 5: 12 becomes 10,
    // then 15. A stored 50 gives 55, which the next line turns into 0.
    int32_t next = clamp(m->settings.deadzone[0], 0, kDeadzoneMax) / kDeadzoneStep * kDeadzoneStep + kDeadzoneStep;
    if (next > kDeadzoneMax) next = 0;
    // Both entries get the same value, since the first one alone is read for the next step and the
    // label.
    m->settings.deadzone[0] = m->settings.deadzone[1] = next;
    return next;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* m) {
    static char buffer[8];
    // The label clamps but does not round, so a stored 12 shows as 12% until the next step makes
    // it 15.
    return format_label(buffer, "%d%%", clamp(read(m).settings.deadzone[0], 0, kDeadzoneMax));
}

}  // extern "C"
