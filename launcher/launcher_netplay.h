/*
 * The netplay service a host may attach to the launcher (RecompLauncherCConfig::netplay), and the
 * records it fills. The launcher only drives screens: finding lobbies, seats, chat, sign-in and
 * the match itself are the service's. Every operation takes `user` first and may be null; callers
 * check each one. Texts are NUL-terminated UTF-8 owned by the service; callers zero a record
 * before asking for it, and a non-zero answer means it was filled. Out-texts come with their
 * buffer size. Int results are non-zero for "yes" or "filled", and 0 for "done" where the entry
 * lists failure codes. Called on the main thread only. C-compatible; the layouts are checked
 * below because the service is built apart.
 */
#ifndef KELVARUNE_LAUNCHER_LAUNCHER_NETPLAY_H
#define KELVARUNE_LAUNCHER_LAUNCHER_NETPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/launcher_config.h"

#ifdef __cplusplus
#define KV_NETPLAY_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define KV_NETPLAY_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* One lobby of the list; a LAN lobby's id is "lan:" + host + ':' + port. */
typedef struct LobbyListing {
    char id[40];
    char name[160];
    int32_t players;
    int32_t seats;
    int32_t locked; /* a password is required */
    int32_t latency_ms; /* negative: unknown */
    int32_t kind; /* 1: two linked consoles */
    char country[4];
    int32_t spectators_allowed;
    int32_t spectator_seats;
    int32_t spectators;
    int32_t latency_estimated;
} LobbyListing;

/* Somebody on the lobby server for this game. */
typedef struct OnlinePlayer {
    char name[64];
    char account_id[40]; /* empty: a signed-out guest */
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
} OnlinePlayer;

/* One address of this machine. */
typedef struct LocalAddress {
    char address[64];
    char label[64];
} LocalAddress;

/* A seat of the room. */
typedef struct LobbyMember {
    int32_t slot; /* players from 0; spectators from the room's first spectator slot */
    char name[64]; /* empty: nobody sits there */
    char account_id[40];
    int32_t ready; /* has a verified copy of the game */
    int32_t is_host;
    int32_t latency_ms; /* negative: unknown */
    int32_t is_self;
    int32_t bios_known;
    int32_t bios_scph1001;
    int32_t bios_open;
    int32_t spectator;
    int32_t card_capable; /* the launcher can bring a memory card */
    int32_t has_card;
    int32_t card_offered;
    char country[4];
    int32_t mod_check;
    int32_t mods_missing;
    int32_t files_missing;
    char file_keys[248]; /* "package/feature" keys joined by ';' */
    uint64_t service_word; /* the service's own */
} LobbyMember;

/* One line of a chat. */
typedef struct ChatLine {
    char sender[64];
    char message_id[40]; /* what a report refers to */
    char account_id[40]; /* empty for guests */
    char text[256];
    int32_t is_self;
    int32_t is_system;
    int32_t serial; /* a new last serial means new content */
} ChatLine;

/* One package of the host's mod plan; the first fields follow the mod package record. */
typedef struct ModPlanEntry {
    char package_id[96];
    char version[32];
    char name[64];
    int32_t installed;
    char reason[96]; /* why it is not usable here; "image": another dump of the game */
    int32_t builtin;
    uint8_t service_bytes[4];
    char host_runs[192]; /* one line per '\n' */
    char features[192]; /* enabled feature ids joined by ',' */
} ModPlanEntry;

/* An automatch queue. */
typedef struct MatchQueue {
    char id[48];
    char label[64]; /* empty: show the id */
    char description[128];
    char release[52];
} MatchQueue;

/* The opponent automatch found. */
typedef struct MatchOffer {
    char name[64];
    char handle[64];
    char country[4];
    char queue_label[64];
    int32_t latency_ms; /* negative: unknown */
    int32_t seconds_left; /* until it is declined by itself */
} MatchOffer;

/* A match ready to start; it travels to the game inside the settings record. */
typedef struct NetplayLaunch {
    int32_t valid;
    int32_t seat; /* the local player's, from 0; negative: unknown */
    uint8_t match[240]; /* the service's own */
} NetplayLaunch;

/* Slot k (from 0) lies at k * 8; the reserved slots keep later entries where hosts expect them. */
struct RecompLauncherCNetplayCallbacks {
    void* user;

