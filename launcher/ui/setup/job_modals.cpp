/*
 * Draws the setup progress window and the four questions that come before a rebuild. Each question
 * is a constant table of texts, a pointer to its request flag in the model and the model functions
 * its buttons call, so one drawing routine serves both BIOS questions and another both movie
 * questions. The flag drives the popup: begin_question opens it while the flag is set, a button
 * calls the model, and the flag is read again afterwards to decide whether to close. Nothing is
 * kept here between frames; all state is in the model and in ImGui's popup stack. The text fitting
 * and status tests at the end take plain values and draw nothing.
 */
#include "launcher/ui/setup/job_modals.h"

#include <cstdio>
#include <cstring>

#include "base/text_parse.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_jobs.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Three bytes in UTF-8, which fit_text_height appends as a unit after cutting the text.
constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr char kProgressTitle[] = "Setup progress";
constexpr float kProgressWidth = 480;
constexpr float kBarHeight = 14;
constexpr float kButtonHeight = 32;
constexpr char kGenerate[] = "Generate & rebuild\xE2\x80\xA6";
constexpr char kSelectDisc[] = "Select a disc image first";
constexpr char kBiosRefused[] =
    "The selected BIOS cannot be used. Choose another BIOS file, or cancel and keep the current selection.";
constexpr char kChooseBios[] = "Choose another BIOS...";
constexpr char kGenerateUnavailable[] =
    "Generate is unavailable (project/SDK not found).\nLaunch from Quillfen, or run the game from its source tree "
    "(src/current).";

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }
// Either preparation hook is enough to offer a rebuild.
bool generate_offered(const LauncherModel& m) { return m.prepare_disc || m.prepare_disc_progress; }

// True for bytes of the form 10xxxxxx, which are never the start of a character: 0xA6 & 0xC0 is
// 0x80, while the lead byte 0xE2 gives 0xC0.
bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Adapts ImGui to the TextHeight signature. The false argument makes "##" count as visible text,
// which matches how a status should be measured.
float imgui_text_height(const char* text, size_t length, float wrap) {
    return ImGui::CalcTextSize(text, text + length, false, wrap).y;
}

// --- Setup progress ---

const char* progress_heading(const LauncherModel& m) {
    // The running job's own title wins, then the host's button text, then a fixed word.
    if (m.job_title[0]) return m.job_title;
    return has_text(m.generate_button) ? m.generate_button : "Setup";
}

// The status always takes two lines, so the window keeps its height as the text changes.
void progress_status(const LauncherModel& m, const LauncherTheme& t) {
    const char* status = m.job_status[0] ? m.job_status : "Working\xE2\x80\xA6";
    // The extra 1 is slack, so two full lines are not rejected by rounding: a line height of 13
    // gives a limit of 27 against 26 for the text.
    const float two_lines = 2 * ImGui::GetTextLineHeight() + 1;
    const std::string shown =
        fit_text_height(status, ImGui::GetContentRegionAvail().x, two_lines, imgui_text_height);
    const float top = ImGui::GetCursorPosY();
    // The colour is judged on the full status, not on the fitted one, so a "DO NOT" that was cut
    // away still turns the text to the warning colour.
    coloured_text(shown.c_str(), setup_status_is_warning(status) ? t.warn : t.accent, true);
    ImGui::SetCursorPosY(top + two_lines);
}

void progress_body(const LauncherModel& m, const LauncherTheme& t) {
    coloured_text(progress_heading(m), t.accent);
    // A very long title is cut to the buffer by snprintf and the sentence then ends early.
    char line[320];
    std::snprintf(line, sizeof line, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                  has_text(m.title) ? m.title : "this game");
    coloured_text(line, t.text_dim, true);
    gap(14);
    progress_status(m, t);
    gap(8);
    // The empty overlay text stops ImGui from printing a percentage, which would mean nothing
    // while the bar only sweeps.
    ImGui::ProgressBar(setup_progress_fraction(m), ImVec2(-1, kBarHeight), "");
    record_last_item("##setup_progress");
    if (m.error_text[0]) {
        gap(8);
        coloured_text(m.error_text, t.warn, true);
    }
}

