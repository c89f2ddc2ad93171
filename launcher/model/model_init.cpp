// Builds the model once when the launcher window opens: the configuration copies (the only place
// they are written), the caller's settings brought into range, the system profile, the initial
// media and the screens' starting state.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_model_settings.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

// Widths are matched exactly by repair_video, so a value between two entries is replaced and not
// rounded to the nearer one.
constexpr int32_t kWindowWidths[] = {960, 1280, 1600, 1920};
constexpr int32_t kInterpFps[] = {0, 90, 120, 144, 165, 240};
// Matched to the profile's buttons by position, so the order here has to follow the order of the
// buttons.
constexpr const char* kP1Defaults[] = {"Up", "Down", "Left", "Right", "X", "Z",
                                       "S", "A", "D", "C", "Enter", "RShift"};
constexpr char kUnbound[] = "(unbound)";
constexpr size_t kRememberedPathSize = 1024;

// A plain cast to uint8_t would keep the low byte alone and turn 256 into 0; the test maps any
// non-zero value to 1.
uint8_t flag(int32_t v) { return v ? 1 : 0; }

// Entries from the first while each has a default path, at most the count and eight.
int32_t usable_discs(const RecompLauncherCConfig& c) {
    if (!c.disc_list) return 0;
    // Stops at the first gap, so disc indices stay contiguous: three entries whose second lacks a
    // default path count as one disc. A negative count gives 0.
    int32_t n = 0;
    while (n < std::min(c.disc_count, kLauncherDiscMax) && has_text(c.disc_list[n].default_path)) ++n;
    return n;
}

// Each row pairs a model flag with its configuration field through member pointers, so a new plain
// offer needs just one more row. Offers that depend on more than one field are set after the loop.
void copy_offers(LauncherModel* m, const RecompLauncherCConfig& c) {
    struct Offer {
        uint8_t LauncherModel::*model;
        int32_t RecompLauncherCConfig::*config;
    };
    static constexpr Offer kOffers[] = {
        {&LauncherModel::widescreen_offered, &RecompLauncherCConfig::widescreen_offered},
        {&LauncherModel::msu1_offered, &RecompLauncherCConfig::msu1_offered},
        {&LauncherModel::solar_offered, &RecompLauncherCConfig::solar_offered},
        {&LauncherModel::integer_scale_offered, &RecompLauncherCConfig::integer_scale_offered},
        {&LauncherModel::hdpack_offered, &RecompLauncherCConfig::hdpack_offered},
        {&LauncherModel::zapper_offered, &RecompLauncherCConfig::zapper_offered},
        {&LauncherModel::pad_types_offered, &RecompLauncherCConfig::pad_types_offered},
        {&LauncherModel::pad_types_from_profile, &RecompLauncherCConfig::pad_types_from_profile},
        {&LauncherModel::tpak_offered, &RecompLauncherCConfig::tpak_offered},
        {&LauncherModel::window_size_offered, &RecompLauncherCConfig::window_size_offered},
        {&LauncherModel::renderer_offered, &RecompLauncherCConfig::renderer_offered},
        {&LauncherModel::resolution_offered, &RecompLauncherCConfig::resolution_offered},
        {&LauncherModel::texture_filter_offered, &RecompLauncherCConfig::texture_filter_offered},
        {&LauncherModel::fmv_filter_offered, &RecompLauncherCConfig::fmv_filter_offered},
        {&LauncherModel::screen_kinds_offered, &RecompLauncherCConfig::screen_kinds_offered},
        {&LauncherModel::scanlines_offered, &RecompLauncherCConfig::scanlines_offered},
        {&LauncherModel::interp_fps_offered, &RecompLauncherCConfig::interp_fps_offered},
        {&LauncherModel::rewind_offered, &RecompLauncherCConfig::rewind_offered},
        {&LauncherModel::vsync_offered, &RecompLauncherCConfig::vsync_offered},
        {&LauncherModel::bios_used, &RecompLauncherCConfig::bios_used},
        {&LauncherModel::deadzone_offered, &RecompLauncherCConfig::deadzone_offered},
        {&LauncherModel::adaptive_view_offered, &RecompLauncherCConfig::adaptive_view_offered},
        {&LauncherModel::assist_offered, &RecompLauncherCConfig::assist_offered},
        {&LauncherModel::virtual_stylus_offered, &RecompLauncherCConfig::virtual_stylus_offered},
        {&LauncherModel::bindings_in_settings, &RecompLauncherCConfig::bindings_in_settings},
        {&LauncherModel::bindings_hidden, &RecompLauncherCConfig::bindings_hidden},
        {&LauncherModel::mouse_offered, &RecompLauncherCConfig::mouse_offered},
        {&LauncherModel::gyro_offered, &RecompLauncherCConfig::gyro_offered},
        {&LauncherModel::sharp_filter_offered, &RecompLauncherCConfig::sharp_filter_offered},
        {&LauncherModel::affine_filter_offered, &RecompLauncherCConfig::affine_filter_offered},
        {&LauncherModel::frame_blend_offered, &RecompLauncherCConfig::frame_blend_offered},
        {&LauncherModel::run_ahead_offered, &RecompLauncherCConfig::run_ahead_offered},
        {&LauncherModel::shader_offered, &RecompLauncherCConfig::shader_offered},
        {&LauncherModel::render_pipeline_offered, &RecompLauncherCConfig::render_pipeline_offered},
        {&LauncherModel::rom_patch_offered, &RecompLauncherCConfig::rom_patch_offered},
        {&LauncherModel::antialiasing_offered, &RecompLauncherCConfig::antialiasing_offered},
        {&LauncherModel::perspective_offered, &RecompLauncherCConfig::perspective_offered},
        {&LauncherModel::skip_fmv_offered, &RecompLauncherCConfig::skip_fmv_offered},
        {&LauncherModel::dynamic_resolution_offered, &RecompLauncherCConfig::dynamic_resolution_offered},
        {&LauncherModel::spu_hq_offered, &RecompLauncherCConfig::spu_hq_offered},
        {&LauncherModel::aspect_experimental, &RecompLauncherCConfig::aspect_experimental},
        {&LauncherModel::setup_mode, &RecompLauncherCConfig::setup_mode},
        {&LauncherModel::setup_needs_sources, &RecompLauncherCConfig::setup_needs_sources},
        {&LauncherModel::toolchain_step, &RecompLauncherCConfig::toolchain_step},
        {&LauncherModel::host_persists_media, &RecompLauncherCConfig::host_persists_media},
        {&LauncherModel::resume_mode, &RecompLauncherCConfig::resume_mode},
    };
    for (const Offer& o : kOffers) m->*o.model = flag(c.*o.config);
    m->sram_offered = has_text(c.sram_path) || has_text(c.sram_extension);
    m->sram_path = c.sram_path;
    m->sram_extension = c.sram_extension;
    // The flag alone isn't enough: without a callback table netplay stays off. copy_numbers reads
    // this result, so copy_offers has to run before it.
    m->netplay_enabled = c.netplay_enabled && c.netplay;
}

