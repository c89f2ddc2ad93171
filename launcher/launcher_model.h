#pragma once
// The launcher's whole state in one flat record: filled once when the window opens, changed by
// the screens and bind stores through the launcher_model_ operations, handed back on close. It
// owns nothing it points to (the configuration, constant tables, static buffers) and holds no
// heap memory, so a zero-filled record is a valid empty model. This header is the one place the
// model's field names are given.
#include <cstdint>
#include <type_traits>

#include "launcher/launcher_config.h"
#include "launcher/launcher_netplay.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_system_profile.h"

constexpr int kLauncherDiscMax = 8;
constexpr int kLauncherPakPorts = 4;
constexpr int kLauncherHotkeyCount = 18;
constexpr int kLauncherLabelSize = 32;
constexpr int kLauncherCameraBindings = 12;

// The binding texts come in three tables of eight players' rows: the key, the second key of the
// stores that keep two, and the pad control.
enum : int { kLauncherKeyLabels = 0, kLauncherAltKeyLabels = 1, kLauncherPadLabels = 2 };
constexpr int kLauncherBindBlocks = 3 * kLauncherMaxPlayers;
constexpr int launcher_bind_block(int table, int player_index) { return table * kLauncherMaxPlayers + player_index; }
constexpr int kLauncherTextSize = 256;
constexpr int kLauncherViewMax = 9;

// What one chat panel keeps between frames: the typed text, the serial of the last line shown and
// whether the input takes the keyboard again.
struct LauncherChatBuffers {
    char input[256];
    int32_t last_serial;
    uint8_t refocus;
};

// What the host's disc check says about the selected disc; all zero when cleared.
struct LauncherDiscIdentity {
    char serial[16];
    char region[8];
    uint8_t header_ok;
    int32_t verdict;  // 0 not recognised, 1 verified, 2 verified with warnings, 3 failed
    int32_t tracks;
    int32_t netplay_ready;  // non-zero: the host accepts the disc for netplay
    char title[65];
    char note[160];  // why the disc is not accepted for netplay
    int32_t sbi_state;  // host-defined
    // Screen state of the disc panel.
    int32_t track_layout_ok;
    char track_note[160];
};

struct LauncherModel {
    // 1. Configuration copies, taken once at start. Texts and lists point into the configuration.
    const char* title;
    const char* subtitle;
    const char* system_label;
    const char* rom_cache_file;
    const char* media_noun;
    const char* boxart_path;
    const char* bios_name;

    uint8_t widescreen_offered;
    uint8_t msu1_offered;
    uint8_t sram_offered;
    const char* sram_path;  // the host's save path, or media_save_path while it follows the media
    const char* sram_extension;  // non-empty: the save lies beside the chosen media with it
    uint8_t solar_offered;
    uint8_t integer_scale_offered;
    uint8_t hdpack_offered;
    uint8_t zapper_offered;
    uint8_t pad_types_offered;
    uint8_t pad_types_from_profile;
    uint8_t tpak_offered;
    uint8_t window_size_offered;
    uint8_t renderer_offered;
    uint8_t resolution_offered;
    uint8_t texture_filter_offered;
    uint8_t fmv_filter_offered;
    uint8_t screen_kinds_offered;
    uint8_t scanlines_offered;
    uint8_t interp_fps_offered;
    uint8_t rewind_offered;
    uint8_t vsync_offered;
    uint8_t bios_used;
    uint8_t deadzone_offered;
    uint8_t adaptive_view_offered;
    uint8_t assist_offered;
    uint8_t virtual_stylus_offered;
    uint8_t bindings_in_settings;  // key and pad bindings live in the settings, not in bind files
    uint8_t bindings_hidden;
    uint8_t mouse_offered;
    uint8_t gyro_offered;
    uint8_t sharp_filter_offered;
    uint8_t affine_filter_offered;
    uint8_t frame_blend_offered;
    uint8_t run_ahead_offered;
    uint8_t shader_offered;
    uint8_t render_pipeline_offered;
    uint8_t rom_patch_offered;
    uint8_t antialiasing_offered;
    uint8_t perspective_offered;
    uint8_t skip_fmv_offered;
    uint8_t dynamic_resolution_offered;
    uint8_t spu_hq_offered;
    uint8_t aspect_experimental;
    uint8_t setup_mode;
    uint8_t setup_needs_sources;  // Finish needs prepared sources
    uint8_t toolchain_step;  // the wizard has a toolchain step
    uint8_t host_persists_media;
    uint8_t resume_mode;

