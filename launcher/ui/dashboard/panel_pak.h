#pragma once
// The accessories a controller-pak port can hold, the combo that picks one, and the cards of the
// ports that hold a Transfer Pak.
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

struct PakKind {
    int kind;
    const char* label;
    void (*body)(LauncherModel* model, const LauncherTheme& theme, int port);  // null: nothing to show
};

// The kinds in the order the combo lists them; a port's kind is its index here.
extern const PakKind kPakKinds[2];
int pak_kind(const LauncherModel* model, int port);

void pak_kind_picker(LauncherModel* model, int port, float width);
void draw_pak_card(LauncherModel* model, const LauncherTheme& theme, int port, float width);
void pak_body_transfer(LauncherModel* model, const LauncherTheme& theme, int port);

}  // namespace kelvarune::launcher
