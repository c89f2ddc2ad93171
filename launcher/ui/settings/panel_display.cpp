// The DISPLAY card: one row per picture setting the configuration offers. The full layout serves
// profiles with any of the deeper display options; the short one the rest.
#include <imgui.h>

#include <iterator>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_model_settings.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/settings/shader_presets.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr SettingsChoice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
constexpr SettingsChoice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
constexpr SettingsChoice kRunAheadChoices[] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// Listed in reading order, not by value. The stored value decides which entry is selected, so 3
// selects "Adaptive"; a value not listed, such as 0, selects none.
constexpr SettingsChoice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
const ImVec2 kButton(150, 30);
const ImVec2 kWideButton(180, 30);

// Takes the count from the array's type, so adding a choice to a table needs no second edit.
template <size_t N> constexpr int count_of(const SettingsChoice (&)[N]) { return static_cast<int>(N); }

// The lowest height dynamic resolution steps down to; its labels are shown as written.
struct Floor {
    // Written as it stands to `dynamic_resolution_min` when the entry is picked.
    int32_t value;
    const char* label;
};
constexpr Floor kFloors[] = {{1, "Native"}, {720, "720p"}, {1080, "1080p"}, {1440, "1440p"}};
// This is an index into `kFloors`, not a height: an entry inserted before "720p" means this must
// move too.
constexpr int kFloorShownForOthers = 1;  // "720p" stands for any value not in the list
constexpr const char* kExperimental = "EXPERIMENTAL";
constexpr float kExperimentalGap = 8;
const ImVec2 kPresetCombo(110, 30);
const ImVec2 kRedetect(92, 30);

constexpr const char* kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
constexpr const char* kScanlinesTip =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
    "cleanest when the\nwindow is at least twice the console's line count tall.";
constexpr const char* kVsyncModeTip =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may tear.\n"
    "Adaptive: vsync while the game keeps up, immediate when it drops below the refresh rate.\n\nThe runtime still "
    "paces frames to the console's own rate either way, so Off does not run the game fast.";
constexpr const char* kVsyncTip =
    "On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may tear.\n\n"
    "The runtime still paces frames to the console's own rate either way, so Off does not run the game fast.";
constexpr const char* kRewindTip =
    "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine snapshots in "
    "memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that immediately.";
constexpr const char* kQualityTip =
    "Sets every graphics option below for your hardware.\nChange any of them and the preset becomes Custom;\nyour "
    "choices are then kept until you pick a preset again.\nDynamic resolution still steps down if a frame runs late.";
constexpr const char* kInternalResolutionTip =
    "Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch display uses "
    "your monitor's full resolution.\nApplies when the game starts.\nNetplay: your view only; other players are "
    "unaffected.";
constexpr const char* kSupersamplingTip =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via GPU "
    "FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
constexpr const char* kPerspectiveTip =
    "Interpolates textures with perspective, which stops large floors and walls from warping as the camera "
    "moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, so 2D art and menus are "
    "left alone.";
constexpr const char* kRenderThreadTip =
    "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see stutter or "
    "glitches. Applies at next launch.";
constexpr const char* kPresentThreadTip =
    "Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
    "thread. Applies at next launch.";
constexpr const char* kSmoothMotionTip =
    "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one frame of "
    "delay. Needs Render thread. Applies at next launch.";
constexpr const char* kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
    "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
    "netplay,\nwhere a peer's input cannot be predicted.";

// The configuration's resolution offer stands for supersampling when it lists no resolutions.
bool supersampling_offered(const LauncherModel* m) { return m->resolution_offered; }

// Decides between the two layouts: one of these offers is enough for the full one. Offers whose
// rows exist in both layouts, such as VSync, run-ahead, frame blending or the HD pack, are left
// out because they do not need it.
bool any_deep_display(const LauncherModel* m) {
    return m->window_size_offered || launcher_model_renderer_offered(m) || supersampling_offered(m) ||
           m->antialiasing_offered || m->texture_filter_offered || m->screen_kinds_offered || m->scanlines_offered ||
           m->fmv_filter_offered || m->interp_fps_offered || m->skip_fmv_offered || m->perspective_offered ||
           m->rewind_offered;
}

