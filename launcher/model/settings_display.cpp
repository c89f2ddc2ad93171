// Window scale, fullscreen, window size, scaling filters and the extended-view choices.
#include "launcher/launcher_model_settings.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
constexpr const char* kFullscreenLabels[] = {"Off", "Borderless", "Exclusive"};

constexpr int32_t kWsCellsDefault = 8;
// A stored 0 means no choice was made and reads as 8 cells; other values are brought into 1 to 16,
// so -3 reads as 1.
int32_t ws_cells_or_default(int32_t v) { return v == 0 ? kWsCellsDefault : clamp(v, 1, 16); }

}  // namespace

extern "C" {

int launcher_model_cycle_scale(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.window_scale;
    // Scale 6 and anything above it restart at 1, matching the range that the setter allows.
    return v = v <= 5 ? v + 1 : 1;
}

const char* launcher_model_scale_label(const LauncherModel* m) {
    static char buffer[8];
    return format_label(buffer, "%dx", std::max(read(m).settings.window_scale, 1));
}

void launcher_model_set_scale(LauncherModel* m, int n) {
    if (m) m->settings.window_scale = clamp(n, 1, 6);
}

int launcher_model_cycle_fullscreen(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.fullscreen;
    // A negative mode is treated like Off, so its next step is Borderless (1); Exclusive (2) and
    // anything above go back to Off.
    return v = v < 0 ? 1 : v >= 2 ? 0 : v + 1;
}

const char* launcher_model_fullscreen_label(const LauncherModel* m) {
    // The clamp keeps a stored mode that is out of range from indexing past the three labels.
    return kFullscreenLabels[clamp(read(m).settings.fullscreen, 0, 2)];
}

int launcher_model_toggle_fullscreen(LauncherModel* m) {
    if (!m) return 0;
    // Either fullscreen mode goes to 0, and coming back always gives 1, so Exclusive is not
    // remembered: 2 becomes 0, then 1.
    return m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

void launcher_model_set_fullscreen(LauncherModel* m, int n) {
    if (m) m->settings.fullscreen = clamp(n, 0, 2);
}

void launcher_model_cycle_window_size(LauncherModel* m) {
    if (!m) return;
    int32_t& w = m->settings.window_width;
    const int i = index_of(kWindowWidths, w);
    // A width that is not in the table goes to 1280, while 1920 wraps to 960.
    w = i < 0 ? 1280 : kWindowWidths[(i + 1) % std::size(kWindowWidths)];
}

const char* launcher_model_window_size_label(const LauncherModel* m) {
    static char buffer[32];
    const RecompLauncherCSettings& s = read(m).settings;
    const int32_t w = s.window_width > 0 ? s.window_width : 960;
    // The height follows from the width and the aspect, multiplying before the integer division to
    // lose less: 1280 gives 960 at 4:3, 720 at 16:9 and 548 at 21:9.
    const int32_t h = s.aspect_index <= 0 ? w * 3 / 4 : s.aspect_index == 1 ? w * 9 / 16 : w * 9 / 21;
    // The two escaped bytes are the UTF-8 multiplication sign.
    return format_label(buffer, "%d \xC3\x97 %d", w, h);
}

void launcher_model_toggle_filter(LauncherModel* m) {
    if (!m) return;
    // Linear and sharp are two flags for one choice, so switching linear on clears sharp where
    // sharp is offered.
    if (toggle(m->settings.linear_filter) && m->sharp_filter_offered) m->settings.sharp_filter = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel* m) {
    if (!(m = gated(m, &LauncherModel::sharp_filter_offered))) return;
    RecompLauncherCSettings& s = m->settings;
    // The cycle runs Nearest, Linear, Sharp, Nearest over the two flags. Sharp is tested first, as
    // in the label, so a state with both flags set counts as Sharp and goes to Nearest.
    if (s.sharp_filter) {
        s.sharp_filter = s.linear_filter = 0;
    } else if (s.linear_filter) {
        s.linear_filter = 0;
        s.sharp_filter = 1;
    } else {
        s.linear_filter = 1;
    }
}

const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
    const RecompLauncherCSettings& s = read(m).settings;
    return s.sharp_filter ? "Sharp fractional" : s.linear_filter ? "Linear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::affine_filter_offered))) toggle(m->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::frame_blend_offered))) toggle(m->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel* m, int n) {
    if ((m = gated(m, &LauncherModel::run_ahead_offered))) m->settings.run_ahead = clamp(n, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::widescreen_offered))) toggle(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::adaptive_view_offered))) toggle(m->settings.adaptive_view);
}

void launcher_model_cycle_display_layout(LauncherModel* m) {
    // The count must be positive before wrap_next is used, so a host without layouts leaves the
    // setting untouched.
    if (!m || !m->display_layout_names || m->display_layout_count <= 0) return;
    m->settings.display_layout = wrap_next(m->settings.display_layout, m->display_layout_count);
}

const char* launcher_model_display_layout_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    const char* name = clamped_entry(r.display_layout_names, r.display_layout_count, r.settings.display_layout);
    return name ? name : "Default";
}

int launcher_model_ws_cells_delta(LauncherModel* m, int d) {
    // Cells can be changed only when the profile switches them on; otherwise the call returns 0,
    // which is never a result of a real change.
    if (!m || !m->profile || !m->profile->ws_cells) return 0;
    int32_t& v = m->settings.ws_cells;
    // An unset 0 steps from the default the label shows: a delta of 1 gives 9, not 1. The sum is
    // widened to 64 bits before the clamp for the same reason as a large step elsewhere.
    const int32_t base = v == 0 ? kWsCellsDefault : v;
    return v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{base} + d, 1, 16));
}

const char* launcher_model_ws_cells_label(const LauncherModel* m) {
    static char buffer[16];
    return format_label(buffer, "%d cells", ws_cells_or_default(read(m).settings.ws_cells));
}

void launcher_model_toggle_integer_scale(LauncherModel* m) {
    if ((m = gated(m, &LauncherModel::integer_scale_offered))) toggle(m->settings.integer_scale);
}

}  // extern "C"