    int32_t player_count;  // 1..8
    int32_t default_pad_mode;  // 0..2
    uint32_t aspect_mask;  // bit 1: 16:9 offered, bit 2: 21:9 offered
    int32_t pak_port_limit;  // 0..4
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    int32_t assist_binding_count;  // 0..8
    int32_t assist_pad_selector;  // zero-based, -1 none
    uint32_t quality_preset_mask;  // bit p-1 offers preset p
    int32_t quality_detected;
    int32_t password_file_min_size;
    int32_t password_record_offset;
    int32_t netplay_view_count;  // 0..16

    const char* const* renderer_labels;
    const char* const* renderer_ids;
    int32_t renderer_count;
    const char* renderer_note;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    const char* const* texture_filter_labels;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    const char* const* language_names;
    int32_t language_count;
    const char* const* view_mode_labels;
    int32_t view_mode_count;
    const char* const* display_layout_names;
    int32_t display_layout_count;
    const char* const* audio_devices;  // the configuration's, or the system's output devices
    int32_t audio_device_count;
    const char* aspect_row_label;
    const char* aspect_tooltip;
    const char* quality_detect_text;
    const char* msu1_help;
    const char* const* assist_binding_names;
    const char* const* netplay_view_names;
    uint32_t expected_crc32;
    uint8_t expected_crc32_set;
    const uint8_t (*expected_sha256)[32];
    int32_t expected_sha256_count;
    const char* const* expected_sha1;  // 40 hex digits each
    int32_t expected_sha1_count;
    const RecompLauncherCDisc* disc_list;
    int32_t disc_count;  // 0..8

    int32_t assist_default_keys[kLauncherAssistBindings];
    int32_t assist_default_pads[kLauncherAssistBindings];
    const char* assist_help;

    const char* password_text_path;
    const char* password_record_path;
    const char* msu1_patch_path;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_expected_sha1;

    RecompLauncherCMemcardInspect memcard_inspect;
    RecompLauncherCBiosCheck bios_check;
    RecompLauncherCBiosCheckMedia bios_check_media;
    void* bios_check_user;
    RecompLauncherCTpakInspect tpak_inspect;
    RecompLauncherCQualityApply quality_apply;
    RecompLauncherCQualityDetect quality_detect;
    RecompLauncherCNetplayViewNotify netplay_view_notify;
    RecompLauncherCDiscCheck disc_check;
    RecompLauncherCSbiPair sbi_pair;
    RecompLauncherCPersistMedia persist_media;
    RecompLauncherCPersistDiscs persist_discs;
    void* persist_user;
    RecompLauncherCJob prepare_disc_progress;
    RecompLauncherCJobPlain prepare_disc;
    RecompLauncherCJob rebuild;
    RecompLauncherCJob pgo_optimize;
    RecompLauncherCJob fmv_timing_optimize;
    RecompLauncherCToolchainInstall toolchain_install;
    RecompLauncherCToolchainCheck toolchain_check;
    RecompLauncherCToolchainVersionQuery toolchain_version_query;
    RecompLauncherCBiosPrepare bios_prepare;
    const char* bios_prepare_title;
    const char* bios_prepare_note;
    const char* bios_prepare_button;
    // The wizard's generate step: its caption, note and button texts (built-in ones when empty),
    // whether it prepares the chosen medium instead of asking for a disc, and whether it rebuilds.
    // This program's configuration has no fields for them; hosts that build the model set them.
    const char* generate_title;
    const char* generate_note;
    const char* generate_button;
    uint8_t generate_uses_media;
    uint8_t generate_is_rebuild;
    // The build jobs' texts; each replaces the built-in one when non-empty.
    const char* prepare_status_text;
    const char* disc_ready_text;
    const char* build_status_text;
    const char* build_done_text;
    const char* pgo_status_text;
    const char* pgo_done_text;
    const char* fmv_status_text;
    const char* fmv_done_text;
    const char* bios_prepare_status_text;
    const char* bios_ready_text;
    uint8_t build_after_prepare;  // a prepared disc is rebuilt at once
    uint8_t restart_after_build;  // a build that succeeded relaunches the program
    const RecompLauncherCNetplayCallbacks* netplay;  // none in this program
    const RecompLauncherCModProvider* mod_provider;
    const char* expected_sha1_source;  // named in the refusal text
    const char* credits_text;  // the Credits page; none hides its button
    const char* const* bios_file_patterns;  // ends with a null; none: the picker's own
    const char* bios_filter_label;
    RecompLauncherCPlayCheck play_check;
    void* play_check_user;
    // The ONLINE card's offer and note: no slot of the configuration record sets them, so they stay
    // clear in this program.
    uint8_t identity_offered;
    const char* identity_note;

