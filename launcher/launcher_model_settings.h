/*
 * Gives the settings screens one flat set of calls on a LauncherModel, which every call takes
 * first. A screen changes a setting through a call with a writable model, then reads the text to
 * draw through one with a const model. Where a setting is a list, as with renderers and internal
 * resolutions, the screen takes a count, asks for a label by index and hands an index back to
 * choose. All names have C linkage, so two operations cannot share a name with different
 * parameters, and the linker does not compare types: definitions must include this header for the
 * compiler to catch a mismatch.
 */
#pragma once
// The settings screens' operations: each cycles, toggles, sets or labels one setting. A row the
// configuration does not offer is hidden by the screens, and its operations change nothing; its
// label still shows the stored value. Number labels live in one static buffer per operation,
// valid until that operation runs again.
#include "launcher/launcher_model.h"

extern "C" {

// Window and display.
int launcher_model_cycle_scale(LauncherModel* m);
// A number label's buffer is shared by all models. Asking again, even for another model, may
// overwrite text still held from the first call, so copy it when both are needed.
const char* launcher_model_scale_label(const LauncherModel* m);
void launcher_model_set_scale(LauncherModel* m, int n);
int launcher_model_cycle_fullscreen(LauncherModel* m);
const char* launcher_model_fullscreen_label(const LauncherModel* m);
int launcher_model_toggle_fullscreen(LauncherModel* m);
void launcher_model_set_fullscreen(LauncherModel* m, int n);
void launcher_model_cycle_window_size(LauncherModel* m);
const char* launcher_model_window_size_label(const LauncherModel* m);
void launcher_model_toggle_filter(LauncherModel* m);
void launcher_model_cycle_scaling_filter(LauncherModel* m);
const char* launcher_model_scaling_filter_label(const LauncherModel* m);
void launcher_model_toggle_affine_filter(LauncherModel* m);
void launcher_model_toggle_frame_blend(LauncherModel* m);
void launcher_model_set_run_ahead(LauncherModel* m, int n);
void launcher_model_toggle_widescreen(LauncherModel* m);
void launcher_model_toggle_adaptive_view(LauncherModel* m);
void launcher_model_cycle_display_layout(LauncherModel* m);
const char* launcher_model_display_layout_label(const LauncherModel* m);
// d is a step from the stored value and may be negative, not the new value itself.
int launcher_model_ws_cells_delta(LauncherModel* m, int d);
const char* launcher_model_ws_cells_label(const LauncherModel* m);
void launcher_model_toggle_integer_scale(LauncherModel* m);

// Aspect and view mode.
int launcher_model_aspect_offered(const LauncherModel* m, int k);
void launcher_model_cycle_aspect(LauncherModel* m);
const char* launcher_model_aspect_label(const LauncherModel* m);
void launcher_model_cycle_view_mode(LauncherModel* m);
const char* launcher_model_view_mode_label(const LauncherModel* m);

// Audio.
void launcher_model_cycle_freq(LauncherModel* m);
const char* launcher_model_freq_label(const LauncherModel* m);
// Takes a signed step like the cell count above, so louder and quieter go through this one
// operation.
void launcher_model_volume_delta(LauncherModel* m, int d);
void launcher_model_toggle_spu_hq(LauncherModel* m);

// Renderer.
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_toggle_renderer(LauncherModel* m);
int launcher_model_renderer_count(const LauncherModel* m);
bool launcher_model_renderer_offered(const LauncherModel* m);
const char* launcher_model_renderer_id(const LauncherModel* m);
// Chooses by text id, whereas the next operation chooses by position in the list; the two
// arguments are not interchangeable.
void launcher_model_set_renderer_id(LauncherModel* m, const char* id);
void launcher_model_set_renderer(LauncherModel* m, int i);
const char* launcher_model_renderer_label_at(const LauncherModel* m, int i);
const char* launcher_model_renderer_label(const LauncherModel* m);
const char* launcher_model_renderer_note(const LauncherModel* m);

// Resolution, anti-aliasing, filters.
void launcher_model_cycle_supersampling(LauncherModel* m);
const char* launcher_model_supersampling_label(const LauncherModel* m);
bool launcher_model_internal_resolution_offered(const LauncherModel* m);
int launcher_model_internal_resolution_count(const LauncherModel* m);
// When filling a list, draw or copy each text before asking for the next: if the labels are number
// labels, the pointer obtained for i = 0 shows the text of i = 1 after the second call.
const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int i);
int launcher_model_internal_resolution_index(const LauncherModel* m);
const char* launcher_model_internal_resolution_label(const LauncherModel* m);
const char* launcher_model_internal_resolution_note(const LauncherModel* m);
void launcher_model_set_internal_resolution(LauncherModel* m, int i);
void launcher_model_apply_internal_resolution_settings(LauncherModel* m);
void launcher_model_cycle_aa(LauncherModel* m);
const char* launcher_model_aa_label(const LauncherModel* m);
// The model is const and v is passed by value, so nothing is stored here; the caller must use the
// returned value.
int launcher_model_normalize_texture_filter(const LauncherModel* m, int v);
void launcher_model_toggle_texture_filter(LauncherModel* m);
const char* launcher_model_texture_filter_label(const LauncherModel* m);
void launcher_model_cycle_fmv_filter(LauncherModel* m);
const char* launcher_model_fmv_filter_label(const LauncherModel* m);
// To drop the path, call the clear operation below rather than passing null or empty text.
void launcher_model_set_shader_path(LauncherModel* m, const char* path);
void launcher_model_clear_shader_path(LauncherModel* m);
int launcher_model_toggle_geometry_correction(LauncherModel* m);
void launcher_model_toggle_perspective_texturing(LauncherModel* m);
bool launcher_model_geometry_correction_inert(const LauncherModel* m);