// --- Questions ---

// Opened while `raised` unless another dialog is open: a second popup at the same level would
// replace the first. True while the popup is drawn; end_question closes it once `raised` clears.
bool begin_question(const char* title, bool raised) {
    // If a question is closed in some other way while its flag is still set, this opens it again
    // on a later frame, so it goes away only once it has been answered.
    if (raised && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // ImGui wants EndPopup only after a true result, so callers must return without end_question
    // on false.
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// Pass the flag as it stands after the buttons ran. CloseCurrentPopup acts on the popup being
// drawn, so it has to come before EndPopup.
void end_question(bool raised) {
    if (!raised) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void wrapped(const char* text, float wrap, const LauncherColor* colour = nullptr) {
    // ImGui takes the wrap position in window coordinates, not as a width, so the cursor's x is
    // added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    // A null colour keeps the current text colour; the push here and the pop below must test the
    // same condition.
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(*colour));
    ImGui::TextUnformatted(text);
    record_last_item(text);
    if (colour) ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

// What differs between the two BIOS questions. The texts and function pointers are constants, so
// copying or destroying one frees nothing.
struct BiosQuestion {
    const char* title;
    // A pointer to member, so the table can name the flag without having a model; it is read as
    // m->*q.open.
    uint8_t LauncherModel::*open;
    float wrap;
    const char* built_in;
    const char* selection;  // followed by the BIOS path, or by "OpenBIOS" for an empty one
    // The pick being asked about: the pending path for the switch question, the stored setting for
    // the Play question.
    const char* (*path)(const LauncherModel& m);
    void (*generate)(LauncherModel* m);
    void (*use_openbios)(LauncherModel* m);
    void (*cancel)(LauncherModel* m);
};

const BiosQuestion kBiosConfirm{
    "Switch BIOS?", &LauncherModel::bios_confirm_open, 420,
    "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and "
    "rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need this \xE2\x80\x94 "
    "use Use OpenBIOS instead.",
    "Selected:", [](const LauncherModel& m) -> const char* { return m.bios_pending_path; },
    launcher_model_bios_confirm_accept,
    [](LauncherModel* m) {
        // The question is answered with cancel first; the empty path requested after it is how
        // OpenBIOS is chosen.
        launcher_model_bios_confirm_cancel(m);
        launcher_model_request_bios_path(m, "");
    },
    launcher_model_bios_confirm_cancel};

const BiosQuestion kBiosPlay{
    "BIOS not ready to Play", &LauncherModel::bios_play_prompt_open, 440,
    "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
    "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.",
    "Current selection:", [](const LauncherModel& m) -> const char* { return m.settings.bios_path; },
    launcher_model_bios_play_generate, launcher_model_bios_play_use_openbios, launcher_model_bios_play_cancel};

// The build answer: the host's own BIOS preparation, else a rebuild from the chosen disc, else
// shown disabled with the reason.
void bios_generate_button(LauncherModel* m, const BiosQuestion& q) {
    const ImVec2 size(200, kButtonHeight);
    // With the host's own preparation the button is enabled at once and needs no disc. The checks
    // below apply only to a rebuild from a disc.
    if (launcher_model_bios_prepare_available(m)) {
        if (ui_button(launcher_model_bios_prepare_button(m), size)) q.generate(m);
        return;
    }
    const bool ready = generate_offered(*m) && m->media_chosen && m->media_path[0];
    ImGui::BeginDisabled(!ready);
    if (ui_button(kGenerate, size)) q.generate(m);
    ImGui::EndDisabled();
    // Two different reasons can disable the button: rebuilding is offered but no disc is chosen,
    // or it is not offered at all.
    if (!ready) item_tooltip(generate_offered(*m) ? kSelectDisc : kGenerateUnavailable, false, true);
}

// Neither an open BIOS to fall back on nor a way to rebuild with this one: the only way on is
// another file.
bool bios_dead_end(const LauncherModel& m) {
    // A missing disc is not a dead end, because the user can still choose one. Only the absence of
    // all three ways counts.
    return !launcher_model_open_bios_offered(&m) && !launcher_model_bios_prepare_available(&m) && !generate_offered(m);
}

void choose_another_bios(LauncherModel* m) {
    // Reached only from the refused form of the Play question, so it can call that question's
    // cancel directly. Cancelling first clears the request flag, and the prompt does not stay
    // raised behind the picker.
    launcher_model_bios_play_cancel(m);
    ui::request_bios_picker(m, ui::bios_picker_title(m), false);
}

void bios_selection_lines(const LauncherModel& m, const LauncherTheme& t, const BiosQuestion& q) {
    const char* path = q.path(m);
    char selected[640];
    // An empty path gives "Selected: OpenBIOS". A path too long for the buffer loses its end.
    std::snprintf(selected, sizeof selected, "%s %s", q.selection, path[0] ? path : "OpenBIOS");
    wrapped(selected, q.wrap, &t.text_dim);
    if (m.bios_message[0]) {
        gap(6);
        wrapped(m.bios_message, q.wrap, &t.warn);
    }
    gap(12);
}

void bios_refused_body(LauncherModel* m, const LauncherTheme& t, const BiosQuestion& q) {
    wrapped(kBiosRefused, q.wrap);
    gap(8);
    bios_selection_lines(*m, t, q);
    if (ui_button(kChooseBios, ImVec2(200, kButtonHeight))) choose_another_bios(m);
    ImGui::SameLine();
    if (ui_button("Cancel", ImVec2(100, kButtonHeight))) q.cancel(m);
}

void bios_question_body(LauncherModel* m, const LauncherTheme& t, const BiosQuestion& q) {
    // The question is recognised by its address, so kBiosPlay must be passed by reference all the
    // way down; a copy would never show the refused form.
    if (&q == &kBiosPlay && bios_dead_end(*m)) return bios_refused_body(m, t, q);
    // The explanation follows the same test as the button, so the text describes the action the
    // button will take.
    wrapped(launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_note(m) : q.built_in, q.wrap);
    gap(8);
    bios_selection_lines(*m, t, q);
    bios_generate_button(m, q);
    ImGui::SameLine();
    if (ui_button("Use OpenBIOS", ImVec2(130, kButtonHeight))) q.use_openbios(m);
    ImGui::SameLine();
    if (ui_button("Cancel", ImVec2(100, kButtonHeight))) q.cancel(m);
}

void draw_bios_question(LauncherModel* m, const LauncherTheme& t, const BiosQuestion& q) {
    if (!m || !begin_question(q.title, m->*q.open != 0)) return;
    bios_question_body(m, t, q);
    // Read again rather than reusing the value from above, because a button in the body may have
    // just cleared the flag.
    end_question(m->*q.open != 0);
}

// A confirmation before a long rebuild: what it does, how long, what peers must share.
struct RebuildQuestion {
    const char* title;
    // Set by the model to ask the question, and cleared by its accept and cancel functions.
    uint8_t LauncherModel::*open;
    const char* text;
    const char* warning;
    const char* note;
    const char* accept;
    float accept_width;
    void (*on_accept)(LauncherModel* m);
    void (*on_cancel)(LauncherModel* m);
};

// Shared by both rebuild questions, unlike the BIOS ones, which carry their own width.
constexpr float kRebuildWrap = 460;

const RebuildQuestion kPgo{
    "Optimize FMV Playback?", &LauncherModel::pgo_confirm_open,
    "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open \xE2\x80\x94 "
    "do not close or interact with it), then rebuild the game with those profiles. Existing generated C is reused; "
    "the setup wizard is not run.",
    "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary relaunches.",
    "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training", 160,
    launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel};

const RebuildQuestion kFmvTiming{
    "Apply FMV Timing Opt?", &LauncherModel::fmv_timing_confirm_open,
    "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It does "
    "not disable load-delay and does not run PGO training.",
    "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
    "Both peers need the same load_charge_batch setting for matching rollback digests.", "Generate & rebuild", 180,
    launcher_model_fmv_timing_confirm_accept, launcher_model_fmv_timing_confirm_cancel};

// Follows the same flag, body, flag sequence as draw_bios_question; only the body differs.
void draw_rebuild_question(LauncherModel* m, const LauncherTheme& t, const RebuildQuestion& q) {
    if (!m || !begin_question(q.title, m->*q.open != 0)) return;
    wrapped(q.text, kRebuildWrap);
    gap(8);
    wrapped(q.warning, kRebuildWrap, &t.warn);
    gap(6);
    wrapped(q.note, kRebuildWrap, &t.text_dim);
    gap(12);
    if (ui_button(q.accept, ImVec2(q.accept_width, kButtonHeight))) q.on_accept(m);
    ImGui::SameLine();
    if (ui_button("Cancel", ImVec2(100, kButtonHeight))) q.on_cancel(m);
    end_question(m->*q.open != 0);
}

}  // namespace

std::string fit_text_height(const char* text, float wrap, float max_height, TextHeight height) {
    const size_t length = std::strlen(text);
    // The usual case: text that fits is returned unchanged, without an ellipsis. The text must not
    // be null, since strlen reads it first.
    if (height(text, length, wrap) <= max_height) return text;
    // Steps back while the cut would fall inside a character. For the bytes 'n', C3, A9 a cut at 2
    // points at A9, moves back to 1 and gives "n…". At n equal to the length it reads the
    // terminating zero, which stops the loop.
    auto with_ellipsis = [&](size_t n) {
        while (n > 0 && utf8_continuation(text[n])) --n;
        return std::string(text, n) + kEllipsis;
    };
    // The largest n whose cut fits; the cut grows with n, so the fit shrinks monotonically.
    size_t lo = 0, hi = length;
    while (lo < hi) {
        // Rounds up so the search always moves: with lo 3 and hi 4 it tries 4, whereas rounding
        // down would try 3 and setting lo to 3 again would loop forever.
        const size_t mid = lo + (hi - lo + 1) / 2;
        const std::string cut = with_ellipsis(mid);
        if (height(cut.c_str(), cut.size(), wrap) <= max_height) lo = mid;
        else hi = mid - 1;
    }
    // When not even one character fits, lo is 0 and the result is the ellipsis alone, even if that
    // is higher than the limit.
    return with_ellipsis(lo);
}

float setup_progress_fraction(const LauncherModel& m) {
    // A negative progress means unknown; 0 is a real value and shows an empty bar.
    return m.job_progress >= 0.0f ? m.job_progress : m.job_spinner;
}

bool setup_status_is_warning(const char* status) {
    if (!status) return false;
    // The tests are case-sensitive and only the first is tied to the start: "WARNING: low space"
    // and "Building. Do not close" match, "Warning: low space" does not.
    return std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") ||
           std::strstr(status, "DO NOT");
}

void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& theme) {
    if (!model) return;
    ImGui::OpenPopup(kProgressTitle);  // a popup closed by a key comes straight back
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the window to its content while the width stays fixed.
    ImGui::SetNextWindowSize(ImVec2(kProgressWidth, 0), ImGuiCond_Always);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;
    if (!ImGui::BeginPopupModal(kProgressTitle, nullptr, kFlags)) return;
    progress_body(*model, theme);
    // Closes in the same frame in which the job is seen to have ended, after the body has been
    // drawn one last time.
    if (!model->job_running) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void close_setup_progress_modal() { close_popup(kProgressTitle); }

void draw_bios_confirm_modal(LauncherModel* model, const LauncherTheme& theme) {
    draw_bios_question(model, theme, kBiosConfirm);
}
void draw_bios_play_modal(LauncherModel* model, const LauncherTheme& theme) {
    draw_bios_question(model, theme, kBiosPlay);
}
void draw_pgo_confirm_modal(LauncherModel* model, const LauncherTheme& theme) {
    draw_rebuild_question(model, theme, kPgo);
}
void draw_fmv_timing_confirm_modal(LauncherModel* model, const LauncherTheme& theme) {
    draw_rebuild_question(model, theme, kFmvTiming);
}

}  // namespace kelvarune::launcher
