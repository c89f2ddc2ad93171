// The colour key that turns a picture's flat background transparent, and image loading that
// tolerates absent and broken files.
#include "launcher/platform/launcher_gl.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/files/scratch_dir.h"

namespace {

using kelvarune::launcher::apply_colorkey;

// Background (10, 20, 30), then pixels at channel distances 0, 2 and 3 from it, one of them half
// transparent already.
std::vector<uint8_t> fixture() {
    return {10, 20, 30, 255,  10, 20, 30, 200,  12, 18, 30, 255,  10, 20, 33, 128,  200, 0, 0, 255, 10, 20, 30, 77};
}

std::vector<uint8_t> alphas(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> a;
    for (size_t i = 3; i < rgba.size(); i += 4) a.push_back(rgba[i]);
    return a;
}

TEST(LauncherColorKey, ClearsPixelsWithinTheToleranceOfTheFirst) {
    const struct {
        int tolerance;
        std::vector<uint8_t> want;
    } kCases[] = {
        {0, {0, 0, 255, 128, 255, 0}},
        {2, {0, 0, 0, 128, 255, 0}},
        {3, {0, 0, 0, 0, 255, 0}},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> pixels = fixture();
        apply_colorkey(pixels.data(), 3, 2, c.tolerance);
        EXPECT_EQ(alphas(pixels), c.want) << "tolerance " << c.tolerance;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % 4 != 3) {
                EXPECT_EQ(pixels[i], fixture()[i]) << "colour byte " << i;
            }
        }
    }
}

TEST(LauncherImages, AbsentOrBrokenFilesGiveNoPixels) {
    kvtest::ScratchDir dir;
    const std::string broken = dir.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    for (const std::string& path : {std::string(), dir.file("missing.png"), broken}) {
        int w = -1;
        int h = -1;
        EXPECT_EQ(launcher_image_load_rgba(path.c_str(), &w, &h), nullptr) << path;
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    EXPECT_EQ(launcher_image_load_rgba(nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
