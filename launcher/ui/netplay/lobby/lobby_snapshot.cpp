/*
 * Gathers what the lobby screen shows into one plain snapshot, taken from the model and the
 * netplay service. The steps build on each other: the seat count and spectator range come first,
 * members are then placed by slot, and only after that are seats counted and readiness judged. The
 * missing-file helpers walk from mod plan entries to features to resource records, and serve both
 * the snapshot and outside callers. The last two functions stand apart, reporting the local memory
 * card's state and asking for a game file picker.
 */
#include "launcher/ui/netplay/lobby/lobby_snapshot.h"

#include <algorithm>
#include <cstring>

#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/pickers/pick_requests.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;

constexpr int kLinkedKind = 1;

// The answer of an optional count or flag entry; `fallback` when the service lacks it.
int ask(const Service* s, int (*entry)(void*), int fallback = 0) { return s && entry ? entry(s->user) : fallback; }

// Each item of a `separator`-joined text that is not empty.
template <class Each>
void for_each_item(const char* text, char separator, Each each) {
    // The loop also visits the terminator, so the last item is handed over before the return.
    // "a,,b" gives "a" and "b", and a null text gives nothing.
    if (!text) return;
    const char* start = text;
    for (const char* c = text;; ++c) {
        if (*c != separator && *c != '\0') continue;
        if (c > start) each(std::string(start, static_cast<size_t>(c - start)));
        if (*c == '\0') return;
        start = c + 1;
    }
}

void add_once(std::vector<std::string>* list, const std::string& item) {
    if (std::find(list->begin(), list->end(), item) == list->end()) list->push_back(item);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Has to hold before for_each_resource is called, which uses both entries unchecked.
bool has_resources(const RecompLauncherCModProvider* p) {
    return p && p->feature_resource_count && p->feature_resource_get;
}

// Every resource record of one feature that the provider fills.
template <class Each>
void for_each_resource(const RecompLauncherCModProvider* p, const std::string& package, const std::string& feature,
                       Each each) {
    const int n = p->feature_resource_count(p->user, package.c_str(), feature.c_str());
    for (int i = 0; i < n; ++i) {
        // Zeroed for each index, so no field carries over from the previous record.
        RecompLauncherCModResource r{};
        if (p->feature_resource_get(p->user, package.c_str(), feature.c_str(), i, &r)) each(r);
    }
}

int seat_count(LauncherModel* m, const Service* s) {
    // The member is read before ask can test s for null, hence the extra check here.
    const int asked = ask(s, s ? s->room_seat_count : nullptr);
    // An answer of 0 or 1 counts as no answer and falls through to the model's own number. A real
    // answer is stored in the model uncut, while the returned count is limited to the seats the
    // snapshot has room for.
    if (asked > 1) {
        m->room_max_players = asked;
        return std::min(asked, kLobbyPlayerSeats);
    }
    int n = m->room_max_players;
    if (n < 1) n = launcher_model_netplay_room_max_players(m, m->room_is_lan);
    // A room has at least two seats, so a stored maximum of 1 still gives 2.
    return n > 1 ? std::min(n, kLobbyPlayerSeats) : 2;
}

void spectator_table(const Service* s, LobbySnapshot* out) {
    if (!ask(s, s->has_spectator_table)) return;
    out->spectator_seats = std::clamp(ask(s, s->spectator_seat_count), 0, kLobbySpectatorSeats);
    out->first_spectator_slot = s->spectator_first_slot ? s->spectator_first_slot(s->user, 0) : 0;
    // Slot 0 is a player's seat, so a spectator range starting below 1 cannot be told apart from
    // the players and is dropped.
    if (out->first_spectator_slot < 1) out->spectator_seats = 0;
}

void seat_member(const LobbyMember& member, LobbySnapshot* out) {
    const uint8_t present = member.name[0] != '\0';
    // Spectator slots are numbered from the first spectator slot: if that is 8, slot 9 lands in
    // row 1. This is why the spectator table has to be filled in first. A slot outside its table
    // is ignored, and a second member with the same slot replaces the first. A member without a
    // name is stored but not marked present.
    const int spectator_row = member.slot - out->first_spectator_slot;
    if (member.spectator) {
        if (spectator_row < 0 || spectator_row >= out->spectator_seats) return;
        out->spectators[spectator_row] = member;
        out->spectator_present[spectator_row] = present;
    } else if (member.slot >= 0 && member.slot < kLobbyPlayerSeats) {
        out->players[member.slot] = member;
        out->player_present[member.slot] = present;
    }
}

void seat_members(const Service* s, LobbySnapshot* out) {
    const int n = ask(s, s->member_count);
    for (int i = 0; i < n && s->get_member; ++i) {
        LobbyMember member{};
        if (s->get_member(s->user, i, &member)) seat_member(member, out);
    }
}

void readiness(const LauncherModel* m, LobbySnapshot* out) {
    std::string not_ready, needs_files;
    for (int i = 0; i < out->seat_count; ++i) {
        const LobbyMember& p = out->players[i];
        // The host and empty seats hold nobody up, and spectators are not looked at.
        if (!out->player_present[i] || p.is_host) continue;
        // Missing mods count as not ready even if the player pressed ready.
        if (!p.ready || (p.mod_check && p.mods_missing > 0)) {
            not_ready += (out->not_ready_count++ ? ", " : "") + std::string(p.name);
        }
        // Files are reported only once all mods are there: with two mods missing a player appears
        // just in the first list. The local player is left out because local_files covers this
        // machine. A player who is not ready and lacks files appears in both lists.
        if (p.mod_check && !p.is_self && p.mods_missing == 0 && p.files_missing > 0) {
            needs_files += std::string(out->needs_files_count++ ? ", " : "") + p.name + " (" +
                           lobby_files_labels(m, p.file_keys) + ")";
        }
    }
    launcher_text_set(out->not_ready_names, not_ready.c_str());
    launcher_text_set(out->needs_files_text, needs_files.c_str());
}

void local_files(const LauncherModel* m, const Service* s, LobbySnapshot* out) {
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, s);
    std::vector<std::string> labels;
    // The names are already unique, as the search drops repeats.
    for (const LobbyMissingFile& f : missing) labels.push_back(f.resource.name);
    out->local_missing_count = static_cast<int32_t>(missing.size());
    launcher_text_set(out->local_missing_text, joined(labels).c_str());
}