// Either a list of view modes or a non-empty aspect mask is enough to show the row.
bool aspect_row_shown(const LauncherModel* m) { return m->view_mode_count > 0 || m->aspect_mask != 0; }
// The game's wider views: the fixed widescreen one and the adaptive one.
bool view_mode_shown(const LauncherModel* m) { return m->widescreen_offered || m->adaptive_view_offered; }

void scale_row(LauncherModel* m, const LauncherTheme& t) {
    // A stored 0 or negative scale is shown as "1x". The comparison below uses this raised value,
    // so a stored 0 stays as it is until another scale is picked.
    const int now = m->settings.window_scale < 1 ? 1 : m->settings.window_scale;
    const int chosen = settings_combo_row("Window scale", t, "##scale", kScaleChoices,
                                          count_of(kScaleChoices), now);
    if (chosen != now) launcher_model_set_scale(m, chosen);
}

void fullscreen_row(LauncherModel* m, const LauncherTheme& t) {
    const int now = m->settings.fullscreen;
    const int chosen = settings_combo_row("Fullscreen", t, "##fullscreen", kFullscreenChoices,
                                          count_of(kFullscreenChoices), now);
    // The model is called only when the choice differs, so drawing the row each frame does not
    // write the setting each frame.
    if (chosen != now) launcher_model_set_fullscreen(m, chosen);
}

void run_ahead_row(LauncherModel* m, const LauncherTheme& t) {
    const int now = m->settings.run_ahead;
    const int chosen = settings_combo_row("Run-ahead", t, "##run_ahead", kRunAheadChoices,
                                          count_of(kRunAheadChoices), now);
    // The tooltip comes straight after its row, before the choice is applied.
    item_tooltip(kRunAheadTip);
    if (chosen != now) launcher_model_set_run_ahead(m, chosen);
}

void aspect_row(LauncherModel* m, const LauncherTheme& t) {
    if (!aspect_row_shown(m)) return;
    // The configuration may rename the row; a null or empty name falls back to the standard one.
    const char* label = m->aspect_row_label && *m->aspect_row_label ? m->aspect_row_label : "Aspect ratio";
    // Room for the tag to the right of the button. A tag 90 wide reserves 180 + 90 + 8 = 278
    // together with the button; without the tag only the button's 180 is reserved.
    const float tag = m->aspect_experimental ? ImGui::CalcTextSize(kExperimental).x + kExperimentalGap : 0;
    row_label_right(label, t, kWideButton.x + tag);
    record_last_item(label);
    // The button's label is its current value, so the scope keeps it apart from another button
    // that happens to show the same text.
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(launcher_model_aspect_label(m), kWideButton)) launcher_model_cycle_aspect(m);
    ImGui::PopID();
    record_last_item("aspect_ratio");
    if (m->aspect_tooltip && *m->aspect_tooltip) item_tooltip(m->aspect_tooltip);
    if (!m->aspect_experimental) return;
    // The same gap as was reserved above; using another one would push the tag off the row's right
    // edge or leave it short.
    ImGui::SameLine(0, kExperimentalGap);
    coloured_text(kExperimental, t.warn);
}

void view_mode_row(LauncherModel* m, const LauncherTheme& t) {
    // The offer is tested first, so the row is neither drawn nor clickable when neither wider view
    // exists. The same pattern serves the other optional rows.
    if (view_mode_shown(m) && button_row("View", t, "view_mode", launcher_model_view_mode_label(m), kWideButton)) {
        launcher_model_cycle_view_mode(m);
    }
}

void layout_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->display_layout_count > 0 &&
        button_row("Screen layout", t, "display_layout", launcher_model_display_layout_label(m), kWideButton)) {
        launcher_model_cycle_display_layout(m);
    }
}

void integer_scale_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->integer_scale_offered && checkbox_row("Integer scaling", t, "##integer_scale", m->settings.integer_scale)) {
        launcher_model_toggle_integer_scale(m);
    }
}

