#pragma once
// The game card, the saves card and the controller-pak cards beyond their registry entries: the
// parts other screens reuse and the sizes the cards work out.
#include <imgui.h>

#include "host/menu/launcher_theme.h"
#include "launcher/platform/launcher_gl.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The game card as a child "game"; it sizes itself to its content unless `fill`.
void draw_game_panel(LauncherModel* model, const LauncherTheme& theme, bool fill);
// Height the card keeps for everything but the box art this frame.
float game_card_reserve(const LauncherModel* model);
// The art's height in a card `visible_h` high, or 0 when too little room is left for it.
float game_art_height(float visible_h, float reserve);
// The box art's drawn size at `art_h`, narrowed to `avail` with its aspect kept.
ImVec2 boxart_size(const LauncherTexture& art, float art_h, float avail);

// The game-file picker's patterns: the profile's; none means any file.
struct MediaPatterns {
    const char* const* list = nullptr;
    int count = 0;
    const char* label = "";
};
MediaPatterns media_picker_patterns(const LauncherModel* model);

// The disc verdict, the disc selector and the checklist, `width` wide.
void draw_verdict_block(LauncherModel* model, const LauncherTheme& theme, float width);
// The verdict headline of the selected disc: its words, picture and colour.
struct VerdictLook {
    const char* headline;
    const LauncherTexture* picture;
    LauncherColor colour;
};
VerdictLook verdict_look(const LauncherModel* model, const LauncherTheme& theme);

// The password row and the battery-save row.
void draw_save_row(LauncherModel* model, const LauncherTheme& theme);
// Whether the configuration offers a battery save or a password for this game.
bool battery_save_offered(const LauncherModel* model);
bool password_offered(const LauncherModel* model);

}  // namespace kelvarune::launcher