bool linked_room(const Service* s, int seats) {
    // Linking takes at least four seats, whatever the service answers.
    if (seats <= 3) return false;
    return ask(s, s->lobby_kind) == kLinkedKind || ask(s, s->link_lobby_offered) != 0;
}

// A plan entry whose enabled features this machine has to satisfy.
bool local_entry(const ModPlanEntry& e) { return e.installed && e.features[0]; }

}  // namespace

void np_lobby_snapshot(LauncherModel* m, const Service* s, LobbySnapshot* out) {
    if (!out) return;
    // Zero stands for an empty seat or text throughout, and the snapshot is cleared even when
    // there is no model. Clearing it this way requires the struct to stay plain data, without
    // strings or vectors.
    std::memset(out, 0, sizeof *out);
    if (!m) return;
    out->local_is_host = ask(s, s ? s->is_host : nullptr) != 0;
    out->seat_count = seat_count(m, s);
    if (s) {
        spectator_table(s, out);
        seat_members(s, out);
    }
    // The flags are 0 or 1, so their sum is the number of taken player seats.
    for (int i = 0; i < out->seat_count; ++i) out->seated += out->player_present[i];
    readiness(m, out);
    local_files(m, s, out);
    out->local_not_ready = !launcher_model_can_launch(m);
    out->linked = s && linked_room(s, out->seat_count);
}

// The views point into the snapshot, so they are valid only as long as it lives. With one view
// returned, out[1] is left untouched.
int lobby_seat_views(const LobbySnapshot& snap, LobbySeatView out[2]) {
    out[0] = {snap.players, snap.player_present, snap.seat_count, 0, false, "P"};
    if (snap.spectator_seats < 1) return 1;
    out[1] = {snap.spectators, snap.spectator_present, snap.spectator_seats, snap.first_spectator_slot, true, "S"};
    return 2;
}

// Lists the required files this machine has not had accepted, for the features enabled in
// installed plan entries. The list is empty when the provider or the plan cannot be asked.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const Service* s) {
    std::vector<LobbyMissingFile> missing;
    const RecompLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!has_resources(p) || !s || !s->mod_plan_count || !s->get_mod_plan_entry) return missing;
    std::vector<std::string> seen;
    const int n = s->mod_plan_count(s->user);
    for (int j = 0; j < n; ++j) {
        ModPlanEntry e{};
        if (!s->get_mod_plan_entry(s->user, j, &e) || !local_entry(e)) continue;
        for_each_item(e.features, ',', [&](const std::string& feature) {
            for_each_resource(p, e.package_id, feature, [&](const RecompLauncherCModResource& r) {
                if (!r.required || r.accepted) return;
                // A file is listed once by name: if two packages need "disc", only the first one
                // met in the plan gets the row.
                if (std::find(seen.begin(), seen.end(), r.name) != seen.end()) return;
                seen.push_back(r.name);
                missing.push_back({e.package_id, feature, e.name, r});
            });
        });
    }
    return missing;
}

// Takes keys such as "pack/hd;pack/audio" and splits each at its first slash; one without a slash
// is skipped. The names come from this machine's provider and cover all required files of those
// features, not just the ones the other player lacks.
std::string lobby_files_labels(const LauncherModel* m, const char* keys) {
    const RecompLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    std::vector<std::string> labels;
    if (!has_resources(p)) return {};
    for_each_item(keys, ';', [&](const std::string& key) {
        const size_t slash = key.find('/');
        if (slash == std::string::npos) return;
        for_each_resource(p, key.substr(0, slash), key.substr(slash + 1), [&](const RecompLauncherCModResource& r) {
            if (r.required) add_once(&labels, r.name);
        });
    });
    return joined(labels);
}

// Gives -1 when the system has no such card, 0 when the first card is off or was inspected and
// found unformatted, and 1 otherwise. An enabled card without a path, or not yet inspected,
// therefore counts as present.
int np_local_memcard_has_card(const LauncherModel* m) {
    if (!binds::system_is(m, "psx")) return -1;
    if (!m->settings.memcard_enabled[0]) return 0;
    if (m->settings.memcard_path[0][0] && m->memcard_inspected[0]) return m->memcard_formatted[0] ? 1 : 0;
    return 1;
}

void lobby_pick_game_rom(LauncherModel* m) {
    if (!m) return;
    const char* word = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    const std::string title = std::string("Select ") + word;
    const LauncherSystemProfile* profile = m->profile;
    // Patterns, count and label go together: without usable patterns the picker gets null, 0 and
    // an empty label.
    const bool patterns = profile && profile->file_patterns && profile->file_pattern_count > 0;
    ui::request_rom_picker(m, title.c_str(), patterns ? profile->file_patterns : nullptr,
                           patterns ? profile->file_pattern_count : 0,
                           patterns && profile->file_filter_label ? profile->file_filter_label : "", false);
}

}  // namespace kelvarune::launcher
