/*
 * Draws the game card and works out how tall its art may be. Each frame draw_card_body adds up the
 * height of the parts that will show, gives the art what is left, then stacks art, verdict, file
 * details, browse buttons, notices and save rows. The sum and the drawing share their tests for
 * the optional parts, so a new notice needs both a reserve and a draw call, or the art gets the
 * wrong height. Clicks go to the model or to a picker, and the card itself keeps nothing between
 * frames.
 */
#include "launcher/ui/dashboard/panel_game.h"

#include <cstdio>
#include <string>

#include "base/text_parse.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_patch.h"
#include "launcher/platform/launcher_files.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Art height is capped at this value, and below kArtMin the art is left out altogether.
constexpr float kArtMax = 368;
constexpr float kArtMin = 96;
constexpr float kGap = 10;
constexpr float kMarkGap = 6;
constexpr float kKeyColumn = 76;
constexpr char kMsu1DefaultOffer[] =
    "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is never modified)?";

// What the card keeps besides the art, in the order the card stacks it.
struct Reserve {
    // One of the two bases is used, and the other heights are added as their parts show. A disc
    // game with a set of discs and a password reserves 318 + 62 + 96 = 476.
    float base_disc = 318;
    // Smaller than the disc base because a single verdict line stands where a disc game has a
    // picture and a checklist.
    float base_rom = 198;
    float disc_set = 62;
    float battery_save = 96;
    float password = 96;
    float bios_missing = 110;
    float msu1_offer = 198;
    float picker_notice = 84;
};
constexpr Reserve kReserve{};

bool disc_profile(const LauncherModel* m) { return m->profile && m->profile->disc_media; }
// The word comes back untranslated: labels pass it through launcher_i18n_text, while the picker
// titles use it as it is.
const char* media_word(const LauncherModel* m) { return has_text(m->media_noun) ? m->media_noun : "ROM"; }
bool bios_notice(const LauncherModel* m) { return has_text(m->bios_name) && launcher_model_bios_missing(m); }
// Either condition brings up the built-in browser, below the normal button rather than in its
// place.
bool picker_notice() { return ui::g_native_picker_failed || !launcher_native_file_picker_available(); }
bool sbi_offered(const LauncherModel* m) { return m->sbi_pair != nullptr; }

// ImGui adds its item spacing on top of h.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The disc number the Browse label and picker title carry, or 0 when none applies.
int browse_disc_number(LauncherModel* m) {
    // A single disc needs no number. The callers test the result as a condition, so 0 selects the
    // wording without one.
    if (launcher_model_disc_count(m) < 2) return 0;
    const int n = launcher_model_disc_number(m, launcher_model_disc_selected(m));
    return n > 0 ? n : 0;
}

void draw_boxart(float art_h, float avail, const LauncherTheme& t) {
    const ImVec2 size = boxart_size(g_boxart, art_h, avail);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - size.x) / 2);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + size.x, a.y + size.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(g_boxart.id)), a, b, ImVec2(0, 0),
                          ImVec2(1, 1), IM_COL32_WHITE, 4);
    draw->AddRect(a, b, theme_u32(t.border), 4, 0, 1);
    // Draw list calls do not move the layout cursor. This item claims the space the picture covers
    // and is what record_last_item then sees.
    ImGui::Dummy(size);
    record_last_item("boxart");
}

// A cartridge drawn in the theme's colours where the game has no box art.
void draw_cartridge(float art_h, float avail, const LauncherTheme& t) {
    // At an art height of 200 the body is 144 wide. In a narrower card the width is cut to fit but
    // the height stays.
    const float w = ImMin(0.72f * art_h, avail);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) / 2);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 body_end(o.x + w, o.y + art_h);
    draw->AddRectFilled(o, body_end, theme_u32(t.panel), 6);
    draw->AddRect(o, body_end, theme_u32(t.border), 6, 0, 1);
    // The label is just over half the body's width and slightly taller than wide, centred both
    // ways. The shapes below are fractions of it, so the drawing scales as a whole.
    const float lw = 0.52f * w;
    const float lh = 1.04f * lw;
    const ImVec2 l(o.x + (w - lw) / 2, o.y + (art_h - lh) / 2);
    draw->AddRectFilled(l, ImVec2(l.x + lw, l.y + lh), theme_u32(t.accent_dim), 0.1f * lw);
    // Each tab is 0.12 of the label wide, so the last ends at 0.80 and the row has equal margins
    // of 0.20. The tabs start a little above the label's top edge.
    for (const float at : {0.20f, 0.44f, 0.68f}) {
        const float x = l.x + at * lw;
        draw->AddRectFilled(ImVec2(x, l.y - 0.05f * lh), ImVec2(x + 0.12f * lw, l.y + 0.10f * lh),
                            theme_u32(t.control_hover), 0.03f * lw);
    }
    // Filled with the background colour, so it looks like an opening in the label.
    draw->AddRectFilled(ImVec2(l.x + 0.16f * lw, l.y + 0.30f * lh), ImVec2(l.x + lw - 0.16f * lw, l.y + lh - 0.16f * lh),
                        theme_u32(t.bg), 0.04f * lw);
    ImGui::Dummy(ImVec2(w, art_h));
    record_last_item("cartridge");
}