void copy_numbers(LauncherModel* m, const RecompLauncherCConfig& c) {
    // 0 counts as unset and gives 2; other values are clamped, so -3 gives 1. choose_profile may
    // lower the result further to the system's player limit.
    m->player_count = c.player_count == 0 ? 2 : clamp(c.player_count, 1, kLauncherMaxPlayers);
    m->default_pad_mode = clamp(c.default_pad_mode, 0, 2);
    m->aspect_mask = c.aspect_mask;
    m->pak_port_limit = clamp(c.pak_port_limit, 0, kLauncherPakPorts);
    // A minimum below 1 becomes 2 and the maximum is then raised to it, so the range can't be
    // inverted: 0 and 1 give 2 and 2.
    m->fast_forward_min = c.fast_forward_min < 1 ? 2 : c.fast_forward_min;
    m->fast_forward_max = std::max(c.fast_forward_max, m->fast_forward_min);
    m->assist_binding_count = clamp(c.assist_binding_count, 0, kLauncherAssistBindings);
    // The configuration counts bindings from 1 and the model from 0: with four bindings, 3 gives
    // 2, while 0 or 5 gives -1. The test uses the clamped count, which keeps the index inside the
    // bindings.
    const bool selector = c.assist_pad_selector >= 1 && c.assist_pad_selector <= m->assist_binding_count;
    m->assist_pad_selector = selector ? c.assist_pad_selector - 1 : -1;
    m->quality_preset_mask = c.quality_preset_mask;
    m->quality_detected = c.quality_detected;
    m->password_file_min_size = c.password_file_min_size;
    m->password_record_offset = c.password_record_offset;
    // Without netplay or without names the count is 0, and take_settings then resets the stored
    // view index to 0.
    const bool views = m->netplay_enabled && c.netplay_view_names;
    m->netplay_view_count = views ? clamp(c.netplay_view_count, 0, 16) : 0;
}