void linear_filter_row(LauncherModel* m, const LauncherTheme& t) {
    if (checkbox_row("Linear filtering", t, "##linear_filter", m->settings.linear_filter)) {
        launcher_model_toggle_filter(m);
    }
}

void affine_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->affine_filter_offered &&
        checkbox_row("Affine background smoothing", t, "##affine_filter", m->settings.affine_filter)) {
        launcher_model_toggle_affine_filter(m);
    }
}

void frame_blend_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->frame_blend_offered) return;
    const bool toggled = checkbox_row("Frame blending", t, "##frame_blend", m->settings.frame_blend);
    item_tooltip(kFrameBlendTip);
    if (toggled) launcher_model_toggle_frame_blend(m);
}

void renderer_row(LauncherModel* m, const LauncherTheme& t) {
    if (!launcher_model_renderer_offered(m)) return;
    row_label_right("Renderer", t, kButton.x);
    ImGui::SetNextItemWidth(kButton.x);
    const char* current = launcher_model_renderer_label(m);
    const bool open = ImGui::BeginCombo("##renderer", launcher_i18n_text(current));
    record_last_item("##renderer");
    // Shows the name in full, since the combo is only 150 wide and may cut it off.
    if (!open) item_tooltip(launcher_i18n_text(current));
    if (open) {
        for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
            const char* label = launcher_model_renderer_label_at(m, i);
            // Blank entries are skipped without renumbering: with "A", "" and "C", picking "C"
            // still passes index 2 to the model.
            if (!*label) continue;
            // Keeps entries with equal labels distinct to ImGui.
            ImGui::PushID(i);
            if (ImGui::Selectable(launcher_i18n_text(label), i == m->settings.renderer_index)) {
                launcher_model_set_renderer(m, i);
            }
            ImGui::PopID();
            record_last_item(label);
        }
        ImGui::EndCombo();
    }
    // Drawn whether the list is open or closed, so the card's height does not change when it
    // opens.
    const char* note = launcher_model_renderer_note(m);
    if (note && *note) muted_text(launcher_i18n_text(note), t);
}

void filter_row(LauncherModel* m, const LauncherTheme& t) {
    // Exactly one filter row is drawn. The sharp-filter offer wins over texture filtering, and
    // plain linear filtering is what remains when neither is offered.
    if (m->sharp_filter_offered) {
        if (button_row("Scaling filter", t, "scaling_filter", launcher_model_scaling_filter_label(m), kButton)) {
            launcher_model_cycle_scaling_filter(m);
        }
    } else if (m->texture_filter_offered) {
        if (button_row("Texture filtering", t, "texture_filter", launcher_model_texture_filter_label(m), kButton)) {
            launcher_model_toggle_texture_filter(m);
        }
    } else {
        linear_filter_row(m, t);
    }
}

void fmv_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->fmv_filter_offered) return;
    // The row works normally when antialiasing is on, or when the configuration has no such option
    // and the stored value therefore says nothing.
    if (!m->antialiasing_offered || m->settings.antialiasing != 0) {
        if (button_row("FMV filtering", t, "fmv_filter", launcher_model_fmv_filter_label(m), kButton)) {
            launcher_model_cycle_fmv_filter(m);
        }
        return;
    }
    // Antialiasing off presents video with hard pixels whatever the filter says.
    ImGui::BeginDisabled();
    // The result is ignored because a disabled button cannot be pressed. "Nearest" is display text
    // only: the stored filter is not changed and shows again once antialiasing is on.
    button_row("FMV filtering", t, "fmv_filter", "Nearest", kButton);
    item_tooltip("Antialiasing is off, so video is presented with hard pixels.", true, true);
    ImGui::EndDisabled();
}

