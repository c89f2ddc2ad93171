#pragma once
// What plugs into the console: memory cards, the multitap, controller-pak ports with a Transfer
// Pak, the virtual stylus, the light gun, the battery save, MSU-1 music, the solar sensor, an HD
// texture pack, the audio device and the game password. Only the solar sensor and the battery
// save are offered in this program; the rest serve the other consoles of the shared launcher.
#include "launcher/launcher_model.h"

extern "C" {

// Memory cards, slots 0 and 1.
int launcher_model_memcard_blocks_used(LauncherModel* m, int slot);
void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path);
void launcher_model_toggle_memcard(LauncherModel* m, int slot);
void launcher_model_new_memcard(LauncherModel* m, int slot, const char* path);

// Players and the multitap.
int launcher_model_multitap_available(const LauncherModel* m);
int launcher_model_multitap_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap(LauncherModel* m);
int launcher_model_multitap_analog_available(const LauncherModel* m);
int launcher_model_multitap_analog_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap_analog(LauncherModel* m);
int launcher_model_visible_player_count(const LauncherModel* m);
// 2..8 seats: the service's limit for a LAN or online room when it gives one, else the players.
int launcher_model_netplay_room_max_players(const LauncherModel* m, int lan);

// Virtual stylus.
int launcher_model_virtual_stylus_available(const LauncherModel* m);
int launcher_model_virtual_stylus_enabled(const LauncherModel* m);
void launcher_model_toggle_virtual_stylus(LauncherModel* m);

// Controller-pak ports and the Transfer Pak.
int launcher_model_pak_ports(const LauncherModel* m);
void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* m, int port);
int launcher_model_tpak_enabled(const LauncherModel* m, int port);
void launcher_model_toggle_tpak(LauncherModel* m, int port);
int lm_inspect_tpak(LauncherModel* m, int port);

// Sound, battery save, MSU-1, solar sensor, HD pack.
void launcher_model_set_audio_device(LauncherModel* m, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* m);
void launcher_model_import_sram(LauncherModel* m, const char* path);
void launcher_model_clear_sram(LauncherModel* m);
void launcher_model_toggle_msu1(LauncherModel* m);
void launcher_model_set_msu1_dir(LauncherModel* m, const char* path);
void launcher_model_set_solar_zip(LauncherModel* m, const char* text);
void launcher_model_set_solar_country(LauncherModel* m, const char* text);
void launcher_model_set_solar_source(LauncherModel* m, int n);
void launcher_model_set_solar_manual_step(LauncherModel* m, int n);
void launcher_model_set_solar_full_sun(LauncherModel* m, int n);
void launcher_model_toggle_hdpack(LauncherModel* m);
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path);

// Light gun.
void launcher_model_toggle_zapper_mouse(LauncherModel* m);
void launcher_model_toggle_zapper_crosshair(LauncherModel* m);

// Game password.
void launcher_model_password_commit(LauncherModel* m, const char* text);

}  // extern "C"
