// The view switch with its netplay notices, and the Restore Defaults prompt.
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

constexpr int kNetplayBrowser = 3;
constexpr bool is_netplay_view(int v) { return v == 3 || v == 7 || v == 8 || v == 9; }

constexpr const char* kViewNames[] = {"Dashboard", "Settings", "Controller", "Netplay",
                                      "Mods", "Assist Tools", "Credits", "Lobby"};

// The only depths and intervals accepted in the settings; repair_rewind tests for exact
// membership, not for a range.
constexpr int32_t kRewindDepths[] = {50, 100, 150, 200};
constexpr int32_t kRewindIntervals[] = {1, 4, 8, 12, 15, 30};

void notify(const LauncherModel* m, int open, int view) {
    if (m->netplay_view_notify) m->netplay_view_notify(open, view);
}

}  // namespace

// Values outside the lists are replaced by a fixed choice rather than the nearest entry: depth 120
// becomes 50 and interval 10 becomes 15.
void launcher_model_detail::repair_rewind(RecompLauncherCSettings& s) {
    if (index_of(kRewindDepths, s.rewind_depth) < 0) s.rewind_depth = 50;
    if (index_of(kRewindIntervals, s.rewind_interval) < 0) s.rewind_interval = 15;
}

extern "C" {

// The host hears only about the change between closed and open. Going 0, 3, 7, 1, 0 sends one
// opening notice at 3 and one closing notice at the last 0; view 1 leaves netplay open. Both
// notices go out before m->view changes, so a callback that reads it still finds the old view.
void launcher_model_set_view(LauncherModel* m, int view) {
    if (!m || view < 0 || view > kLauncherViewMax) return;
    if (m->netplay_enabled && is_netplay_view(view) && !m->netplay_view_open) {
        m->netplay_view_open = 1;
        notify(m, 1, view);
    } else if (view == 0 && m->netplay_view_open) {
        m->netplay_view_open = 0;
        notify(m, 0, view);
    }
    // Leaving the browser drops the list request, even when the next view is another netplay one.
    if (m->view == kNetplayBrowser && view != kNetplayBrowser) m->list_requested = 0;
    m->view = view;
}

void launcher_model_open_config(LauncherModel* m, int player) {
    if (!m) return;
    launcher_model_set_view(m, 2);
    m->config_player = clamp(player, 0, kLauncherMaxPlayers - 1);
}

const char* launcher_view_name(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kViewNames)) ? kViewNames[index] : "?";
}

bool launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->defaults_available; }

void launcher_model_request_restore_defaults(LauncherModel* m) {
    if (launcher_model_can_restore_defaults(m)) m->restore_confirm_open = 1;
}

void launcher_model_restore_defaults(LauncherModel* m) {
    if (!launcher_model_can_restore_defaults(m)) return;
    RecompLauncherCSettings& s = m->settings;
    // The whole structure is replaced, paths and device names included. The defaults come from
    // outside this function, so the rewind values and run_ahead are brought into range after the
    // copy, not before.
    s = m->defaults;
    repair_rewind(s);
    s.run_ahead = clamp(s.run_ahead, 0, 4);
    m->restore_confirm_open = 0;
}

void launcher_model_cancel_restore_defaults(LauncherModel* m) {
    if (m) m->restore_confirm_open = 0;
}

}  // extern "C"
