/*
 * The record a host program describes its game with to the shared launcher, and the records its
 * callbacks fill. The launcher serves several consoles' ports, so everything is plain data: texts,
 * lists with counts, 32-bit words and function pointers. The host zero-fills the record first;
 * zero always means not offered, none or the built-in default. The record and everything it points
 * to stay valid and unchanged until the launcher window returns, because the launcher model keeps
 * pointers into it. C-compatible; the layouts are checked below.
 */
#ifndef KELVARUNE_LAUNCHER_LAUNCHER_CONFIG_H
#define KELVARUNE_LAUNCHER_LAUNCHER_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "mods/mod_provider.h"

#ifdef __cplusplus
#define KV_CONFIG_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define KV_CONFIG_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Defined by their own owners; the record only points at them. */
typedef struct RecompLauncherCSettings RecompLauncherCSettings;
typedef struct RecompLauncherCNetplayCallbacks RecompLauncherCNetplayCallbacks;

/* A BIOS check's verdict, filled by the callee. */
typedef struct RecompLauncherCBiosVerify {
    int32_t ok;            /* 1: the file is accepted */
    int32_t info;          /* shown as an informational flag */
    char message[160];     /* for the user */
    int32_t needs_prepare; /* genuine, but not yet prepared for this build */
    int32_t not_required;  /* the system needs no BIOS for this media */
} RecompLauncherCBiosVerify;

/* What a memory-card inspection found. */
typedef struct RecompLauncherCMemcardInfo {
    int32_t formatted;
    int32_t reserved;
    uint8_t block_used[15];
} RecompLauncherCMemcardInfo;

/* A Game Boy cartridge seen through a Transfer Pak; the title starts at the fifth byte. */
typedef struct RecompLauncherCTpakInfo {
    int32_t kind; /* 1..4 */
    char title[96];
    char owner[32];
    char id[16];
} RecompLauncherCTpakInfo;

/* The host's disc check result. */
typedef struct RecompLauncherCDiscInfo {
    char serial[16];
    char region[8];
    int32_t header_ok;
    int32_t verdict; /* 0 not recognised, 1 verified, 2 verified with warnings, 3 failed */
    int32_t tracks;
    int32_t netplay_ready;
    char title[65];
    char note[160];
    int32_t sbi_state;
} RecompLauncherCDiscInfo;

/* One disc of a multi-disc set. */
typedef struct RecompLauncherCDisc {
    int32_t number; /* 0: the entry's position + 1 */
    const char* label;
    const char* default_path;
} RecompLauncherCDisc;

/* Sizes of the buffers the job callbacks write into. */
enum { kRecompLauncherJobPathSize = 512, kRecompLauncherJobMessageSize = 256 };

/* Results are non-zero for "ran" or "succeeded", 0 otherwise. */
typedef int (*RecompLauncherCBiosCheck)(const char* path, RecompLauncherCBiosVerify* out);
typedef int (*RecompLauncherCBiosCheckMedia)(void* user, const char* bios_path, const char* media_path,
                                             RecompLauncherCBiosVerify* out);
typedef int (*RecompLauncherCMemcardInspect)(const char* path, RecompLauncherCMemcardInfo* out);
/* The save path is null when none is set. */
typedef int (*RecompLauncherCTpakInspect)(const char* rom_path, const char* save_path, RecompLauncherCTpakInfo* out);
typedef void (*RecompLauncherCQualityApply)(int preset, RecompLauncherCSettings* settings);
typedef int (*RecompLauncherCQualityDetect)(void);
typedef void (*RecompLauncherCNetplayViewNotify)(int open, int view);
typedef int (*RecompLauncherCDiscCheck)(const char* path, RecompLauncherCDiscInfo* out);
typedef int (*RecompLauncherCSbiPair)(const char* disc_path, const char* sbi_path, char* out_path, int out_size,
                                      char* message, int message_size);
/* The host's own start-up checks of the files Play would start with; a ROM path of null means
 * the ROM was already checked (a patched ROM). Non-zero: they pass; 0: `message` says why not. */
typedef int (*RecompLauncherCPlayCheck)(void* user, const char* rom_path, const char* bios_path, char* message,
                                        int message_size);
typedef void (*RecompLauncherCPersistMedia)(void* user, const char* media_path, const char* bios_path);
typedef void (*RecompLauncherCPersistDiscs)(void* user, const char* const* disc_paths, int count,
                                            const char* bios_path);
