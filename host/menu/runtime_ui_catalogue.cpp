// The standard settings catalogue: a bit per common runtime setting, plus caller items.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/menu/runtime_ui_state.h"

namespace {

// The position of a label is the value that gets stored, since these rows start at 0 and have no
// value table: 2 means "Exclusive". Reordering labels changes what existing values mean, and the
// count written in the catalogue row must match the array length.
constexpr const char* kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
constexpr const char* kTextureFilterChoices[] = {"Nearest", "Linear"};
constexpr const char* kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// Upper bounds that come from the parameters.
enum class Bound { fixed, window_scale, resolution_scale, state_slot };

// One template for a menu item. Several rows may share a bit, in which case selecting it adds each
// of them. For a bound other than fixed, the row's own max is not used; bound_of supplies it from
// the parameters or its own fallback.
struct CatalogueRow {
    int bit;
    const char* key;
    const char* section;
    const char* label;
    const char* description;
    int32_t kind;
    int32_t min, max, step;
    Bound bound;
    const char* const* choices;
    uint64_t choice_count;
    const char* prompt;  // two-press actions
};

constexpr int32_t kToggle = RECOMP_RUNTIME_UI_TOGGLE;
constexpr int32_t kRange = RECOMP_RUNTIME_UI_RANGE;
constexpr int32_t kChoice = RECOMP_RUNTIME_UI_CHOICE;
constexpr int32_t kAction = RECOMP_RUNTIME_UI_ACTION;
// The row for this bit carries no labels of its own; item_from attaches the arrays that
// build_view_modes makes.
constexpr int kViewModeBit = 2;
// One feature bit that selects two rows, dimming and opacity. item_count has to add the second one
// by hand.
constexpr int kTwoItemBit = 19;

// Items appear in table order, not bit order, which is how the state slot (bit 21) comes to stand
// before saving (bit 13). The item array is sized separately by item_count, so a new row needs its
// bit inside kCatalogueBits, and another row on an already used bit needs one more added to the
// count; otherwise the fill loop writes past the allocation.
constexpr CatalogueRow kCatalogue[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", kChoice, 0, 2, 1,
     Bound::fixed, kFullscreenChoices, 3, nullptr},
    {1, "display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", kRange, 1, 8, 1,
     Bound::window_scale, nullptr, 0, nullptr},
    {2, "display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.", kChoice, 0, 2,
     1, Bound::fixed, nullptr, 0, nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", kToggle, 0, 1, 1,
     Bound::fixed, nullptr, 0, nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.", kRange, 0, 100, 10,
     Bound::fixed, nullptr, 0, nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", "How solid the menus' backgrounds are.", kRange, 0, 100, 10,
     Bound::fixed, nullptr, 0, nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.", kToggle,
     0, 1, 1, Bound::fixed, nullptr, 0, nullptr},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", kToggle, 0, 1, 1,
     Bound::fixed, nullptr, 0, nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.", kChoice, 0, 1,
     1, Bound::fixed, kTextureFilterChoices, 2, nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", kChoice, 0, 3,
     1, Bound::fixed, kFmvFilterChoices, 4, nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.", kRange, 1,
     8, 1, Bound::resolution_scale, nullptr, 0, nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", "Use display-aware handheld color correction.",
     kToggle, 0, 1, 1, Bound::fixed, nullptr, 0, nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", kToggle, 0, 1, 1,
     Bound::fixed, nullptr, 0, nullptr},
    {10, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", kToggle, 0, 1, 1, Bound::fixed, nullptr,
     0, nullptr},
    {11, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", kRange, 0, 100, 5, Bound::fixed, nullptr, 0,
     nullptr},
    {12, "system.resume", "System", "Resume game", "Close settings and return to the game.", kAction, 0, 0, 0,
     Bound::fixed, nullptr, 0, nullptr},
    {21, "system.state_slot", "System", "State slot", "The slot Save state and Load state use.", kRange, 1, 10, 1,
     Bound::state_slot, nullptr, 0, nullptr},
    {13, "system.save_state", "System", "Save state", "Save the current state.", kAction, 0, 0, 0, Bound::fixed, nullptr,
     0, nullptr},
    {14, "system.load_state", "System", "Load state", "Load the current state slot.", kAction, 0, 0, 0, Bound::fixed,
     nullptr, 0, nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", "Hold the game while a menu is open.", kToggle, 0, 1, 1,
     Bound::fixed, nullptr, 0, nullptr},
    {15, "system.reset", "System", "Reset game", "Reset the emulated machine.", kAction, 0, 0, 0, Bound::fixed, nullptr,
     0, nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", "Close the game, open the launcher. Press twice.",
     kAction, 0, 0, 0, Bound::fixed, nullptr, 0, "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", "Close the game. Press twice.", kAction, 0, 0, 0, Bound::fixed, nullptr, 0,
     "Press again to quit"},
};