    // 2. Settings: the record being edited, the host's defaults and the quality preset's baseline.
    RecompLauncherCSettings settings;
    RecompLauncherCSettings defaults;
    uint8_t defaults_available;
    RecompLauncherCSettings quality_baseline;
    uint8_t quality_baseline_valid;
    // The sample rate the launcher opened with (0 for none): when it is none of the rate cycle's
    // own, the cycle keeps it as its first stop, so that a click never loses the game's rate.
    int32_t opening_audio_freq;

    // 3. Media, ROM identity and the BIOS status.
    uint8_t media_chosen;
    char media_path[kLauncherPathSize];
    char patched_rom_path[kLauncherPathSize];  // empty when no patched ROM is prepared
    char patched_rom_sha1[41];
    char rom_patch_status[kLauncherTextSize];  // the last message of the patch step
    char rom_file_name[128];  // "(none)" without media
    char rom_size_text[48];  // "--" when the file cannot be read or is empty
    char rom_sha1_hex[41];  // empty when not computed
    char rom_refusal[kLauncherTextSize];  // why a chosen ROM is not verified; empty otherwise
    char media_save_path[kLauncherPathSize];
    uint8_t rom_crc_ok;
    uint8_t rom_sha256_ok;
    uint8_t rom_sha1_ok;
    uint8_t msu1_patch_prompt;
    uint8_t msu1_patch_handled;
    char disc_user_path[kLauncherDiscMax][kLauncherPathSize];
    char disc_label_buf[kLauncherDiscMax][32];
    int32_t disc_selected;  // -1 without discs
    LauncherDiscIdentity disc_identity;
    uint8_t bios_ok;  // the BIOS may be used
    uint8_t bios_info;
    uint8_t bios_needs_prepare;
    uint8_t bios_not_required;
    uint8_t bios_rejected;  // the last chosen file was refused
    uint8_t bios_openbios;
    uint8_t bios_found_auto;
    uint8_t bios_error;
    char bios_message[kLauncherTextSize];
    uint8_t bios_confirm_open;
    char bios_pending_path[kLauncherPathSize];  // the choice waiting for that confirmation
    uint8_t bios_confirm_from_setup;
    uint8_t bios_swap_saved;  // bios_previous_path holds the BIOS a candidate replaced
    char bios_previous_path[kLauncherPathSize];
    uint8_t bios_play_prompt_open;

    // 4. Peripherals.
    uint16_t memcard_used_mask[2];
    uint8_t memcard_fresh[2];
    uint8_t memcard_formatted[2];
    uint8_t memcard_inspected[2];
    RecompLauncherCTpakInfo tpak_info[kLauncherPakPorts];
    uint8_t tpak_info_valid[kLauncherPakPorts];
    char password_text[128];
    uint8_t zapper_mouse;
    uint8_t zapper_crosshair;

    // 5. Input runtime.
    const LauncherSystemProfile* profile;
    int32_t player_limit;  // players the controller screens offer: 2 on PLAYSTATION without a multitap
    int32_t pad_instance[kLauncherMaxPlayers];
    char pad_name[kLauncherMaxPlayers][64];