void screen_rows(LauncherModel* m, const LauncherTheme& t) {
    if (m->screen_kinds_offered &&
        button_row("Screen model", t, "screen_kind", launcher_model_screen_kind_label(m), ImVec2(220, 30))) {
        launcher_model_cycle_screen_kind(m);
    }
    if (!m->scanlines_offered) return;
    row_label("Scanlines", t);
    // A copy for ImGui to flip; the setting itself changes through the model's toggle below.
    bool on = m->settings.scanlines;
    const bool toggled = ImGui::Checkbox("##scanlines", &on);
    record_last_item("##scanlines");
    item_tooltip(kScanlinesTip);
    if (toggled) launcher_model_toggle_scanlines(m);
    // Reads the setting again rather than `on`, after the toggle, so the strength row follows what
    // the model now holds.
    if (!m->settings.scanlines) return;
    row_label_right("Scanline strength", t, kButton.x);
    ImGui::SetNextItemWidth(kButton.x);
    // The slider edits a copy, and the model hears of it only on a change. Dragging covers 1 to
    // 100; having no scanlines at all is the checkbox's job. The format prints 40 as "40%".
    int pct = launcher_model_scanline_strength_pct(m);
    if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, pct);
    record_last_item("##scanline_strength");
}

void interp_row(LauncherModel* m, const LauncherTheme& t) {
    // Renderer index 0 gets neither of these rows, even with interpolation offered and stored as
    // on.
    if (!m->interp_fps_offered || m->settings.renderer_index == 0) return;
    if (checkbox_row("Frame interpolation", t, "##frame_interp", m->settings.frame_interp)) {
        launcher_model_toggle_frame_interp(m);
    }
    // The target is shown only while interpolation is on, judged after the checkbox above may have
    // changed it.
    if (m->settings.frame_interp &&
        button_row("Presentation target", t, "interp_fps", launcher_model_interp_fps_label(m), kButton)) {
        launcher_model_cycle_interp_fps(m);
    }
}

void vsync_combo_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->vsync_offered) return;
    row_label_right("VSync", t, kButton.x);
    ImGui::SetNextItemWidth(kButton.x);
    const bool open = ImGui::BeginCombo("##vsync_mode", launcher_i18n_text(launcher_model_vsync_label(m)));
    record_last_item("##vsync_mode");
    // A closed combo gets the tooltip and leaves here, because `EndCombo` must not be called for
    // it.
    if (!open) {
        item_tooltip(kVsyncModeTip);
        return;
    }
    for (const SettingsChoice& c : kVsync) {
        // Matched by stored value, not by position: 2 marks "Off" although it is the first entry.
        if (ImGui::Selectable(launcher_i18n_text(c.label), c.value == m->settings.vsync))
            launcher_model_set_vsync(m, c.value);
        record_last_item(c.label);
    }
    ImGui::EndCombo();
}

void vsync_checkbox_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->vsync_offered) return;
    // Two states stand for three or more values: anything but 2 is shown ticked, so a stored 3,
    // "Adaptive", looks the same as a plain 1.
    const bool toggled = checkbox_row("VSync", t, "##vsync", m->settings.vsync != 2);
    item_tooltip(kVsyncTip);
    if (toggled) launcher_model_toggle_vsync(m);
}

void rewind_rows(LauncherModel* m, const LauncherTheme& t) {
    if (!m->rewind_offered) return;
    const bool toggled = checkbox_row("Rewind", t, "##rewind", m->settings.rewind_enabled);
    item_tooltip(kRewindTip);
    if (toggled) launcher_model_toggle_rewind_enabled(m);
    // The two rows below stay visible but cannot be used while rewind is off. The setting is read
    // after the toggle above. `EndDisabled` is needed even when this call disables nothing.
    ImGui::BeginDisabled(!m->settings.rewind_enabled);
    if (button_row("Rewind buffer", t, "rewind_depth", launcher_model_rewind_depth_label(m), kButton)) {
        launcher_model_cycle_rewind_depth(m);
    }
    item_tooltip("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
                 "state.\nTakes effect on the next launch.");
    if (button_row("Rewind interval", t, "rewind_interval", launcher_model_rewind_interval_label(m), kButton)) {
        launcher_model_cycle_rewind_interval(m);
    }
    item_tooltip("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
                 "sparser.\nTakes effect on the next launch.");
    ImGui::EndDisabled();
}

// The text after the last slash or backslash; a trailing separator stays with the component.
const char* last_component(const char* path) {
    // "C:\packs\hd" gives "hd" and "/packs/hd/" gives "hd/", since the last slash has nothing
    // after it. Without a separator the whole text is returned. The result points into `path`, so
    // it lives no longer than that.
    const char* last = path;
    for (const char* p = path; *p; ++p) {
        if ((*p == '/' || *p == '\\') && p[1]) last = p + 1;
    }
    return last;
}

