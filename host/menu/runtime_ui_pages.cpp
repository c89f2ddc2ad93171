// Sections, pages and folders: the entries of a page are built by walking the items in
// catalogue order each time, so the menu holds no derived lists that could go stale.
#include <cstring>

#include "host/menu/runtime_ui_state.h"

namespace kelvarune::menu {
namespace {

constexpr const char* kDefaultSection = "Settings";

// Needs a non-empty string because it reads path[n - 1]; item_path never passes an empty one.
// "/a", "a/" and "a//b" fail, so a folder name taken from between slashes has at least one
// character.
bool valid_path(const char* path) {
    const size_t n = std::strlen(path);
    return path[0] != '/' && path[n - 1] != '/' && !std::strstr(path, "//");
}

// How an item relates to the page at `page` (length n): 1 item entry, 2 inside a folder
// (named in `folder`), 0 elsewhere.
int relation(const RecompRuntimeUiItem& item, const char* page, size_t n, const char** folder, size_t* folder_len) {
    const char* path = item_path(item);
    // A malformed section gives a null path, so such an item appears on no page.
    if (!path || std::strncmp(path, page, n) != 0) return 0;
    if (path[n] == '\0') return 1;
    // Matching the prefix is not enough: for page "Video", "Video/Sync" goes on to name the folder
    // "Sync", while "VideoX" stops here.
    if (path[n] != '/') return 0;
    *folder = path + n + 1;
    // Only the next segment counts: "Video/A/B" seen from "Video" gives "A" with length 1. The
    // name points into the item's path with no terminator of its own, hence the separate length.
    const char* end = std::strchr(*folder, '/');
    *folder_len = end ? static_cast<size_t>(end - *folder) : std::strlen(*folder);
    return 2;
}

// Calls visit(entry) for the page's entries in order until it returns true.
template <typename Visit>
void walk_page(const RecompRuntimeUi* ui, Visit&& visit) {
    char page[kPagePathMax + 1];
    if (!page_path(ui, page)) return;
    const size_t n = std::strlen(page);
    const RecompRuntimeUiParams& p = ui->params;
    for (uint64_t i = 0; i < p.item_count; ++i) {
        const char* folder = nullptr;
        size_t folder_len = 0;
        const int kind = relation(p.items[i], page, n, &folder, &folder_len);
        if (kind == 1 && visit(PageEntry{&p.items[i], nullptr, 0})) return;
        if (kind != 2) continue;
        bool seen = false;
        // A folder is visited at its first item only, so look for an earlier item in the same
        // folder. Comparing lengths first keeps "Au" and "Audio" apart and bounds the memcmp.
        for (uint64_t j = 0; j < i && !seen; ++j) {
            const char* other = nullptr;
            size_t other_len = 0;
            seen = relation(p.items[j], page, n, &other, &other_len) == 2 && other_len == folder_len &&
                   std::memcmp(other, folder, folder_len) == 0;
        }
        if (!seen && visit(PageEntry{nullptr, folder, folder_len})) return;
    }
}

}  // namespace

const char* item_path(const RecompRuntimeUiItem& item) {
    const char* path = item.section && item.section[0] ? item.section : kDefaultSection;
    return valid_path(path) ? path : nullptr;
}

bool page_path(const RecompRuntimeUi* ui, char (&out)[kPagePathMax + 1]) {
    out[0] = '\0';
    if (ui->section_index >= ui->section_count) return false;
    copy_text(out, ui->sections[ui->section_index]);
    if (ui->folder_path[0]) {
        size_t n = std::strlen(out);
        // Both loops stop at kPagePathMax, which keeps the last byte of `out` for the terminator;
        // a longer path is cut.
        for (const char* s = "/"; *s && n < kPagePathMax; ++s) out[n++] = *s;
        for (const char* s = ui->folder_path; *s && n < kPagePathMax; ++s) out[n++] = *s;
        out[n] = '\0';
    }
    return true;
}

uint64_t page_entry_count(const RecompRuntimeUi* ui) {
    uint64_t count = 0;
    // Returning false for every entry makes the walk run to its end.
    walk_page(ui, [&](const PageEntry&) {
        ++count;
        return false;
    });
    return count;
}

bool page_entry(const RecompRuntimeUi* ui, uint64_t index, PageEntry* out) {
    uint64_t at = 0;
    bool found = false;
    walk_page(ui, [&](const PageEntry& e) {
        // Counts the entries passed so far; `out` stays untouched when `index` lies past the last
        // one.
        if (at++ != index) return false;
        *out = e;
        found = true;
        return true;
    });
    return found;
}

}  // namespace kelvarune::menu

using namespace kelvarune::menu;