// Takes the lists by pointer and doesn't copy their entries, so the caller's arrays must outlive
// the model's use of them.
void copy_lists(LauncherModel* m, const RecompLauncherCConfig& c) {
    m->renderer_labels = c.renderer_labels;
    m->renderer_ids = c.renderer_ids;
    m->renderer_count = c.renderer_count;
    m->renderer_note = c.renderer_note;
    // Labels, values and a positive count are taken together or not at all. When one is lacking,
    // the fields keep the zeros of the cleared model, which repair_video reads as "no list".
    if (c.internal_resolution_labels && c.internal_resolution_values && c.internal_resolution_count > 0) {
        m->internal_resolution_labels = c.internal_resolution_labels;
        m->internal_resolution_values = c.internal_resolution_values;
        m->internal_resolution_count = c.internal_resolution_count;
    }
    m->internal_resolution_note = c.internal_resolution_note;
    if (c.texture_filter_labels && c.texture_filter_values && c.texture_filter_count > 0) {
        m->texture_filter_labels = c.texture_filter_labels;
        m->texture_filter_values = c.texture_filter_values;
        m->texture_filter_count = c.texture_filter_count;
    }
    m->language_names = c.language_names;
    m->language_count = c.language_count;
    m->view_mode_labels = c.view_mode_labels;
    m->view_mode_count = c.view_mode_count;
    m->display_layout_names = c.display_layout_names;
    m->display_layout_count = c.display_layout_count;
    // The pointer and count are set as a pair, so a negative count or a count without a list never
    // reaches the model.
    if (c.audio_devices && c.audio_device_count > 0) {
        m->audio_devices = c.audio_devices;
        m->audio_device_count = c.audio_device_count;
    }
    m->aspect_row_label = c.aspect_row_label;
    m->aspect_tooltip = c.aspect_tooltip;
    m->quality_detect_text = c.quality_detect_text;
    m->msu1_help = c.msu1_help;
    m->assist_binding_names = c.assist_binding_names;
    m->netplay_view_names = c.netplay_view_names;
    m->expected_crc32 = c.expected_crc32;
    m->expected_crc32_set = flag(c.expected_crc32_set);
    m->expected_sha256 = c.expected_sha256;
    m->expected_sha256_count = c.expected_sha256_count;
    m->expected_sha1 = c.expected_sha1;
    m->expected_sha1_count = c.expected_sha1_count;
    m->disc_count = usable_discs(c);
    // Null when no disc is usable, so a non-null list has at least one entry. The disc operations
    // test this pointer before they index.
    m->disc_list = m->disc_count > 0 ? c.disc_list : nullptr;
}

void copy_callbacks(LauncherModel* m, const RecompLauncherCConfig& c) {
    m->memcard_inspect = c.memcard_inspect;
    m->bios_check = c.bios_check;
    m->bios_check_media = c.bios_check_media;
    m->bios_check_user = c.bios_check_user;
    m->tpak_inspect = c.tpak_inspect;
    m->quality_apply = c.quality_apply;
    m->quality_detect = c.quality_detect;
    m->netplay_view_notify = c.netplay_view_notify;
    m->disc_check = c.disc_check;
    m->sbi_pair = c.sbi_pair;
    m->persist_media = c.persist_media;
    m->persist_discs = c.persist_discs;
    m->persist_user = c.persist_user;
    m->netplay = c.netplay;
    m->mod_provider = c.mod_provider;
    m->expected_sha1_source = c.expected_sha1_source;
    m->credits_text = c.credits_text;
    m->bios_file_patterns = c.bios_file_patterns;
    m->bios_filter_label = c.bios_filter_label;
    m->play_check = c.play_check;
    m->play_check_user = c.play_check_user;
    // The movie optimisations are offered outside setup mode too.
    m->pgo_optimize = c.pgo_optimize;
    m->fmv_timing_optimize = c.fmv_timing_optimize;
    m->pgo_status_text = c.pgo_status_text;
    m->pgo_done_text = c.pgo_done_text;
    m->fmv_status_text = c.fmv_status_text;
    m->fmv_done_text = c.fmv_done_text;
    // The rest serves setup mode alone. Outside it these callbacks and texts stay null from the
    // clearing in launcher_model_init, so a caller that supplies them anyway has no effect.
    if (!c.setup_mode) return;
    m->prepare_disc_progress = c.prepare_disc_progress;
    m->prepare_disc = c.prepare_disc;
    m->rebuild = c.rebuild;
    m->toolchain_install = c.toolchain_install;
    m->toolchain_check = c.toolchain_check;
    m->toolchain_version_query = c.toolchain_version_query;
    m->bios_prepare = c.bios_prepare;
    m->bios_prepare_title = c.bios_prepare_title;
    m->bios_prepare_note = c.bios_prepare_note;
    m->bios_prepare_button = c.bios_prepare_button;
    m->prepare_status_text = c.prepare_status_text;
    m->disc_ready_text = c.disc_ready_text;
    m->build_status_text = c.build_status_text;
    m->build_done_text = c.build_done_text;
    m->bios_prepare_status_text = c.bios_prepare_status_text;
    m->bios_ready_text = c.bios_ready_text;
    m->build_after_prepare = flag(c.build_after_prepare);
    m->restart_after_build = flag(c.restart_after_build);
}