void muted_path(const char* text, float width, const LauncherTheme& t) {
    char shown[192];
    // The text is cut to fit `width` and the 192-byte buffer; what is recorded below is this
    // shortened form, not the full path.
    elide_left(text, width, shown, sizeof shown);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
    ImGui::TextUnformatted(shown);
    ImGui::PopStyleColor();
    record_last_item(shown);
}

void hd_pack_checkbox(LauncherModel* m, const char* label) {
    bool on = m->settings.hdpack_enabled;
    const bool toggled = ImGui::Checkbox(launcher_i18n_text(label), &on);
    record_last_item(label);
    if (toggled) launcher_model_toggle_hdpack(m);
    // Leaves the cursor on the checkbox's line, lined up for plain text, so the caller has to draw
    // the folder text next.
    ImGui::SameLine(0, 14);
    ImGui::AlignTextToFramePadding();
}

void hd_pack_full_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->hdpack_offered) return;
    hd_pack_checkbox(m, "HD textures");
    const char* dir = m->settings.hdpack_dir;
    // The full layout shows just the folder's own name and offers the whole path as a tooltip; an
    // empty setting gets a placeholder and no tooltip.
    muted_path(*dir ? last_component(dir) : "(none selected)", ImGui::GetContentRegionAvail().x, t);
    if (*dir) item_tooltip(dir, true);
}

void hd_pack_short_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->hdpack_offered) return;
    hd_pack_checkbox(m, "HD texture pack");
    const char* dir = m->settings.hdpack_dir;
    // Holds back the 78-wide button and a gap: 260 available with a gap of 8 leaves 174 for the
    // path, and never less than 50.
    muted_path(*dir ? dir : "(not set)", ImMax(50.0f, ImGui::GetContentRegionAvail().x - 78 - t.space_sm), t);
    ImGui::SameLine(0, 0);
    // Aligns the button with the card's right edge regardless of how long the path text came out.
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 78);
    if (ui_button(launcher_i18n_text("Browse"), ImVec2(78, 30))) {
        // The answer may come on a later frame, so only the model pointer is captured. Null means
        // cancelled and keeps the current folder.
        ui::ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
            if (path) launcher_model_set_hdpack_dir(m, path);
        });
    }
}

void preset_items(LauncherModel* m) {
    // Read once before the loop, so the marked entry does not move within the frame in which
    // another is picked.
    const int32_t current = m->settings.quality_preset;
    for (int tier = 1; tier <= 4; ++tier) {
        // Tier 1 is the lowest bit: a mask of 5, binary 101, offers tiers 1 and 3 and skips 2 and
        // 4.
        if (!((m->quality_preset_mask >> (tier - 1)) & 1u)) continue;
        std::string item = launcher_i18n_text(launcher_model_quality_label(m, tier));
        // The suffix marks the tier detection settled on; it becomes part of the recorded text as
        // well as of the label.
        if (tier == m->quality_detected) item += std::string(" (") + launcher_i18n_text("detected") + ")";
        if (ImGui::Selectable(item.c_str(), tier == current)) launcher_model_quality_select(m, tier);
        record_last_item(item.c_str());
    }
    // 5 is the custom state. It is listed only while in force, and disabled, because it results
    // from changing options and cannot be picked.
    if (current != 5) return;
    ImGui::BeginDisabled();
    ImGui::Selectable(launcher_i18n_text("Custom"), true);
    record_last_item("Custom");
    ImGui::EndDisabled();
}