extern "C" {

void recomp_runtime_ui_enter_section(RecompRuntimeUi* ui, uint64_t index) {
    if (!ui || index >= ui->section_count) return;
    ui->section_index = index;
    ui->cursor = 0;
    ui->in_section = 1;
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
}

void recomp_runtime_ui_leave_section(RecompRuntimeUi* ui) {
    if (!ui) return;
    // section_index is kept, so the section list comes back with the section just left still
    // selected.
    ui->in_section = 0;
    ui->cursor = 0;
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
}

uint64_t recomp_runtime_ui_page_entry_count(const RecompRuntimeUi* ui) { return ui ? page_entry_count(ui) : 0; }

const RecompRuntimeUiItem* recomp_runtime_ui_page_entry(const RecompRuntimeUi* ui, uint64_t index, char* name_buf,
                                                        uint64_t name_len) {
    // Null is returned both for a folder and for an index past the end. Clearing the name first
    // lets a caller with room for at least one character tell them apart, as a folder name is
    // never empty.
    if (name_buf && name_len) name_buf[0] = '\0';
    PageEntry e{};
    if (!ui || !page_entry(ui, index, &e)) return nullptr;
    if (e.item) return e.item;
    if (name_buf && name_len) {
        const size_t n = e.folder_len < name_len - 1 ? e.folder_len : static_cast<size_t>(name_len - 1);
        std::memcpy(name_buf, e.folder, n);
        name_buf[n] = '\0';
    }
    return nullptr;
}

int recomp_runtime_ui_enter_folder(RecompRuntimeUi* ui, uint64_t index) {
    if (!ui || ui->folder_depth >= kMaxFolderDepth) return 0;
    PageEntry e{};
    if (!page_entry(ui, index, &e) || e.item) return 0;
    const size_t have = std::strlen(ui->folder_path);
    // Adds one for the slash when already inside a folder: "A" plus "Bcd" needs 1 + 1 + 3 = 5. All
    // checks come before the first write, so a refused call changes nothing.
    const size_t need = have + (have ? 1 : 0) + e.folder_len;
    if (need > sizeof ui->folder_path - 1) return 0;
    // Save the cursor before it is reset; recomp_runtime_ui_leave_folder pops it to land on the
    // same row again.
    ui->folder_cursors[ui->folder_depth++] = ui->cursor;
    size_t n = have;
    if (have) ui->folder_path[n++] = '/';
    std::memcpy(ui->folder_path + n, e.folder, e.folder_len);
    ui->folder_path[need] = '\0';
    ui->cursor = 0;
    return 1;
}

int recomp_runtime_ui_leave_folder(RecompRuntimeUi* ui) {
    if (!ui || !ui->folder_path[0]) return 0;
    // Drops the last segment: "A/B" becomes "A", and "A" without a slash becomes empty, which is
    // the section's own page.
    char* slash = std::strrchr(ui->folder_path, '/');
    *(slash ? slash : ui->folder_path) = '\0';
    ui->cursor = ui->folder_depth ? ui->folder_cursors[--ui->folder_depth] : 0;
    return 1;
}

void recomp_runtime_ui_page_title(const RecompRuntimeUi* ui, char* out, uint64_t len) {
    if (!out || !len) return;
    char page[kPagePathMax + 1];
    if (!ui || !page_path(ui, page)) {
        out[0] = '\0';
        return;
    }
    uint64_t pos = 0;
    // A slash grows to three characters, so each round needs room for those and the terminator.
    // With len 16 the last round starts at pos 11 at the latest, and a separator there ends at 14.
    for (const char* c = page; *c && pos + 4 < len; ++c) {
        if (*c != '/') {
            out[pos++] = *c;
            continue;
        }
        for (const char* sep = " > "; *sep; ++sep) out[pos++] = *sep;
    }
    out[pos] = '\0';
}

uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi* ui, uint64_t section) {
    uint64_t count = 0;
    while (recomp_runtime_ui_section_item(ui, section, count)) ++count;
    return count;
}

const RecompRuntimeUiItem* recomp_runtime_ui_section_item(const RecompRuntimeUi* ui, uint64_t section, uint64_t n) {
    if (!ui || section >= ui->section_count || !ui->params.items) return nullptr;
    for (uint64_t i = 0; i < ui->params.item_count; ++i) {
        const char* text = ui->params.items[i].section ? ui->params.items[i].section : "";
        // n drops only on a match, because && skips the decrement otherwise. The whole section
        // text must match, so items in "Video/Sync" do not count for "Video".
        if (std::strcmp(text, ui->sections[section]) == 0 && n-- == 0) return &ui->params.items[i];
    }
    return nullptr;
}

}  // extern "C"
