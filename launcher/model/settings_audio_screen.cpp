// Sound, the screen colour model, scanlines and the smooth-motion switches.
#include "launcher/launcher_model_settings.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

// The order here is the order of the cycle, not a sorted one: 32040 follows 48000, and after it
// the cycle wraps to 32000.
constexpr int32_t kSampleRates[] = {32000, 44100, 48000, 32040};
constexpr int32_t kInterpFpsTable[] = {0, 90, 120, 144, 165, 240};
constexpr int32_t kScanlineStrengthDefault = 50;

// The profile's colour models, or the built-in four.
struct ScreenKinds {
    const char* const* names;
    int32_t count;
};

// The profile's list counts only when it has both a pointer and at least one entry, so an empty
// profile list falls back to the built-in names instead of handing wrap_next a count of 0.
ScreenKinds screen_kinds(const LauncherModel& m) {
    const LauncherSystemProfile* p = m.profile;
    if (p && p->screen_kinds && p->screen_kind_count >= 1) return {p->screen_kinds, p->screen_kind_count};
    return {kScreenKindNames, kScreenKindCount};
}

}  // namespace

extern "C" {

void launcher_model_cycle_freq(LauncherModel* m) {
    if (!m) return;
    int32_t& f = m->settings.audio_freq;
    const int32_t opening = m->opening_audio_freq;
    // An opening rate that the table lacks gets a stop of its own after the last entry, so the
    // user can return to it. With an opening rate of 22050 the cycle runs 32000, 44100, 48000,
    // 32040, 22050, then 32000 again.
    const bool own_stop = opening > 0 && index_of(kSampleRates, opening) < 0;
    const int n = static_cast<int>(std::size(kSampleRates));
    if (own_stop && f == opening) {
        f = kSampleRates[0];
        return;
    }
    const int i = index_of(kSampleRates, f);
    if (i < 0) f = kSampleRates[0];
    else f = own_stop && i == n - 1 ? opening : kSampleRates[(i + 1) % n];
}

const char* launcher_model_freq_label(const LauncherModel* m) {
    static char buffer[16];
    // The text lives in one static buffer shared by all callers, so it holds only until the next
    // call.
    return format_label(buffer, "%d Hz", read(m).settings.audio_freq);
}

void launcher_model_volume_delta(LauncherModel* m, int d) {
    // The sum is made in 64 bits so that a large step cannot overflow before it is clamped: 95
    // plus 10 ends at 100.
    if (m) m->settings.volume = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m->settings.volume} + d, 0, 100));
}

void launcher_model_toggle_spu_hq(LauncherModel* m) {
    if (m) toggle(m->settings.spu_hq);
}

int launcher_model_cycle_screen_kind(LauncherModel* m) {
    if (!m) return 0;
    int32_t& k = m->settings.screen_kind;
    k = wrap_next(k, screen_kinds(*m).count);
    // The result is 1 just when the step landed on the first model, which includes a list with a
    // single entry.
    return k == 0 ? 1 : 0;
}

const char* launcher_model_screen_kind_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    const ScreenKinds kinds = screen_kinds(r);
    const char* name = clamped_entry(kinds.names, kinds.count, r.settings.screen_kind);
    return name ? name : "";
}

void launcher_model_toggle_scanlines(LauncherModel* m) {
    if (!(m = gated(m, &LauncherModel::scanlines_offered))) return;
    // Switching scanlines on with a stored strength of 0 would draw nothing visible, so 0 becomes
    // 50; a nonzero strength is kept.
    if (toggle(m->settings.scanlines) && m->settings.scanline_strength == 0) {
        m->settings.scanline_strength = kScanlineStrengthDefault;
    }
}

void launcher_model_set_scanline_strength_pct(LauncherModel* m, int n) {
    if ((m = gated(m, &LauncherModel::scanlines_offered))) m->settings.scanline_strength = clamp(n, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel* m) {
    const int32_t v = read(m).settings.scanline_strength;
    // A stored strength outside 1 to 100 reads as 50, but the setting itself is left as it is.
    return v >= 1 && v <= 100 ? v : kScanlineStrengthDefault;
}

int launcher_model_toggle_frame_interp(LauncherModel* m) { return m ? toggle(m->settings.frame_interp) : 0; }

// Gives the new value's position in the table; a value the table does not know becomes 90 and
// is itself given back.
int launcher_model_cycle_interp_fps(LauncherModel* m) {
    if (!m) return 0;
    int32_t& fps = m->settings.interp_fps;
    const int i = index_of(kInterpFpsTable, fps);
    if (i < 0) {
        // The old value has to be saved first because fps refers to the setting itself. A stored
        // 60 becomes 90 and the call returns 60, while a stored 90 becomes 120 and returns
        // position 2.
        const int32_t old = fps;
        fps = 90;
        return old;
    }
    const int next = (i + 1) % static_cast<int>(std::size(kInterpFpsTable));
    fps = kInterpFpsTable[next];
    return next;
}

const char* launcher_model_interp_fps_label(const LauncherModel* m) {
    static char buffer[24];
    const int32_t fps = read(m).settings.interp_fps;
    // A rate of 0 is a real choice in the table, not a missing value, so it has its own text.
    return fps == 0 ? "Display refresh" : format_label(buffer, "%d fps", fps);
}

int launcher_model_toggle_skip_fmv(LauncherModel* m) { return m ? toggle(m->settings.skip_fmv) : 0; }

int launcher_model_toggle_turbo_loads(LauncherModel* m) { return m ? toggle(m->settings.turbo_loads) : 0; }

}  // extern "C"
