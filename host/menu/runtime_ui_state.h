#pragma once
// The menu record behind the flat interface, and the page walk that the model and both
// renderers share.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/menu/runtime_ui.h"

struct RecompRuntimeUi {
    RecompRuntimeUiParams params;
    char** sections;
    uint64_t section_count;
    uint64_t section_index;
    uint64_t cursor;
    uint32_t open;
    uint32_t in_section;
    char folder_path[192];
    uint64_t folder_depth;
    uint64_t folder_cursors[8];
    int32_t status_frames;
    float status_fraction;
    char status_text[48];
    // Handed over by the standard catalogue, freed on destroy.
    RecompRuntimeUiItem* owned_items;
    const char** owned_view_labels;
    int32_t* owned_view_values;
    const char** owned_prompts;
    const char** confirm_prompts;  // per item: prompt of a two-press action, or null
    const RecompRuntimeUiItem* pending_confirm;
    int32_t text_active;
    char text_buffer[128];
    float backdrop_dim;
    float backdrop_opacity;
    char toast_title[96];
    char toast_body[320];
};

namespace kelvarune::menu {

constexpr uint64_t kMaxFolderDepth = 8;
constexpr size_t kPagePathMax = 255;
constexpr int32_t kPromptFrames = 180;
constexpr int32_t kResultFrames = 90;

// One entry of the current page: an item, or a folder named by `folder`[0, `folder_len`).
struct PageEntry {
    const RecompRuntimeUiItem* item;
    const char* folder;
    size_t folder_len;
};

// Section path of an item: "Settings" for null or empty; null when the path is invalid.
const char* item_path(const RecompRuntimeUiItem& item);
// The current page's path (section, then "/" and the folder path); false for a bad section.
bool page_path(const RecompRuntimeUi* ui, char (&out)[kPagePathMax + 1]);
uint64_t page_entry_count(const RecompRuntimeUi* ui);
bool page_entry(const RecompRuntimeUi* ui, uint64_t index, PageEntry* out);

// Copies `text` (null = empty) into a fixed buffer, truncated and terminated.
template <size_t N>
void copy_text(char (&dest)[N], const char* text) {
    const size_t n = text ? strnlen(text, N - 1) : 0;
    if (n) std::memcpy(dest, text, n);
    dest[n] = '\0';
}

void show_status(RecompRuntimeUi* ui, const char* text, int32_t frames);
bool same_key(const RecompRuntimeUiItem* a, const RecompRuntimeUiItem* b);

}  // namespace kelvarune::menu