/* Build jobs run on the launcher's job thread and report only through `progress`. */
typedef void (*RecompLauncherCJobProgress)(void* job, float fraction, const char* text);
typedef int (*RecompLauncherCJobPlain)(const char* path, char* out_path, char* message);
typedef int (*RecompLauncherCJob)(const char* path, char* out_path, char* message, RecompLauncherCJobProgress progress,
                                  void* job);
/* Mode 0 installs from `zip_path`, 1 downloads and installs, 2 downloads an update. */
typedef int (*RecompLauncherCToolchainInstall)(int mode, const char* zip_path, char* message,
                                               RecompLauncherCJobProgress progress, void* job);
typedef int (*RecompLauncherCBiosPrepare)(const char* bios_path, char* message, RecompLauncherCJobProgress progress,
                                          void* job);
typedef int (*RecompLauncherCToolchainCheck)(void);
typedef int (*RecompLauncherCToolchainVersionQuery)(char* installed, int installed_size, char* latest,
                                                    int latest_size);

/* One pointer-sized slot per field; two 32-bit words share a slot. */
typedef struct RecompLauncherCConfig {
    /* Read by the run window itself. */
    const char* system_label; /* selects the system profile */
    const char* system_id;    /* picks the colour theme */
    const char* config_path;
    const char* keybinds_path;
    const char* window_icon;
    const RecompLauncherCNetplayCallbacks* netplay;
    const RecompLauncherCModProvider* mod_provider;
    int32_t resume_mode;
    int32_t player_count;

    /* Texts. */
    const char* title;
    const char* subtitle;
    const char* rom_cache_file;
    const char* media_noun;
    const char* boxart_path;
    const char* bios_name;

    /* Offers: non-zero = offered. */
    int32_t widescreen_offered;
    int32_t msu1_offered;
    int32_t solar_offered;
    int32_t integer_scale_offered;
    int32_t hdpack_offered;
    int32_t zapper_offered;
    int32_t pad_types_offered;
    int32_t pad_types_from_profile;
    int32_t tpak_offered;
    int32_t window_size_offered;
    int32_t renderer_offered;
    int32_t resolution_offered;
    int32_t texture_filter_offered;
    int32_t fmv_filter_offered;
    int32_t screen_kinds_offered;
    int32_t scanlines_offered;
    int32_t interp_fps_offered;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t bios_used;
    int32_t deadzone_offered;
    int32_t adaptive_view_offered;
    int32_t assist_offered;
    int32_t virtual_stylus_offered;
    int32_t bindings_in_settings;
    int32_t bindings_hidden;
    int32_t mouse_offered;
    int32_t gyro_offered;
    int32_t sharp_filter_offered;
    int32_t affine_filter_offered;
    int32_t frame_blend_offered;
    int32_t run_ahead_offered;
    int32_t shader_offered;
    int32_t render_pipeline_offered;
    int32_t rom_patch_offered;
    int32_t view_modes_offered;
    int32_t netplay_enabled; /* effective only with `netplay` */
    int32_t host_persists_media;
    int32_t netplay_start;
    int32_t setup_mode;
    int32_t setup_forced;
    int32_t setup_needs_sources;
    int32_t toolchain_step;
    int32_t build_after_prepare;
    int32_t restart_after_build;

    /* Numbers. */
    int32_t default_pad_mode;
    uint32_t aspect_mask; /* bit 1: 16:9, bit 2: 21:9 */
    int32_t pak_port_limit;
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    int32_t assist_binding_count;
    int32_t assist_pad_selector; /* one-based; 0 = none */
    uint32_t quality_preset_mask;
    int32_t quality_detected;
    int32_t password_file_min_size;
    int32_t password_record_offset;
    int32_t netplay_view_count;
    int32_t disc_count;

    /* Lists with their counts. */
    const char* const* renderer_labels;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    const char* internal_resolution_note;
    int32_t renderer_count;
    int32_t internal_resolution_count;
    const char* const* texture_filter_labels;
    const int32_t* texture_filter_values;
    const char* const* language_names;
    int32_t texture_filter_count;
    int32_t language_count;
    const char* const* view_mode_labels;
    const char* const* display_layout_names;
    int32_t view_mode_count;
    int32_t display_layout_count;
    const char* const* assist_binding_names;
    const char* const* netplay_view_names;

    /* Expected digests of the media; a kind counts only when given. */
    uint32_t expected_crc32;
    int32_t expected_crc32_set;
    const uint8_t (*expected_sha256)[32];
    const char* const* expected_sha1; /* 40 hex digits each */
    int32_t expected_sha256_count;
    int32_t expected_sha1_count;
    const RecompLauncherCDisc* disc_list;

    /* Assist tools. */
    const int32_t* assist_default_keys; /* eight each, or none */
    const int32_t* assist_default_pads;
    const char* assist_help;

    /* Paths and the ROM patch. */
    const char* sram_path;
    const char* password_text_path;
    const char* password_record_path;
    const char* msu1_patch_path;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_expected_sha1; /* none accepts any patched ROM */

    /* Host callbacks. */
    RecompLauncherCMemcardInspect memcard_inspect;
    RecompLauncherCBiosCheck bios_check;
    RecompLauncherCBiosCheckMedia bios_check_media; /* preferred when set */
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
    const RecompLauncherCSettings* default_settings; /* for Restore Defaults */
    const char* netplay_message;

    /* Setup mode and build jobs. */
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
    const char* toolchain_hint;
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

    /* Rows of the DISPLAY and AUDIO cards beyond the offers above. */
    int32_t antialiasing_offered;
    int32_t perspective_offered;
    int32_t skip_fmv_offered;
    int32_t dynamic_resolution_offered;
    int32_t spu_hq_offered;
    int32_t aspect_experimental;  /* the aspect row carries an "EXPERIMENTAL" tag */
    int32_t audio_device_offered; /* without a list, the run window lists the system's output devices */
    int32_t audio_device_count;
    const char* const* audio_devices;
    const char* aspect_row_label; /* none: "Aspect ratio" */
    const char* aspect_tooltip;
    const char* quality_detect_text;
    const char* msu1_help;

    /* What the session expects of the files it starts with. */
    const char* expected_sha1_source; /* where the expected digest comes from, for the refusal text */
    const char* sram_extension;       /* the save lies beside the chosen ROM with this extension */
    RecompLauncherCPlayCheck play_check;
    void* play_check_user;
    const char* credits_text; /* the Credits page; none hides its button */
    const char* const* bios_file_patterns; /* the BIOS picker's filter, ending with a null; none: built in */
    const char* bios_filter_label;
} RecompLauncherCConfig;