struct ViewMode {
    uint32_t bit;  // 0: always offered
    int32_t value;
    const char* fallback_label;
};
// view_label uses the position in this table to pick the caller's label, so the order here must
// stay native, fixed, adaptive.
constexpr ViewMode kViewModes[] = {{0, 0, "Native"}, {1u << 1, 1, "16:9 fixed"}, {1u << 2, 2, "Adaptive"}};

bool selected(uint64_t features, int bit) { return (features >> bit) & 1u; }

// A zero or negative limit in the parameters means the default: window_scale_max 0 gives 8, while
// 4 gives 4. The rows with such a bound start at 1, so a positive limit cannot fall below their
// min.
int32_t bound_of(const RecompRuntimeUiStandardParams& p, const CatalogueRow& row) {
    auto positive_or = [](int32_t v, int32_t fallback) { return v > 0 ? v : fallback; };
    switch (row.bound) {
    case Bound::window_scale: return positive_or(p.window_scale_max, 8);
    case Bound::resolution_scale: return positive_or(p.resolution_scale_max, 8);
    case Bound::state_slot: return positive_or(p.state_slot_max, 10);
    case Bound::fixed: break;
    }
    return row.max;
}

// Stores the caller's pointer when a label is given, not a copy of the text, so that string has to
// outlive its use in the menu.
const char* view_label(const RecompRuntimeUiStandardParams& p, size_t mode) {
    const char* given[] = {p.native_label, p.fixed_label, p.adaptive_label};
    return given[mode] ? given[mode] : kViewModes[mode].fallback_label;
}

// The arrays a catalogue menu owns; freed together whichever way creation ends.
struct Built {
    // Every array here comes from calloc and starts as null, so release can run after a partial
    // build. It does not reset the pointers, hence callers return straight after it. There is no
    // destructor: on success the pointers move to the menu and must not be released here.
    RecompRuntimeUiItem* items = nullptr;
    const char** prompts = nullptr;
    const char** view_labels = nullptr;
    int32_t* view_values = nullptr;
    uint64_t view_count = 0;

    void release() {
        std::free(items);
        std::free(prompts);
        std::free(view_labels);
        std::free(view_values);
    }
};

// Packs the offered modes without gaps, label and value at the same position. With only the
// adaptive bit set, the labels are "Native" and "Adaptive", the values 0 and 2, and the count 2.
// On a failed allocation it returns false and leaves whatever it got for the caller to release.
bool build_view_modes(const RecompRuntimeUiStandardParams& p, Built& b) {
    b.view_labels = static_cast<const char**>(std::calloc(std::size(kViewModes), sizeof(const char*)));
    b.view_values = static_cast<int32_t*>(std::calloc(std::size(kViewModes), sizeof(int32_t)));
    if (!b.view_labels || !b.view_values) return false;
    for (size_t m = 0; m < std::size(kViewModes); ++m) {
        if (kViewModes[m].bit && !(p.view_modes & kViewModes[m].bit)) continue;
        b.view_labels[b.view_count] = view_label(p, m);
        // The count advances on this second write, so the label above and this value share one
        // position.
        b.view_values[b.view_count++] = kViewModes[m].value;
    }
    return true;
}

RecompRuntimeUiItem item_from(const RecompRuntimeUiStandardParams& p, const CatalogueRow& row, const Built& b) {
    RecompRuntimeUiItem item{};
    item.key = row.key;
    item.section = row.section;
    item.label = row.label;
    item.description = row.description;
    item.kind = row.kind;
    item.min = row.min;
    item.max = bound_of(p, row);
    item.step = row.step;
    item.choices = row.choices;
    item.choice_count = row.choice_count;
    // Positions and values differ once a mode is left out: "Adaptive" may stand at position 1 but
    // has value 2. The value table lets stepping and label lookup work by position while the owner
    // still sees 2.
    if (row.bit == kViewModeBit) {
        item.choices = b.view_labels;
        item.choice_count = b.view_count;
        item.choice_values = b.view_values;
    }
    return item;
}