void preset_note(const LauncherModel* m, const LauncherTheme& t) {
    if (!m->quality_detect_text || !*m->quality_detect_text) return;
    const char* tier = launcher_model_quality_label(m, m->quality_detected);
    // Outside 1 to 4 there is no tier to name, so the detection text is shown on its own, without
    // the "Detected" lead and tier.
    const bool detected = m->quality_detected >= 1 && m->quality_detected <= 4;
    const std::string text = detected ? std::string(launcher_i18n_text("Detected")) + " " + launcher_i18n_text(tier) +
                                            ": " + m->quality_detect_text
                                      : m->quality_detect_text;
    muted_text(text.c_str(), t);
    const int32_t base = m->settings.quality_prev_preset;
    // The second line needs a custom state and a real tier behind it; a previous preset of 0 or 5
    // gives nothing to be based on.
    if (m->settings.quality_preset != 5 || base < 1 || base > 4) return;
    const std::string custom = std::string(launcher_i18n_text("Custom, based on")) + " " +
                               launcher_i18n_text(launcher_model_quality_label(m, base));
    muted_text(custom.c_str(), t);
}

// The preset choice leads the card; the rows below are what it sets.
void preset_block(LauncherModel* m, const LauncherTheme& t) {
    if (!launcher_model_quality_offered(m)) return;
    // Runs on each frame that draws the block and before the preset is read, so whatever it
    // updates is already in the preview and list below.
    launcher_model_quality_track(m);
    // Reserves both controls and the gap between them: with a gap of 8 that is 8 + 110 + 92 = 210.
    row_label_right("Graphics preset", t, t.space_sm + kPresetCombo.x + kRedetect.x);
    ImGui::SetNextItemWidth(kPresetCombo.x);
    const int32_t preset = m->settings.quality_preset;
    // 0 means no preset has been stored yet as a tier, so a fixed word is shown in place of a
    // tier's label.
    const char* preview = preset == 0 ? "Detected" : launcher_model_quality_label(m, preset);
    const bool open = ImGui::BeginCombo("##quality_preset", launcher_i18n_text(preview));
    record_last_item("##quality_preset");
    if (open) {
        preset_items(m);
        ImGui::EndCombo();
    } else {
        item_tooltip(launcher_i18n_text(kQualityTip));
    }
    ImGui::SameLine(0, t.space_sm);
    // Without `quality_detect` the button is shown but cannot be pressed.
    ImGui::BeginDisabled(!m->quality_detect);
    if (ui_button(launcher_i18n_text("Re-detect"), kRedetect)) launcher_model_quality_redetect(m);
    item_tooltip(launcher_i18n_text("Detect this computer again and apply the preset it suits."), false, true);
    ImGui::EndDisabled();
    preset_note(m, t);
}

void internal_resolution_row(LauncherModel* m, const LauncherTheme& t) {
    row_label_right("Internal resolution", t, kButton.x);
    ImGui::SetNextItemWidth(kButton.x);
    const bool open =
        ImGui::BeginCombo("##internal_resolution", launcher_i18n_text(launcher_model_internal_resolution_label(m)));
    record_last_item("##internal_resolution");
    if (open) {
        // Asked for only while the list is open, and once, so all entries are compared with the
        // same index.
        const int selected = launcher_model_internal_resolution_index(m);
        for (int i = 0; i < launcher_model_internal_resolution_count(m); ++i) {
            const char* label = launcher_model_internal_resolution_label_at(m, i);
            // Skipping a blank label leaves `i` unchanged for the rest, so the index handed to the
            // model still matches its own list.
            if (!*label) continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(launcher_i18n_text(label), i == selected)) launcher_model_set_internal_resolution(m, i);
            ImGui::PopID();
            record_last_item(label);
        }
        ImGui::EndCombo();
    } else {
        item_tooltip(launcher_i18n_text(kInternalResolutionTip));
    }
    // The note sits under the row in both the open and the closed state.
    const char* note = launcher_model_internal_resolution_note(m);
    if (note && *note) muted_text(launcher_i18n_text(note), t);
}

// Finds the table position for a stored height: 1440 gives 3, while 900 is not listed and gives 1,
// shown as "720p". The stored value is not altered by this.
int floor_shown(int32_t value) {
    for (int i = 0; i < static_cast<int>(std::size(kFloors)); ++i) {
        if (kFloors[i].value == value) return i;
    }
    return kFloorShownForOthers;
}