constexpr LauncherColor kVerdictFailed{0.945f, 0.322f, 0.322f, 1.0f};
constexpr char kUnknown[] = "\xE2\x80\x94";

void verdict_picture(const VerdictLook& look, bool loaded, bool ok, const LauncherTheme& t) {
    const float h = 1.35f * ImGui::GetTextLineHeight();
    const LauncherTexture& tex = *look.picture;
    // A texture without an id or a size is not drawn, which also keeps the division below away
    // from zero.
    const bool has_tex = tex.id != 0 && tex.width > 0 && tex.height > 0;
    // The width follows the picture's proportions: one of 128 by 64 is drawn twice as wide as it
    // is high.
    const float w = has_tex ? h * tex.width / tex.height : h;
    const float total = w + kMarkGap + ImGui::CalcTextSize(look.headline).x;
    const float start = ImGui::GetCursorPosX();
    // A headline wider than the card starts at the left edge instead of being pushed out past it.
    ImGui::SetCursorPosX(start + ImMax(0.0f, (ImGui::GetContentRegionAvail().x - total) / 2));
    if (has_tex) {
        image_fit(tex, w, h);
    } else if (loaded) {
        state_mark(ok, t);
    } else {
        // With no disc chosen there is nothing to mark as good or bad, so an empty box holds the
        // place and the headline stays centred.
        ImGui::Dummy(ImVec2(w, h));
    }
    ImGui::SameLine(0, kMarkGap);
    coloured_text(look.headline, look.colour);
}