    /* 1-20: the lobby server, the lobby list and the room. */
    const char* (*current_lobby_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*connect)(void* user);
    int (*is_connected)(void* user);
    void (*poll)(void* user);
    void (*set_player_name)(void* user, const char* name);
    const char* (*saved_player_name)(void* user);
    void (*request_lobby_list)(void* user);
    int (*lobby_count)(void* user);
    int (*get_lobby)(void* user, int index, LobbyListing* out);
    int (*query_local_address)(void* user, char* out, int size);
    int (*query_public_address)(void* user, char* out, int size);
    /* 0: created; -4: the port cannot be bound. The service may rewrite the endpoint's port. */
    int (*create_lobby)(void* user, const char* name, char* endpoint, int endpoint_size, const char* password,
                        const RecompLauncherCSettings* settings, int lan_only, int seats);
    /* 0: joined; -2: wrong password; -3: nobody at that address. */
    int (*join_lobby)(void* user, const char* lobby_id, const char* password, const char* bind_address);
    void (*leave_lobby)(void* user, int code);
    int (*in_room)(void* user);
    int (*is_host)(void* user);
    int (*member_count)(void* user);
    int (*get_member)(void* user, int index, LobbyMember* out);
    int (*move_member)(void* user, int from_slot, int to_slot); /* non-zero: refused */
    void* reserved21;
    void* reserved22;

    /* 23-33: starting the match and the room's settings. */
    void (*set_mods_ready)(void* user, int ready);
    int (*start_match)(void* user, const RecompLauncherCSettings* settings); /* 0: starting */
    int (*launch_pending)(void* user);
    void (*launch_taken)(void* user);
    int (*get_launch)(void* user, NetplayLaunch* out);
    int (*local_address_at)(void* user, int index, LocalAddress* out);
    void (*kick_member)(void* user, int slot);
    const char* (*last_error)(void* user); /* a short code, such as "need_players" */
    void (*clear_last_error)(void* user);
    int (*room_input_delay)(void* user);
    void (*set_room_input_delay)(void* user, int frames);
    void* reserved34;
    void* reserved35;
    int (*room_seat_count)(void* user);
    void* reserved37;
    void* reserved38;
    int (*room_rollback)(void* user);
    void (*set_room_rollback)(void* user, int enabled);
    int (*room_input_prediction)(void* user);
    void (*set_room_input_prediction)(void* user, int frames);
    int (*room_multitap_analog)(void* user);
    void (*set_room_multitap_analog)(void* user, int enabled);
    int (*is_connecting)(void* user);
    void* reserved46;
    void* reserved47;
    void* reserved48;
    void* reserved49;

    /* 50-73: the lobby's mods, lobby kinds, seats and spectators. */
    void (*cancel_mod_downloads)(void* user);
    int (*mod_download_progress)(void* user); /* 0..99 while downloading */
    int (*mod_transfer_error)(void* user, char* out, int size);
    int (*link_lobby_offered)(void* user);
    int (*lobby_kind)(void* user); /* 1: two linked consoles */
    void (*set_lobby_kind)(void* user, int kind);
    void (*mods_changed)(void* user);
    int (*mod_plan_count)(void* user);
    int (*get_mod_plan_entry)(void* user, int index, ModPlanEntry* out);
    int (*mod_plan_missing)(void* user);
    int (*download_all_mods)(void* user); /* 0: started */
    int (*mod_download_supported)(void* user);
    int (*download_mod)(void* user, int index); /* 0: started; -2: already downloading */
    int (*mod_download_state)(void* user, int index); /* 0..99 progress; -2 failed */
    int (*move_self)(void* user, int slot); /* non-zero: refused */
    int (*request_swap)(void* user, int slot); /* non-zero: not asked */
    int (*incoming_swap)(void* user, char* name, int name_size, int* slot);
    void (*answer_swap)(void* user, int accept);
    int (*outgoing_swap_state)(void* user); /* 1 waiting, -1 declined, 2 swapped */
    void (*acknowledge_swap)(void* user);
    int (*spectators_allowed)(void* user);
    void (*set_spectators_allowed)(void* user, int allowed);
    int (*has_spectator_table)(void* user);
    int (*spectator_seat_count)(void* user);
    void* reserved74;
    void* reserved75;