void dynamic_resolution_rows(LauncherModel* m, const LauncherTheme& t) {
    // A reference, because both settings here are written directly and not through a model
    // operation.
    RecompLauncherCSettings& s = m->settings;
    // Besides the offer, the rows need renderer index 1 and an internal resolution setting other
    // than 1. Otherwise they are hidden, and the stored values stay as they are.
    if (!m->dynamic_resolution_offered || s.renderer_index != 1 || s.internal_resolution == 1) return;
    const bool toggled = checkbox_row("Dynamic resolution", t, "##dynamic_resolution", s.dynamic_resolution);
    item_tooltip("Steps down when the game misses frame budgets, then returns to full resolution when there is room.");
    // Any non-zero value counts as on and becomes 0; zero becomes exactly 1.
    if (toggled) s.dynamic_resolution = s.dynamic_resolution ? 0 : 1;
    // Tested after the toggle, so the lowest-resolution row appears or goes in the same frame.
    if (!s.dynamic_resolution) return;
    row_label_right("Lowest resolution", t, kButton.x);
    ImGui::SetNextItemWidth(kButton.x);
    const int shown = floor_shown(s.dynamic_resolution_min);
    const bool open = ImGui::BeginCombo("##dynamic_resolution_min", kFloors[shown].label);
    record_last_item("##dynamic_resolution_min");
    if (!open) return;
    for (int i = 0; i < static_cast<int>(std::size(kFloors)); ++i) {
        // Picking writes even when the entry is already marked: a stored 900 is shown as "720p",
        // and choosing that entry replaces it with 720.
        if (ImGui::Selectable(kFloors[i].label, i == shown)) s.dynamic_resolution_min = kFloors[i].value;
        record_last_item(kFloors[i].label);
    }
    ImGui::EndCombo();
}

void resolution_rows(LauncherModel* m, const LauncherTheme& t) {
    // A list of internal resolutions takes the place of supersampling, so the two rows never
    // appear together.
    if (launcher_model_internal_resolution_offered(m)) {
        internal_resolution_row(m, t);
    } else if (supersampling_offered(m)) {
        if (button_row("Supersampling", t, "supersampling", launcher_model_supersampling_label(m), kButton)) {
            launcher_model_cycle_supersampling(m);
        }
        item_tooltip(kSupersamplingTip);
    }
    // Comes after the resolution row because it depends on the internal resolution, which that row
    // may just have changed.
    dynamic_resolution_rows(m, t);
}

void antialiasing_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->antialiasing_offered &&
        button_row("Antialiasing", t, "antialiasing", launcher_model_aa_label(m), kButton)) {
        launcher_model_cycle_aa(m);
    }
}

void perspective_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->perspective_offered) return;
    const bool toggled =
        checkbox_row("Perspective textures", t, "##perspective", m->settings.perspective_texturing);
    item_tooltip(kPerspectiveTip, true);
    if (toggled) launcher_model_toggle_perspective_texturing(m);
}

void skip_fmv_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->skip_fmv_offered && checkbox_row("Skip FMVs", t, "##skip_fmv", m->settings.skip_fmv)) {
        launcher_model_toggle_skip_fmv(m);
    }
}

// A checkbox writing `field` directly: the pipeline switches have no model operation.
void pipeline_checkbox(LauncherModel* m, const LauncherTheme& t, const char* label, const char* id,
                       int32_t RecompLauncherCSettings::*field, const char* tip) {
    // The member pointer picks the field, so one function serves all three switches and writes
    // straight into the settings.
    int32_t& value = m->settings.*field;
    const bool toggled = checkbox_row(label, t, id, value);
    item_tooltip(tip, false, true);
    if (toggled) value = value ? 0 : 1;
}

void pipeline_rows(LauncherModel* m, const LauncherTheme& t) {
    if (!launcher_model_render_pipeline_offered(m)) return;
    pipeline_checkbox(m, t, "Render thread", "##render_thread", &RecompLauncherCSettings::render_thread,
                      kRenderThreadTip);
    // Asked after the Render thread checkbox may have written its field, so the two dependent
    // switches follow it in this frame. They stay visible while disabled and keep their stored
    // values.
    ImGui::BeginDisabled(!launcher_model_render_pipeline_children_enabled(m));
    pipeline_checkbox(m, t, "Present thread", "##present_thread", &RecompLauncherCSettings::present_thread,
                      kPresentThreadTip);
    pipeline_checkbox(m, t, "Smooth motion", "##smooth_motion", &RecompLauncherCSettings::frame_generation,
                      kSmoothMotionTip);
    ImGui::EndDisabled();
}

