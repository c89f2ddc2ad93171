/*
 * Plays the lobby server, the room and the matchmaker from plain fields, and nothing moves on by
 * itself. The callbacks find their record through the user pointer: list getters go through
 * fill(), optional texts through put() or text_or_null(), and room settings are stored and logged
 * so that the next read returns them. Actions such as joining a lobby or moving a member only log
 * the call and return a result the test chose, so the test also has to set the state that should
 * follow. The record must outlive the table and stay where it is. The free functions at the end
 * build entries for the lists.
 */
#pragma once
// A netplay service for the screens' tests: every entry of the service table is a plain function
// over one state record that the test sets and reads. `table()` fills every entry; a test takes
// an entry away by nulling it in the returned table. Each call that changes something is logged
// as "name" or "name arg..." so that a test can check what the screens asked for and in which
// order. No network: lists, rooms and chats are whatever the test puts into the state.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_netplay.h"

namespace netplay_test {

// A field ending in `_result` is what the matching callback returns; setting it changes the
// answer, not the rest of the state.
struct FakeNetplay {
    // The lobby server and the lists.
    std::string lobby_url = "lobby.example.org";
    int connected = 0;
    int connecting = 0;
    // At 0 a connect only sets `connecting`, which stays until the test changes it; otherwise
    // `connected` is set at once.
    int connect_makes_connected = 0;
    std::vector<LobbyListing> lobbies;
    // Lets the count disagree with the list: with 3 here and one lobby in the list, get_lobby
    // still returns 0 for index 1.
    int lobby_count_override = -1;  // >= 0: what lobby_count answers, whatever the list holds
    std::vector<LocalAddress> addresses;
    std::string local_address;  // the query_local_address answer; empty: fails
    std::string public_address;
    std::vector<OnlinePlayer> online;
    std::string saved_name;

    // The room.
    int join_result = 0;
    // Zero counts as success here: only then is the port rewritten.
    int create_result = 0;
    std::string create_rewrites_port;  // non-empty: create_lobby puts this port into the endpoint
    // Leaving sets this to 0, but creating or joining does not set it, so a test that wants to be
    // in a room does so itself.
    int room = 0;
    int host = 0;
    std::vector<LobbyMember> members;
    int seat_count = 0;
    int move_result = 0;
    int move_self_result = 0;
    int swap_result = 0;
    int start_result = 0;
    // Set by the test and cleared when the screens report the launch as taken.
    int pending = 0;
    NetplayLaunch launch{};
    // Changes only the return value of get_launch; the record is copied out either way.
    int launch_filled = 1;
    std::string error;  // the last error code; empty: none
    int delay = 6, prediction = 10, rollback = 1, multitap = 0;
    int nat_traversal = 0;
    std::string relay;

    // Mods, kinds, spectators, cards.
    std::vector<ModPlanEntry> plan;
    // `plan_missing` is not counted from `plan`, so a test has to keep the two in step.
    int plan_missing = 0, download_progress = -1, download_supported = 1, download_result = 0;
    // Looked up by the same kind of index as `plan`; an entry that has no state here answers -1.
    std::vector<int> download_states;
    std::string transfer_error;
    int link_offered = 0, kind = 0;
    int spectators_on = 0, spectator_table = 0, spectator_seats = 0, first_spectator = 0, may_spectate = 0;
    int cards_allowed = 1;
    std::string swap_from;  // non-empty: an incoming swap request from this player
    int swap_slot = -1;
    int outgoing_swap = 0;

    // Chat, sign-in and moderation.
    std::vector<ChatLine> lobby_chat, server_chat;
    // Shared by the lobby chat and the server chat.
    int chat_send_result = 0;
    std::vector<std::string> refused_names;
    // `signin` says whether signing in is offered, `signin_state_value` how far it has got.
    // Signing out resets only the latter, so the account texts remain.
    int signin = 0, signin_state_value = 0, start_signin_result = 0, account_name_result = 0;
    std::string account, handle, signin_failure;
    int report_result = 0;