// Bits above the catalogue select nothing; counting them would add empty items without a
// label, key or section to the menu.
constexpr uint64_t kCatalogueBits = (1ull << 22) - 1;

// Must equal exactly what the creation code writes, since it sizes the item and prompt arrays.
// Bits 0 and 19 give a popcount of 2 plus 1 for the shared bit, so 3 items, and the caller's extra
// items come on top. An extra_count without an array is ignored.
uint64_t item_count(const RecompRuntimeUiStandardParams& p) {
    uint64_t count = static_cast<uint64_t>(__builtin_popcountll(p.features & kCatalogueBits));
    if (selected(p.features, kTwoItemBit)) ++count;
    return count + (p.extra_items ? p.extra_count : 0);
}

// Filled by position, so this list must follow the field order of RecompRuntimeUiParams. Swapping
// neighbours of the same type, such as title and subtitle, would still compile.
RecompRuntimeUiParams menu_params(const RecompRuntimeUiStandardParams& s, const RecompRuntimeUiItem* items,
                                  uint64_t count) {
    return RecompRuntimeUiParams{s.title,        s.subtitle,   items,      count,   s.user_data,   s.get,
                                 s.set,          s.action,     s.enabled,  s.changed, s.open_changed, s.get_text,
                                 s.set_text,     s.theme_name, s.accept_label, s.back_label, s.layout_flags};
}

}  // namespace

// Counts, allocates, fills the rows in table order, appends the caller's items and then creates
// the menu. Returns null for null parameters, an empty selection, a failed allocation or a failed
// creation, and in the later cases frees what was built so far.
extern "C" RecompRuntimeUi* recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardParams* params) {
    if (!params) return nullptr;
    const RecompRuntimeUiStandardParams& p = *params;
    const uint64_t count = item_count(p);
    if (count == 0) return nullptr;
    Built b;
    b.items = static_cast<RecompRuntimeUiItem*>(std::calloc(count, sizeof(RecompRuntimeUiItem)));
    bool ok = b.items != nullptr;
    // Bits 17 and 18 are the rows with a prompt. Another row with one has to be added to this
    // test, or the loop below would write its prompt through a null array. The zeroed entries mean
    // no confirmation, which also covers the caller's extra items.
    if (ok && (selected(p.features, 17) || selected(p.features, 18))) {
        b.prompts = static_cast<const char**>(std::calloc(count, sizeof(const char*)));
        ok = b.prompts != nullptr;
    }
    // Has to run before the rows are filled, because item_from copies the array pointers and the
    // count out of b.
    if (ok && selected(p.features, kViewModeBit)) ok = build_view_modes(p, b);
    if (!ok) {
        b.release();
        return nullptr;
    }
    uint64_t n = 0;
    for (const CatalogueRow& row : kCatalogue) {
        if (!selected(p.features, row.bit)) continue;
        // Uses the index the item is about to take, which keeps the prompts parallel to the items
        // as confirm_prompt expects.
        if (row.prompt) b.prompts[n] = row.prompt;
        b.items[n++] = item_from(p, row, b);
    }
    // n is now the number of catalogue items, so the extras fill the rest of the array exactly.
    // The item structs are copied, but the strings and tables they point to still belong to the
    // caller.
    if (p.extra_items && p.extra_count) std::memcpy(b.items + n, p.extra_items, p.extra_count * sizeof(RecompRuntimeUiItem));
    const RecompRuntimeUiParams menu = menu_params(p, b.items, count);
    RecompRuntimeUi* ui = recomp_runtime_ui_create(&menu);
    if (!ui) {
        b.release();
        return nullptr;
    }
    // From here the menu holds the arrays. The prompt array is stored twice: confirm_prompts is
    // the pointer that the press logic reads, owned_prompts the one that records ownership.
    ui->owned_items = b.items;
    ui->owned_prompts = b.prompts;
    ui->confirm_prompts = b.prompts;
    ui->owned_view_labels = b.view_labels;
    ui->owned_view_values = b.view_values;
    return ui;
}