void disc_selector(LauncherModel* m, const LauncherTheme& t, float width) {
    coloured_text(launcher_i18n_text("Disc Selection"), t.text_dim);
    gap(t.space_xs);
    const int selected = launcher_model_disc_selected(m);
    const int count = launcher_model_disc_count(m);
    ImGui::SetNextItemWidth(width);
    // A selection outside the list shows an empty preview instead of asking the model for a label
    // that does not exist.
    const bool open = ImGui::BeginCombo("##disc_selection",
                                        selected >= 0 && selected < count ? launcher_model_disc_label(m, selected) : "");
    // Recorded before the list is drawn, because its entries would then be the last item.
    record_last_item("##disc_selection");
    if (open) {
        for (int i = 0; i < count; ++i) {
            const char* label = launcher_model_disc_label(m, i);
            // The highlight uses the selection read before the loop, so a click moves it on the
            // next frame.
            if (ImGui::Selectable(label, i == selected)) launcher_model_select_disc(m, i);
            record_last_item(label);
            if (i == selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    gap(kGap);
}

void checklist_rows(const LauncherModel* m, const LauncherTheme& t) {
    const LauncherDiscIdentity& id = m->disc_identity;
    if (!m->media_chosen) {
        // The same four rows as for a chosen disc, so the table does not change height when one is
        // loaded.
        for (const char* key : {"Serial", "Region", "ISO header", "SBI File"}) {
            kv_row(launcher_i18n_text(key), kUnknown, t, false, false);
        }
        return;
    }
    kv_row(launcher_i18n_text("Serial"), id.serial[0] ? id.serial : kUnknown, t, true, id.serial[0] != '\0');
    kv_row(launcher_i18n_text("Region"), id.region[0] ? id.region : kUnknown, t, true, id.region[0] != '\0');
    kv_row(launcher_i18n_text("ISO header"), launcher_i18n_text(id.header_ok ? "OK" : "Mismatch"), t, true,
           id.header_ok != 0);
    const char* sbi = id.sbi_state == 2 ? "OK" : id.sbi_state == 1 ? "Missing" : "N/A";
    // N/A passes false for both flags, as the rows without a disc do, so it counts as neither good
    // nor bad.
    kv_row(launcher_i18n_text("SBI File"), launcher_i18n_text(sbi), t, id.sbi_state == 1 || id.sbi_state == 2,
           id.sbi_state == 2);
}

void tracks_row(const LauncherModel* m, const LauncherTheme& t) {
    const LauncherDiscIdentity& id = m->disc_identity;
    // A note without a track count still gets a row, with the unknown mark as its value.
    if (id.tracks <= 0 && !id.track_note[0]) return;
    char tracks[16];
    std::snprintf(tracks, sizeof tracks, "%d", static_cast<int>(id.tracks));
    kv_row(launcher_i18n_text("Tracks"), id.tracks > 0 ? tracks : kUnknown, t, true, id.track_layout_ok != 0);
}

void draw_verdict_line(const LauncherModel* m, const LauncherTheme& t, float avail) {
    const bool ok = m->media_chosen && launcher_model_rom_verified(m);
    const char* word = launcher_i18n_text(media_word(m));
    char line[64];
    if (!m->media_chosen) {
        std::snprintf(line, sizeof line, launcher_i18n_text("No %s loaded"), word);
    } else {
        // The translation is itself the format string, so every translated text must keep exactly
        // one %s.
        std::snprintf(line, sizeof line, launcher_i18n_text(ok ? "%s verified" : "%s not recognized"), word);
    }
    // The mark is taken to be as wide as a text line is high; the centring depends on it.
    const float mark = ImGui::GetTextLineHeight();
    const float w = mark + kMarkGap + ImGui::CalcTextSize(line).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImMax(0.0f, (avail - w) / 2));
    state_mark(ok, t);
    ImGui::SameLine(0, kMarkGap);
    coloured_text(line, t.text);
}

// Why the chosen ROM is not verified, or null.
const char* rom_refusal(const LauncherModel* m) {
    // Disc games get none here, since their verdict block explains the result.
    if (disc_profile(m) || !m->media_chosen || launcher_model_rom_verified(m) || !m->rom_refusal[0]) return nullptr;
    return m->rom_refusal;
}

float wrapped_height(const char* text) {
    // Lets game_card_reserve pass on a missing refusal without testing it.
    if (!text) return 0;
    // Measures against the current window, so the height is right only when called inside the
    // card.
    const float wrap = ImGui::GetContentRegionAvail().x;
    return ImGui::CalcTextSize(text, nullptr, false, wrap).y + ImGui::GetStyle().ItemSpacing.y;
}

void meta_row(const char* key, const char* value, const LauncherTheme& t) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    coloured_text(launcher_i18n_text(key), t.text_dim);
    ImGui::TableSetColumnIndex(1);
    coloured_text(value, t.text);
}

void draw_meta(const LauncherModel* m, const LauncherTheme& t) {
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, kKeyColumn);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // Disc games show their region in the checklist, so the row would appear twice.
    if (!disc_profile(m) && has_text(m->subtitle)) meta_row("Region", m->subtitle, t);
    meta_row("File", m->rom_file_name, t);
    ImGui::EndTable();
}

std::string browse_label(LauncherModel* m) {
    char label[48];
    const char* browse = launcher_i18n_text("Browse For");
    const char* word = launcher_i18n_text(media_word(m));
    // With the noun "Disc", the second disc of a set and an SBI pair, the English label is "Browse
    // For Disc 2 / SBI".
    if (const int disc = browse_disc_number(m)) {
        std::snprintf(label, sizeof label, "%s %s %d%s", browse, word, disc, sbi_offered(m) ? " / SBI" : "");
    } else {
        std::snprintf(label, sizeof label, "%s %s%s", browse, word, sbi_offered(m) ? " / SBI" : "");
    }
    return label;
}

void browse_main(LauncherModel* m, float avail) {
    if (!ui_button(browse_label(m).c_str(), ImVec2(avail, 34))) return;
    char title[96];
    if (const int disc = browse_disc_number(m)) {
        std::snprintf(title, sizeof title, "Select %s %d", media_word(m), disc);
    } else {
        std::snprintf(title, sizeof title, "Select %s%s", media_word(m), sbi_offered(m) ? " / SBI" : "");
    }
    const MediaPatterns p = media_picker_patterns(m);
    ui::request_rom_picker(m, title, p.list, p.count, p.label, false);
}

void browse_builtin(LauncherModel* m, const LauncherTheme& t, float avail) {
    coloured_text(launcher_i18n_text(ui::g_native_picker_failed ? "The desktop file picker could not run."
                                                    : "No desktop file picker (zenity/kdialog) found."),
          t.text_dim);
    char label[64];
    std::snprintf(label, sizeof label, "%s %s (built-in)", launcher_i18n_text("Browse For"),
                  launcher_i18n_text(media_word(m)));
    if (!ui_button(label, ImVec2(avail, 28))) return;
    char title[96];
    std::snprintf(title, sizeof title, "Select %s", media_word(m));
    const MediaPatterns p = media_picker_patterns(m);
    ui::PickRequest request = ui::rom_pick_request(m, title, p.list, p.count, p.label, false);
    // The callback replaces the request's own and holds a bare pointer, so the model has to
    // outlive the open picker. A null path leaves the current ROM in place.
    request.done = [m](const char* path) {
        if (path) launcher_model_set_rom(m, path);
    };
    ui::open_builtin_picker(m, std::move(request));
}