    // Automatch and connection types.
    int automatch = 0, state = 0, seconds = 0, waiting = 0;
    std::vector<MatchQueue> queues;
    int join_queue_result = 0;
    // At 0 get_match_offer returns 0 and does not write the offer.
    int offer_filled = 0;
    MatchOffer offer{};
    std::string matchmaking;
    // Pairs of id and label. The position in the list is what the screens walk through, the id is
    // what they store.
    std::vector<std::pair<int, std::string>> connection_types;
    int connection = 0;
    int seat_limit = 0;
    int rollback_for_seats = -1;

    std::vector<std::string> calls;

    // The cast is unchecked, so `user` has to be the pointer that table() put there.
    static FakeNetplay& of(void* user) { return *static_cast<FakeNetplay*>(user); }
    void log(const std::string& call) { calls.push_back(call); }
    // Counts calls by name or by name and leading arguments. "move_member" and "move_member 0"
    // both match "move_member 0 1", while "move" does not, because the match has to end at a space
    // or at the end of the entry.
    int count(const std::string& call) const {
        int n = 0;
        // rfind with position 0 tests for a prefix only, and the resulting bool adds 0 or 1.
        for (const auto& c : calls) n += c == call || c.rfind(call + " ", 0) == 0;
        return n;
    }
    // Copies one entry out for the list getters. The negative check comes before the cast to
    // size_t, and a bad index leaves `out` as it was.
    template <class Record> static int fill(const std::vector<Record>& list, int index, Record* out) {
        if (index < 0 || index >= static_cast<int>(list.size())) return 0;
        *out = list[static_cast<size_t>(index)];
        return 1;
    }
    // An empty text means there is no answer: 0 is returned and the buffer is not written. A text
    // that is too long is cut but still counts, so "lobby" in a buffer of 4 gives "lob" and 1.
    static int put(const std::string& text, char* out, int size) {
        if (text.empty() || size <= 0) return 0;
        std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
        return 1;
    }
    // The pointer leads into the record's own string and holds only until that string changes.
    static const char* text_or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

