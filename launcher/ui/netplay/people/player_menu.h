#pragma once
// How the local user is named on the netplay service and what the user can do about other
// players: the Player Name dialog, the right-click player menu (ignore, block, report), the
// Ignored & Blocked list, the Report Message dialog and the country flags of the player lists.
#include "host/menu/launcher_theme.h"
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

// One report reason: the code the server gets and the label the user sees.
struct ReportReason {
    const char* code;
    const char* label;
};
inline constexpr ReportReason kReasons[] = {
    {"harassment", "Harassment"},   {"hate_speech", "Hate speech"},       {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"}, {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

// The name other players see: the signed-in account's display name, else the player name.
const char* np_effective_name(const LauncherModel* model);
// True when the service refuses this non-empty name.
bool np_name_refused(const LauncherModel* model, const char* name);

// The dialogs, each shown while its model flag is set; called every frame.
void draw_netplay_player_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_moderation_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_netplay_report_modal(LauncherModel* model, const LauncherTheme& theme);

// The right-click menu of the item drawn just before it, online only. `message_id` (or null)
// names the chat line a report would refer to.
void np_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* account_id,
                    const char* display_name, const char* message_id);

// A two-letter country code as a flag, then a small gap; nothing for anything else.
void np_draw_country_flag(const LauncherTheme& theme, const char* code);

}  // namespace kelvarune::launcher
