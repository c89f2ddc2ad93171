// Supersampling, internal resolution, anti-aliasing, texture and FMV filters, the shader and the
// geometry switches.
#include "launcher/launcher_model_settings.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr int32_t kAntialiasing[] = {0, 2, 4, 8};
constexpr const char* kFmvFilterLabels[] = {"Nearest", "Bilinear", "Sharp"};
constexpr int32_t kShaderOutput = 2;

// Position of `v` in a host value list of `n`, -1 when absent.
int position(const int32_t* values, int32_t n, int32_t v) {
    // The list pointer is tested in the loop condition, so a null list gives the same -1 as a
    // value that is absent.
    for (int32_t i = 0; values && i < n; ++i) {
        if (values[i] == v) return i;
    }
    return -1;
}

int resolution_position(const LauncherModel& m) {
    return position(m.internal_resolution_values, m.internal_resolution_count, m.settings.internal_resolution);
}

bool has_filter_values(const LauncherModel& m) { return m.texture_filter_values && m.texture_filter_count > 0; }

}  // namespace

extern "C" {

void launcher_model_cycle_supersampling(LauncherModel* m) {
    if (!m) return;
    int32_t& v = m->settings.supersampling;
    // Zero and below are shown as 1x, so they step to 2 just as 1 does; 4 and above return to 1.
    v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char* launcher_model_supersampling_label(const LauncherModel* m) {
    static char buffer[24];
    const int32_t v = read(m).settings.supersampling;
    return v <= 1 ? "1x" : format_label(buffer, "%dx", std::min(v, 4));
}

// The functions below rely on this test before they index the labels or values, so both lists and
// a positive count are required together.
bool launcher_model_internal_resolution_offered(const LauncherModel* m) {
    return m && m->resolution_offered && m->internal_resolution_labels && m->internal_resolution_values &&
           m->internal_resolution_count > 0;
}

int launcher_model_internal_resolution_count(const LauncherModel* m) {
    // A count of 0 when nothing is offered makes the range checks in the label and set functions
    // fail, which also covers a null model there.
    return launcher_model_internal_resolution_offered(m) ? m->internal_resolution_count : 0;
}

const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int i) {
    if (i < 0 || i >= launcher_model_internal_resolution_count(m)) return "";
    const char* label = m->internal_resolution_labels[i];
    return label ? label : "";
}

int launcher_model_internal_resolution_index(const LauncherModel* m) {
    // A stored value that the host does not list gives -1, and the label function turns that into
    // empty text.
    return launcher_model_internal_resolution_offered(m) ? resolution_position(*m) : -1;
}

const char* launcher_model_internal_resolution_label(const LauncherModel* m) {
    return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

const char* launcher_model_internal_resolution_note(const LauncherModel* m) {
    return launcher_model_internal_resolution_offered(m) ? m->internal_resolution_note : nullptr;
}

void launcher_model_set_internal_resolution(LauncherModel* m, int i) {
    if (i >= 0 && i < launcher_model_internal_resolution_count(m)) {
        // The argument is a position, but the value from the host's list is what gets stored, so a
        // later list in another order still finds the same resolution.
        m->settings.internal_resolution = m->internal_resolution_values[i];
    }
}

void launcher_model_apply_internal_resolution_settings(LauncherModel* m) {
    // A value the host lists is kept; only an unknown one is replaced by the first in the list.
    if (launcher_model_internal_resolution_offered(m) && resolution_position(*m) < 0) {
        m->settings.internal_resolution = m->internal_resolution_values[0];
    }
}

void launcher_model_cycle_aa(LauncherModel* m) {
    if (!m) return;
    const int i = index_of(kAntialiasing, m->settings.antialiasing);
    // An unlisted level goes to Off, and 8 wraps to Off as well.
    m->settings.antialiasing = i < 0 ? 0 : kAntialiasing[(i + 1) % std::size(kAntialiasing)];
}

const char* launcher_model_aa_label(const LauncherModel* m) {
    switch (read(m).settings.antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    // A level outside the cycle still counts as anti-aliasing, so it reads as On without a number.
    default: return "On";
    }
}

// Returns the value to use and stores nothing. Without a host list the range is 0 to 1; with one,
// an unknown value becomes the first entry.
int launcher_model_normalize_texture_filter(const LauncherModel* m, int v) {
    if (!m || !has_filter_values(*m)) return clamp(v, 0, 1);
    return position(m->texture_filter_values, m->texture_filter_count, v) < 0 ? m->texture_filter_values[0] : v;
}

void launcher_model_toggle_texture_filter(LauncherModel* m) {
    if (!m) return;
    int32_t& v = m->settings.texture_filter;
    if (!has_filter_values(*m)) {
        v = v == 0 ? 1 : 0;
        return;
    }
    const int i = position(m->texture_filter_values, m->texture_filter_count, v);
    // An unknown value starts at the first entry; a known one moves to the next and wraps at the
    // end.
    v = m->texture_filter_values[i < 0 ? 0 : (i + 1) % m->texture_filter_count];
}

const char* launcher_model_texture_filter_label(const LauncherModel* m) {
    const LauncherModel& r = read(m);
    const int32_t v = r.settings.texture_filter;
    if (r.texture_filter_labels && r.texture_filter_count > 0) {
        // An unknown value, or a host that gives labels without values, shows the first label.
        const int i = std::max(position(r.texture_filter_values, r.texture_filter_count, v), 0);
        // A null label is passed over so that the built-in names below can serve.
        if (r.texture_filter_labels[i]) return r.texture_filter_labels[i];
    }
    return v != 0 ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel* m) {
    if (!(m = gated(m, &LauncherModel::fmv_filter_offered))) return;
    int32_t& v = m->settings.fmv_filter;
    // The cycle is 1, 2, 3, 4, 1. Since 4 and every value outside 1 to 3 read as Bicubic, they all
    // step to 1.
    v = v >= 1 && v <= 3 ? v + 1 : 1;
}

const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
    const int32_t v = read(m).settings.fmv_filter;
    return v >= 1 && v <= 3 ? kFmvFilterLabels[v - 1] : "Bicubic";
}

void launcher_model_set_shader_path(LauncherModel* m, const char* path) {
    if (!(m = gated(m, &LauncherModel::shader_offered))) return;
    RecompLauncherCSettings& s = m->settings;
    launcher_text_set(s.shader_path, path);
    // The stored path is tested, not the argument. Without a path, the output method and the
    // renderer stay as they were.
    if (!s.shader_path[0]) return;
    s.output_method = kShaderOutput;
    s.renderer_index = 1;
    const bool second_id = m->renderer_ids && m->renderer_count > 1;
    // The id has to follow the index: applying the renderer settings works the index out from the
    // id, so an old id would undo the switch to renderer 1. A list without a second entry passes
    // null.
    launcher_text_set(s.renderer_id, second_id ? m->renderer_ids[1] : nullptr);
}

void launcher_model_clear_shader_path(LauncherModel* m) {
    // Only the path is cleared; the output method and renderer chosen when it was set remain.
    if ((m = gated(m, &LauncherModel::shader_offered))) m->settings.shader_path[0] = '\0';
}

int launcher_model_toggle_geometry_correction(LauncherModel* m) {
    return m ? toggle(m->settings.geometry_correction) : 0;
}

void launcher_model_toggle_perspective_texturing(LauncherModel* m) {
    if (m) toggle(m->settings.perspective_texturing);
}

bool launcher_model_geometry_correction_inert(const LauncherModel* m) {
    // True means the correction is switched on while the picture is still at the lowest
    // resolution; a correction that is off is never reported.
    if (!m || !m->settings.geometry_correction) return false;
    // The host's internal resolution decides where it is offered, and supersampling only where it
    // is not. There 0 and 1 both count as no supersampling.
    if (launcher_model_internal_resolution_offered(m)) return m->settings.internal_resolution == 1;
    return m->settings.supersampling < 2;
}

}  // extern "C"
