#pragma once
// Which cards a console's screens show and where: the fixed registry of every panel the launcher
// knows, the profile's panel lists that choose among them, and the layouts of the dashboard
// (view 0) and the settings view (view 1).
#include "host/menu/launcher_theme.h"

struct LauncherModel;

enum LauncherPanelScreen { kPanelDashboard = 0, kPanelSettings = 1, kPanelControllerView = 2 };
enum LauncherPanelSlot { kPanelLead = 0, kPanelStacked = 1, kPanelClosing = 2 };

struct LauncherPanel {
    const char* name;  // null ends the registry
    int screen;
    int slot;
    bool (*available)(const LauncherModel* model);  // null: always
    void (*draw)(LauncherModel* model, const LauncherTheme& theme);
};

extern "C" {

const char* launcher_backend_name(void);
// The first registry row; the rows end with one whose name is null.
const LauncherPanel* launcher_panels_all(void);
// Null for a null or unknown name.
const LauncherPanel* launcher_panel_find(const char* name);
bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model);

}

namespace kelvarune::launcher {

inline constexpr int kDashboardTwoColumnWidth = 820;

// Layout state of this frame, read by the cards.
extern float g_game_visible_h;  // the body's height when the dashboard starts
extern bool g_game_fill_h;      // the game card's column has a fixed full height
extern bool g_save_fill_h;      // the save card fills the rest of the tall layout
extern bool g_settings_two_col;

// The registry row of `name` when `list` (null-terminated) names it and it is available now.
const LauncherPanel* find_composed(const char* const* list, const char* name, const LauncherModel* model);

void draw_dashboard(LauncherModel* model, const LauncherTheme& theme, int logical_width);
void draw_settings(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
