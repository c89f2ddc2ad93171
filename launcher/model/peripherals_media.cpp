// The audio device, the battery save, MSU-1 music, the solar sensor, the HD pack and the light
// gun. A battery save the user brings in replaces the old one only whole and only when it has
// the save's size; the old one stays beside it as ".bak".
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"

using namespace launcher_model_detail;

namespace {

// The sizes of the cartridge's save chips: EEPROM 512 B and 8 KiB, SRAM 32 KiB, Flash 64 and
// 128 KiB. Without a current save, a file of another size cannot be one.
constexpr size_t kSaveSizes[] = {512, 8192, 32768, 65536, 131072};

// Only an exact match counts; a save with a header or trailing bytes is refused.
bool is_save_size(size_t n) {
    for (size_t s : kSaveSizes) {
        if (s == n) return true;
    }
    return false;
}

// The current save copied to its ".bak"; true when there is none to keep.
bool back_up_save(const std::string& save, bool* had_save) {
    std::vector<uint8_t> old;
    *had_save = lm_read_whole_file(save.c_str(), &old);
    // With no old save nothing is written and the answer is still true, so the caller must look at
    // had_save before it speaks of a copy.
    return !*had_save || lm_write_user_file(save + ".bak", old, nullptr);
}

// The format attribute lets the compiler check the arguments against the format string. It sits on
// a separate declaration because GCC does not take it in this position on a definition.
void set_status(char (&field)[kLauncherTextSize], const char* format, ...) __attribute__((format(printf, 2, 3)));
void set_status(char (&field)[kLauncherTextSize], const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The field is passed as a reference to an array, so sizeof gives its full capacity and not
    // the size of a pointer.
    vformat(field, sizeof field, format, args);
    va_end(args);
}

bool has_save_path(const LauncherModel* m) { return m && m->sram_path && *m->sram_path; }

// Blanks and tabs off both ends, then at most the field's size minus one.
template <size_t N> void set_trimmed(char (&field)[N], const char* text) {
    // A string_view must not be built from a null pointer, so null is treated as empty text.
    std::string_view t = text ? text : "";
    const size_t first = t.find_first_not_of(" \t");
    // For two blanks, "98101" and a tab, first is 2 and the last kept index is 6, so 5 characters
    // remain. Text of blanks alone has no first index and becomes empty; substr would throw on
    // npos.
    t = first == std::string_view::npos ? std::string_view() : t.substr(first, t.find_last_not_of(" \t") - first + 1);
    // The view has no terminator at its own end, so it is copied into a string before it goes on
    // as a C string.
    launcher_text_set(field, std::string(t).c_str());
}

// The two member pointers let the mouse and the crosshair share one rule. The flag in the model
// flips between 0 and 1; the override in the settings is written as 1 or -1, never 0, and only
// when bindings are kept in the settings.
void toggle_gun_flag(LauncherModel* m, uint8_t LauncherModel::*flag, int32_t RecompLauncherCSettings::*override_field) {
    if (!gated(m, &LauncherModel::zapper_offered)) return;
    m->*flag = m->*flag ? 0 : 1;
    if (m->bindings_in_settings) m->settings.*override_field = m->*flag ? 1 : -1;
}

}  // namespace

extern "C" {

void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
    if (m) launcher_text_set(m->settings.audio_device, name);
}

const char* launcher_model_audio_device_label(const LauncherModel* m) {
    const char* name = read(m).settings.audio_device;
    return name[0] ? name : "(system default)";
}

