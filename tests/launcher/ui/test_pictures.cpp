// Which pictures the launcher loads for a model and its profile, and which controller pictures
// bring their own alpha.
#include "launcher/ui/widgets/launcher_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/model_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune::launcher::picture_names;
using kelvarune::launcher::PictureNames;
using kelvarune::launcher::tga_has_alpha;

// Puts the names in a fixed order, which the expected lists below follow: box art, the three pads,
// brand, wordmark.
std::vector<std::string> all(const PictureNames& n) {
    return {n.boxart, n.pad, n.pad_analog, n.pad_digital, n.brand, n.wordmark};
}

TEST(LauncherPictures, TheProfileNamesThePicturesAndDefaultsFillTheGaps) {
    auto gba = model_test::gba_model();
    EXPECT_EQ(all(picture_names(gba.get())),
              (std::vector<std::string>{"assets/img/boxart.tga", "assets/img/pad_gba.tga", "", "", "assets/img/brand_mark.tga",
                                        ""}));

    auto bare = model_test::gba_model();
    bare->profile = nullptr;
    // A box art path from the model is used as it stands, while a profile's bare file name gets
    // "assets/img/" in front, as word.tga does below.
    bare->boxart_path = "C:\\art\\box.png";
    EXPECT_EQ(all(picture_names(bare.get())),
              (std::vector<std::string>{"C:\\art\\box.png", "assets/img/pad.tga", "", "", "assets/img/brand_mark.tga", ""}));
    EXPECT_EQ(all(picture_names(nullptr)), (std::vector<std::string>{"assets/img/boxart.tga", "assets/img/pad.tga", "",
                                                                   "", "assets/img/brand_mark.tga", ""}));

    LauncherSystemProfile own = kSystemProfilePsx;
    own.brand_image = "";  // an empty name asks for no brand picture
    own.wordmark_image = "word.tga";
    // Null and empty differ for a profile's picture: null falls back to the default pad, whereas
    // the empty brand name loads nothing. For the model's box art, an empty path also means the
    // default.
    own.pad_image = nullptr;
    auto psx = model_test::gba_model();
    psx->profile = &own;
    psx->boxart_path = "";
    const PictureNames n = picture_names(psx.get());
    EXPECT_EQ(n.boxart, "assets/img/boxart.tga");
    EXPECT_EQ(n.pad, "assets/img/pad.tga");
    EXPECT_EQ(n.brand, "");
    EXPECT_EQ(n.wordmark, "assets/img/word.tga");
}

TEST(LauncherPictures, OnlyAWhole32BitTgaHeaderKeepsItsOwnAlpha) {
    kvtest::ScratchDir dir;
    // A TGA header is 18 bytes long, and byte 16 holds the bits per pixel.
    std::string header(18, '\0');
    header[2] = 2;  // uncompressed true colour
    std::string rgba = header;
    rgba[16] = 32;
    std::string rgb = header;
    rgb[16] = 24;
    struct Case {
        const char* name;
        std::string bytes;
        bool alpha;
    };
    // The 17-byte file still contains the depth byte with 32 in it, yet is refused because the
    // header isn't whole. The header without pixels is accepted, so only the header counts.
    const Case cases[] = {
        {"rgba.tga", rgba + std::string(4, '\xFF'), true},
        {"header_only.tga", rgba, true},
        {"rgb.tga", rgb + std::string(3, '\xFF'), false},
        {"short.tga", rgba.substr(0, 17), false},
        {"empty.tga", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tga_has_alpha(dir.write(c.name, c.bytes).c_str()), c.alpha) << c.name;
    // A file that can't be opened and a null path both answer false, like a picture without alpha.
    EXPECT_FALSE(tga_has_alpha(dir.file("missing.tga").c_str()));
    EXPECT_FALSE(tga_has_alpha(nullptr));
}

}  // namespace