    /* 76-117: memory cards, chat, sign-in, moderation and automatch. */
    int (*spectator_first_slot)(void* user, int table);
    void (*offer_memory_card)(void* user, int has_card, int offer); /* offer -1: keep the current one */
    int (*guest_cards_allowed)(void* user);
    void (*set_guest_cards_allowed)(void* user, int allowed);
    int (*lobby_chat_send)(void* user, const char* text); /* 0: sent */
    int (*lobby_chat_count)(void* user);
    int (*lobby_chat_get)(void* user, int index, ChatLine* out);
    int (*host_may_spectate)(void* user);
    int (*online_count)(void* user);
    int (*get_online_player)(void* user, int index, OnlinePlayer* out);
    int (*server_chat_send)(void* user, const char* text); /* 0: sent */
    int (*server_chat_count)(void* user);
    int (*server_chat_get)(void* user, int index, ChatLine* out);
    int (*name_refused)(void* user, const char* name);
    int (*signin_offered)(void* user);
    int (*start_signin)(void* user); /* non-zero: could not start */
    int (*signin_state)(void* user); /* 1 waiting for the browser, 2 signed in, 3 failed */
    const char* (*account_name)(void* user);
    const char* (*account_handle)(void* user);
    const char* (*signin_error)(void* user);
    void (*sign_out)(void* user);
    int (*set_account_name)(void* user, const char* name); /* non-zero: refused */
    /* 0: sent. */
    int (*report_messages)(void* user, const char* const* message_ids, int count, const char* reason,
                           const char* note);
    void (*set_blocked_list)(void* user, const char* account_ids); /* joined by ';' */
    void (*set_list_source)(void* user, int source); /* 1 LAN, 2 the lobby server */
    int (*automatch_offered)(void* user);
    int (*queue_count)(void* user);
    int (*get_queue)(void* user, int index, MatchQueue* out);
    int (*join_queue)(void* user, const char* queue_id); /* 0: queued; empty id: the default queue */
    void (*leave_queue)(void* user);
    int (*automatch_state)(void* user); /* 1 queued, 2 match found, 3 accepted and waiting */
    int (*queue_seconds)(void* user);
    int (*queue_waiting)(void* user);
    int (*get_match_offer)(void* user, MatchOffer* out);
    void (*answer_match_offer)(void* user, int accept);
    const char* (*matchmaking_text)(void* user);
    int (*connection_type_count)(void* user);
    const char* (*connection_type_label)(void* user, int index, int* id);
    int (*connection_type)(void* user);
    void (*set_connection_type)(void* user, int id);
    /* 0 when the room size is the launcher's own choice; player_count 0 when unknown. */
    int (*service_seat_limit)(void* user, int lan, int player_count);
    int (*rollback_default)(void* user, int seats); /* negative: no opinion */
    void* reserved118;
    void* reserved119;

    /* 120-124: first opening, the relay and readiness. */
    void (*first_open_a)(void* user, int value);
    int (*relay_info)(void* user, char* out, int size);
    void (*set_local_ready)(void* user, int ready);
    int (*uses_nat_traversal)(void* user, int flag);
    void (*first_open_b)(void* user, int value);
};

KV_NETPLAY_ASSERT(offsetof(LobbyListing, name) == 40, "lobby name");
KV_NETPLAY_ASSERT(offsetof(LobbyListing, players) == 200, "lobby players");
KV_NETPLAY_ASSERT(offsetof(LobbyListing, kind) == 216, "lobby kind");
KV_NETPLAY_ASSERT(offsetof(LobbyListing, country) == 220, "lobby country");
KV_NETPLAY_ASSERT(offsetof(LobbyListing, spectators_allowed) == 224, "lobby spectators allowed");
KV_NETPLAY_ASSERT(offsetof(LobbyListing, latency_estimated) == 236, "lobby latency estimated");
KV_NETPLAY_ASSERT(sizeof(LobbyListing) == 240, "lobby record");

KV_NETPLAY_ASSERT(offsetof(OnlinePlayer, account_id) == 64, "online account");
KV_NETPLAY_ASSERT(offsetof(OnlinePlayer, country) == 104, "online country");
KV_NETPLAY_ASSERT(offsetof(OnlinePlayer, lobby_name) == 108, "online lobby name");
KV_NETPLAY_ASSERT(offsetof(OnlinePlayer, in_lobby) == 172, "online in lobby");
KV_NETPLAY_ASSERT(offsetof(OnlinePlayer, is_self) == 180, "online self");
KV_NETPLAY_ASSERT(sizeof(OnlinePlayer) == 184, "online record");

KV_NETPLAY_ASSERT(offsetof(LocalAddress, label) == 64, "address label");
KV_NETPLAY_ASSERT(sizeof(LocalAddress) == 128, "address record");

