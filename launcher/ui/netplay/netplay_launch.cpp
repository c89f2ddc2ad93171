/*
 * Turns two things the netplay service reports, an error code and a ready launch, into changes of
 * the launcher model. A code is copied, sent either to a dialog or through an ordered chain of
 * lookups to the status line, and then cleared at the service. A launch passes two checks, first
 * the game copy and then the mods, before it is stored in the settings and launch_result is set.
 */
#include "launcher/ui/netplay/netplay_launch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model_input.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/netplay/netplay_common.h"

namespace kelvarune::launcher {
namespace {

struct ErrorText {
    const char* code;
    const char* text;
};

// Looked up before the relay codes.
constexpr ErrorText kBeforeRelay[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
};

// Reached only for codes the relay lookup has no text for; a code known there never gets the
// wording of this table.
constexpr ErrorText kAfterRelay[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy brackwater main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Compares whole codes and takes the first matching row; null tells status_for to go on to its
// next source.
template <size_t N> const char* lookup(const ErrorText (&table)[N], const char* code) {
    for (const ErrorText& row : table) {
        if (std::strcmp(row.code, code) == 0) return row.text;
    }
    return nullptr;
}

// Everything that is not a dialog ends on the status line.
void status_for(LauncherModel* m, const RecompLauncherCNetplayCallbacks& np, const char* code) {
    // The sources are tried in a fixed order and the first text found ends the search, so a code
    // in this table keeps its wording even if the relay lookup knows it too.
    if (const char* text = lookup(kBeforeRelay, code)) return np_set_status(m, text);
    // Without the callback, the relay text is asked for as if NAT traversal were not in use.
    const bool nat = np.uses_nat_traversal && np.uses_nat_traversal(np.user, 0) != 0;
    if (const char* text = launcher_model_relay_error_text(code, nat)) return np_set_status(m, text);
    if (const char* text = lookup(kAfterRelay, code)) return np_set_status(m, text);
    char line[160];
    // Both prefixes below are 13 bytes long, so with at most 127 bytes of filtered text and the
    // terminator a line needs 141 of its 160 bytes, and snprintf never cuts a character in half.
    char clean[128];
    if (std::strcmp(code, "cooldown") == 0) {
        // The service may word the reason itself; with no callback or an empty answer the line
        // reads "Matchmaking: Cooldown For Declining".
        const char* why = np.matchmaking_text ? np.matchmaking_text(np.user) : nullptr;
        np_untrusted_text(why && *why ? why : "Cooldown For Declining", clean, sizeof clean);
        std::snprintf(line, sizeof line, "Matchmaking: %s", clean);
    } else {
        np_untrusted_text(code, clean, sizeof clean);
        std::snprintf(line, sizeof line, "Lobby error: %s", clean);
    }
    np_set_status(m, line);
}

void apply_code(LauncherModel* m, const RecompLauncherCNetplayCallbacks& np, const char* code) {
    if (std::strcmp(code, "name_rejected") == 0) {
        launcher_text_set(m->name_error, "That name can't be used. Please pick another one.");
        // The refused name is wiped from the settings and the name dialog opens with the reason;
        // the status line stays as it was.
        m->settings.netplay_name[0] = '\0';
        m->name_dialog_open = 1;
        m->name_prompted = 1;
    } else if (std::strcmp(code, "lobby_name_rejected") == 0) {
        launcher_text_set(m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        m->host_dialog_open = 1;
    } else {
        status_for(m, np, code);
    }
}

const char* media_word(const LauncherModel& m) { return m.media_noun && *m.media_noun ? m.media_noun : "ROM"; }

// The lobby's mods on this machine; false (with the reason shown) when they cannot be applied.
bool mods_applied(LauncherModel* m) {
    const RecompLauncherCModProvider* mods = m->mod_provider;
    if (!mods || !mods->netplay_apply) return true;
    // Nonzero means applied. The call is given the ROM path, so np_try_launch has to check the
    // game copy before it comes here.
    if (mods->netplay_apply(mods->user, launcher_model_rom_path(m)) != 0) return true;
    mod_note_error(m);
    const std::string why = m->mods_status[0] ? m->mods_status : "this lobby's mods could not be applied on this machine.";
    np_set_status(m, ("Cannot start: " + why).c_str());
    return false;
}

}  // namespace

void np_ingest_last_error(LauncherModel* m, const RecompLauncherCNetplayCallbacks* np) {
    if (!m || !np || !np->last_error) return;
    const char* code = np->last_error(np->user);
    if (!code || !*code) return;
    // The service may reuse the text's storage once cleared.
    char copy[128];
    launcher_text_set(copy, code);
    // Works on the copy throughout, since status_for can call back into the service before the
    // code is cleared.
    apply_code(m, *np, copy);
    if (np->clear_last_error) np->clear_last_error(np->user);
}

void np_try_launch(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_service(m);
    if (!np || !np->get_launch) return;
    NetplayLaunch launch{};
    // The struct starts zeroed, so valid stays 0 unless the service fills it in; both the answer
    // and valid must be nonzero.
    if (!np->get_launch(np->user, &launch) || launch.valid == 0) return;
    if (!launcher_model_can_launch(m)) {
        const char* media = media_word(*m);
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", media);
        char line[160];
        std::snprintf(line, sizeof line, "Cannot start: select your %s first.", media);
        np_set_status(m, line);
        // Acknowledged although it is refused, unlike a launch held up by its mods, which is tried
        // again.
        if (np->launch_taken) np->launch_taken(np->user);
        return;
    }
    // Not acknowledged: the service keeps the launch pending and the next frame tries again.
    if (!mods_applied(m)) return;
    // The settings keep the launch in a field of exactly this size. If one side changes alone, the
    // build stops here instead of the copy running past the field or leaving old bytes in it.
    static_assert(sizeof(launch) == sizeof(m->settings.netplay_launch));
    std::memcpy(m->settings.netplay_launch, &launch, sizeof(launch));
    if (np->launch_taken) np->launch_taken(np->user);
    // Set after the settings hold the launch, so whoever sees the play result finds the match data
    // in place.
    m->launch_result = 1;
}

}  // namespace kelvarune::launcher
