/*
 * Calls the launcher model's functions with a null model and compares the outcome, as text, with a
 * fixed neutral value. A table row holds a test name, a function that makes the call and the
 * expected text, so functions with different result types share one test body. Calls with a result
 * pass through str, and those without one pass through ran, which gives a dash once the call has
 * returned. No model is built, and the rows hand nothing to each other. A call that dereferences
 * the null model would normally end the whole test process rather than fail its own row.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_model_patch.h"
#include "launcher/launcher_model_settings.h"
#include "model_fixture.h"

namespace {

using model_test::str;

// Every model operation called with no model: nothing crashes and each gives its neutral value.
struct NullCall {
    // Becomes the last part of the test's name through the lambda at the end of the table. It has
    // to be unique within the table and made of letters, digits and underscores, because
    // googletest rejects duplicate names and other characters. With "disc_count" the test can be
    // run alone by filtering on that name.
    const char* name;
    // A plain function pointer without arguments, so the null model and any other argument have to
    // be written inside the function itself. The model is not touched while the table is built,
    // only when the test body calls through this pointer. The result is an owned string, so it
    // doesn't depend on the lifetime of whatever the model function returned.
    std::string (*call)();
    // The expected text in the exact form the call produces: "0" or "-1" for numbers, the label
    // itself for labels and "-" for operations without a result. "(null)" and the empty text are
    // different expectations, so a function that gives one where the other is listed fails its
    // row.
    const char* neutral;
};

// It must stay in the same namespace as NullCall, because googletest finds it by argument lookup.
// Without it a failing row would be described by the raw bytes of the struct, mostly pointer
// values that differ from run to run.
void PrintTo(const NullCall& c, std::ostream* os) { *os << c.name; }

// Adds no members and no setup, since the rows need nothing prepared. It exists to tie the suite
// name to NullCall as its parameter type, which TEST_P and the instantiation below both refer to.
class NullModel : public testing::TestWithParam<NullCall> {};

// The left side is a std::string, so the comparison is by content and not by address. For
// disc_selected the call gives -1, str makes "-1" of it, and that equals the listed text. For an
// operation without a result both sides are "-", so the comparison adds nothing beyond the fact
// that the call came back.
TEST_P(NullModel, GivesTheNeutralValue) { EXPECT_EQ(GetParam().call(), GetParam().neutral); }

// Typed as a model pointer, so each row passes exactly what a caller without a model would pass.
// It sits at namespace scope because the lambdas below use it without capturing. A local variable
// in its place could need a capture, and a lambda with captures does not convert to the function
// pointer that NullCall stores.
constexpr LauncherModel* kNone = nullptr;

// An operation without a result: it ran, and "-" stands for its value.
template <class F> std::string ran(F f) {
    // Runs before the dash is returned, so the dash can only appear once the operation has come
    // back. F is a template parameter because each lambda has a type of its own.
    f();
    // The dash is a marker and not a value from the model. It differs from the "0" and the empty
    // text that real results give in the table.
    return "-";
}

// The unary plus turns the lambda into a plain function pointer. The expression is evaluated when
// the row's test runs, not when the table is built, so trouble in a call shows up under that row.
// Commas inside the call, as in launcher_model_disc_number(kNone, 0), are protected by its own
// parentheses, and the macro still sees one argument. A function returning void doesn't compile
// here, as str would have nothing to convert.
#define CALL(expr) +[]() { return str(expr); }
// Uses two lambdas: the inner one makes the call as a statement, and the outer one passes it to
// ran and returns the dash. Neither captures anything, which the conversion by the unary plus
// requires. A function that does return a value would compile here too, but the value would be
// dropped and the row would check only that the call returns. Such functions therefore belong in
// CALL.
#define VOID(expr) +[]() { return ran([] { expr; }); }

// Neutral does not always mean zero. An index gives -1 because 0 would name a real entry,
// can_advance_toolchain gives 1, and several labels and percentages give a usable setting such as
// "1x" or 50. A new operation needs one row, with CALL or VOID chosen by whether it returns a
// value. In window_size_label the two escaped bytes are the UTF-8 multiplication sign; the space
// after them also ends the escape, since a digit placed there would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Launcher, NullModel,
    testing::Values(
        // Media, discs, views, Restore Defaults, the password.
        NullCall{"disc_count", CALL(launcher_model_disc_count(kNone)), "0"},
        NullCall{"disc_selected", CALL(launcher_model_disc_selected(kNone)), "-1"},
        NullCall{"disc_number", CALL(launcher_model_disc_number(kNone, 0)), "0"},
        NullCall{"disc_label", CALL(launcher_model_disc_label(kNone, 0)), ""},
        NullCall{"disc_path", CALL(launcher_model_disc_path(kNone, 0)), ""},
        NullCall{"disc_suggested_name", CALL(launcher_model_disc_suggested_name(kNone, 0)), ""},
        NullCall{"disc_ready", CALL(launcher_model_disc_ready(kNone, 0)), "0"},
        NullCall{"discs_ready_count", CALL(launcher_model_discs_ready_count(kNone)), "0"},
        NullCall{"rom_path", CALL(launcher_model_rom_path(kNone)), ""},
        NullCall{"effective_rom_path", CALL(launcher_model_effective_rom_path(kNone)), ""},
        NullCall{"rom_verified", CALL(launcher_model_rom_verified(kNone)), "0"},
        NullCall{"init", VOID(launcher_model_init(kNone, nullptr, nullptr, nullptr)), "-"},
        NullCall{"set_rom", VOID(launcher_model_set_rom(kNone, "a.gba")), "-"},
        NullCall{"select_disc", VOID(launcher_model_select_disc(kNone, 0)), "-"},
        NullCall{"set_disc_path", VOID(launcher_model_set_disc_path(kNone, 0, "a.cue")), "-"},
        NullCall{"autofill_sibling_discs", CALL(launcher_model_autofill_sibling_discs(kNone)), "0"},
        NullCall{"netplay_disc_ok", CALL(launcher_model_netplay_disc_ok(kNone)), "0"},
        // The BIOS and the setup questions.
        NullCall{"refresh_bios_status", VOID(launcher_model_refresh_bios_status(kNone)), "-"},
        NullCall{"set_bios_path", VOID(launcher_model_set_bios_path(kNone, "b.bin")), "-"},
        NullCall{"request_bios_path", VOID(launcher_model_request_bios_path(kNone, "b.bin")), "-"},
        NullCall{"bios_confirm_cancel", VOID(launcher_model_bios_confirm_cancel(kNone)), "-"},
        NullCall{"bios_applies", CALL(launcher_model_bios_applies(kNone)), "0"},
        NullCall{"bios_missing", CALL(launcher_model_bios_missing(kNone)), "0"},
        NullCall{"bios_blocks_play", CALL(launcher_model_bios_blocks_play(kNone)), "0"},
        NullCall{"bios_play_prompt", VOID(launcher_model_bios_play_prompt(kNone)), "-"},
        NullCall{"bios_play_cancel", VOID(launcher_model_bios_play_cancel(kNone)), "-"},
        NullCall{"bios_play_use_openbios", VOID(launcher_model_bios_play_use_openbios(kNone)), "-"},
        NullCall{"setup_media_confirm_only", CALL(launcher_model_setup_media_confirm_only(kNone)), "0"},
        NullCall{"setup_needs_bios_regen", CALL(launcher_model_setup_needs_bios_regen(kNone)), "0"},
        NullCall{"bios_prepare_available", CALL(launcher_model_bios_prepare_available(kNone)), "0"},
        NullCall{"bios_prepare_title", CALL(launcher_model_bios_prepare_title(kNone)), "Prepare this BIOS"},
        NullCall{"setup_bios_regen_blocker", CALL(launcher_model_setup_bios_regen_blocker(kNone)), "(null)"},
        NullCall{"can_start_bios_regen", CALL(launcher_model_can_start_bios_regen(kNone)), "0"},
        NullCall{"can_finish_setup", CALL(launcher_model_can_finish_setup(kNone)), "0"},
        NullCall{"finish_setup", CALL(launcher_model_finish_setup(kNone)), "0"},
        NullCall{"can_launch", CALL(launcher_model_can_launch(kNone)), "0"},
        NullCall{"can_advance_toolchain", CALL(launcher_model_can_advance_toolchain(kNone)), "1"},
        NullCall{"skip_toolchain_update", VOID(launcher_model_skip_toolchain_update(kNone)), "-"},
        NullCall{"set_view", VOID(launcher_model_set_view(kNone, 1)), "-"},
        NullCall{"open_config", VOID(launcher_model_open_config(kNone, 1)), "-"},
        NullCall{"can_restore_defaults", CALL(launcher_model_can_restore_defaults(kNone)), "0"},
        NullCall{"request_restore_defaults", VOID(launcher_model_request_restore_defaults(kNone)), "-"},
        NullCall{"restore_defaults", VOID(launcher_model_restore_defaults(kNone)), "-"},
        NullCall{"cancel_restore_defaults", VOID(launcher_model_cancel_restore_defaults(kNone)), "-"},
        NullCall{"password_reload", VOID(launcher_model_password_reload(kNone)), "-"},
        // Build jobs.
        NullCall{"start_prepare_disc", VOID(launcher_model_start_prepare_disc(kNone, "a.cue")), "-"},
        NullCall{"start_rebuild", VOID(launcher_model_start_rebuild(kNone)), "-"},
        NullCall{"request_pgo_optimize", VOID(launcher_model_request_pgo_optimize(kNone)), "-"},
        NullCall{"pgo_confirm_cancel", VOID(launcher_model_pgo_confirm_cancel(kNone)), "-"},
        NullCall{"pgo_confirm_accept", VOID(launcher_model_pgo_confirm_accept(kNone)), "-"},
        NullCall{"request_fmv_timing_optimize", VOID(launcher_model_request_fmv_timing_optimize(kNone)), "-"},
        NullCall{"fmv_timing_confirm_cancel", VOID(launcher_model_fmv_timing_confirm_cancel(kNone)), "-"},
        NullCall{"fmv_timing_confirm_accept", VOID(launcher_model_fmv_timing_confirm_accept(kNone)), "-"},
        NullCall{"begin_bios_prepare", VOID(launcher_model_begin_bios_prepare(kNone)), "-"},
        NullCall{"start_ensure_toolchain", VOID(launcher_model_start_ensure_toolchain(kNone)), "-"},
        NullCall{"bios_confirm_accept", VOID(launcher_model_bios_confirm_accept(kNone)), "-"},
        NullCall{"setup_start_bios_regen", VOID(launcher_model_setup_start_bios_regen(kNone)), "-"},
        NullCall{"bios_play_generate", VOID(launcher_model_bios_play_generate(kNone)), "-"},
        NullCall{"poll_prepare_disc", VOID(launcher_model_poll_prepare_disc(kNone)), "-"},
        // ROM patch.
        NullCall{"set_rom_patch", VOID(launcher_model_set_rom_patch(kNone, "p.ips")), "-"},
        NullCall{"clear_rom_patch", VOID(launcher_model_clear_rom_patch(kNone)), "-"},
        NullCall{"toggle_rom_patch", VOID(launcher_model_toggle_rom_patch(kNone)), "-"},
        NullCall{"prepare_rom_patch", CALL(launcher_model_prepare_rom_patch(kNone)), "0"},
        NullCall{"apply_msu1_patch", VOID(launcher_model_apply_msu1_patch(kNone)), "-"},
        NullCall{"skip_msu1_patch", VOID(launcher_model_skip_msu1_patch(kNone)), "-"},
        // Window and display.
        NullCall{"cycle_scale", CALL(launcher_model_cycle_scale(kNone)), "0"},
        NullCall{"scale_label", CALL(launcher_model_scale_label(kNone)), "1x"},
        NullCall{"set_scale", VOID(launcher_model_set_scale(kNone, 3)), "-"},
        NullCall{"cycle_fullscreen", CALL(launcher_model_cycle_fullscreen(kNone)), "0"},
        NullCall{"fullscreen_label", CALL(launcher_model_fullscreen_label(kNone)), "Off"},
        NullCall{"toggle_fullscreen", CALL(launcher_model_toggle_fullscreen(kNone)), "0"},
        NullCall{"set_fullscreen", VOID(launcher_model_set_fullscreen(kNone, 1)), "-"},
        NullCall{"cycle_window_size", VOID(launcher_model_cycle_window_size(kNone)), "-"},
        NullCall{"window_size_label", CALL(launcher_model_window_size_label(kNone)), "960 \xC3\x97 720"},
        NullCall{"toggle_filter", VOID(launcher_model_toggle_filter(kNone)), "-"},
        NullCall{"cycle_scaling_filter", VOID(launcher_model_cycle_scaling_filter(kNone)), "-"},
        NullCall{"scaling_filter_label", CALL(launcher_model_scaling_filter_label(kNone)), "Nearest"},
        NullCall{"toggle_affine_filter", VOID(launcher_model_toggle_affine_filter(kNone)), "-"},
        NullCall{"toggle_frame_blend", VOID(launcher_model_toggle_frame_blend(kNone)), "-"},
        NullCall{"set_run_ahead", VOID(launcher_model_set_run_ahead(kNone, 2)), "-"},
        NullCall{"toggle_widescreen", VOID(launcher_model_toggle_widescreen(kNone)), "-"},
        NullCall{"toggle_adaptive_view", VOID(launcher_model_toggle_adaptive_view(kNone)), "-"},
        NullCall{"cycle_display_layout", VOID(launcher_model_cycle_display_layout(kNone)), "-"},
        NullCall{"display_layout_label", CALL(launcher_model_display_layout_label(kNone)), "Default"},
        NullCall{"ws_cells_delta", CALL(launcher_model_ws_cells_delta(kNone, 1)), "0"},
        NullCall{"ws_cells_label", CALL(launcher_model_ws_cells_label(kNone)), "8 cells"},
        NullCall{"toggle_integer_scale", VOID(launcher_model_toggle_integer_scale(kNone)), "-"},
        // Aspect and view mode.
        NullCall{"aspect_offered", CALL(launcher_model_aspect_offered(kNone, 1)), "0"},
        NullCall{"cycle_aspect", VOID(launcher_model_cycle_aspect(kNone)), "-"},
        NullCall{"aspect_label", CALL(launcher_model_aspect_label(kNone)), "4:3 (Native)"},
        NullCall{"cycle_view_mode", VOID(launcher_model_cycle_view_mode(kNone)), "-"},
        NullCall{"view_mode_label", CALL(launcher_model_view_mode_label(kNone)), "Native"},
        // Audio.
        NullCall{"cycle_freq", VOID(launcher_model_cycle_freq(kNone)), "-"},
        NullCall{"freq_label", CALL(launcher_model_freq_label(kNone)), "0 Hz"},
        NullCall{"volume_delta", VOID(launcher_model_volume_delta(kNone, 5)), "-"},
        NullCall{"toggle_spu_hq", VOID(launcher_model_toggle_spu_hq(kNone)), "-"},
        // Renderer.
        NullCall{"apply_renderer_settings", VOID(launcher_model_apply_renderer_settings(kNone)), "-"},
        NullCall{"toggle_renderer", VOID(launcher_model_toggle_renderer(kNone)), "-"},
        NullCall{"renderer_count", CALL(launcher_model_renderer_count(kNone)), "0"},
        NullCall{"renderer_offered", CALL(launcher_model_renderer_offered(kNone)), "0"},
        NullCall{"renderer_id", CALL(launcher_model_renderer_id(kNone)), ""},
        NullCall{"set_renderer_id", VOID(launcher_model_set_renderer_id(kNone, "gl")), "-"},
        NullCall{"set_renderer", VOID(launcher_model_set_renderer(kNone, 1)), "-"},
        NullCall{"renderer_label_at", CALL(launcher_model_renderer_label_at(kNone, 0)), "Software"},
        NullCall{"renderer_label", CALL(launcher_model_renderer_label(kNone)), "Software"},
        NullCall{"renderer_note", CALL(launcher_model_renderer_note(kNone)), "(null)"},
        // Resolution, anti-aliasing, filters.
        NullCall{"cycle_supersampling", VOID(launcher_model_cycle_supersampling(kNone)), "-"},
        NullCall{"supersampling_label", CALL(launcher_model_supersampling_label(kNone)), "1x"},
        NullCall{"internal_resolution_offered", CALL(launcher_model_internal_resolution_offered(kNone)), "0"},
        NullCall{"internal_resolution_count", CALL(launcher_model_internal_resolution_count(kNone)), "0"},
        NullCall{"internal_resolution_label_at", CALL(launcher_model_internal_resolution_label_at(kNone, 0)), ""},
        NullCall{"internal_resolution_index", CALL(launcher_model_internal_resolution_index(kNone)), "-1"},
        NullCall{"internal_resolution_label", CALL(launcher_model_internal_resolution_label(kNone)), ""},
        NullCall{"internal_resolution_note", CALL(launcher_model_internal_resolution_note(kNone)), "(null)"},
        NullCall{"set_internal_resolution", VOID(launcher_model_set_internal_resolution(kNone, 0)), "-"},
        NullCall{"apply_internal_resolution_settings", VOID(launcher_model_apply_internal_resolution_settings(kNone)), "-"},
        NullCall{"cycle_aa", VOID(launcher_model_cycle_aa(kNone)), "-"},
        NullCall{"aa_label", CALL(launcher_model_aa_label(kNone)), "Off"},
        NullCall{"normalize_texture_filter", CALL(launcher_model_normalize_texture_filter(kNone, 5)), "1"},
        NullCall{"toggle_texture_filter", VOID(launcher_model_toggle_texture_filter(kNone)), "-"},
        NullCall{"texture_filter_label", CALL(launcher_model_texture_filter_label(kNone)), "Nearest"},
        NullCall{"cycle_fmv_filter", VOID(launcher_model_cycle_fmv_filter(kNone)), "-"},
        NullCall{"fmv_filter_label", CALL(launcher_model_fmv_filter_label(kNone)), "Bicubic"},
        NullCall{"set_shader_path", VOID(launcher_model_set_shader_path(kNone, "a.glsl")), "-"},
        NullCall{"clear_shader_path", VOID(launcher_model_clear_shader_path(kNone)), "-"},
        NullCall{"toggle_geometry_correction", CALL(launcher_model_toggle_geometry_correction(kNone)), "0"},
        NullCall{"toggle_perspective_texturing", VOID(launcher_model_toggle_perspective_texturing(kNone)), "-"},
        NullCall{"geometry_correction_inert", CALL(launcher_model_geometry_correction_inert(kNone)), "0"},
        // Screen and motion.
        NullCall{"cycle_screen_kind", CALL(launcher_model_cycle_screen_kind(kNone)), "0"},
        NullCall{"screen_kind_label", CALL(launcher_model_screen_kind_label(kNone)), "Raw"},
        NullCall{"toggle_scanlines", VOID(launcher_model_toggle_scanlines(kNone)), "-"},
        NullCall{"set_scanline_strength_pct", VOID(launcher_model_set_scanline_strength_pct(kNone, 20)), "-"},
        NullCall{"scanline_strength_pct", CALL(launcher_model_scanline_strength_pct(kNone)), "50"},
        NullCall{"toggle_frame_interp", CALL(launcher_model_toggle_frame_interp(kNone)), "0"},
        NullCall{"cycle_interp_fps", CALL(launcher_model_cycle_interp_fps(kNone)), "0"},
        NullCall{"interp_fps_label", CALL(launcher_model_interp_fps_label(kNone)), "Display refresh"},
        NullCall{"toggle_skip_fmv", CALL(launcher_model_toggle_skip_fmv(kNone)), "0"},
        NullCall{"toggle_turbo_loads", CALL(launcher_model_toggle_turbo_loads(kNone)), "0"},
        // Rewind, VSync, language, deadzone.
        NullCall{"toggle_rewind_enabled", VOID(launcher_model_toggle_rewind_enabled(kNone)), "-"},
        NullCall{"cycle_rewind_depth", VOID(launcher_model_cycle_rewind_depth(kNone)), "-"},
        NullCall{"rewind_depth_label", CALL(launcher_model_rewind_depth_label(kNone)), "50"},
        NullCall{"cycle_rewind_interval", VOID(launcher_model_cycle_rewind_interval(kNone)), "-"},
        NullCall{"rewind_interval_label", CALL(launcher_model_rewind_interval_label(kNone)), "15"},
        NullCall{"set_vsync", VOID(launcher_model_set_vsync(kNone, 2)), "-"},
        NullCall{"vsync_label", CALL(launcher_model_vsync_label(kNone)), "On"},
        NullCall{"cycle_vsync", VOID(launcher_model_cycle_vsync(kNone)), "-"},
        NullCall{"toggle_vsync", VOID(launcher_model_toggle_vsync(kNone)), "-"},
        NullCall{"cycle_language", VOID(launcher_model_cycle_language(kNone)), "-"},
        NullCall{"language_label", CALL(launcher_model_language_label(kNone)), ""},
        NullCall{"cycle_deadzone_pct", CALL(launcher_model_cycle_deadzone_pct(kNone)), "0"},
        NullCall{"deadzone_pct_label", CALL(launcher_model_deadzone_pct_label(kNone)), "0%"},
        // Quality presets and the render pipeline.
        NullCall{"quality_offered", CALL(launcher_model_quality_offered(kNone)), "0"},
        NullCall{"quality_label", CALL(launcher_model_quality_label(kNone, 0)), ""},
        NullCall{"quality_select", VOID(launcher_model_quality_select(kNone, 1)), "-"},
        NullCall{"quality_redetect", VOID(launcher_model_quality_redetect(kNone)), "-"},
        NullCall{"quality_track", VOID(launcher_model_quality_track(kNone)), "-"},
        NullCall{"render_pipeline_offered", CALL(launcher_model_render_pipeline_offered(kNone)), "0"},
        NullCall{"render_pipeline_children_enabled", CALL(launcher_model_render_pipeline_children_enabled(kNone)), "0"}),
    [](const testing::TestParamInfo<NullCall>& info) { return std::string(info.param.name); });

#undef CALL
#undef VOID

}  // namespace