// Reading and size checks come before the first write, so a refused file leaves both the save and
// its backup alone. Because the incoming bytes are already in memory, the ".bak" itself can be
// imported: it is then overwritten with the current save, and the two trade places.
void launcher_model_import_sram(LauncherModel* m, const char* path) {
    if (!has_save_path(m) || !path || !*path) return;
    const std::string save = m->sram_path;
    std::vector<uint8_t> incoming;
    if (!lm_read_whole_file(path, &incoming)) {
        set_status(m->error_text, "Save not imported: %s could not be read.", path);
        return;
    }
    std::vector<uint8_t> current;
    const bool had = lm_read_whole_file(save.c_str(), &current);
    // An existing save sets the exact size, so a 65536-byte file cannot replace a 32768-byte save
    // although both are known sizes. The list decides only when there is no current save to
    // compare with.
    if (had ? incoming.size() != current.size() : !is_save_size(incoming.size())) {
        if (had) {
            set_status(m->error_text, "Save not imported: the file is %zu bytes, this game's save is %zu bytes.",
                       incoming.size(), current.size());
        } else {
            set_status(m->error_text, "Save not imported: %zu bytes is not the size of a Game Boy Advance save.",
                       incoming.size());
        }
        return;
    }
    std::string error;
    // The backup must succeed before the save is touched. It holds the bytes read for the size
    // check and replaces an earlier ".bak", so only one previous save is kept.
    if (had && !lm_write_user_file(save + ".bak", current, &error)) {
        set_status(m->error_text, "Save not imported: the backup could not be written (%s).", error.c_str());
        return;
    }
    if (!lm_write_user_file(save, incoming, &error)) {
        set_status(m->error_text, "Save not imported: %s.", error.c_str());
        return;
    }
    // An error from an earlier attempt is cleared only now, once the new save is in place.
    m->error_text[0] = '\0';
    if (had) {
        set_status(m->info_text, "Save imported. The previous save is kept as %s.bak.", save.c_str());
    } else {
        set_status(m->info_text, "Save imported.");
    }
}

// The save is removed only after its copy has been written; a failed copy stops the call with the
// save still there. When no save was found, neither the files nor the messages change.
void launcher_model_clear_sram(LauncherModel* m) {
    if (!has_save_path(m)) return;
    const std::string save = m->sram_path;
    bool had = false;
    if (!back_up_save(save, &had)) {
        set_status(m->error_text, "Save not cleared: the backup %s.bak could not be written.", save.c_str());
        return;
    }
    if (!had) return;
    std::remove(save.c_str());
    m->error_text[0] = '\0';
    set_status(m->info_text, "Save cleared. A copy is kept as %s.bak.", save.c_str());
}

void launcher_model_toggle_msu1(LauncherModel* m) {
    if (gated(m, &LauncherModel::msu1_offered)) toggle(m->settings.msu1_enabled);
}

// Unlike the toggle, the folder is stored whether or not the feature is offered. The HD pack
// folder follows the same rule.
void launcher_model_set_msu1_dir(LauncherModel* m, const char* path) {
    if (m) launcher_text_set(m->settings.msu1_dir, path);
}

void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
    if (gated(m, &LauncherModel::solar_offered)) set_trimmed(m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
    if (gated(m, &LauncherModel::solar_offered)) set_trimmed(m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel* m, int n) {
    // Any non-zero choice is stored as 1, so the setting holds only two values.
    if (gated(m, &LauncherModel::solar_offered)) m->settings.solar_source = n ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* m, int n) {
    if (gated(m, &LauncherModel::solar_offered)) m->settings.solar_manual_step = clamp(n, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* m, int n) {
    // Out-of-range values move to the nearer end: 250 is stored as 300 and 1500 as 1200.
    if (gated(m, &LauncherModel::solar_offered)) m->settings.solar_full_sun = clamp(n, 300, 1200);
}

void launcher_model_toggle_hdpack(LauncherModel* m) {
    if (gated(m, &LauncherModel::hdpack_offered)) toggle(m->settings.hdpack_enabled);
}

void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path) {
    if (m) launcher_text_set(m->settings.hdpack_dir, path);
}

void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
    toggle_gun_flag(m, &LauncherModel::zapper_mouse, &RecompLauncherCSettings::zapper_mouse_override);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
    toggle_gun_flag(m, &LauncherModel::zapper_crosshair, &RecompLauncherCSettings::zapper_crosshair_override);
}

}  // extern "C"
