// Lifecycle, open and close, status line, two-press confirmation, backdrop and toast.
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/menu/runtime_ui_state.h"

namespace kelvarune::menu {

void show_status(RecompRuntimeUi* ui, const char* text, int32_t frames) {
    copy_text(ui->status_text, text);
    // Empty text gets no frames, which also ends the time in which a second press confirms.
    ui->status_frames = ui->status_text[0] ? frames : 0;
    ui->status_fraction = 0.0f;
}

// Compares the key text, not the addresses, so two records with equal keys count as one item; a
// null key equals an empty one.
bool same_key(const RecompRuntimeUiItem* a, const RecompRuntimeUiItem* b) {
    return std::strcmp(a->key ? a->key : "", b->key ? b->key : "") == 0;
}

}  // namespace kelvarune::menu

namespace {

using namespace kelvarune::menu;

constexpr float kInitialDim = 150.0f / 255.0f;

// Gathers the distinct first path parts in order of first appearance. Each item adds at most one
// name, so the item_count slots allocated by the creator are enough.
void collect_sections(RecompRuntimeUi* ui) {
    const RecompRuntimeUiParams& p = ui->params;
    for (uint64_t i = 0; i < p.item_count; ++i) {
        const char* path = item_path(p.items[i]);
        if (!path) continue;
        const char* slash = std::strchr(path, '/');
        // "Video/Filters" gives length 5, and the section "Video".
        const size_t len = slash ? static_cast<size_t>(slash - path) : std::strlen(path);
        bool known = false;
        // Lengths are compared first, so "Video" does not match "Videos" and memcmp stays inside
        // both strings.
        for (uint64_t s = 0; s < ui->section_count && !known; ++s)
            known = std::strlen(ui->sections[s]) == len && std::memcmp(ui->sections[s], path, len) == 0;
        if (known) continue;
        char* name = static_cast<char*>(std::malloc(len + 1));
        if (!name) continue;  // left out, as the menu can do without it
        std::memcpy(name, path, len);
        name[len] = '\0';
        ui->sections[ui->section_count++] = name;
    }
}

void clear_navigation(RecompRuntimeUi* ui) {
    ui->in_section = 0;
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
}

}  // namespace

extern "C" {

RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiParams* params) {
    if (!params || !params->items || params->item_count == 0) return nullptr;
    // Zeroed memory gives a closed menu with no pending confirmation and null owned pointers,
    // which destroy can pass to free.
    auto* ui = static_cast<RecompRuntimeUi*>(std::calloc(1, sizeof(RecompRuntimeUi)));
    if (!ui) return nullptr;
    // A shallow copy: the strings and items it points to still belong to the caller.
    ui->params = *params;
    ui->sections = static_cast<char**>(std::calloc(params->item_count, sizeof(char*)));
    if (!ui->sections) {
        std::free(ui);
        return nullptr;
    }
    collect_sections(ui);
    ui->backdrop_dim = kInitialDim;
    ui->backdrop_opacity = 1.0f;
    return ui;
}

void recomp_runtime_ui_destroy(RecompRuntimeUi* ui) {
    if (!ui) return;
    // Told before anything is freed, so the callback still sees an intact menu.
    if (ui->open && ui->params.open_changed) ui->params.open_changed(ui->params.user_data, 0);
    for (uint64_t s = 0; s < ui->section_count; ++s) std::free(ui->sections[s]);
    std::free(ui->sections);
    std::free(ui->owned_items);
    std::free(ui->owned_view_labels);
    std::free(ui->owned_view_values);
    std::free(ui->owned_prompts);
    std::free(ui);
}

int recomp_runtime_ui_is_open(const RecompRuntimeUi* ui) { return ui ? static_cast<int>(ui->open) : 0; }

void recomp_runtime_ui_open(RecompRuntimeUi* ui) {
    if (!ui) return;
    // Opening a menu that is already open returns it to the top page without a second open_changed
    // call.
    clear_navigation(ui);
    ui->cursor = 0;
    if (ui->open) return;
    ui->open = 1;
    if (ui->params.open_changed) ui->params.open_changed(ui->params.user_data, 1);
}

void recomp_runtime_ui_close(RecompRuntimeUi* ui) {
    if (!ui) return;
    ui->text_active = 0;
    // Only a confirmation prompt is cleared; any other status text survives closing.
    if (ui->pending_confirm) {
        show_status(ui, nullptr, 0);
        ui->pending_confirm = nullptr;
    }
    if (!ui->open) return;
    // Cleared before the callback, so a nested close returns at the check above and does not
    // notify twice.
    ui->open = 0;
    clear_navigation(ui);
    if (ui->params.open_changed) ui->params.open_changed(ui->params.user_data, 0);
}

void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text) {
    if (!ui) return;
    show_status(ui, text, kPromptFrames);
    // The new text has replaced the prompt, so the next press must ask again.
    ui->pending_confirm = nullptr;
}

// The first press shows the prompt and returns 0; a second press on the same key while the status
// still has frames returns 1. A press on another item starts over with that item. The prompt must
// not be empty, as it would get no frames.
int recomp_runtime_ui_confirm(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* prompt) {
    if (!ui || !item) return 0;
    if (ui->pending_confirm && ui->status_frames != 0 && same_key(ui->pending_confirm, item)) {
        ui->pending_confirm = nullptr;
        return 1;
    }
    show_status(ui, prompt ? prompt : "Press again to confirm", kPromptFrames);
    // Keeps the pointer, not a copy, so the item must outlive the pending confirmation.
    ui->pending_confirm = item;
    return 0;
}

void recomp_runtime_ui_set_backdrop(RecompRuntimeUi* ui, float dim, float opacity) {
    if (!ui) return;
    // NaN reads as 0, so that the renderers never convert it to an integer.
    auto unit = [](float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; };
    // Both values are clamped to 0..1: 1.7 is stored as 1 and -0.2 as 0.
    ui->backdrop_dim = unit(dim);
    ui->backdrop_opacity = unit(opacity);
}

void recomp_runtime_ui_set_toast(RecompRuntimeUi* ui, const char* title, const char* body) {
    if (!ui) return;
    copy_text(ui->toast_title, title);
    copy_text(ui->toast_body, body);
}

int recomp_runtime_ui_toast_visible(const RecompRuntimeUi* ui) {
    // Either text alone is enough, and whether the menu is open plays no part.
    return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}

}  // extern "C"
