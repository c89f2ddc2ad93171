#pragma once
#include <string>

#include "launcher/platform/launcher_gl.h"

struct LauncherModel;

// The pictures the screens draw, loaded once per launcher run; a picture that cannot be loaded
// keeps id 0 and its users draw nothing for it.
namespace kelvarune::launcher {

extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_tpak;
extern LauncherTexture g_cart[5];
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

// The data-file names of the pictures the model and its profile ask for, before `asset` resolves
// them; an empty name loads nothing.
struct PictureNames {
    std::string boxart;
    std::string pad;
    std::string pad_analog;
    std::string pad_digital;
    std::string brand;
    std::string wordmark;
};
PictureNames picture_names(const LauncherModel* model);

// Whether the file starts with a whole TGA header saying 32 bits per pixel: such a picture brings
// its own alpha, any other is colour-keyed on its top-left pixel.
bool tga_has_alpha(const char* path);

// Loads every picture and the flag sheet (GL context current).
void load_pictures(const LauncherModel* model);
void free_pictures();

}  // namespace kelvarune::launcher