    // 6. Prompts, views, setup and jobs.
    int32_t view;  // 0..9
    int32_t config_player;  // 0..7
    uint8_t skip_confirm_open;
    uint8_t restore_confirm_open;
    int32_t launch_result;  // 0 open, 1 play, 2 quit, 3 play after a rebuild
    uint8_t setup_active;  // the first-run wizard is open
    int32_t setup_step;  // 0 toolchain, 1 BIOS and disc
    uint8_t sources_prepared;
    uint8_t toolchain_ready;
    uint8_t toolchain_update_available;
    uint8_t toolchain_update_skipped;
    uint8_t toolchain_auto_download;
    char toolchain_installed_version[64];
    char toolchain_latest_version[64];
    char toolchain_zip_path[kLauncherPathSize];
    char media_status[kLauncherTextSize];
    char patch_message[kLauncherTextSize];
    char info_text[kLauncherTextSize];
    char error_text[kLauncherTextSize];
    uint8_t job_running;  // a job was started and its result not yet applied
    char job_title[128];
    float job_spinner;  // 0..1, the busy animation
    float job_progress;  // -1: none reported
    float job_detail_progress;  // below 0: indeterminate
    char job_status[kLauncherTextSize];
    char prepared_path[kLauncherPathSize];  // result of the last prepare or build that succeeded
    uint8_t pgo_confirm_open;
    uint8_t fmv_timing_confirm_open;
    char mods_status[kLauncherTextSize];  // screen state: the last mod operation's message
    char console_nickname[64];  // screen state: the name shown online, empty for the console's own
    char mods_search[96];  // screen state: the search shared by both mods tabs
    int32_t selected_mod_feature;  // screen state: the provider's index of the feature shown
    int32_t selected_mod_package;  // screen state: the provider's index of the package shown

    // 7. Netplay screen state; used only while a netplay service is attached.
    uint8_t netplay_enabled;
    uint8_t netplay_view_open;
    uint8_t list_requested;  // the browser's session is active; cleared on leaving it
    char netplay_player_name[64];  // the Player Name dialog's edit buffer
    char netplay_service_text[256];  // the lobby server address as the user set it
    char host_lobby_name[160];
    char preferred_port[16];
    char host_ip[64];
    char direct_host[64];
    char direct_port[16];
    int32_t input_delay;
    int32_t input_prediction;
    uint8_t rollback_enabled;
    int32_t host_max_players;
    int32_t netplay_mode;  // 1 LAN and Direct IP, 2 online
    char netplay_status[160];  // the netplay screens' one status line
    uint8_t name_dialog_open;
    uint8_t name_prompted;  // the browser asked for a name once
    char name_error[128];
    char lobby_name_error[128];
    uint8_t host_dialog_open;
    uint8_t network_dialog_open;
    uint8_t password_dialog_open;
    uint8_t direct_dialog_open;
    uint8_t automatch_dialog_open;
    uint8_t match_found_open;
    uint8_t moderation_dialog_open;
    uint8_t report_dialog_open;
    char report_message_id[40];
    char report_sender[64];
    int32_t report_reason;  // index into the report reasons
    char report_note[512];
    char report_error[160];
    int32_t selected_lobby;  // -1: none
    char host_password[64];
    uint8_t host_lan_only;
    char preferred_ip[64];
    int32_t local_address_count;
    LocalAddress local_addresses[8];
    uint8_t room_is_lan;
    char room_address[96];  // a LAN room's address and port
    int32_t room_max_players;
    char join_password[64];
    uint8_t lobby_settings_open;
    uint8_t lobby_mods_open;
    uint8_t manual_input_delay;
    uint8_t manual_input_prediction;
    char public_address[64];
    uint8_t public_address_fetched;
    char relay_text[200];
    LauncherChatBuffers lobby_chat;
    LauncherChatBuffers server_chat;

    // 8. Binding capture.
    uint8_t capture_active;
    int32_t capture_button;
    int32_t capture_slot;
    uint8_t capture_pad;
    uint8_t map_all_active;
    uint8_t map_all_pad;
    int32_t map_all_step;
    uint8_t wait_release;
    uint8_t capture_mouse_ok;
    uint8_t camera_capture_active;
    int32_t camera_capture_index;
    uint8_t capture_assist;
    uint8_t hk_capture_active;
    int32_t hk_capture_index;