void copy_config(LauncherModel* m, const RecompLauncherCConfig* c) {
    // Without a configuration every offer stays 0 and every list null. The selector still has to
    // be set, since 0 would name the first assist binding instead of none.
    if (!c) {
        m->title = "Unknown Game";
        m->subtitle = "";
        m->media_noun = "ROM";
        m->player_count = 2;
        m->assist_pad_selector = -1;
        return;
    }
    m->title = has_text(c->title) ? c->title : "Unknown Game";
    // An empty subtitle is allowed, so only null is replaced; an empty title or media noun falls
    // back to its default text.
    m->subtitle = c->subtitle ? c->subtitle : "";
    m->system_label = c->system_label;
    m->rom_cache_file = c->rom_cache_file;
    m->media_noun = has_text(c->media_noun) ? c->media_noun : "ROM";
    m->boxart_path = c->boxart_path;
    m->bios_name = c->bios_name;
    copy_offers(m, *c);
    copy_numbers(m, *c);
    copy_lists(m, *c);
    m->assist_help = c->assist_help;
    m->password_text_path = c->password_text_path;
    m->password_record_path = c->password_record_path;
    m->msu1_patch_path = c->msu1_patch_path;
    m->rom_patch_note = c->rom_patch_note;
    m->rom_patch_cache_dir = c->rom_patch_cache_dir;
    m->rom_patch_expected_sha1 = c->rom_patch_expected_sha1;
    copy_callbacks(m, *c);
}

