#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

struct RecompRuntimeUiItem;

namespace kelvarune {

// The fast-forward speeds a player may pick, as multiples of the normal speed.
constexpr int32_t kFastForwardMin = 2;
constexpr int32_t kFastForwardMax = 10;

class HostOverlay;
struct GameFrameInfo;
struct GbaNetplayBoot;
struct TouchMappingInput;

// Supplied only by a program that embeds the session; this program has none.
struct EmbeddingHost {
    uint8_t netplay_active;
    // Its result becomes the session's exit code.
    int (*netplay_boot)(EmbeddingHost* host, GbaNetplayBoot* boot);
};

// What the game asks of the resize-driven view; zeroed before each call.
struct ViewRequest {
    uint8_t keep_native;
    uint8_t anchor_top;
};

// Appends `length` bytes to the text being collected for `user`.
using TextAppend = void (*)(void* user, const char* bytes, size_t length);

// The game's fixed launch description, filled once by main and read-only afterwards. Value-
// initialise it (`RunOptions options{};`): every field not set stays zero or null.
struct RunOptions {
    std::shared_ptr<EmbeddingHost> host;
    const char* title;
    const char* expected_rom_sha1;  // 40 lower-case hex digits
    uint32_t expected_rom_crc32;    // 0 = none
    const char* game_id;            // empty or null = no mods
    uint8_t extended_view_opt_in;
    uint16_t max_view_width;
    uint16_t resize_max_width;
    uint16_t resize_max_height;
    uint8_t resize_view_supported;
    uint8_t view_density_default;
    float pixel_size_mm;
    void (*view_request)(ViewRequest* request, void* user);
    uint8_t suspend_offered;
    uint8_t host_window_option;
    uint8_t host_window_flag;
    uint8_t fps_readout_default;
    uint8_t assist_offered;
    uint8_t assist_default;
    uint8_t replay_capture_default;
    uint8_t fast_forward_default;
    uint8_t state_slots;      // 0 means 9, above 10 means 10
    uint8_t rewind_seconds;   // 0 = no rewind
    uint8_t rewind_interval;  // frames; 0 means 1
    void (*install_extended_view)(uint32_t left_margin, uint32_t right_margin);
    int (*frame_callback)(const GameFrameInfo* frame);
    uint16_t (*touch_provider)(const TouchMappingInput* input);  // 10-bit active-low key mask
    uint32_t touch_claims;
    int32_t onscreen_pad_default;  // -1 = automatic
    void (*host_overlay)(HostOverlay* overlay);
    bool (*tcp_command)(const char* line, TextAppend append, void* user);
    void (*diagnostics_json)(TextAppend append, void* user);
    uint8_t solar_sensor;
    int (*solar_brightness)();
    const RecompRuntimeUiItem* menu_items;
    uint64_t menu_item_count;
    int (*menu_get)(const char* key, int* out);
    int (*menu_set)(const char* key, int value);
    int (*menu_action)(const char* key);
    int (*menu_enabled)(const char* key);
    int (*menu_get_text)(const char* key, char* buffer, size_t size);
    int (*menu_set_text)(const char* key, const char* text);
    uint8_t menu_flag;
    float gyro_calibration;  // non-finite or not above 0 means 1.0
    const char* region;
    const char* config_name;
    // Null means "config.ini", "keybinds.ini", "rom.cfg" and "bios.cfg".
    const char* launcher_config_file;
    const char* launcher_keybinds_file;
    const char* launcher_rom_file;
    const char* launcher_bios_file;
    // Read only by the launcher's pre-boot step.
    const char* launcher_save_path;
    uint8_t launcher_rom_patching;
    const char* launcher_patch_note;
    const char* launcher_rom_sha1;
    const char* launcher_patched_rom_sha1;
    uint8_t view_mode_fixed;
    uint8_t view_mode_adaptive;
    uint8_t gyro_menu;
    // Read only by the launcher's pre-boot step.
    uint8_t launcher_sharp_filter_offered;
    uint8_t launcher_sharp_filter_default;
    uint8_t launcher_affine_filter_offered;
    uint8_t launcher_affine_filter_default;
    uint16_t launcher_widescreen_width;
    const char* const* launcher_view_mode_labels;
    const uint16_t* launcher_view_mode_widths;
    int32_t launcher_view_mode_count;
    const char* launcher_box_art;
};

}  // namespace kelvarune
