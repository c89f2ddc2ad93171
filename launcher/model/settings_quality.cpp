// Quality presets: the host writes a preset's values into the settings; a later change to any
// value a preset controls turns the choice into Custom, remembering the preset it left.
#include "launcher/launcher_model_settings.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr int32_t kCustom = 5;
constexpr const char* kQualityLabels[] = {"", "Low", "Medium", "High", "Ultra", "Custom"};

// These are the only settings compared when looking for a departure from the preset. A new setting
// that the host's presets write has to be listed here too, or changing it will not turn the choice
// into Custom.
constexpr int32_t RecompLauncherCSettings::*kPresetFields[] = {
    &RecompLauncherCSettings::internal_resolution, &RecompLauncherCSettings::supersampling,
    &RecompLauncherCSettings::dynamic_resolution, &RecompLauncherCSettings::dynamic_resolution_min,
    &RecompLauncherCSettings::render_thread, &RecompLauncherCSettings::present_thread,
    &RecompLauncherCSettings::frame_generation, &RecompLauncherCSettings::antialiasing,
    &RecompLauncherCSettings::texture_filter, &RecompLauncherCSettings::fmv_filter,
    &RecompLauncherCSettings::geometry_correction, &RecompLauncherCSettings::perspective_texturing,
    &RecompLauncherCSettings::frame_interp, &RecompLauncherCSettings::interp_fps,
};

// Preset p uses bit p - 1, so a mask of 5 allows presets 1 and 3. The range test comes first so
// that the shift amount is never negative.
bool preset_allowed(const LauncherModel& m, int p) { return p >= 1 && p <= 4 && ((m.quality_preset_mask >> (p - 1)) & 1u); }

void take_baseline(LauncherModel* m) {
    // The whole settings block is copied, although only the fields listed above are compared
    // later.
    m->quality_baseline = m->settings;
    m->quality_baseline_valid = 1;
}

bool departs_from_baseline(const LauncherModel& m) {
    for (auto field : kPresetFields) {
        if (m.settings.*field != m.quality_baseline.*field) return true;
    }
    return false;
}

}  // namespace

extern "C" {

bool launcher_model_quality_offered(const LauncherModel* m) {
    return m && (m->quality_preset_mask & 0xFu) && m->quality_apply;
}

const char* launcher_model_quality_label(const LauncherModel*, int i) {
    return i >= 1 && i <= kCustom ? kQualityLabels[i] : "";
}

void launcher_model_quality_select(LauncherModel* m, int preset) {
    if (!launcher_model_quality_offered(m) || !preset_allowed(*m, preset)) return;
    // The host fills in the values before the baseline is taken. With the order reversed, the next
    // track call would see the preset's own values as a user change and switch to Custom.
    m->quality_apply(preset, &m->settings);
    m->settings.quality_preset = m->settings.quality_prev_preset = preset;
    take_baseline(m);
}

void launcher_model_quality_redetect(LauncherModel* m) {
    if (!launcher_model_quality_offered(m) || !m->quality_detect) return;
    const int p = m->quality_detect();
    if (p < 1 || p > 4) return;
    // The detected preset is recorded even if the mask does not allow it; the select call below
    // then returns without changing the settings.
    m->quality_detected = p;
    launcher_model_quality_select(m, p);
}

void launcher_model_quality_track(LauncherModel* m) {
    if (!launcher_model_quality_offered(m)) return;
    RecompLauncherCSettings& s = m->settings;
    if (s.quality_preset < 1 || s.quality_preset > 4) return;
    // With no baseline yet there is nothing to compare with, so the first call only records the
    // current settings.
    if (!m->quality_baseline_valid) return take_baseline(m);
    if (departs_from_baseline(*m)) {
        // The old preset must be saved before it is overwritten. A change under preset 3 leaves 3
        // as the previous one and 5 as the choice; later calls stop at the range test above, so
        // the remembered 3 survives.
        s.quality_prev_preset = s.quality_preset;
        s.quality_preset = kCustom;
    }
}

bool launcher_model_render_pipeline_offered(const LauncherModel* m) {
    return m && m->render_pipeline_offered && m->settings.renderer_index == 1;
}

int launcher_model_render_pipeline_children_enabled(const LauncherModel* m) {
    return launcher_model_render_pipeline_offered(m) && m->settings.render_thread ? 1 : 0;
}

}  // extern "C"
