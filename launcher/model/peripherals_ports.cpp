// Memory cards, the multitap, the virtual stylus and the controller-pak ports: rows the other
// consoles of the shared launcher show (PLAYSTATION, NINTENDO 64, NINTENDO DS).
#include <cstring>

#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/tools/rom_tools.h"

using namespace launcher_model_detail;

namespace {

// What a card shows before anything inspected it, bit n = block n.
constexpr uint16_t kMemcardPreview[2] = {37, 9};

// Two card slots, numbered 0 and 1; the card arrays are indexed only after this test.
bool valid_slot(const LauncherModel* m, int slot) { return m && slot >= 0 && slot <= 1; }

bool is_psx(const LauncherModel& m) { return m.profile && m.profile->id && std::strcmp(m.profile->id, "psx") == 0; }

int32_t players(const LauncherModel& m) { return clamp(m.player_count, 1, kLauncherMaxPlayers); }

bool multitap_on(const LauncherModel& m) { return m.settings.multitap != 0; }

// Players past two are reached on PLAYSTATION only through the multitap.
int32_t reachable_players(const LauncherModel& m) {
    // With four players configured, PLAYSTATION gives 2 while the multitap is off and 4 once it is
    // on. Other profiles give 4 either way.
    const int32_t n = players(m);
    return is_psx(m) && n > 2 && !multitap_on(m) ? 2 : n;
}

// A missing callback, an empty path or a failed inspection leaves the slot's fields as they were.
// store_memcard clears the inspected mark first, so a failure there shows as "not inspected".
void inspect_memcard(LauncherModel* m, int slot) {
    if (!m->memcard_inspect || !m->settings.memcard_path[slot][0]) return;
    RecompLauncherCMemcardInfo info{};
    if (!m->memcard_inspect(m->settings.memcard_path[slot], &info)) return;
    uint16_t mask = 0;
    // Each used block sets the bit of its own number: blocks 0, 2 and 5 give 1 + 4 + 32 = 37.
    for (int b = 0; b < 15; ++b) {
        if (info.block_used[b]) mask = static_cast<uint16_t>(mask | (1u << b));
    }
    m->memcard_used_mask[slot] = mask;
    m->memcard_inspected[slot] = 1;
    m->memcard_formatted[slot] = info.formatted ? 1 : 0;
}

// The path must be stored first because the inspection reads it from the settings. The marks are
// cleared in between, so nothing learned about the previous card is credited to the new one.
void store_memcard(LauncherModel* m, int slot, const char* path) {
    launcher_text_set(m->settings.memcard_path[slot], path);
    m->memcard_fresh[slot] = 0;
    m->memcard_inspected[slot] = 0;
    m->memcard_formatted[slot] = 0;
    inspect_memcard(m, slot);
}

// The upper limit follows the player count and the multitap, so a port that is valid now can stop
// being valid after a toggle, and its setters then do nothing.
bool valid_port(const LauncherModel* m, int port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }

}  // namespace

extern "C" {

// The answer is a bit mask, not a number of blocks: blocks 0 and 3 in use give 9. An inspected
// card answers from its stored mask.
int launcher_model_memcard_blocks_used(LauncherModel* m, int slot) {
    if (!valid_slot(m, slot)) return 0;
    if (m->memcard_inspected[slot]) return m->memcard_used_mask[slot];
    // A fresh card has nothing on it. With a host inspector present, a card that is still
    // uninspected also shows no blocks, so the preview pattern never stands in for a failed
    // inspection.
    if (m->memcard_fresh[slot] || m->memcard_inspect) return 0;
    if (m->profile && m->profile->memcard_inspector && m->profile->memcard_inspector(m, slot)) {
        return m->memcard_used_mask[slot];
    }
    return kMemcardPreview[slot];
}

void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path) {
    if (valid_slot(m, slot)) store_memcard(m, slot, path);
}

void launcher_model_toggle_memcard(LauncherModel* m, int slot) {
    if (valid_slot(m, slot)) toggle(m->settings.memcard_enabled[slot]);
}

void launcher_model_new_memcard(LauncherModel* m, int slot, const char* path) {
    if (!valid_slot(m, slot)) return;
    // A non-zero result means the file was not formatted, and the slot then keeps its old card. An
    // empty path skips the formatting and is stored as it is.
    if (path && *path && larkspan_memcard_format_file(path) != 0) return;
    store_memcard(m, slot, path);
    // This has to follow store_memcard, which clears the mark.
    m->memcard_fresh[slot] = 1;
}

int launcher_model_multitap_available(const LauncherModel* m) { return m && m->player_count > 2 && is_psx(*m); }

int launcher_model_multitap_enabled(const LauncherModel* m) {
    return launcher_model_multitap_available(m) && multitap_on(*m);
}

void launcher_model_toggle_multitap(LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return;
    toggle(m->settings.multitap);
    // The selected player must stay below the new limit. With four players and config_player 3,
    // switching the multitap off sets the limit to 2 and moves the selection to 1.
    m->player_limit = multitap_on(*m) ? players(*m) : 2;
    if (m->config_player >= m->player_limit) m->config_player = m->player_limit - 1;
}

