#pragma once
// Every launcher setting that outlives one opening of the launcher. Plain data without pointers:
// the caller, the model, the defaults and the quality baseline copy it whole.
#include <cstdint>
#include <type_traits>

constexpr int kLauncherMaxPlayers = 8;
constexpr int kLauncherMaxButtons = 24;
constexpr int kLauncherAssistBindings = 8;
constexpr int kLauncherPathSize = 512;
// What `player_source` holds for a player on the keyboard or on a gamepad; 0 is no source.
constexpr int32_t kLauncherSourceKeyboard = 1;
constexpr int32_t kLauncherSourceGamepad = 2;

struct RecompLauncherCSettings {
    int32_t output_method;  // 2: shader output
    int32_t window_scale;
    int32_t fullscreen;  // 0 off, 1 borderless, 2 exclusive
    int32_t ignore_aspect_ratio;
    int32_t linear_filter;
    int32_t widescreen;  // 16:9 fixed view
    int32_t unused_0;
    int32_t audio_enabled;
    int32_t audio_freq;
    int32_t volume;
    int32_t player_source[kLauncherMaxPlayers];  // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[kLauncherMaxPlayers];
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[kLauncherPathSize];
    int32_t pad_mode[kLauncherMaxPlayers];
    int32_t aspect_index;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t screen_kind;
    int32_t frame_interp;
    int32_t interp_fps;  // 0: the display's refresh
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language_index;
    char bios_path[kLauncherPathSize];
    char memcard_path[2][kLauncherPathSize];
    int32_t memcard_enabled[2];
    char audio_device[128];  // empty: the system's default
    char tpak_rom_path[4][kLauncherPathSize];
    char tpak_save_path[4][kLauncherPathSize];
    int32_t tpak_enabled[4];  // positive on, 0 automatic, negative off
    int32_t mouse_enabled;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_bind[3];  // left, right, middle: button index or -1
    int32_t integer_scale;
    int32_t hdpack_enabled;
    char hdpack_dir[kLauncherPathSize];
    int32_t ws_cells;  // 0 means 8
    int32_t adaptive_view;
    char netplay_name[64];
    uint8_t netplay_launch[248];
    char pad_guid[kLauncherMaxPlayers][40];
    float gyro_sensitivity;
    int32_t sharp_filter;
    int32_t affine_filter;
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;
    int32_t solar_manual_step;
    int32_t solar_full_sun;
    int32_t display_layout;
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    int32_t key_bind[kLauncherMaxPlayers][kLauncherMaxButtons];
    int32_t pad_bind[kLauncherMaxPlayers][kLauncherMaxButtons];
    int32_t fast_forward_multiplier;
    int32_t assist_key[kLauncherAssistBindings];
    int32_t assist_pad[kLauncherAssistBindings];
    int32_t rewind_depth;
    int32_t rewind_interval;
    char player_name[64];
    char shader_path[kLauncherPathSize];
    int32_t fmv_filter;
    int32_t vsync;  // 1 on, 2 off, 3 adaptive
    int32_t rom_patch_enabled;
    char rom_patch_path[kLauncherPathSize];
    char rom_patch_result_path[kLauncherPathSize];  // these three are emptied at every start
    char rom_patch_sha1[41];
    char rom_patch_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number;  // 1-based
    int32_t virtual_stylus;  // 1 on, -1 off
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_id[64];
    int32_t pad_slot[kLauncherMaxPlayers];  // gamepad instance + 1; 0 none
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t netplay_view_index;
    int32_t internal_resolution;
    int32_t zapper_mouse_override;  // 1, -1, or 0 for none
    int32_t zapper_crosshair_override;
    int32_t dynamic_resolution;
    int32_t dynamic_resolution_min;
    int32_t render_thread;
    int32_t present_thread;
    int32_t frame_generation;
    int32_t quality_preset;  // 1..4 a preset, 5 Custom
    int32_t quality_prev_preset;
};

static_assert(std::is_trivially_copyable_v<RecompLauncherCSettings> &&
                  std::is_standard_layout_v<RecompLauncherCSettings>,
              "the settings are copied whole between the caller, the model and the defaults");