// Screen and motion.
int launcher_model_cycle_screen_kind(LauncherModel* m);
const char* launcher_model_screen_kind_label(const LauncherModel* m);
void launcher_model_toggle_scanlines(LauncherModel* m);
// Whole percent: an argument of 12.5 becomes 12 in the conversion to int, before the call is made.
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int n);
int launcher_model_scanline_strength_pct(const LauncherModel* m);
int launcher_model_toggle_frame_interp(LauncherModel* m);
int launcher_model_cycle_interp_fps(LauncherModel* m);
const char* launcher_model_interp_fps_label(const LauncherModel* m);
int launcher_model_toggle_skip_fmv(LauncherModel* m);
int launcher_model_toggle_turbo_loads(LauncherModel* m);

// Rewind, VSync, language, deadzone.
void launcher_model_toggle_rewind_enabled(LauncherModel* m);
void launcher_model_cycle_rewind_depth(LauncherModel* m);
const char* launcher_model_rewind_depth_label(const LauncherModel* m);
void launcher_model_cycle_rewind_interval(LauncherModel* m);
const char* launcher_model_rewind_interval_label(const LauncherModel* m);
// Takes an int, so there is room for more than off and on; a bool argument of true arrives as 1.
void launcher_model_set_vsync(LauncherModel* m, int v);
const char* launcher_model_vsync_label(const LauncherModel* m);
void launcher_model_cycle_vsync(LauncherModel* m);
void launcher_model_toggle_vsync(LauncherModel* m);
void launcher_model_cycle_language(LauncherModel* m);
const char* launcher_model_language_label(const LauncherModel* m);
int launcher_model_cycle_deadzone_pct(LauncherModel* m);
const char* launcher_model_deadzone_pct_label(const LauncherModel* m);

// Quality presets and the render pipeline.
bool launcher_model_quality_offered(const LauncherModel* m);
// Takes a preset index, but has no matching count to walk as the renderer list does, so the caller
// must already know which indexes exist.
const char* launcher_model_quality_label(const LauncherModel* m, int i);
void launcher_model_quality_select(LauncherModel* m, int preset);
void launcher_model_quality_redetect(LauncherModel* m);
void launcher_model_quality_track(LauncherModel* m);
bool launcher_model_render_pipeline_offered(const LauncherModel* m);
// Answers with an int, unlike the bool above; test it against zero, because comparing with true
// matches only 1.
int launcher_model_render_pipeline_children_enabled(const LauncherModel* m);

}  // extern "C"
