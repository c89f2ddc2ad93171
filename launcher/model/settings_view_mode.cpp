// The aspect choice and the view mode, which also steps through the adaptive view. A host gives
// either its own list of view-mode labels, or a mask of the built-in aspects, or neither.
#include "launcher/launcher_model_settings.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr const char* kAspectLabels[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};

bool has_labels(const LauncherModel& m) { return m.view_mode_labels && m.view_mode_count > 0; }
bool adaptive_on(const LauncherModel& m) { return m.adaptive_view_offered && m.settings.adaptive_view; }

const char* builtin_aspect(int32_t index) { return kAspectLabels[clamp(index, 0, 2)]; }

// The adaptive view off again, back at the first choice.
void leave_adaptive(LauncherModel* m) {
    m->settings.adaptive_view = 0;
    m->settings.aspect_index = 0;
}

// Past the last choice: the adaptive view when offered, else the first choice again.
void past_last(LauncherModel* m) {
    if (m->adaptive_view_offered) {
        m->settings.adaptive_view = 1;
    } else {
        m->settings.aspect_index = 0;
    }
}

void step_labels(LauncherModel* m) {
    const int32_t i = m->settings.aspect_index;
    if (i >= m->view_mode_count - 1) return past_last(m);
    m->settings.aspect_index = i < 0 ? 1 % m->view_mode_count : i + 1;
}

void step_mask(LauncherModel* m) {
    for (int k = clamp(m->settings.aspect_index, -1, 2) + 1; k <= 2; ++k) {
        if (launcher_model_aspect_offered(m, k)) {
            m->settings.aspect_index = k;
            return;
        }
    }
    past_last(m);
}

// Native, 16:9 fixed, Adaptive, in that order; a choice not offered is passed over.
enum Fixed { kNative, kWide, kAdaptive };

void step_fixed(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    const int now = s.adaptive_view ? kAdaptive : s.widescreen ? kWide : kNative;
    const bool offered[] = {true, m->widescreen_offered != 0, m->adaptive_view_offered != 0};
    int next = (now + 1) % 3;
    while (!offered[next]) next = (next + 1) % 3;
    s.widescreen = next == kWide;
    s.adaptive_view = next == kAdaptive;
}

}  // namespace

extern "C" {

int launcher_model_aspect_offered(const LauncherModel* m, int k) {
    const uint32_t mask = read(m).aspect_mask;
    if (k == 0) return 1;
    if (k == 1 || k == 2) return (mask >> k) & 1u;
    return 0;
}

void launcher_model_cycle_aspect(LauncherModel* m) {
    if (!m || (adaptive_on(*m) && m->settings.fullscreen != 0)) return;
    int32_t& i = m->settings.aspect_index;
    if (has_labels(*m)) {
        i = wrap_next(i, m->view_mode_count);
    } else if (m->aspect_mask != 0) {
        const int candidate = (clamp(i, 0, 2) + 1) % 3;
        if (candidate == 0) {
            i = 0;
        } else if (candidate == 1 && launcher_model_aspect_offered(m, 1)) {
            i = 1;
        } else {
            i = launcher_model_aspect_offered(m, 2) ? 2 : 0;
        }
    }
}

const char* launcher_model_aspect_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    const char* label = clamped_entry(r.view_mode_labels, r.view_mode_count, r.settings.aspect_index);
    return label ? label : builtin_aspect(r.settings.aspect_index);
}

void launcher_model_cycle_view_mode(LauncherModel* m) {
    if (!m) return;
    const bool lists = has_labels(*m) || m->aspect_mask != 0;
    if (lists && adaptive_on(*m)) return leave_adaptive(m);
    if (has_labels(*m)) return step_labels(m);
    if (m->aspect_mask != 0) return step_mask(m);
    step_fixed(m);
}

const char* launcher_model_view_mode_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    if (adaptive_on(r)) return "Adaptive";
    if (has_labels(r) || r.aspect_mask != 0) return launcher_model_aspect_label(m);
    return r.settings.widescreen ? "16:9 fixed" : "Native";
}

}  // extern "C"
