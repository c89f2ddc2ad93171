#pragma once
// What the setup wizard's two pages share: the frame's facts and the rows both pages draw.
#include <imgui.h>

#include "host/menu/launcher_theme.h"
#include "launcher/ui/setup/setup_wizard.h"

struct LauncherModel;

namespace kelvarune::launcher::setup {

// One frame's facts, worked out once before a page is drawn.
struct Page {
    LauncherModel* m;
    const LauncherTheme& t;
    SetupKind kind;
    const char* game;  // the game title, or "this game"
    const char* word;  // the media word, "ROM" when unset
};

void gap(float height);
void heading(const char* text, const Page& p);
void note(const char* text, const Page& p);
// "OK" in the success colour or "Needed" in the warning colour, then the path (or `empty`)
// shortened from the left to `path_width`, then the button; true when the button is pressed.
// The path is muted while unset unless `plain_empty`.
struct FileRow {
    bool ok;
    const char* path;
    const char* empty;
    float path_width;
    bool plain_empty;
    const char* button;
    ImVec2 button_size;
};
bool file_row(const FileRow& row, const Page& p);
// A text that opens `url` in the system browser, the address as its tooltip.
void web_link(const char* label, const char* url, const Page& p);
// The model's info and error texts, then the gap above the buttons.
void messages(const Page& p);
// The Quit button that ends the launcher.
void quit_button(const Page& p);

void draw_toolchain_page(const Page& p);
void draw_media_page(const Page& p);

}  // namespace kelvarune::launcher::setup