// Needs the model after copy_config: the ranges for the view index, the disc and the fast-forward
// multiplier come from there, as does the offer of a ROM patch.
void take_settings(LauncherModel* m, const RecompLauncherCSettings* settings) {
    // Null settings leave the zeros of the cleared model, which the repairs that follow turn into
    // usable values.
    if (settings) m->settings = *settings;
    m->opening_audio_freq = std::max(m->settings.audio_freq, 0);
    RecompLauncherCSettings& s = m->settings;
    if (s.netplay_view_index < 0 || s.netplay_view_index >= m->netplay_view_count) s.netplay_view_index = 0;
    // Settings count discs from 1, the model from 0. With three discs a stored 2 selects index 1,
    // an unset 0 selects index 0 and 9 selects index 2; without discs the index is -1.
    m->disc_selected = m->disc_count > 0 ? clamp(s.disc_number - 1, 0, m->disc_count - 1) : -1;
    repair_rewind(s);
    if (m->rom_patch_offered) {
        // A patch counts as enabled only with a path, and a disabled one loses its path, so the
        // two fields agree afterwards in both directions.
        s.rom_patch_enabled = s.rom_patch_enabled && s.rom_patch_path[0];
        if (!s.rom_patch_enabled) s.rom_patch_path[0] = '\0';
    }
    // These three texts start empty at each launch, whatever the passed settings held.
    s.rom_patch_result_path[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = '\0';
    // With a range of 2 to 8 a stored 0 gives 2 and a stored 20 gives 8.
    s.fast_forward_multiplier = clamp(std::max(s.fast_forward_multiplier, m->fast_forward_min),
                                      m->fast_forward_min, m->fast_forward_max);
}

// Fills the model's default bindings, then uses them for the stored bindings that are still 0. It
// reads the stored settings, so it must follow take_settings.
void take_assist_defaults(LauncherModel* m, const RecompLauncherCConfig* c) {
    RecompLauncherCSettings& s = m->settings;
    // Both default arrays are needed. With either one lacking, the bindings as stored at launch
    // become the defaults.
    if (!c || !c->assist_default_keys || !c->assist_default_pads) {
        std::copy(std::begin(s.assist_key), std::end(s.assist_key), m->assist_default_keys);
        std::copy(std::begin(s.assist_pad), std::end(s.assist_pad), m->assist_default_pads);
        return;
    }
    // Copies kLauncherAssistBindings entries whatever the configured binding count is, so the
    // caller's arrays must be that long.
    std::copy(c->assist_default_keys, c->assist_default_keys + kLauncherAssistBindings, m->assist_default_keys);
    std::copy(c->assist_default_pads, c->assist_default_pads + kLauncherAssistBindings, m->assist_default_pads);
    // A 0 counts as unset here and takes the default. Entries past the configured count keep their
    // stored value.
    for (int i = 0; i < m->assist_binding_count; ++i) {
        if (!s.assist_key[i]) s.assist_key[i] = m->assist_default_keys[i];
        if (!s.assist_pad[i]) s.assist_pad[i] = m->assist_default_pads[i];
    }
}

void repair_filters(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    // The two filters exclude each other and the linear one wins: when both are stored as on, the
    // sharp one is switched off. Values of filters that aren't offered stay as stored.
    if (m->sharp_filter_offered) {
        s.linear_filter = flag(s.linear_filter);
        s.sharp_filter = s.sharp_filter && !s.linear_filter;
    }
    if (m->frame_blend_offered) s.frame_blend = flag(s.frame_blend);
    if (m->run_ahead_offered) s.run_ahead = clamp(s.run_ahead, 0, 4);
}

// The netplay screens' first texts, with the name and lobby address an attached service keeps.
void netplay_defaults(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    // take_settings copied the stored settings whole, so launch data inside them would otherwise
    // carry over into this run.
    std::memset(s.netplay_launch, 0, sizeof s.netplay_launch);
    const RecompLauncherCNetplayCallbacks* np = m->netplay;
    // A name in the settings wins; the service's saved name only fills an empty one. The model's
    // copy is taken afterwards, so it gets whichever was chosen.
    if (np && !s.netplay_name[0] && np->saved_player_name) {
        launcher_text_set(s.netplay_name, np->saved_player_name(np->user));
    }
    launcher_text_set(m->netplay_player_name, s.netplay_name);
    if (np && np->current_lobby_url) launcher_text_set(m->netplay_service_text, np->current_lobby_url(np->user));
    // Without a player name the lobby name stays empty, which avoids a title that starts with "'s
    // Lobby".
    if (s.netplay_name[0]) {
        char title[96];
        std::snprintf(title, sizeof title, "%s's Lobby", m->netplay_player_name);
        launcher_text_set(m->host_lobby_name, title);
    }
    launcher_text_set(m->preferred_port, "7777");
    launcher_text_set(m->host_ip, "Detecting...");
    launcher_text_set(m->direct_host, "127.0.0.1");
    launcher_text_set(m->direct_port, "7777");
    m->input_delay = 6;
    m->input_prediction = 10;
    // Only a first value: choose_profile runs later and may replace it with the netplay service's
    // own answer.
    m->rollback_enabled = 1;
    m->selected_lobby = -1;
}

void take_defaults(LauncherModel* m, const RecompLauncherCConfig* c) {
    if (c && c->default_settings) {
        m->defaults = *c->default_settings;
        // Tells real defaults from the zeros that m->defaults holds when the configuration brings
        // none.
        m->defaults_available = 1;
    }
    RecompLauncherCSettings& s = m->settings;
    // Forced to 0 when it isn't offered, unlike most settings here, which keep their stored value
    // in that case.
    s.adaptive_view = m->adaptive_view_offered ? flag(s.adaptive_view) : 0;
    for (int32_t& enabled : s.memcard_enabled) enabled = enabled >= 0 ? 1 : 0;
}

// Sets the profile that the pad, video and input repairs read, so it must run before them. It also
// needs the netplay callbacks and the player count from copy_config.
void choose_profile(LauncherModel* m, const RecompLauncherCConfig* c) {
    const LauncherProfileChoice choice = launcher_profile_for_config(c);
    m->profile = choice.profile;
    // The smaller of the configured count and the system's limit: 4 players on a system limited to
    // 2 gives 2. A limit of 0 or less would leave no player, so the count is then raised to 1.
    m->player_count = std::min(m->player_count, choice.player_limit);
    if (m->player_count <= 0) m->player_count = 1;
    // A hosted room needs a second seat even for a one-player game. With netplay enabled the
    // netplay rule below replaces this value.
    m->host_max_players = m->player_count == 1 ? 2 : std::min(m->player_count, kLauncherMaxPlayers);
    const RecompLauncherCNetplayCallbacks* np = m->netplay;
    if (m->netplay_enabled) m->host_max_players = launcher_model_netplay_room_max_players(m, 0);
    if (np && np->rollback_default) {
        // Asked after the room size is final, since the answer may depend on it. A negative answer
        // means no preference and keeps the 1 from netplay_defaults.
        const int rollback = np->rollback_default(np->user, m->host_max_players);
        if (rollback >= 0) m->rollback_enabled = rollback != 0;
    }
}

bool listed_pad_type(const LauncherSystemProfile& p, int32_t mode) {
    for (int i = 0; i < p.pad_type_count; ++i) {
        if (p.pad_types[i].id == mode) return true;
    }
    return false;
}

// Covers all kLauncherMaxPlayers entries, not just those within player_count. Without the offer
// the stored modes are left alone.
void repair_pad_types(LauncherModel* m) {
    if (!m->pad_types_offered) return;
    RecompLauncherCSettings& s = m->settings;
    for (int p = 0; p < kLauncherMaxPlayers; ++p) {
        int32_t& mode = s.pad_mode[p];
        // When the choice isn't left to the profile, the configured default overrides whatever was
        // stored for each player.
        if (!m->pad_types_from_profile) {
            mode = m->default_pad_mode;
        } else if (m->profile->pad_types && m->profile->pad_type_count > 0) {
            // A mode the profile doesn't list falls back to its first pad type: with ids 1, 4 and
            // 7 a stored 5 becomes 1.
            if (!listed_pad_type(*m->profile, mode)) mode = m->profile->pad_types[0].id;
        } else {
            // Without a list of types an unset mode becomes 1, and a player whose source is 1 gets
            // mode 2 whatever was stored.
            if (mode == 0) mode = 1;
            if (s.player_source[p] == 1) mode = 2;
        }
    }
}

void repair_aspect(LauncherModel* m) {
    int32_t& index = m->settings.aspect_index;
    // Named view modes take precedence over the mask, and the index then simply selects a label.
    // With neither, the stored index isn't touched.
    if (m->view_mode_labels && m->view_mode_count > 0) {
        index = clamp(index, 0, m->view_mode_count - 1);
    } else if (m->aspect_mask) {
        // Bit k of the mask permits index k, and indices above 2 are treated as 2. A stored 5 with
        // mask 6 gives 2; with mask 2 it falls back to 1; with mask 1 it ends at 0, which needs no
        // bit.
        const int32_t k = std::min(index, 2);
        if (index < 1) index = 0;
        else if (m->aspect_mask & (1u << k)) index = k;
        else if ((m->aspect_mask & 2u) && index != 1) index = 1;
        else index = 0;
    }
}

// A value of the list, else the list's first; 0 or 1 without a list.
int32_t snapped(int32_t v, const int32_t* values, int32_t count) {
    // With the values 1, 2 and 4 a stored 3 becomes 1, the first entry and not the nearest.
    // Without a list a stored 7 becomes 1.
    if (!values || count <= 0) return flag(v);
    for (int i = 0; i < count; ++i) {
        if (values[i] == v) return v;
    }
    return values[0];
}

void repair_video(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    repair_aspect(m);
    // Without layout names the setting is forced to 0, so an index stored under another
    // configuration can't linger.
    s.display_layout = m->display_layout_names && m->display_layout_count > 0
                           ? clamp(s.display_layout, 0, m->display_layout_count - 1)
                           : 0;
    // Only an exact match is kept: 1000 becomes 960, and so does 1900.
    if (m->window_size_offered && index_of(kWindowWidths, s.window_width) < 0) s.window_width = 960;
    if (m->resolution_offered) {
        s.supersampling = clamp(s.supersampling, 1, 4);
        // copy_lists sets the values only together with labels and a positive count, so this one
        // pointer shows that the whole list is there. Without it the stored resolution stays.
        if (m->internal_resolution_values) {
            s.internal_resolution =
                snapped(s.internal_resolution, m->internal_resolution_values, m->internal_resolution_count);
        }
    }
    if (m->screen_kinds_offered) {
        // The profile's own count of screen kinds applies when it has a list, else the shared one.
        // Asking for at least one entry keeps the upper bound below from becoming -1.
        const int32_t kinds = m->profile->screen_kinds && m->profile->screen_kind_count >= 1
                                  ? m->profile->screen_kind_count
                                  : kScreenKindCount;
        s.screen_kind = clamp(s.screen_kind, 0, kinds - 1);
    }
    if (m->texture_filter_offered) {
        // Works without a configured list too: snapped then reduces the setting to off or on.
        s.texture_filter = snapped(s.texture_filter, m->texture_filter_values, m->texture_filter_count);
    }
    // Valid values run from 1 to 4, so the 0 of fresh settings also becomes 4. The vsync test
    // below works the same way with 1 to 3 and falls back to 1.
    if (m->fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    launcher_model_apply_renderer_settings(m);
    if (m->interp_fps_offered && index_of(kInterpFps, s.interp_fps) < 0) s.interp_fps = 0;
    if (m->vsync_offered && (s.vsync < 1 || s.vsync > 3)) s.vsync = 1;
    if (m->language_names && m->language_count > 0) s.language_index = clamp(s.language_index, 0, m->language_count - 1);
}

void repair_input(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    if (m->deadzone_offered) {
        // Both entries follow the first one, limited to 0 to 50 and rounded down to a multiple of
        // 5: 23 gives 20, 60 gives 50 and -4 gives 0.
        const int32_t d = clamp(s.deadzone[0], 0, 50);
        s.deadzone[0] = s.deadzone[1] = d - d % 5;
    }
    if (m->mouse_offered) {
        // A positive sensitivity marks the mouse settings as already set up, so only its range is
        // enforced, from 0.01 to 0.5. Zero or less counts as not set up and replaces the whole
        // group, including the first player's source.
        if (s.mouse_sensitivity > 0) {
            s.mouse_sensitivity = std::min(std::max(s.mouse_sensitivity, 0.01f), 0.5f);
        } else {
            s.player_source[0] = 1;
            s.mouse_enabled = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_bind[0] = 0;
            s.mouse_bind[1] = 2;
            s.mouse_bind[2] = -1;
        }
    }
    if (m->gyro_offered) {
        // Zero or less counts as unset and gives 1.0; other values are limited to 0.25 to 4, so
        // 0.1 becomes 0.25.
        s.gyro_sensitivity = s.gyro_sensitivity > 0 ? std::min(std::max(s.gyro_sensitivity, 0.25f), 4.0f) : 1.0f;
    }
    // An unset 0 becomes 8, not the lower bound: 20 gives 16 and -3 gives 1.
    if (m->profile->ws_cells) s.ws_cells = s.ws_cells == 0 ? 8 : clamp(s.ws_cells, 1, 16);
}

void inspect_peripherals(LauncherModel* m) {
    // Visits each port the model has room for, not just those within pak_port_limit.
    for (int port = 0; port < kLauncherPakPorts; ++port) lm_inspect_tpak(m, port);
}

void inspect_memory_cards(LauncherModel* m) {
    for (int slot = 0; slot < 2; ++slot) {
        // The setter gets a local copy, so it is never handed a pointer into the settings of the
        // same model it is working on. Slots without a path are skipped.
        char path[kLauncherPathSize];
        launcher_text_set(path, m->settings.memcard_path[slot]);
        if (path[0]) launcher_model_set_memcard_path(m, slot, path);
    }
}

// The given path when it opens, else a remembered one (the configured cache file, then rom.cfg,
// then disc.cfg), else the given path as it is.
void choose_media(LauncherModel* m, const char* given) {
    // A given path that opens ends the search, so a remembered one never overrides it.
    if (has_text(given) && opens_for_reading(given)) {
        launcher_model_set_rom(m, given);
        return;
    }
    const char* cache = has_text(m->rom_cache_file) ? m->rom_cache_file : "rom.cfg";
    char remembered[kRememberedPathSize];
    // The name comparisons prevent a second try of the same cache: with no configured file the
    // first try is already "rom.cfg", so only "disc.cfg" follows. They ignore case and folders,
    // and || stops at the first hit.
    const bool found = lm_try_cached_rom_name(cache, remembered, sizeof remembered) ||
                       (!lm_same_cache_name(cache, "rom.cfg") &&
                        lm_try_cached_rom_name("rom.cfg", remembered, sizeof remembered)) ||
                       (!lm_same_cache_name(cache, "disc.cfg") &&
                        lm_try_cached_rom_name("disc.cfg", remembered, sizeof remembered));
    // When nothing was remembered, the given path is passed on even though it didn't open, and it
    // may be null.
    launcher_model_set_rom(m, found ? remembered : given);
}

// Has to come after the media and card steps and before netplay_start, open_setup and
// toolchain_step, which change the view, the setup state and the step set here.
void reset_screens(LauncherModel* m) {
    m->view = m->config_player = 0;
    m->setup_active = 0;
    m->setup_step = 1;
    m->toolchain_auto_download = 1;
    m->toolchain_ready = m->toolchain_update_available = m->toolchain_update_skipped = 0;
    m->toolchain_installed_version[0] = m->toolchain_latest_version[0] = m->toolchain_zip_path[0] = '\0';
    m->job_status[0] = m->error_text[0] = m->job_title[0] = '\0';
    // Any message the earlier steps left in these texts is dropped, so the window opens without
    // it.
    m->media_status[0] = m->patch_message[0] = m->info_text[0] = '\0';
    m->job_spinner = 0;
    // Set apart from 0, which would read as a job that has just begun.
    m->job_progress = -1.0f;
    m->skip_confirm_open = m->restore_confirm_open = m->bios_confirm_open = m->bios_play_prompt_open = 0;
    m->pgo_confirm_open = m->fmv_timing_confirm_open = 0;
    // Without a toolchain step its callbacks are removed, so a later null test is enough to know
    // that they can't be used.
    if (!m->toolchain_step) {
        m->toolchain_install = nullptr;
        m->toolchain_check = nullptr;
        m->toolchain_version_query = nullptr;
    }
    // Placed ahead of open_setup, which reads bios_ok and bios_needs_prepare.
    launcher_model_refresh_bios_status(m);
}

void netplay_start(LauncherModel* m, const RecompLauncherCConfig* c) {
    if (!c || !c->netplay_start || !m->netplay_enabled) return;
    // The notification goes out only when the view changes from closed to open, so an already open
    // view isn't announced twice.
    if (!m->netplay_view_open) {
        m->netplay_view_open = 1;
        if (m->netplay_view_notify) m->netplay_view_notify(1, 3);
    }
    m->list_requested = 1;
    m->view = 3;
}

// Setup opens for any one of four reasons: no media chosen, a media size shown as "--", an
// unusable BIOS, or the configuration forcing it. choose_media and the BIOS refresh must have run
// by now.
void open_setup(LauncherModel* m, const RecompLauncherCConfig* c) {
    if (!c || !m->setup_mode) return;
    // A BIOS that merely needs preparing isn't counted as unusable, so it doesn't open setup by
    // itself.
    const bool bios_unusable = m->bios_used && !m->bios_ok && !m->bios_needs_prepare;
    m->setup_active = !m->media_chosen || std::strcmp(m->rom_size_text, "--") == 0 || bios_unusable || c->setup_forced;
}

void query_toolchain_versions(LauncherModel* m) {
    if (!m->toolchain_version_query) return;
    // Starting from zeros means a query that writes nothing yields empty version texts.
    char installed[64] = {};
    char latest[64] = {};
    m->toolchain_update_available = flag(m->toolchain_version_query(installed, 64, latest, 64));
    // The callback may fill a buffer to its last byte without ending the text, so the end is
    // enforced before the texts are read.
    installed[63] = latest[63] = '\0';
    launcher_text_set(m->toolchain_installed_version, installed);
    launcher_text_set(m->toolchain_latest_version, latest);
}

// Only a configuration in setup mode has a toolchain step.
void toolchain_step(LauncherModel* m, const RecompLauncherCConfig* c) {
    // Nothing to install counts as ready, and setup starts at step 1, past the toolchain step 0.
    if (!c || !m->toolchain_step) {
        m->toolchain_ready = 1;
        m->setup_step = 1;
        return;
    }
    // A configuration without a check callback is handled like a failed check. The versions aren't
    // queried then, and step 0 is chosen only while setup is open.
    if (!m->toolchain_check || !m->toolchain_check()) {
        m->toolchain_ready = 0;
        if (has_text(c->toolchain_hint)) launcher_text_set(m->job_status, c->toolchain_hint);
        m->setup_step = m->setup_active ? 0 : 1;
        return;
    }
    m->toolchain_ready = 1;
    query_toolchain_versions(m);
    // Reads setup_active, so open_setup must run first. With setup open and an update available
    // the step equals the skipped flag, which reset_screens cleared, so setup starts at step 0; in
    // the other cases it starts at 1.
    m->setup_step = !m->setup_active || !m->toolchain_update_available ? 1 : m->toolchain_update_skipped;
}

void default_binding_texts(LauncherModel* m) {
    // Without a profile twelve buttons are assumed, as many as there are default names. The count
    // is limited below to the room in the label table.
    const int32_t count = m->profile ? m->profile->button_count : 12;
    if (count < 1) return;
    const int32_t b = std::min(count, kLauncherMaxButtons);
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < b; ++i) {
            // Only the first block gets key names, and only as far as the names reach: with 14
            // buttons its last two read "(unbound)", like the whole of the other three blocks.
            const bool named = block == 0 && i < static_cast<int>(std::size(kP1Defaults));
            launcher_text_set(m->bind_labels[block][i], named ? kP1Defaults[i] : kUnbound);
        }
    }
    for (auto& label : m->hotkey_labels) label[0] = '\0';
}

}  // namespace

// The order of the steps matters. copy_config comes first, because later steps read its offers,
// counts and callbacks. The settings are then taken and repaired, with choose_profile ahead of the
// repairs that read the profile. Media and memory cards follow once the settings are in range, and
// the screen state comes last because it depends on what the media and BIOS steps found.
extern "C" void launcher_model_init(LauncherModel* m, const RecompLauncherCSettings* settings,
                                    const RecompLauncherCConfig* config, const char* media_path) {
    if (!m) return;
    // Every field starts as 0 or null, and the steps below rely on that wherever they skip an
    // assignment. Calling this on a model in use discards its whole state.
    std::memset(m, 0, sizeof *m);
    copy_config(m, config);
    take_settings(m, settings);
    take_assist_defaults(m, config);
    repair_filters(m);
    netplay_defaults(m);
    take_defaults(m, config);
    choose_profile(m, config);
    repair_pad_types(m);
    inspect_peripherals(m);
    repair_video(m);
    repair_input(m);
    choose_media(m, media_path);
    launcher_model_password_reload(m);
    inspect_memory_cards(m);
    reset_screens(m);
    netplay_start(m, config);
    open_setup(m, config);
    toolchain_step(m, config);
    default_binding_texts(m);
}