    // 9. Binding texts the bind stores fill: per table and player (launcher_bind_block), then the
    // hotkeys and the NES camera controls.
    char bind_labels[kLauncherBindBlocks][kLauncherMaxButtons][kLauncherLabelSize];
    char hotkey_labels[kLauncherHotkeyCount][kLauncherLabelSize];
    char camera_labels[kLauncherCameraBindings][kLauncherLabelSize];
};

static_assert(std::is_trivially_copyable_v<LauncherModel> && std::is_standard_layout_v<LauncherModel>,
              "the model is a plain record: zero-filled, then filled field by field");

extern "C" {

int launcher_model_disc_count(const LauncherModel* m);
int launcher_model_disc_selected(const LauncherModel* m);
int launcher_model_disc_number(const LauncherModel* m, int i);
const char* launcher_model_disc_label(LauncherModel* m, int i);
const char* launcher_model_disc_path(const LauncherModel* m, int i);
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i);
int launcher_model_disc_ready(const LauncherModel* m, int i);
int launcher_model_discs_ready_count(const LauncherModel* m);
const char* launcher_model_rom_path(const LauncherModel* m);
const char* launcher_model_effective_rom_path(const LauncherModel* m);
int launcher_model_rom_verified(const LauncherModel* m);

void launcher_model_set_view(LauncherModel* m, int view);
void launcher_model_open_config(LauncherModel* m, int player);
const char* launcher_view_name(int index);

bool launcher_model_can_restore_defaults(const LauncherModel* m);
void launcher_model_request_restore_defaults(LauncherModel* m);
void launcher_model_restore_defaults(LauncherModel* m);
void launcher_model_cancel_restore_defaults(LauncherModel* m);

void launcher_model_password_reload(LauncherModel* m);

// Builds the model once when the window opens; the settings, configuration and media path may
// each be null.
void launcher_model_init(LauncherModel* m, const RecompLauncherCSettings* settings,
                         const RecompLauncherCConfig* config, const char* media_path);

// The chosen media and its identity; an ".sbi" path is paired with the current disc instead.
void launcher_model_set_rom(LauncherModel* m, const char* path);
void launcher_model_select_disc(LauncherModel* m, int i);
void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path);
int launcher_model_autofill_sibling_discs(LauncherModel* m);
int launcher_model_netplay_disc_ok(const LauncherModel* m);

// The BIOS: its status, a direct setting, the user's choice and its confirmation, Play's prompt.
void launcher_model_refresh_bios_status(LauncherModel* m);
void launcher_model_set_bios_path(LauncherModel* m, const char* path);
void launcher_model_request_bios_path(LauncherModel* m, const char* path);
void launcher_model_bios_confirm_cancel(LauncherModel* m);
int launcher_model_bios_applies(const LauncherModel* m);
// 1 when the profile has an open BIOS to fall back on (PLAYSTATION's OpenBIOS).
int launcher_model_open_bios_offered(const LauncherModel* m);
int launcher_model_bios_missing(const LauncherModel* m);
int launcher_model_bios_blocks_play(const LauncherModel* m);
void launcher_model_bios_play_prompt(LauncherModel* m);
void launcher_model_bios_play_cancel(LauncherModel* m);
void launcher_model_bios_play_use_openbios(LauncherModel* m);

// What the setup wizard and Play may do.
int launcher_model_setup_media_confirm_only(const LauncherModel* m);
int launcher_model_setup_needs_bios_regen(const LauncherModel* m);
int launcher_model_bios_prepare_available(const LauncherModel* m);
const char* launcher_model_bios_prepare_title(const LauncherModel* m);
const char* launcher_model_bios_prepare_note(const LauncherModel* m);
const char* launcher_model_bios_prepare_button(const LauncherModel* m);
// Null when nothing blocks a regeneration, else the reason.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m);
int launcher_model_can_start_bios_regen(const LauncherModel* m);
int launcher_model_can_finish_setup(const LauncherModel* m);
// 1 when the wizard closed.
int launcher_model_finish_setup(LauncherModel* m);
int launcher_model_can_launch(const LauncherModel* m);
// The host's own start-up checks of the files Play would start with: 1 when they pass (or the
// host has none); 0 with the reason in error_text.
int launcher_model_play_check(LauncherModel* m);
int launcher_model_can_advance_toolchain(const LauncherModel* m);
void launcher_model_skip_toolchain_update(LauncherModel* m);

}  // extern "C"
