/*
 * Runs one launcher session from entry to result. A pending netplay record bypasses the window
 * altogether; otherwise the saved window size, settings and key bindings are gathered into a
 * model, the screens run over it, and the size and settings are stored again. The screens' outcome
 * is then translated into the caller's result codes. A relaunch also leaves the executable's path
 * in a file-level buffer, which the caller fetches with a second call.
 */
#include "launcher/boot/run_window.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/binds/launcher_binds.h"
#include "launcher/boot/launcher_window_file.h"
#include "launcher/boot/netplay_handoff.h"
#include "launcher/boot/settings_catalogue.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_audio_devices.h"
#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/platform/launcher_files.h"
#include "launcher/ui/frame/launcher_backend.h"

namespace {

using namespace kelvarune::launcher;

// Shared between a run and recomp_launcher_relaunch_exe; an empty string means the last run did
// not end in a relaunch.
char g_last_relaunch_exe[512];

const char* text_or(const char* text, const char* fallback) { return text && text[0] ? text : fallback; }

int netplay_handoff(const char* record, RecompLauncherCSettings* settings, const RecompLauncherCConfig* config,
                    const char* initial_rom, char* launch_path, size_t launch_path_size) {
    NetplayHandoff handoff{};
    handoff.record_path = record;
    handoff.ops = netplay_handoff_ops(config ? config->netplay : nullptr);
    handoff.mods = config ? config->mod_provider : nullptr;
    handoff.rom_path = initial_rom;
    handoff.settings = settings;
    handoff.launch_path = launch_path;
    handoff.launch_path_size = launch_path_size;
    // The hand-off's 0 and 1 go back to the caller unchanged and coincide with kLauncherRunPlay
    // and kLauncherRunQuit.
    return run_netplay_handoff(handoff);
}

// The model is large; it lives for one run on the heap rather than on the main thread's stack.
std::unique_ptr<LauncherModel> build_model(LauncherPlatform* platform, RecompLauncherCSettings* settings,
                                           const RecompLauncherCConfig* config, const char* initial_rom) {
    auto model = std::make_unique<LauncherModel>();
    // Clearing the model by bytes requires LauncherModel to stay free of members with
    // constructors, such as std::string.
    std::memset(model.get(), 0, sizeof(LauncherModel));
    if (config) {
        launcher_platform_set_icon(platform, config->window_icon);
        // Must come before launcher_model_init, which takes these settings. In resume mode the
        // caller's settings are used as they were passed.
        if (!config->resume_mode) launcher_settings_load(settings, config);
    }
    launcher_model_init(model.get(), settings, config, initial_rom);
    // The system's devices are asked for only when the model came out of its initialisation
    // without a list.
    if (config && config->audio_device_offered && model->audio_device_count == 0) {
        const AudioDeviceList devices = launcher_audio_output_devices();
        model->audio_devices = devices.names;
        model->audio_device_count = devices.count;
    }
    launcher_binds_load(model.get(), config ? config->config_path : nullptr, config ? config->keybinds_path : nullptr);
    return model;
}

// The screens' numbers differ from the caller's: 1 becomes kLauncherRunPlay (0), 3 becomes
// kLauncherRunRelaunch (3), and anything else, 0 included, becomes kLauncherRunQuit (1).
int finish(int outcome, const LauncherModel& model, RecompLauncherCSettings* settings, const char* initial_rom,
           char* launch_path, size_t launch_path_size) {
    if (outcome != 1 && outcome != 3) {
        // A session block left in the settings would otherwise survive a quit.
        if (settings) std::memset(settings->netplay_launch, 0, sizeof(settings->netplay_launch));
        return kLauncherRunQuit;
    }
    if (launch_path && launch_path_size) {
        const char* rom = launcher_model_effective_rom_path(&model);
        // Falls back from the model's ROM to the one passed in, then to an empty string, so
        // launch_path never keeps older text.
        launcher_text_set(launch_path, launch_path_size, text_or(rom, text_or(initial_rom, "")));
    }
    if (outcome == 1) return kLauncherRunPlay;
    launcher_text_set(g_last_relaunch_exe, model.prepared_path);
    return kLauncherRunRelaunch;
}

}  // namespace

extern "C" {

int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings, const RecompLauncherCConfig* config,
                               const char*, const char* initial_rom, char* launch_path, size_t launch_path_size) {
    // Cleared before any early return, so a path from an earlier run is not reported again.
    g_last_relaunch_exe[0] = '\0';
    if (launcher_file_picker_selftest()) return kLauncherRunNone;
    const char* record = std::getenv("RECOMP_NETPLAY_LAUNCH");
    if (record && record[0]) {
        // Copied first, because unsetenv may invalidate the pointer from getenv. The variable is
        // removed so that a later run, or a child process inheriting the environment, does not
        // take the same record again.
        const std::string kept(record);
        unsetenv("RECOMP_NETPLAY_LAUNCH");
        return netplay_handoff(kept.c_str(), settings, config, initial_rom, launch_path, launch_path_size);
    }
    launcher_boot_timing_mark("lks:run_window:enter");
    const std::string size_file = launcher_window_file(config ? config->config_path : nullptr);
    const LauncherWindowSize size = read_launcher_window_file(size_file);
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, text_or(title, "Launcher"), size.width, size.height)) return kLauncherRunNone;
    std::unique_ptr<LauncherModel> model = build_model(&platform, settings, config, initial_rom);
    // Taken after loading and before the screens run, so the save below receives both the old and
    // the new settings.
    const RecompLauncherCSettings snapshot = model->settings;
    launcher_boot_timing_mark("lks:model+binds_ready");
    LauncherTheme theme{};
    launcher_theme_by_name(&theme, config ? config->system_id : nullptr);
    const int outcome = launcher_backend_run(&platform, model.get(), theme);
    // The size is read from the platform before it is closed, and is stored whether the user
    // played or quit.
    write_launcher_window_file(size_file, platform.logical_w, platform.logical_h);
    launcher_platform_close(&platform);
    launcher_boot_timing_mark("lks:platform_closed");
    // Commit passes the model's choices to the caller's settings before finish, which may clear
    // the netplay block in them.
    launcher_model_commit(model.get(), settings);
    launcher_settings_save(&model->settings, &snapshot, config);
    return finish(outcome, *model, settings, initial_rom, launch_path, launch_path_size);
}

int recomp_launcher_relaunch_exe(char* buffer, size_t size) {
    // On 0 the buffer is left untouched.
    if (!buffer || size == 0 || !g_last_relaunch_exe[0]) return 0;
    launcher_text_set(buffer, size, g_last_relaunch_exe);
    return 1;
}

void recomp_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(preserve == 0); }
}
