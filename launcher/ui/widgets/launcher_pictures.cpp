/*
 * Chooses a file name for each global texture, loads the lot, and frees them together.
 * picture_names turns the model and its profile into names with fallbacks; load_pictures resolves
 * these through `asset` and fills the globals. An empty name given to load_named is skipped,
 * leaving that texture as it was.
 */
#include "launcher/ui/widgets/launcher_pictures.h"

#include <cstdio>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/platform/recomp_emoji.h"
#include "launcher/ui/widgets/launcher_assets.h"

namespace kelvarune::launcher {

LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_tpak;
LauncherTexture g_cart[5];
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

namespace {

// The order matters: entry i is loaded into g_cart[i], and the loading loop runs over exactly five
// entries.
constexpr const char* kCartFiles[] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                      "cart_green.tga"};

struct Fixed {
    LauncherTexture* texture;
    const char* name;
};

// These load whatever the model says. A new texture needs a row here and an entry in free_pictures
// as well.
constexpr Fixed kAlways[] = {
    {&g_verdict_ok, "verdict_ok.tga"},     {&g_verdict_warn, "verdict_warn.tga"},
    {&g_verdict_bad, "verdict_bad.tga"},   {&g_verdict_none, "verdict_none.tga"},
    {&g_memcard, "memcard.tga"},
};

constexpr int kPadColourKey = 24;
constexpr size_t kTgaHeader = 18;
constexpr int kTgaBitsPerPixel = 16;

// "assets/img/" + the name; nothing for a null or empty name.
std::string img(const char* name) { return name && *name ? std::string("assets/img/") + name : ""; }

void load_named(LauncherTexture& texture, const std::string& name) {
    if (!name.empty()) launcher_texture_load(&texture, asset(name.c_str()).c_str());
}

// A pad picture with its own alpha is loaded as it stands; otherwise the colour-key loader makes
// its background transparent, using kPadColourKey.
void load_pad(const std::string& name) {
    const std::string path = asset(name.c_str());
    if (tga_has_alpha(path.c_str()))
        launcher_texture_load(&g_pad, path.c_str());
    else
        launcher_texture_load_colorkey(&g_pad, path.c_str(), kPadColourKey);
}

}  // namespace

PictureNames picture_names(const LauncherModel* model) {
    const LauncherSystemProfile* p = model ? model->profile : nullptr;
    PictureNames names;
    // A path from the model is used exactly as given; only the fallback gets the "assets/img/"
    // prefix.
    names.boxart = model && model->boxart_path && *model->boxart_path ? model->boxart_path : img("boxart.tga");
    names.pad = img(p && p->pad_image ? p->pad_image : "pad.tga");
    // There is no default here: a missing profile or a null field gives an empty name, which
    // load_named skips.
    names.pad_analog = img(p ? p->pad_image_analog : nullptr);
    names.pad_digital = img(p ? p->pad_image_digital : nullptr);
    // Only null falls back to brand_mark.tga. An empty brand_image passes this test, img returns
    // "" for it, and no brand is loaded.
    names.brand = img(p && p->brand_image ? p->brand_image : "brand_mark.tga");
    names.wordmark = img(p ? p->wordmark_image : nullptr);
    return names;
}

bool tga_has_alpha(const char* path) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    unsigned char header[kTgaHeader];
    const size_t got = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    // A file shorter than 18 bytes gives a short read and counts as having no alpha.
    return got == sizeof header && header[kTgaBitsPerPixel] == 32;
}

void load_pictures(const LauncherModel* model) {
    const PictureNames names = picture_names(model);
    load_named(g_boxart, names.boxart);
    load_pad(names.pad);
    load_named(g_pad_analog, names.pad_analog);
    load_named(g_pad_digital, names.pad_digital);
    load_named(g_brand, names.brand);
    load_named(g_wordmark, names.wordmark);
    // Without pak ports the cart and tpak textures are not loaded here.
    if (launcher_model_pak_ports(model) > 0) {
        for (int i = 0; i < 5; ++i) load_named(g_cart[i], img(kCartFiles[i]));
        load_named(g_tpak, img("tpak_empty.tga"));
    }
    for (const Fixed& row : kAlways) load_named(*row.texture, img(row.name));
    recomp_emoji_set_font(asset("assets/fonts/NotoColorEmoji.ttf").c_str());
    // A missing flag sheet is not fatal, so it is only reported.
    if (!recomp_emoji_flags_load(asset("assets/img/flags.png").c_str()))
        std::fprintf(stderr, "[lks] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

void free_pictures() {
    // Every global texture must be listed, including those load_pictures may have skipped; one
    // left out would never be freed.
    LauncherTexture* order[] = {&g_boxart,       &g_pad,          &g_pad_analog,   &g_pad_digital, &g_brand,
                                &g_verdict_ok,   &g_verdict_warn, &g_verdict_bad,  &g_verdict_none, &g_memcard,
                                &g_wordmark,     &g_cart[0],      &g_cart[1],      &g_cart[2],     &g_cart[3],
                                &g_cart[4],      &g_tpak};
    for (LauncherTexture* t : order) launcher_texture_free(t);
}

}  // namespace kelvarune::launcher
