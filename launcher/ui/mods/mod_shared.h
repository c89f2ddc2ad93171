#pragma once
// What the packages and features tabs of the mods view share: the provider's archive texts and
// install button, the search rule, links and the author line.
#include <string>

#include "host/menu/launcher_theme.h"
#include "mods/mod_provider.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The provider offers features: every operation the features tab calls (choices are optional).
bool mod_features_supported(const RecompLauncherCModProvider& provider);

// The package archive's extension and its picker label, or this launcher's own when unset.
const char* mod_archive_extension(const RecompLauncherCModProvider& provider);
const char* mod_archive_label(const RecompLauncherCModProvider& provider);

// "Install <extension>": asks for an archive and hands the chosen path to the provider.
void draw_mod_install_button(LauncherModel* model);

// Whether `query` occurs in `text` as one piece, ASCII letters compared without case; an empty
// query is found everywhere.
bool mod_search_hit(const char* query, const std::string& text);

// The model's mods status line, for every mod screen and the footer.
void mod_set_status(LauncherModel* model, const char* text);

// A clickable text in the accent colour that opens `url` in the system browser; only web links
// are opened, since the texts come from mod packages (anything else is logged and left).
void draw_mod_link(const char* label, const char* url, const LauncherTheme& theme);
// "Source: " and the link, when `url` is not empty.
void draw_mod_source(const char* label, const char* url, const LauncherTheme& theme);

// "by: " and the author text, with every occurrence of a link's text drawn as that link.
void draw_linkified_mod_author(const char* author, const RecompLauncherCModAuthorLink* links, int count,
                               const LauncherTheme& theme);

}  // namespace kelvarune::launcher