    RecompLauncherCNetplayCallbacks table() {
        RecompLauncherCNetplayCallbacks t{};
        // The lambdas capture nothing, as they must to become plain function pointers, so this
        // pointer is their only way to the record.
        t.user = this;
        t.current_lobby_url = [](void* u) { return of(u).lobby_url.c_str(); };
        // The comma joins two steps in one statement: the value is stored first, then logged.
        t.set_lobby_url = [](void* u, const char* url) { of(u).lobby_url = url, of(u).log(std::string("set_lobby_url ") + url); };
        t.connect = [](void* u) {
            auto& f = of(u);
            // Logged in both cases; the flag only picks which of the two fields becomes 1.
            f.log("connect");
            (f.connect_makes_connected ? f.connected : f.connecting) = 1;
        };
        t.is_connected = [](void* u) { return of(u).connected; };
        // Logged although it changes nothing in the record, so "poll" entries can stand between
        // the others in `calls`.
        t.poll = [](void* u) { of(u).log("poll"); };
        t.set_player_name = [](void* u, const char* name) { of(u).log(std::string("set_player_name ") + name); };
        t.saved_player_name = [](void* u) { return text_or_null(of(u).saved_name); };
        t.request_lobby_list = [](void* u) { of(u).log("request_lobby_list"); };
        t.lobby_count = [](void* u) {
            auto& f = of(u);
            // The override wins from 0 upwards, so 0 can hide a filled list.
            return f.lobby_count_override >= 0 ? f.lobby_count_override : static_cast<int>(f.lobbies.size());
        };
        t.get_lobby = [](void* u, int i, LobbyListing* out) { return fill(of(u).lobbies, i, out); };
        t.query_local_address = [](void* u, char* out, int size) { return put(of(u).local_address, out, size); };
        t.query_public_address = [](void* u, char* out, int size) { return put(of(u).public_address, out, size); };
        t.create_lobby = [](void* u, const char* name, char* endpoint, int size, const char* password,
                            const RecompLauncherCSettings*, int lan, int seats) {
            auto& f = of(u);
            // Logged before the port is rewritten, so the log has the endpoint as the screens sent
            // it. An empty password leaves two spaces in a row: "create_lobby Room host:7000  0
            // 2". The texts are appended to a std::string and must not be null.
            f.log(std::string("create_lobby ") + name + " " + endpoint + " " + password + " " + std::to_string(lan) +
                  " " + std::to_string(seats));
            if (f.create_result == 0 && !f.create_rewrites_port.empty()) {
                std::string e = endpoint;
                // Keeps everything up to the last colon: "host:7000" with port "7777" becomes
                // "host:7777". Without a colon rfind returns npos, npos + 1 wraps to 0, and only
                // the port is left.
                e = e.substr(0, e.rfind(':') + 1) + f.create_rewrites_port;
                // The endpoint is both input and output, so the new text goes into the caller's
                // buffer, within its size.
                std::snprintf(endpoint, static_cast<size_t>(size), "%s", e.c_str());
            }
            return f.create_result;
        };
        t.join_lobby = [](void* u, const char* id, const char* password, const char* bind) {
            // An empty password or bind text still leaves its separating space, which an expected
            // entry has to include.
            of(u).log(std::string("join_lobby ") + id + " " + password + " " + bind);
            return of(u).join_result;
        };
        t.leave_lobby = [](void* u, int code) { of(u).room = 0, of(u).log("leave_lobby " + std::to_string(code)); };
        t.in_room = [](void* u) { return of(u).room; };
        t.is_host = [](void* u) { return of(u).host; };
        t.member_count = [](void* u) { return static_cast<int>(of(u).members.size()); };
        t.get_member = [](void* u, int i, LobbyMember* out) { return fill(of(u).members, i, out); };
        t.move_member = [](void* u, int from, int to) {
            // The member list keeps its order; a test that expects the move on screen changes
            // `members` itself.
            of(u).log("move_member " + std::to_string(from) + " " + std::to_string(to));
            return of(u).move_result;
        };
        // Only logged: the `ready` values in `members` do not follow.
        t.set_mods_ready = [](void* u, int ready) { of(u).log("set_mods_ready " + std::to_string(ready)); };
        // The comma operator logs first and then yields the result as the return value. Several
        // callbacks below are written the same way.
        t.start_match = [](void* u, const RecompLauncherCSettings*) { return of(u).log("start_match"), of(u).start_result; };
        t.launch_pending = [](void* u) { return of(u).pending; };
        // Clearing `pending` here makes launch_pending answer 0 from now on, so one launch is not
        // taken twice.
        t.launch_taken = [](void* u) { of(u).pending = 0, of(u).log("launch_taken"); };
        t.get_launch = [](void* u, NetplayLaunch* out) {
            *out = of(u).launch;
            return of(u).launch_filled;
        };
        t.local_address_at = [](void* u, int i, LocalAddress* out) {
            // Unlike the other list getters this one is logged, so a test can see which addresses
            // were asked for, including indexes past the end.
            of(u).log("local_address_at " + std::to_string(i));
            return fill(of(u).addresses, i, out);
        };
        t.kick_member = [](void* u, int slot) { of(u).log("kick_member " + std::to_string(slot)); };
        t.last_error = [](void* u) { return text_or_null(of(u).error); };
        // Until this is called, last_error keeps returning the same code.
        t.clear_last_error = [](void* u) { of(u).error.clear(), of(u).log("clear_last_error"); };
        t.room_input_delay = [](void* u) { return of(u).delay; };
        // The value is stored as it comes, without a range check, so the log and the field show
        // exactly what the screens sent.
        t.set_room_input_delay = [](void* u, int v) { of(u).delay = v, of(u).log("set_room_input_delay " + std::to_string(v)); };
        t.room_seat_count = [](void* u) { return of(u).seat_count; };
        t.room_rollback = [](void* u) { return of(u).rollback; };
        t.set_room_rollback = [](void* u, int v) { of(u).rollback = v, of(u).log("set_room_rollback " + std::to_string(v)); };
        t.room_input_prediction = [](void* u) { return of(u).prediction; };
        t.set_room_input_prediction = [](void* u, int v) {
            of(u).prediction = v, of(u).log("set_room_input_prediction " + std::to_string(v));
        };
        t.room_multitap_analog = [](void* u) { return of(u).multitap; };
        t.set_room_multitap_analog = [](void* u, int v) {
            of(u).multitap = v, of(u).log("set_room_multitap_analog " + std::to_string(v));
        };
        t.is_connecting = [](void* u) { return of(u).connecting; };
        // The progress and the states stay as they are; the test sets what a cancelled download
        // looks like.
        t.cancel_mod_downloads = [](void* u) { of(u).log("cancel_mod_downloads"); };
        t.mod_download_progress = [](void* u) { return of(u).download_progress; };
        t.mod_transfer_error = [](void* u, char* out, int size) { return put(of(u).transfer_error, out, size); };
        t.link_lobby_offered = [](void* u) { return of(u).link_offered; };
        t.lobby_kind = [](void* u) { return of(u).kind; };
        t.set_lobby_kind = [](void* u, int k) { of(u).kind = k, of(u).log("set_lobby_kind " + std::to_string(k)); };
        t.mods_changed = [](void* u) { of(u).log("mods_changed"); };
        t.mod_plan_count = [](void* u) { return static_cast<int>(of(u).plan.size()); };
        t.get_mod_plan_entry = [](void* u, int i, ModPlanEntry* out) { return fill(of(u).plan, i, out); };
        t.mod_plan_missing = [](void* u) { return of(u).plan_missing; };
        t.download_all_mods = [](void* u) { return of(u).log("download_all_mods"), of(u).download_result; };
        t.mod_download_supported = [](void* u) { return of(u).download_supported; };
        t.download_mod = [](void* u, int i) {
            // The index is logged without being checked against `plan`, and no download state
            // changes.
            of(u).log("download_mod " + std::to_string(i));
            return of(u).download_result;
        };
        t.mod_download_state = [](void* u, int i) {
            const auto& s = of(u).download_states;
            // The range is checked before the cast, so a negative index gives -1 as well.
            return i >= 0 && i < static_cast<int>(s.size()) ? s[static_cast<size_t>(i)] : -1;
        };
        t.move_self = [](void* u, int slot) {
            of(u).log("move_self " + std::to_string(slot));
            return of(u).move_self_result;
        };
        t.request_swap = [](void* u, int slot) {
            of(u).log("request_swap " + std::to_string(slot));
            return of(u).swap_result;
        };
        t.incoming_swap = [](void* u, char* name, int size, int* slot) {
            auto& f = of(u);
            // Without a request neither `name` nor `slot` is written.
            if (f.swap_from.empty()) return 0;
            std::snprintf(name, static_cast<size_t>(size), "%s", f.swap_from.c_str());
            *slot = f.swap_slot;
            return 1;
        };
        // Either answer ends the request. `swap_slot` keeps its value, but it is not read while
        // `swap_from` is empty.
        t.answer_swap = [](void* u, int accept) { of(u).swap_from.clear(), of(u).log("answer_swap " + std::to_string(accept)); };
        t.outgoing_swap_state = [](void* u) { return of(u).outgoing_swap; };
        // Puts the outgoing request back to 0, so the screens do not see the same outcome again.
        t.acknowledge_swap = [](void* u) { of(u).outgoing_swap = 0, of(u).log("acknowledge_swap"); };
        t.spectators_allowed = [](void* u) { return of(u).spectators_on; };
        t.set_spectators_allowed = [](void* u, int v) {
            of(u).spectators_on = v, of(u).log("set_spectators_allowed " + std::to_string(v));
        };
        t.has_spectator_table = [](void* u) { return of(u).spectator_table; };
        t.spectator_seat_count = [](void* u) { return of(u).spectator_seats; };
        // The argument is ignored: the first slot is the same whatever number is passed.
        t.spectator_first_slot = [](void* u, int) { return of(u).first_spectator; };
        t.offer_memory_card = [](void* u, int has, int offer) {
            of(u).log("offer_memory_card " + std::to_string(has) + " " + std::to_string(offer));
        };
        t.guest_cards_allowed = [](void* u) { return of(u).cards_allowed; };
        t.set_guest_cards_allowed = [](void* u, int v) {
            of(u).cards_allowed = v, of(u).log("set_guest_cards_allowed " + std::to_string(v));
        };
        // The line is not added to `lobby_chat`; a test that wants it shown puts it there.
        t.lobby_chat_send = [](void* u, const char* text) { return of(u).log(std::string("lobby_chat_send ") + text), of(u).chat_send_result; };
        t.lobby_chat_count = [](void* u) { return static_cast<int>(of(u).lobby_chat.size()); };
        t.lobby_chat_get = [](void* u, int i, ChatLine* out) { return fill(of(u).lobby_chat, i, out); };
        t.host_may_spectate = [](void* u) { return of(u).may_spectate; };
        t.online_count = [](void* u) { return static_cast<int>(of(u).online.size()); };
        t.get_online_player = [](void* u, int i, OnlinePlayer* out) { return fill(of(u).online, i, out); };
        t.server_chat_send = [](void* u, const char* text) { return of(u).log(std::string("server_chat_send ") + text), of(u).chat_send_result; };
        t.server_chat_count = [](void* u) { return static_cast<int>(of(u).server_chat.size()); };
        t.server_chat_get = [](void* u, int i, ChatLine* out) { return fill(of(u).server_chat, i, out); };
        t.name_refused = [](void* u, const char* name) {
            // The comparison is exact, so a name that differs only in case is not refused.
            for (const auto& r : of(u).refused_names) if (r == name) return 1;
            return 0;
        };
        t.signin_offered = [](void* u) { return of(u).signin; };
        t.start_signin = [](void* u) { return of(u).log("start_signin"), of(u).start_signin_result; };
        t.signin_state = [](void* u) { return of(u).signin_state_value; };
        t.account_name = [](void* u) { return text_or_null(of(u).account); };
        t.account_handle = [](void* u) { return text_or_null(of(u).handle); };
        t.signin_error = [](void* u) { return text_or_null(of(u).signin_failure); };
        t.sign_out = [](void* u) { of(u).signin_state_value = 0, of(u).log("sign_out"); };
        t.set_account_name = [](void* u, const char* name) {
            // The name is logged but not stored in `account`, so account_name still returns the
            // old one.
            of(u).log(std::string("set_account_name ") + name);
            return of(u).account_name_result;
        };
        t.report_messages = [](void* u, const char* const* ids, int n, const char* reason, const char* note) {
            std::string call = "report_messages";
            // The ids come first, then reason and note: ids "m1" and "m2" with reason "spam" and
            // note "x" give "report_messages m1 m2 spam x". With no ids the reason follows the
            // name directly.
            for (int i = 0; i < n; ++i) call += std::string(" ") + ids[i];
            of(u).log(call + " " + reason + " " + note);
            return of(u).report_result;
        };
        t.set_blocked_list = [](void* u, const char* ids) { of(u).log(std::string("set_blocked_list ") + ids); };
        t.set_list_source = [](void* u, int s) { of(u).log("set_list_source " + std::to_string(s)); };
        t.automatch_offered = [](void* u) { return of(u).automatch; };
        t.queue_count = [](void* u) { return static_cast<int>(of(u).queues.size()); };
        t.get_queue = [](void* u, int i, MatchQueue* out) { return fill(of(u).queues, i, out); };
        t.join_queue = [](void* u, const char* id) {
            // Joining does not change `state`; the test sets it to take the screens on to waiting
            // or to an offer.
            of(u).log(std::string("join_queue ") + id);
            return of(u).join_queue_result;
        };
        // Leaving does reset the state, unlike joining, which sets nothing.
        t.leave_queue = [](void* u) { of(u).state = 0, of(u).log("leave_queue"); };
        t.automatch_state = [](void* u) { return of(u).state; };
        t.queue_seconds = [](void* u) { return of(u).seconds; };
        t.queue_waiting = [](void* u) { return of(u).waiting; };
        t.get_match_offer = [](void* u, MatchOffer* out) {
            // `out` is written only when there is an offer, whereas get_launch copies its record
            // every time.
            if (of(u).offer_filled) *out = of(u).offer;
            return of(u).offer_filled;
        };
        // The offer stays in place after an answer until the test takes it away.
        t.answer_match_offer = [](void* u, int accept) { of(u).log("answer_match_offer " + std::to_string(accept)); };
        t.matchmaking_text = [](void* u) { return text_or_null(of(u).matchmaking); };
        t.connection_type_count = [](void* u) { return static_cast<int>(of(u).connection_types.size()); };
        // The return type is spelled out because the two returns, nullptr and a char pointer,
        // would otherwise deduce different types. For a bad index `id` is not written.
        t.connection_type_label = [](void* u, int i, int* id) -> const char* {
            const auto& types = of(u).connection_types;
            if (i < 0 || i >= static_cast<int>(types.size())) return nullptr;
            *id = types[static_cast<size_t>(i)].first;
            return types[static_cast<size_t>(i)].second.c_str();
        };
        t.connection_type = [](void* u) { return of(u).connection; };
        // Takes the id and not the list position, and does not check that such an id is in
        // `connection_types`.
        t.set_connection_type = [](void* u, int id) { of(u).connection = id, of(u).log("set_connection_type " + std::to_string(id)); };
        // Both arguments are ignored, so one preset limit holds for every combination asked about.
        t.service_seat_limit = [](void* u, int, int) { return of(u).seat_limit; };
        t.rollback_default = [](void* u, int) { return of(u).rollback_for_seats; };
        t.first_open_a = [](void* u, int v) { of(u).log("first_open_a " + std::to_string(v)); };
        t.relay_info = [](void* u, char* out, int size) { return put(of(u).relay, out, size); };
        t.set_local_ready = [](void* u, int ready) { of(u).log("set_local_ready " + std::to_string(ready)); };
        t.uses_nat_traversal = [](void* u, int) { return of(u).nat_traversal; };
        t.first_open_b = [](void* u, int v) { of(u).log("first_open_b " + std::to_string(v)); };
        return t;
    }
};

// Records built field by field in the tests.
inline LobbyListing lobby(const char* id, const char* name, int players = 1, int seats = 2, int locked = 0) {
    // Fields not set here stay zero or empty, and a test adds them to the returned record.
    LobbyListing l{};
    std::snprintf(l.id, sizeof l.id, "%s", id);
    std::snprintf(l.name, sizeof l.name, "%s", name);
    l.players = players, l.seats = seats, l.locked = locked, l.latency_ms = -1;
    return l;
}

inline ChatLine chat_line(const char* sender, const char* account, const char* text, int serial, int self = 0) {
    ChatLine c{};
    std::snprintf(c.sender, sizeof c.sender, "%s", sender);
    std::snprintf(c.account_id, sizeof c.account_id, "%s", account);
    // The message id is made from the serial, so serial 7 gives "m7". Lines need different serials
    // if a test is to tell them apart by id, for instance in a logged report.
    std::snprintf(c.message_id, sizeof c.message_id, "m%d", serial);
    std::snprintf(c.text, sizeof c.text, "%s", text);
    c.serial = serial, c.is_self = self;
    return c;
}

inline OnlinePlayer online_player(const char* name, const char* account, int self = 0) {
    // Name and account id are cut to their fields if they are too long, and what is not set here
    // stays zero.
    OnlinePlayer p{};
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.account_id, sizeof p.account_id, "%s", account);
    p.is_self = self;
    return p;
}

inline LobbyMember member(int slot, const char* name, int self = 0, int host = 0) {
    LobbyMember m{};
    m.slot = slot;
    std::snprintf(m.name, sizeof m.name, "%s", name);
    // Members start out ready; a test about someone who is not ready has to clear the field.
    m.is_self = self, m.is_host = host, m.ready = 1, m.latency_ms = -1;
    return m;
}

}  // namespace netplay_test
