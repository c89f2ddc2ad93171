/*
 * Turns picture files into OpenGL textures. The file is decoded to RGBA in memory, near-background
 * pixels are made transparent if a colour key is asked for, and the result is uploaded, after
 * which the decoded pixels are freed. Loading and freeing textures need the GL context current on
 * the calling thread.
 */
#include "launcher/platform/launcher_gl.h"

#include <GL/gl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>

namespace kelvarune::launcher {

void apply_colorkey(uint8_t* rgba, int width, int height, int tolerance) {
    if (!rgba || width <= 0 || height <= 0) return;
    const uint8_t key[3] = {rgba[0], rgba[1], rgba[2]};
    const size_t count = static_cast<size_t>(width) * height;
    for (uint8_t* p = rgba; p != rgba + count * 4; p += 4) {
        int spread = 0;
        // The largest channel difference decides. With key (255, 0, 255) and tolerance 8, (250, 6,
        // 255) has spread 6 and turns transparent; (240, 0, 255) has spread 15 and stays.
        for (int c = 0; c < 3; ++c) spread = std::max(spread, std::abs(p[c] - key[c]));
        if (spread <= tolerance) p[3] = 0;
    }
}

}  // namespace kelvarune::launcher

namespace {

// tolerance < 0: no keying.
void load_impl(LauncherTexture* out, const char* path, int tolerance) {
    // The target is overwritten without deleting a texture it may hold, so free that one first.
    if (!out) return;
    *out = LauncherTexture{};
    int w = 0;
    int h = 0;
    unsigned char* pixels = launcher_image_load_rgba(path, &w, &h);
    if (!pixels) return;
    if (tolerance >= 0) kelvarune::launcher::apply_colorkey(pixels, w, h, tolerance);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only level 0 is uploaded; GL's default minifying filter expects mipmaps and would leave the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Leaves no 2D texture bound; an earlier binding is not restored.
    glBindTexture(GL_TEXTURE_2D, 0);
    launcher_image_free(pixels);
    *out = {id, w, h};
}

}  // namespace

extern "C" unsigned char* launcher_image_load_rgba(const char* path, int* out_width, int* out_height) {
    if (out_width) *out_width = 0;
    if (out_height) *out_height = 0;
    if (!path || !*path || !out_width || !out_height) return nullptr;
    int w = 0;
    int h = 0;
    int channels = 0;
    // The 4 forces RGBA whatever the file holds; `channels` receives the file's own count and is
    // not used.
    unsigned char* pixels = stbi_load(path, &w, &h, &channels, 4);
    if (pixels && (w <= 0 || h <= 0)) {
        stbi_image_free(pixels);
        pixels = nullptr;
    }
    if (pixels) {
        *out_width = w;
        *out_height = h;
    }
    return pixels;
}

extern "C" void launcher_image_free(unsigned char* pixels) { stbi_image_free(pixels); }

extern "C" void launcher_texture_load(LauncherTexture* out, const char* path) { load_impl(out, path, -1); }

extern "C" void launcher_texture_load_colorkey(LauncherTexture* out, const char* path, int tolerance) {
    // Raising a negative tolerance to 0 matters because load_impl() reads it as "no keying".
    load_impl(out, path, tolerance < 0 ? 0 : tolerance);
}

extern "C" void launcher_texture_free(LauncherTexture* texture) {
    if (!texture || texture->id == 0) return;
    const GLuint id = texture->id;
    glDeleteTextures(1, &id);
    // With the name cleared, freeing the same struct again does nothing.
    texture->id = 0;
}