KV_NETPLAY_ASSERT(offsetof(LobbyMember, name) == 4, "member name");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, account_id) == 68, "member account");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, ready) == 108, "member ready");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, spectator) == 136, "member spectator");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, country) == 152, "member country");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, mod_check) == 156, "member mod check");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, file_keys) == 168, "member file keys");
KV_NETPLAY_ASSERT(offsetof(LobbyMember, service_word) == 416, "member service word");
KV_NETPLAY_ASSERT(sizeof(LobbyMember) == 424, "member record");

KV_NETPLAY_ASSERT(offsetof(ChatLine, message_id) == 64, "chat message id");
KV_NETPLAY_ASSERT(offsetof(ChatLine, account_id) == 104, "chat account");
KV_NETPLAY_ASSERT(offsetof(ChatLine, text) == 144, "chat text");
KV_NETPLAY_ASSERT(offsetof(ChatLine, is_self) == 400, "chat self");
KV_NETPLAY_ASSERT(offsetof(ChatLine, serial) == 408, "chat serial");
KV_NETPLAY_ASSERT(sizeof(ChatLine) == 412, "chat record");

KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, version) == 96, "plan version");
KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, name) == 128, "plan name");
KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, installed) == 192, "plan installed");
KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, reason) == 196, "plan reason");
KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, builtin) == 292, "plan built in");
KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, host_runs) == 300, "plan host runs");
KV_NETPLAY_ASSERT(offsetof(ModPlanEntry, features) == 492, "plan features");
KV_NETPLAY_ASSERT(sizeof(ModPlanEntry) == 684, "plan record");

KV_NETPLAY_ASSERT(offsetof(MatchQueue, label) == 48, "queue label");
KV_NETPLAY_ASSERT(offsetof(MatchQueue, description) == 112, "queue description");
KV_NETPLAY_ASSERT(offsetof(MatchQueue, release) == 240, "queue release");
KV_NETPLAY_ASSERT(sizeof(MatchQueue) == 292, "queue record");

KV_NETPLAY_ASSERT(offsetof(MatchOffer, handle) == 64, "offer handle");
KV_NETPLAY_ASSERT(offsetof(MatchOffer, country) == 128, "offer country");
KV_NETPLAY_ASSERT(offsetof(MatchOffer, queue_label) == 132, "offer queue");
KV_NETPLAY_ASSERT(offsetof(MatchOffer, latency_ms) == 196, "offer latency");
KV_NETPLAY_ASSERT(sizeof(MatchOffer) == 204, "offer record");

KV_NETPLAY_ASSERT(offsetof(NetplayLaunch, seat) == 4, "launch seat");
KV_NETPLAY_ASSERT(sizeof(NetplayLaunch) == 248, "launch record");

/* The first entry of each group and the reserved slots around them. */
KV_NETPLAY_ASSERT(sizeof(void*) == 8, "the table's slots are 64-bit words");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, current_lobby_url) == 1 * 8, "slot 1");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, create_lobby) == 13 * 8, "slot 13");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, move_member) == 20 * 8, "slot 20");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, set_mods_ready) == 23 * 8, "slot 23");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, set_room_input_delay) == 33 * 8, "slot 33");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, room_seat_count) == 36 * 8, "slot 36");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, room_rollback) == 39 * 8, "slot 39");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, is_connecting) == 45 * 8, "slot 45");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, cancel_mod_downloads) == 50 * 8, "slot 50");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, move_self) == 64 * 8, "slot 64");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, spectator_seat_count) == 73 * 8, "slot 73");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, spectator_first_slot) == 76 * 8, "slot 76");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, lobby_chat_send) == 80 * 8, "slot 80");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, name_refused) == 89 * 8, "slot 89");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, report_messages) == 98 * 8, "slot 98");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, automatch_offered) == 101 * 8, "slot 101");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, matchmaking_text) == 111 * 8, "slot 111");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, rollback_default) == 117 * 8, "slot 117");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, first_open_a) == 120 * 8, "slot 120");
KV_NETPLAY_ASSERT(offsetof(RecompLauncherCNetplayCallbacks, first_open_b) == 124 * 8, "slot 124");
KV_NETPLAY_ASSERT(sizeof(RecompLauncherCNetplayCallbacks) == 125 * 8, "netplay table");

#undef KV_NETPLAY_ASSERT

#ifdef __cplusplus
}
#endif

#endif