int launcher_model_multitap_analog_available(const LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return 0;
    // Analog is withheld only when all three hold: pad types are offered, they do not come from
    // the profile, and the default mode is 2.
    const bool digital_only = m->pad_types_offered && !m->pad_types_from_profile && m->default_pad_mode == 2;
    return digital_only ? 0 : 1;
}

int launcher_model_multitap_analog_enabled(const LauncherModel* m) {
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog != 0;
}

void launcher_model_toggle_multitap_analog(LauncherModel* m) {
    if (launcher_model_multitap_analog_available(m)) toggle(m->settings.multitap_analog);
}

int launcher_model_visible_player_count(const LauncherModel* m) { return m ? reachable_players(*m) : 1; }

// No netplay service is attached in this program, so the room holds the configured players.
int launcher_model_netplay_room_max_players(const LauncherModel* m, int lan) {
    if (!m) return 2;
    const RecompLauncherCNetplayCallbacks* np = m->netplay;
    if (np && np->service_seat_limit) {
        // The service is asked with a count of at least 0. Its answer is used only above 1, since
        // a room needs two seats, and is capped at kLauncherMaxPlayers; a lower answer falls back
        // to the configured players.
        const int limit = np->service_seat_limit(np->user, lan, std::max(m->player_count, 0));
        if (limit > 1) return std::min(limit, kLauncherMaxPlayers);
    }
    return m->player_count > 1 ? std::min(m->player_count, kLauncherMaxPlayers) : 2;
}

int launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->virtual_stylus_offered; }

int launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
    // Zero counts as on, so a setting nobody has touched enables the stylus; only a negative value
    // turns it off. The toggle writes 1 or -1 and never returns to zero.
    return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
    if (!launcher_model_virtual_stylus_available(m)) return;
    m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

// A profile that takes its ports from the players ignores pak_port_limit. Otherwise the smaller
// number wins: four reachable players with a limit of 2 give two ports.
int launcher_model_pak_ports(const LauncherModel* m) {
    if (!m) return 0;
    const int32_t count = reachable_players(*m);
    if (m->profile && m->profile->pak_ports_from_players) return clamp(count, 0, kLauncherPakPorts);
    return clamp(std::min(count, m->pak_port_limit), 0, kLauncherPakPorts);
}

int lm_inspect_tpak(LauncherModel* m, int port) {
    if (!valid_port(m, port)) return 0;
    // The old result is wiped before anything can fail, so a port without a ROM or with a refused
    // one never shows the previous cartridge's details.
    m->tpak_info[port] = RecompLauncherCTpakInfo{};
    m->tpak_info_valid[port] = 0;
    const char* rom = m->settings.tpak_rom_path[port];
    const char* save = m->settings.tpak_save_path[port];
    if (!m->tpak_inspect || !rom[0]) return 0;
    RecompLauncherCTpakInfo info{};
    // An empty save path is passed as null, which tells the callback that there is none.
    const int answer = m->tpak_inspect(rom, save[0] ? save : nullptr, &info);
    if (answer) {
        m->tpak_info[port] = info;
        m->tpak_info_valid[port] = 1;
    }
    return answer;
}

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path) {
    if (!valid_port(m, port)) return;
    launcher_text_set(m->settings.tpak_rom_path[port], path);
    // Choosing a ROM switches the port on even if the user had turned it off; storing an empty
    // path leaves the switch alone.
    if (m->settings.tpak_rom_path[port][0]) m->settings.tpak_enabled[port] = 1;
    lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path) {
    if (!valid_port(m, port)) return;
    launcher_text_set(m->settings.tpak_save_path[port], path);
    lm_inspect_tpak(m, port);
}

// The switch returns to 0, its automatic state, not to -1. With the ROM path empty, the inspection
// only wipes the stored details.
void launcher_model_clear_tpak(LauncherModel* m, int port) {
    if (!valid_port(m, port)) return;
    m->settings.tpak_rom_path[port][0] = '\0';
    m->settings.tpak_save_path[port][0] = '\0';
    m->settings.tpak_enabled[port] = 0;
    lm_inspect_tpak(m, port);
}

int launcher_model_tpak_enabled(const LauncherModel* m, int port) {
    if (!valid_port(m, port)) return 0;
    const int32_t v = m->settings.tpak_enabled[port];
    // Three states: positive is on, negative is off, and 0 follows the ROM path, on when one is
    // set.
    return v > 0 || (v == 0 && m->settings.tpak_rom_path[port][0]) ? 1 : 0;
}

void launcher_model_toggle_tpak(LauncherModel* m, int port) {
    // The toggle starts from the effective state: from 0 with a ROM set it writes -1, from 0
    // without one it writes 1. After that the choice is explicit.
    if (valid_port(m, port)) m->settings.tpak_enabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

}  // extern "C"