// Call order is the order on screen, and it also carries dependencies: rows that read another
// row's setting come after it, so a change shows without a frame's delay.
void full_layout(LauncherModel* m, const LauncherTheme& t) {
    // A configuration with window sizes gets that row in place of the window scale.
    if (m->window_size_offered) {
        if (button_row("Window size", t, "window_size", launcher_model_window_size_label(m), kButton)) {
            launcher_model_cycle_window_size(m);
        }
    } else {
        scale_row(m, t);
    }
    integer_scale_row(m, t);
    renderer_row(m, t);
    resolution_rows(m, t);
    fullscreen_row(m, t);
    layout_row(m, t);
    aspect_row(m, t);
    view_mode_row(m, t);
    filter_row(m, t);
    frame_blend_row(m, t);
    // Before the FMV row, which is disabled according to the antialiasing setting.
    antialiasing_row(m, t);
    fmv_row(m, t);
    affine_row(m, t);
    draw_shader_row(m, t);
    perspective_row(m, t);
    screen_rows(m, t);
    // Comes after the renderer row, since it is hidden for renderer index 0.
    interp_row(m, t);
    vsync_combo_row(m, t);
    skip_fmv_row(m, t);
    rewind_rows(m, t);
    if (m->run_ahead_offered) run_ahead_row(m, t);
    hd_pack_full_row(m, t);
}

void short_layout(LauncherModel* m, const LauncherTheme& t) {
    scale_row(m, t);
    // The threading switches belong to this layout alone; the full one has no such rows.
    pipeline_rows(m, t);
    fullscreen_row(m, t);
    layout_row(m, t);
    aspect_row(m, t);
    view_mode_row(m, t);
    integer_scale_row(m, t);
    // Two cases are enough here: an offer of texture filtering selects the full layout, so it
    // cannot reach this point.
    if (m->sharp_filter_offered) {
        if (button_row("Scaling filter", t, "scaling_filter", launcher_model_scaling_filter_label(m), kWideButton)) {
            launcher_model_cycle_scaling_filter(m);
        }
    } else {
        linear_filter_row(m, t);
    }
    affine_row(m, t);
    frame_blend_row(m, t);
    if (m->run_ahead_offered) run_ahead_row(m, t);
    // A plain on/off checkbox here, where the full layout has the combo with "Adaptive".
    vsync_checkbox_row(m, t);
    draw_shader_row(m, t);
    hd_pack_short_row(m, t);
}

void draw_display_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked(launcher_i18n_text("DISPLAY"));
    // The preset is tracked before the rows are drawn, so an option changed by a row below is
    // taken into account on the next frame.
    preset_block(m, t);
    any_deep_display(m) ? full_layout(m, t) : short_layout(m, t);
}

}  // namespace

bool video_card_grows(const LauncherModel* m) {
    if (!m) return false;
    // The rows drawn without any offer, such as window scale, fullscreen and linear filtering, do
    // not count: a card with just those returns false.
    return any_deep_display(m) || aspect_row_shown(m) || view_mode_shown(m) || m->shader_offered ||
           m->sharp_filter_offered || m->affine_filter_offered || m->frame_blend_offered || m->vsync_offered ||
           m->run_ahead_offered || m->integer_scale_offered || m->hdpack_offered || m->display_layout_count > 0;
}

void panel_video_draw(LauncherModel* m, const LauncherTheme& t) {
    // Kept in one variable because `begin_card` and `end_card` must receive the same value.
    // Outside the two-column page it is true whatever the card holds.
    const bool fit = video_card_grows(m) || !g_settings_two_col;
    begin_card("disp", fit);
    // With no model the card is still opened and closed, but stays empty.
    if (m) draw_display_controls(m, t);
    end_card("disp", fit);
}

}  // namespace kelvarune::launcher
