#pragma once
// The dialogs between the user and the model's background build jobs: the progress window that
// holds the launcher while a setup job runs, and the questions asked before a build is started
// for a retail BIOS or a movie optimisation. Each question lives as long as its request flag in
// the model; the model's answers clear the flag and the dialog closes itself the next frame.
#include <cstddef>
#include <string>

#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// Opened every frame it is called; the setup wizard draws it in its place while a job runs.
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& theme);
// Closes the progress window left open by a job that ended while no wizard page follows it: an
// open modal that is no longer drawn would still hold every other window.
void close_setup_progress_modal();
// "Switch BIOS?": a retail BIOS the build was not generated for was chosen.
void draw_bios_confirm_modal(LauncherModel* model, const LauncherTheme& theme);
// "BIOS not ready to Play": the same question when Play is pressed with such a BIOS.
void draw_bios_play_modal(LauncherModel* model, const LauncherTheme& theme);
// The two movie optimisations' confirmations.
void draw_pgo_confirm_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_fmv_timing_confirm_modal(LauncherModel* model, const LauncherTheme& theme);

// The wrapped height of text[0, length) at `wrap` width.
using TextHeight = float (*)(const char* text, size_t length, float wrap);
// `text` whole when its wrapped height is at most `max_height`, else its longest prefix that
// ends on a UTF-8 character boundary and still fits with "…" appended, and that "…".
std::string fit_text_height(const char* text, float wrap, float max_height, TextHeight height);
// The bar's fill: the job's detailed progress, or the model's sweep while that is unknown.
float setup_progress_fraction(const LauncherModel& model);
// The progress window's status colour: warnings begin with "WARNING" or say not to close it.
bool setup_status_is_warning(const char* status);

}  // namespace kelvarune::launcher