KV_CONFIG_ASSERT(offsetof(RecompLauncherCBiosVerify, info) == 4, "bios verify info");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCBiosVerify, message) == 8, "bios verify message");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCBiosVerify, needs_prepare) == 168, "bios verify needs prepare");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCBiosVerify, not_required) == 172, "bios verify not required");
KV_CONFIG_ASSERT(sizeof(RecompLauncherCBiosVerify) == 176, "bios verify record");

KV_CONFIG_ASSERT(offsetof(RecompLauncherCMemcardInfo, block_used) == 8, "memory card blocks");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCTpakInfo, title) == 4, "transfer pak title");

/* The host's disc check writes exactly this 272-byte form. */
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, region) == 16, "disc region");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, header_ok) == 24, "disc header");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, verdict) == 28, "disc verdict");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, tracks) == 32, "disc tracks");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, netplay_ready) == 36, "disc netplay ready");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, title) == 40, "disc title");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, note) == 105, "disc note");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCDiscInfo, sbi_state) == 268, "disc sbi state");
KV_CONFIG_ASSERT(sizeof(RecompLauncherCDiscInfo) == 272, "disc record");

/* Every group starts on a slot and no slot holds hidden padding. */
KV_CONFIG_ASSERT(sizeof(void*) == 8, "the record's slots are 64-bit words");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, resume_mode) == 7 * 8, "slot 7");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, title) == 8 * 8, "slot 8");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, widescreen_offered) == 14 * 8, "slot 14");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, default_pad_mode) == 36 * 8 + 4, "slot 36, second word");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, renderer_labels) == 43 * 8, "slot 43");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, renderer_count) == 49 * 8, "slot 49");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, texture_filter_count) == 53 * 8, "slot 53");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, view_mode_count) == 56 * 8, "slot 56");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, expected_crc32) == 59 * 8, "slot 59");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, disc_list) == 63 * 8, "slot 63");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, assist_default_keys) == 64 * 8, "slot 64");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, sram_path) == 67 * 8, "slot 67");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, memcard_inspect) == 74 * 8, "slot 74");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, netplay_message) == 88 * 8, "slot 88");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, prepare_disc_progress) == 89 * 8, "slot 89");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, bios_prepare_title) == 98 * 8, "slot 98");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, antialiasing_offered) == 112 * 8, "slot 112");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, audio_devices) == 116 * 8, "slot 116");
KV_CONFIG_ASSERT(offsetof(RecompLauncherCConfig, expected_sha1_source) == 121 * 8, "slot 121");
KV_CONFIG_ASSERT(sizeof(RecompLauncherCConfig) == 128 * 8, "configuration record");

#undef KV_CONFIG_ASSERT

#ifdef __cplusplus
}
#endif

#endif
