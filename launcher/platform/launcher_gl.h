#pragma once
#include <stdint.h>

// Pictures for the launcher: files decoded to 8-bit RGBA and uploaded as OpenGL textures, with an
// optional colour key that makes a flat background transparent. A missing or undecodable file
// gives an all-zero texture; the screens then draw nothing in its place.
extern "C" {

typedef struct LauncherTexture {
    uint32_t id;  // GL texture name; 0 = none
    int32_t width;
    int32_t height;
} LauncherTexture;

// The decoded pixels, or null for an empty path, a failed decode or a non-positive size.
unsigned char* launcher_image_load_rgba(const char* path, int* out_width, int* out_height);
void launcher_image_free(unsigned char* pixels);

void launcher_texture_load(LauncherTexture* out, const char* path);
// A negative tolerance counts as 0.
void launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int tolerance);
void launcher_texture_free(LauncherTexture* texture);

}

namespace kelvarune::launcher {

// Clears the alpha of every pixel whose R, G and B each lie within `tolerance` of the first
// pixel's (the first pixel always); other alphas stay as they are.
void apply_colorkey(uint8_t* rgba, int width, int height, int tolerance);

}  // namespace kelvarune::launcher
