#pragma once
// The first-run setup wizard, for configurations that build or regenerate the game on the user's
// machine: the build toolchain, the BIOS, the game file (or every disc of a set) and an optional
// disc preparation, ending in the launcher's own screens or Quit. Its state is the model's; while
// a job of the model runs, the job's progress window stands in its place.
#include <cstddef>

#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// Drawn every frame no mod commit runs; nothing outside setup mode.
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& theme);

// Whether `label` holds `needle`, ASCII letters compared without case; false for a null label or
// an empty needle.
bool setup_plat_contains_ci(const char* label, const char* needle);

// The system family the wizard's texts are chosen by, from the model's system label.
enum class SetupKind : int { other = 0, playstation = 1, gba = 2, snes = 3 };
SetupKind setup_system_kind(const char* label);

// Why "Continue to launcher" is disabled, written into `out` (the first reason that applies),
// or null when nothing in the wizard's list blocks it.
const char* setup_finish_blocker(const LauncherModel* model, char* out, size_t size);

}  // namespace kelvarune::launcher