void draw_bios_notice(const LauncherModel* m, const LauncherTheme& t) {
    gap(kGap);
    char line[192];
    std::snprintf(line, sizeof line, "%s %s", m->bios_name, launcher_i18n_text("required"));
    coloured_text(line, t.warn, true);
    if (has_text(m->bios_message)) coloured_text(m->bios_message, t.text_dim, true);
    coloured_text(launcher_i18n_text("Select it in Settings > System."), t.text_dim, true);
}

void draw_msu1_offer(LauncherModel* m, const LauncherTheme& t, float avail) {
    gap(kGap);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme_colour(t.panel));
    ImGui::PushStyleColor(ImGuiCol_Border, theme_colour(t.warn));
    begin_child_fit("msu1_patch_block", avail, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    coloured_text(launcher_i18n_text("MSU-1 patch available"), t.warn);
    coloured_text(launcher_i18n_text(kMsu1DefaultOffer), t.text_dim, true);
    gap(8);
    // A width of -1 stretches the button to the right edge. Neither button hides the offer here;
    // it stays until the model clears msu1_patch_prompt.
    if (ui_button(launcher_i18n_text("Patch ROM"), ImVec2(-1, 32))) launcher_model_apply_msu1_patch(m);
    gap(t.space_xs);
    if (ui_button(launcher_i18n_text("Skip (Play Unpatched)"), ImVec2(-1, 32))) launcher_model_skip_msu1_patch(m);
    end_child_fit();
    // Takes back both colours pushed above; the count must match or they leak into the rest of the
    // card.
    ImGui::PopStyleColor(2);
}

void draw_saves_foot(LauncherModel* m, const LauncherTheme& t) {
    gap(8);
    ImGui::PushStyleColor(ImGuiCol_Separator, theme_colour(t.border));
    ImGui::Separator();
    ImGui::PopStyleColor();
    gap(6);
    draw_save_row(m, t);
}

void draw_card_body(LauncherModel* m, const LauncherTheme& t) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // Worked out before anything is drawn, while the cursor is still at the top and the full width
    // is free for measuring wrapped text.
    const float art_h = game_art_height(g_game_visible_h, game_card_reserve(m));
    if (art_h > 0) {
        // Art that is missing or has no size falls back to the drawn cartridge.
        if (g_boxart.id != 0 && g_boxart.width > 0 && g_boxart.height > 0) {
            draw_boxart(art_h, avail, t);
        } else {
            draw_cartridge(art_h, avail, t);
        }
        gap(kGap);
    }
    if (disc_profile(m)) {
        draw_verdict_block(m, t, avail);
    } else {
        draw_verdict_line(m, t, avail);
        if (const char* refusal = rom_refusal(m)) coloured_text(refusal, t.warn, true);
    }
    gap(kGap);
    draw_meta(m, t);
    gap(12);
    browse_main(m, avail);
    if (picker_notice()) browse_builtin(m, t, avail);
    if (bios_notice(m)) draw_bios_notice(m, t);
    if (m->error_text[0]) coloured_text(m->error_text, t.warn, true);
    if (m->msu1_patch_prompt) draw_msu1_offer(m, t, avail);
    if (battery_save_offered(m) || password_offered(m)) draw_saves_foot(m, t);
}

}  // namespace

MediaPatterns media_picker_patterns(const LauncherModel* m) {
    MediaPatterns p;
    // List and count are taken together or not at all, so the count always belongs to the list.
    // The label is separate: a profile may set it and keep the default patterns.
    if (m->profile && m->profile->file_patterns && m->profile->file_pattern_count > 0) {
        p.list = m->profile->file_patterns;
        p.count = m->profile->file_pattern_count;
    }
    if (m->profile && m->profile->file_filter_label) p.label = m->profile->file_filter_label;
    return p;
}

VerdictLook verdict_look(const LauncherModel* m, const LauncherTheme& t) {
    // Tested before the verdict, so a number still held in the model is not shown when no disc is
    // chosen.
    if (!m->media_chosen) return {launcher_i18n_text("No disc selected"), &g_verdict_none, t.text_dim};
    switch (m->disc_identity.verdict) {
    case 1: return {launcher_i18n_text("Disc verified"), &g_verdict_ok, t.good};
    case 2: return {launcher_i18n_text("Disc verified (warnings)"), &g_verdict_warn, t.warn};
    case 3: return {launcher_i18n_text("Disc verification failed"), &g_verdict_bad, kVerdictFailed};
    // Any number other than 1 to 3 ends here, shown as a warning rather than a failure.
    default: return {launcher_i18n_text("Disc not recognized"), &g_verdict_none, t.warn};
    }
}

void draw_verdict_block(LauncherModel* m, const LauncherTheme& t, float width) {
    if (!m) return;
    // Only verdict 1 counts as good for the fallback mark; a disc verified with warnings does not.
    verdict_picture(verdict_look(m, t), m->media_chosen, m->disc_identity.verdict == 1, t);
    gap(8);
    if (launcher_model_disc_count(m) > 1) disc_selector(m, t, width);
    // Sized by the translated text: if "ISO header" measures 90, the column is 108 wide, and it is
    // never under 96.
    const float key = ImMax(96.0f, ImGui::CalcTextSize(launcher_i18n_text("ISO header")).x + 18);
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0))) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
        checklist_rows(m, t);
        if (m->netplay_enabled) tracks_row(m, t);
        ImGui::EndTable();
    }
    const LauncherDiscIdentity& id = m->disc_identity;
    // The note is shown only while the layout is not accepted; with a good layout the Tracks row
    // is enough.
    if (m->netplay_enabled && m->media_chosen && id.track_note[0] && !id.track_layout_ok) {
        gap(t.space_xs);
        // ImGui takes the wrap position from the window's left edge, not as a width, so the
        // cursor's offset is added.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        coloured_text(id.track_note, t.warn);
        ImGui::PopTextWrapPos();
    }
}

float game_card_reserve(const LauncherModel* m) {
    // Keep these tests in step with draw_card_body. Heights of fixed parts come from kReserve,
    // while the error and the refusal are measured because their length varies.
    float h = disc_profile(m) ? kReserve.base_disc : kReserve.base_rom;
    if (launcher_model_disc_count(m) > 1) h += kReserve.disc_set;
    if (battery_save_offered(m)) h += kReserve.battery_save;
    if (password_offered(m)) h += kReserve.password;
    if (bios_notice(m)) h += kReserve.bios_missing;
    if (m->msu1_patch_prompt) h += kReserve.msu1_offer;
    if (picker_notice()) h += kReserve.picker_notice;
    if (m->error_text[0]) h += wrapped_height(m->error_text);
    return h + wrapped_height(rom_refusal(m));
}

float game_art_height(float visible_h, float reserve) {
    // With padding of 8 and a reserve of 476, a visible height of 800 leaves 308 for the art, 1000
    // is capped at 368, and 580 would leave 88, so no art is drawn.
    const float h = ImMin(kArtMax, visible_h - 2 * ImGui::GetStyle().WindowPadding.y - reserve);
    return h < kArtMin ? 0 : h;
}

ImVec2 boxart_size(const LauncherTexture& art, float art_h, float avail) {
    if (art.width <= 0 || art.height <= 0) return ImVec2(0, 0);
    // The height is used in full if the width fits. Art of 400 by 300 at height 300 needs 400;
    // with 320 available it becomes 320 by 240.
    const float w = art_h * art.width / art.height;
    if (w <= avail) return ImVec2(w, art_h);
    return ImVec2(avail, avail * art.height / art.width);
}

// The flag alone is not enough: without a path there is no save to show.
bool battery_save_offered(const LauncherModel* m) { return m && m->sram_offered && has_text(m->sram_path); }
bool password_offered(const LauncherModel* m) {
    // Either kind of password file is enough to show the row.
    return m && (has_text(m->password_text_path) || has_text(m->password_record_path));
}

void draw_game_panel(LauncherModel* m, const LauncherTheme& t, bool fill) {
    if (!m) return;
    if (fill) {
        // Takes all the space left in the parent, while the other branch makes the card as tall as
        // its content.
        ImGui::BeginChild("game", ImVec2(0, 0), true);
        draw_card_body(m, t);
        ImGui::EndChild();
    } else {
        begin_child_fit("game", 0, true);
        draw_card_body(m, t);
        end_child_fit();
    }
    record_last_item("game card");
}

void panel_game_draw(LauncherModel* model, const LauncherTheme& theme) {
    // The layout's global decides whether the card fills the height or fits its content.
    draw_game_panel(model, theme, g_game_fill_h);
}

}  // namespace kelvarune::launcher
