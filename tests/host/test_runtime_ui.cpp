// The runtime menu model: sections, pages and folders, navigation input, adjustments with
// their callback calls, text entry, status and confirmation, and null tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/menu/runtime_ui_state.h"
#include "host/runtime_ui_fake.h"

namespace {

using kvtest::MenuFake;

constexpr const char* kLabels[] = {"Low", "Mid", "High"};
// Runs parallel to kLabels. The gaps are uneven, so stepping by position gives other results than
// adding a fixed step: after 4 comes 9.
constexpr int32_t kValues[] = {0, 4, 9};

// Short names for the kinds, so that each item below fits on one line.
enum { T = RECOMP_RUNTIME_UI_TOGGLE, R = RECOMP_RUNTIME_UI_RANGE, C = RECOMP_RUNTIME_UI_CHOICE, A = RECOMP_RUNTIME_UI_ACTION, X = RECOMP_RUNTIME_UI_TEXT };

// The second field is the section, with folders after slashes. No section, or an empty one, puts
// the item under "Settings". The three "bad" paths have an empty part and the items appear on no
// page. The tests refer to these rows by index, for example kItems[5], kItems[11] and kItems[12],
// and they expect page positions that follow from this order, so a new row belongs at the end.
const RecompRuntimeUiItem kItems[] = {
    {"d.toggle", "Display", "Toggle", "Flip it.", T, 0, 1, 1, nullptr, 0, nullptr},
    {"d.range", "Display", "Range", "", R, 0, 10, 3, nullptr, 0, nullptr},
    {"d.choice", "Display", "Choice", nullptr, C, 5, 7, 1, kLabels, 3, nullptr},
    {"d.values", "Display/Advanced", "Values", nullptr, C, 0, 9, 1, kLabels, 3, kValues},
    {"s.plain", nullptr, "Plain", nullptr, T, 0, 1, 1, nullptr, 0, nullptr},
    {"d.action", "Display/Advanced", "Act", nullptr, A, 0, 0, 0, nullptr, 0, nullptr},
    {"bad.lead", "/Display", "Bad", nullptr, T, 0, 1, 1, nullptr, 0, nullptr},
    {"bad.double", "Display//Advanced", "Bad", nullptr, T, 0, 1, 1, nullptr, 0, nullptr},
    {"bad.trail", "Display/", "Bad", nullptr, T, 0, 1, 1, nullptr, 0, nullptr},
    {"d.deep", "Display/Advanced/Deeper", "Deep", nullptr, R, 0, 5, 0, nullptr, 0, nullptr},
    {"s.empty", "", "Empty", nullptr, R, -5, 5, 1, nullptr, 0, nullptr},
    {"d.text", "Display", "Name", nullptr, X, 0, 0, 0, nullptr, 0, nullptr},
    {"s.literal", "Settings", "Literal", nullptr, C, 1, 3, 1, nullptr, 0, nullptr},
    {"x.prefix", "Displayed", "Prefix", nullptr, T, 0, 1, 1, nullptr, 0, nullptr},
    {"d.odd", "Display", "Odd", nullptr, 9, 0, 4, 2, nullptr, 0, nullptr},
};

// Lets unique_ptr free the menu through its own destroy function, which also reports the closing
// of an open menu.
struct MenuDeleter {
    void operator()(RecompRuntimeUi* ui) const { recomp_runtime_ui_destroy(ui); }
};
using Menu = std::unique_ptr<RecompRuntimeUi, MenuDeleter>;

// Declare the MenuFake before the Menu in a test. Destroying an open menu still calls back into
// the fake, so the fake has to be the last to go.
Menu make_menu(MenuFake& fake) {
    // These parameters live only until this function returns, while the items they point to are
    // static.
    const RecompRuntimeUiParams p = fake.params(kItems, std::size(kItems));
    return Menu(recomp_runtime_ui_create(&p));
}

std::vector<std::string> section_names(const RecompRuntimeUi* ui) {
    return std::vector<std::string>(ui->sections, ui->sections + ui->section_count);
}

// Entries of the current page: item keys, folders as "[name]".
std::string page(const RecompRuntimeUi* ui) {
    // Lists the page in menu order through the same two calls that a drawing loop would need, the
    // count and the entry.
    std::string text;
    for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(ui); ++i) {
        // Filled with a marker so that a folder whose name was not written would show as "[junk]".
        char name[32] = "junk";
        // A null result marks a folder, whose name is then in the buffer. For an item the pointer
        // comes back and the name is left empty.
        const RecompRuntimeUiItem* item = recomp_runtime_ui_page_entry(ui, i, name, sizeof name);
        text += (text.empty() ? "" : " ") + (item ? std::string(item->key) : "[" + std::string(name) + "]");
    }
    return text;
}

std::string title(const RecompRuntimeUi* ui, size_t len = 256) {
    // No byte of the buffer is zero, so the terminator has to come from the call. The length can
    // be made small to see how a title is cut.
    std::vector<char> buf(len, 'x');
    recomp_runtime_ui_page_title(ui, buf.data(), len);
    return buf.data();
}

TEST(RuntimeUi, CollectsSectionsPagesAndFolders) {
    MenuFake fake;
    Menu ui = make_menu(fake);
    ASSERT_TRUE(ui);
    // Sections are listed in the order in which they first appear; "Settings" comes second because
    // of s.plain, which names no section. "Displayed" begins with "Display" but is a section of
    // its own.
    EXPECT_EQ(section_names(ui.get()), (std::vector<std::string>{"Display", "Settings", "Displayed"}));
    recomp_runtime_ui_enter_section(ui.get(), 0);
    // A folder stands where its first item was, here between d.choice and d.text because of
    // d.values. The later d.action does not list it again.
    EXPECT_EQ(page(ui.get()), "d.toggle d.range d.choice [Advanced] d.text d.odd");
    // Room for three characters and the terminator, so "Advanced" is cut to "Adv".
    char name[4] = "abc";
    EXPECT_EQ(recomp_runtime_ui_page_entry(ui.get(), 3, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "Adv");
    EXPECT_EQ(recomp_runtime_ui_page_entry(ui.get(), 0, name, sizeof name), &kItems[0]);
    // The buffer still held "Adv", so an entry that is an item has to clear it. The index past the
    // end below clears it too.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(recomp_runtime_ui_page_entry(ui.get(), 99, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "");
    // Entering a folder remembers this cursor, and leaving it brings the cursor back.
    ui->cursor = 3;
    ASSERT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 3), 1);
    EXPECT_EQ(ui->cursor, 0u);
    EXPECT_EQ(page(ui.get()), "d.values d.action [Deeper]");
    EXPECT_EQ(title(ui.get()), "Display > Advanced");
    // A title is cut at whole parts. "Display" and " > " take 10 of the 11 usable characters, and
    // "Advanced" no longer fits and is dropped. With 4 bytes not even the section name fits, so
    // the title is empty.
    EXPECT_EQ(title(ui.get(), 12), "Display > ");
    EXPECT_EQ(title(ui.get(), 4), "");
    EXPECT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 0);  // an item, not a folder
    ui->cursor = 2;
    ASSERT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 2), 1);
    EXPECT_EQ(page(ui.get()), "d.deep");
    EXPECT_EQ(recomp_runtime_ui_leave_folder(ui.get()), 1);
    // Each level has its own saved cursor: 2 for the entry [Deeper] and then 3 for [Advanced].
    EXPECT_EQ(ui->cursor, 2u);
    EXPECT_EQ(recomp_runtime_ui_leave_folder(ui.get()), 1);
    EXPECT_EQ(ui->cursor, 3u);
    // On the section's top page there is no folder to leave, so the call returns 0.
    EXPECT_EQ(recomp_runtime_ui_leave_folder(ui.get()), 0);

    recomp_runtime_ui_enter_section(ui.get(), 1);
    EXPECT_EQ(page(ui.get()), "s.plain s.empty s.literal");
    // This count takes only items whose section text is exactly the section's name. The page above
    // also shows s.plain and s.empty, which are under "Settings" without saying so. In the same
    // way the 5 for "Display" leaves out the items in its folders.
    EXPECT_EQ(recomp_runtime_ui_section_item_count(ui.get(), 1), 1u);
    EXPECT_EQ(recomp_runtime_ui_section_item(ui.get(), 1, 0), &kItems[12]);
    EXPECT_EQ(recomp_runtime_ui_section_item(ui.get(), 1, 1), nullptr);
    EXPECT_EQ(recomp_runtime_ui_section_item_count(ui.get(), 0), 5u);
    EXPECT_EQ(recomp_runtime_ui_section_item_count(ui.get(), 7), 0u);
    recomp_runtime_ui_enter_section(ui.get(), 2);
    EXPECT_EQ(page(ui.get()), "x.prefix");
    recomp_runtime_ui_enter_section(ui.get(), 3);  // out of range: no change
    EXPECT_EQ(ui->section_index, 2u);
    // Set directly, past what enter_section allows, to check that reading functions cope with an
    // index that has no section.
    ui->section_index = 9;
    EXPECT_EQ(recomp_runtime_ui_page_entry_count(ui.get()), 0u);
    EXPECT_EQ(title(ui.get()), "");
}

TEST(RuntimeUi, FoldersStopAtEightLevelsAndAtTheirPathLength) {
    std::string deep = "S";
    // Gives nine folders, f0 to f8, one more than can be entered.
    for (int level = 0; level < 9; ++level) deep += "/f" + std::to_string(level);
    const std::string a(100, 'a'), b(90, 'b'), c(91, 'c');
    const std::vector<std::string> paths = {deep, "L/" + a + "/" + b, "M/" + a + "/" + c};
    std::vector<RecompRuntimeUiItem> items;
    // The items hold pointers into the strings of paths, so paths must not change or go away while
    // the menu is in use.
    for (const std::string& p : paths) items.push_back({"k", p.c_str(), "Item", nullptr, T, 0, 1, 1, nullptr, 0, nullptr});
    MenuFake fake;
    const RecompRuntimeUiParams p = fake.params(items.data(), items.size());
    Menu ui(recomp_runtime_ui_create(&p));
    recomp_runtime_ui_enter_section(ui.get(), 0);
    // Every level holds just the next folder, so entry 0 is always the way down.
    for (int level = 0; level < 8; ++level) ASSERT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 1) << level;
    EXPECT_EQ(ui->folder_depth, 8u);
    // Entry 0 is now the folder f8, the ninth level, and is refused for its depth alone; the path
    // is still short.
    EXPECT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 0);
    EXPECT_EQ(std::string(ui->folder_path), "f0/f1/f2/f3/f4/f5/f6/f7");
    // 100 + 1 + 90 = 191 characters fill the folder path; one more is refused.
    recomp_runtime_ui_enter_section(ui.get(), 1);
    ASSERT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 1);
    EXPECT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 1);
    EXPECT_EQ(std::string(ui->folder_path), a + "/" + b);
    recomp_runtime_ui_enter_section(ui.get(), 2);
    ASSERT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 1);
    // A refused folder changes nothing: the path stays at the 100 characters of the first folder
    // and is not cut to fit the second.
    EXPECT_EQ(recomp_runtime_ui_enter_folder(ui.get(), 0), 0);
    EXPECT_EQ(std::string(ui->folder_path), a);
}

struct Input {
    // The code is a value of the enum below; the other two are flags. A press sends 1 and 0, a
    // held key 1 and 1, a release 0 and 0.
    int code, pressed, repeat;
};

// Menu state as "closed", "sections:<index>" or "page:<section>/<folder>:<cursor>".
std::string where(const RecompRuntimeUi* ui) {
    // Open is tested first, because a closed menu still keeps its section index for the next
    // opening.
    if (!ui->open) return "closed";
    if (!ui->in_section) return "sections:" + std::to_string(ui->section_index);
    return "page:" + std::to_string(ui->section_index) + "/" + ui->folder_path + ":" + std::to_string(ui->cursor);
}

// These have to match the codes the menu expects, MENU being 0 and ACCEPT 6. The table uses 9 for
// a code that means nothing.
enum { MENU, BACK, UP, DOWN, LEFT, RIGHT, ACCEPT };

TEST(RuntimeUi, NavigationInputMovesThroughTheMenu) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        // The end state in the form that where writes. The first number after "page:" is the
        // section and the last one the cursor.
        const char* state;
        // The callbacks the fake recorded, in order. Moving around makes none; only opening and
        // closing do.
        const char* log;
    };
    // The first page has six entries, 0 to 5, so up from the top lands on 5 and two more presses
    // reach [Advanced] at 3. Held keys may move the cursor but never enter, leave, open or close
    // anything. Back goes up one level at a time, from folder to page to section list to closed,
    // and a further back on a closed menu does not report a second close.
    const Case cases[] = {
        {"only menu opens", {{ACCEPT, 1, 0}, {MENU, 1, 1}, {MENU, 0, 0}, {UP, 1, 0}}, "closed", ""},
        {"menu opens on the section list", {{MENU, 1, 0}}, "sections:0", "open 1"},
        {"up from the first section wraps", {{MENU, 1, 0}, {UP, 1, 0}}, "sections:2", "open 1"},
        {"down from the last section wraps", {{MENU, 1, 0}, {UP, 1, 0}, {DOWN, 1, 1}}, "sections:0", "open 1"},
        {"releases are taken and ignored", {{MENU, 1, 0}, {DOWN, 0, 0}, {9, 1, 0}}, "sections:0", "open 1"},
        {"accept enters the section", {{MENU, 1, 0}, {DOWN, 1, 0}, {ACCEPT, 1, 0}}, "page:1/:0", "open 1"},
        {"accept repeat does not enter", {{MENU, 1, 0}, {ACCEPT, 1, 1}}, "sections:0", "open 1"},
        {"up from the first entry wraps", {{MENU, 1, 0}, {ACCEPT, 1, 0}, {UP, 1, 1}}, "page:0/:5", "open 1"},
        {"down from the last entry wraps", {{MENU, 1, 0}, {ACCEPT, 1, 0}, {UP, 1, 0}, {DOWN, 1, 0}}, "page:0/:0", "open 1"},
        {"accept opens a folder",
         {{MENU, 1, 0}, {ACCEPT, 1, 0}, {DOWN, 1, 0}, {DOWN, 1, 0}, {DOWN, 1, 0}, {ACCEPT, 1, 0}},
         "page:0/Advanced:0", "open 1"},
        {"held right never opens a folder",
         {{MENU, 1, 0}, {ACCEPT, 1, 0}, {UP, 1, 0}, {UP, 1, 0}, {UP, 1, 0}, {RIGHT, 1, 0}, {ACCEPT, 1, 1}},
         "page:0/:3", "open 1"},
        {"back leaves the folder to its cursor",
         {{MENU, 1, 0}, {ACCEPT, 1, 0}, {UP, 1, 0}, {UP, 1, 0}, {UP, 1, 0}, {ACCEPT, 1, 0}, {DOWN, 1, 0}, {BACK, 1, 0}},
         "page:0/:3", "open 1"},
        {"back leaves the section", {{MENU, 1, 0}, {DOWN, 1, 0}, {ACCEPT, 1, 0}, {DOWN, 1, 0}, {BACK, 1, 0}}, "sections:1",
         "open 1"},
        {"back on the section list closes once",
         {{MENU, 1, 0}, {BACK, 1, 1}, {BACK, 1, 0}, {BACK, 1, 0}}, "closed", "open 1; open 0"},
        {"menu closes from a page", {{MENU, 1, 0}, {ACCEPT, 1, 0}, {MENU, 1, 1}, {MENU, 1, 0}}, "closed", "open 1; open 0"},
        {"reopening keeps the section",
         {{MENU, 1, 0}, {DOWN, 1, 0}, {ACCEPT, 1, 0}, {DOWN, 1, 0}, {MENU, 1, 0}, {MENU, 1, 0}},
         "sections:1", "open 1; open 0; open 1"},
    };
    for (const Case& c : cases) {
        // A new fake and menu for each row, so both the log and the cursor start from nothing.
        MenuFake fake;
        Menu ui = make_menu(fake);
        int consumed = 0;
        // Adds up the results, which are nonzero for an input the menu took.
        for (const Input& in : c.inputs) consumed += recomp_runtime_ui_handle_input(ui.get(), in.code, in.pressed, in.repeat);
        EXPECT_EQ(where(ui.get()), c.state) << c.name;
        EXPECT_EQ(fake.take_log(), c.log) << c.name;
        // Only rows that open the menu must have taken an input. The row that stays closed is left
        // out.
        if (std::string(c.log).find("open 1") != std::string::npos) {
            EXPECT_GT(consumed, 0) << c.name;
        }
    }
}

TEST(RuntimeUi, AdjustmentsFollowKindAndRepeatRules) {
    struct Case {
        const char* name;
        // The prefix tells the test to go into the folder first; it is not part of the item's key.
        const char* key;  // a Display item, or Advanced/ for the folder's
        // The value the fake reports before the step. It may lie outside the item's range, as 7
        // does for a toggle.
        int start;
        // Accept is passed as direction 1 with activate set, left and right as -1 or 1 without it.
        // Repeat marks a held key.
        int direction, activate, repeat;
        const char* log;
        const char* status;
    };
    // The range runs from 0 to 10 in steps of 3: 9 + 3 is held at 10, and -7 + 3 is raised to 0.
    // When the result equals the old value, nothing is set and no status appears. A toggle turns
    // any nonzero value into 0. Without a value table a choice counts from its minimum, so 5 to 7
    // match the three labels and 7 wraps to 5. With a table it moves by position: a 5 is not in
    // {0, 4, 9}, counts as position 0 and steps to 4.
    const Case cases[] = {
        {"toggle flips on right", "d.toggle", 0, 1, 0, 0, "set d.toggle=1; changed", "Applied for this run"},
        {"toggle flips on left too", "d.toggle", 1, -1, 0, 0, "set d.toggle=0; changed", "Applied for this run"},
        {"toggle flips on accept", "d.toggle", 7, 1, 1, 0, "set d.toggle=0; changed", "Applied for this run"},
        {"held toggle does not flip", "d.toggle", 0, 1, 0, 1, "", ""},
        {"range steps", "d.range", 3, 1, 0, 0, "set d.range=6; changed", "Applied for this run"},
        {"held range keeps stepping", "d.range", 3, -1, 0, 1, "set d.range=0; changed", "Applied for this run"},
        {"range clamps at max", "d.range", 9, 1, 0, 0, "set d.range=10; changed", "Applied for this run"},
        {"range at max stays, no status", "d.range", 10, 1, 0, 0, "", ""},
        {"range below min is raised", "d.range", -7, 1, 0, 0, "set d.range=0; changed", "Applied for this run"},
        {"unknown kind steps like a range", "d.odd", 1, 1, 0, 0, "set d.odd=3; changed", "Applied for this run"},
        {"choice at last label wraps", "d.choice", 7, 1, 0, 0, "set d.choice=5; changed", "Applied for this run"},
        {"choice left from first wraps", "d.choice", 5, -1, 0, 1, "set d.choice=7; changed", "Applied for this run"},
        {"choice table steps by position", "Advanced/d.values", 4, 1, 0, 0, "set d.values=9; changed", "Applied for this run"},
        {"choice table wraps", "Advanced/d.values", 9, 1, 0, 0, "set d.values=0; changed", "Applied for this run"},
        {"value outside the table counts as index 0", "Advanced/d.values", 5, 1, 0, 0, "set d.values=4; changed", "Applied for this run"},
        {"action runs on accept", "Advanced/d.action", 0, 1, 1, 0, "action d.action", "Done"},
        {"action ignores right", "Advanced/d.action", 0, 1, 0, 0, "", ""},
        {"action ignores held accept", "Advanced/d.action", 0, 1, 1, 1, "", ""},
    };
    for (const Case& c : cases) {
        MenuFake fake;
        Menu ui = make_menu(fake);
        recomp_runtime_ui_enter_section(ui.get(), 0);
        std::string key = c.key;
        // True only when the key begins with the prefix, since rfind may look at position 0 alone.
        if (key.rfind("Advanced/", 0) == 0) {
            // Entry 3 of the Display page is [Advanced]. The prefix is nine characters long, which
            // is what substr removes.
            recomp_runtime_ui_enter_folder(ui.get(), 3);
            key = key.substr(9);
        }
        // Finds the item by key, so the rows do not depend on its position in the page. The name
        // buffer can be null here because folders are skipped.
        for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(ui.get()); ++i) {
            const RecompRuntimeUiItem* item = recomp_runtime_ui_page_entry(ui.get(), i, nullptr, 0);
            if (item && key == item->key) ui->cursor = i;
        }
        // Stored under the item's real key, so this has to come after the prefix is removed.
        fake.values[key] = c.start;
        recomp_runtime_ui_adjust_current(ui.get(), c.direction, c.activate, c.repeat);
        EXPECT_EQ(fake.take_log(), c.log) << c.name;
        EXPECT_STREQ(ui->status_text, c.status) << c.name;
        // A step that changed something shows its status for 90 frames; without a status text the
        // counter stays at 0.
        EXPECT_EQ(ui->status_frames, c.status[0] ? 90 : 0) << c.name;
    }
}

TEST(RuntimeUi, UnavailableDisabledOrRefusedValuesStayPut) {
    MenuFake fake;
    Menu ui = make_menu(fake);
    recomp_runtime_ui_enter_section(ui.get(), 0);
    // Without a current value there is nothing to step from, so no set may be tried.
    ui->cursor = 1;  // d.range, no value stored: get fails
    recomp_runtime_ui_adjust_current(ui.get(), 1, 0, 0);
    EXPECT_EQ(fake.take_log(), "");
    fake.values["d.range"] = 3;
    // The value can be read again, so only the disabled state can stop the step now.
    fake.disabled = {"d.range"};
    recomp_runtime_ui_adjust_current(ui.get(), 1, 0, 0);
    EXPECT_EQ(fake.take_log(), "");
    EXPECT_EQ(recomp_runtime_ui_item_enabled(ui.get(), &kItems[1]), 0);
    fake.disabled.clear();
    // The set is tried and refused. It shows in the log without the "changed" that follows a
    // success, no status appears, and the value stays at 3.
    fake.accept_sets = false;
    recomp_runtime_ui_adjust_current(ui.get(), 1, 0, 0);
    EXPECT_EQ(fake.take_log(), "set d.range=6");
    EXPECT_STREQ(ui->status_text, "");
    int value = 0;
    EXPECT_EQ(recomp_runtime_ui_current_value(ui.get(), &kItems[1], &value), 1);
    EXPECT_EQ(value, 3);
    // With nowhere to put the value the call reports failure, even though the item has one.
    EXPECT_EQ(recomp_runtime_ui_current_value(ui.get(), &kItems[1], nullptr), 0);
    // A cursor past the end of the page selects nothing, so not even accept has an effect.
    ui->cursor = 99;
    recomp_runtime_ui_adjust_current(ui.get(), 1, 1, 0);
    EXPECT_EQ(fake.take_log(), "");

    // The same menu without get and action callbacks. Steps and actions then do nothing instead of
    // calling through a null pointer.
    RecompRuntimeUiParams p = fake.params(kItems, std::size(kItems));
    p.get = nullptr;
    p.action = nullptr;
    Menu bare(recomp_runtime_ui_create(&p));
    recomp_runtime_ui_enter_section(bare.get(), 0);
    recomp_runtime_ui_adjust_current(bare.get(), 1, 0, 0);
    EXPECT_EQ(recomp_runtime_ui_current_value(bare.get(), &kItems[0], &value), 0);
    recomp_runtime_ui_enter_folder(bare.get(), 3);
    // The folder lists d.values and d.action, so this is the action item.
    bare->cursor = 1;
    recomp_runtime_ui_adjust_current(bare.get(), 1, 1, 0);
    EXPECT_EQ(fake.take_log(), "");
}

TEST(RuntimeUi, TextItemsEditThroughTheirCallbacks) {
    MenuFake fake;
    fake.texts["d.text"] = "Hero";
    Menu ui = make_menu(fake);
    // Text input is wanted only while the menu is open, so it has to be opened first.
    recomp_runtime_ui_handle_input(ui.get(), MENU, 1, 0);
    recomp_runtime_ui_enter_section(ui.get(), 0);
    // d.text comes after the three plain items and the folder, which makes it entry 4. Selecting
    // it does not start the editing.
    ui->cursor = 4;
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(ui.get()), 0);
    // A held accept must not start the editing, or the key press that led here could open the
    // field at once.
    recomp_runtime_ui_adjust_current(ui.get(), 1, 1, 1);
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(ui.get()), 0);
    // A fresh accept starts the editing and loads the current text into the buffer as the starting
    // point.
    recomp_runtime_ui_adjust_current(ui.get(), 1, 1, 0);
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(ui.get()), 1);
    EXPECT_STREQ(ui->text_buffer, "Hero");
    // The new text goes through the set_text callback and then "changed", just like a stepped
    // value, and gets the same status.
    EXPECT_EQ(recomp_runtime_ui_commit_text(ui.get(), &kItems[11], "Villain"), 1);
    EXPECT_EQ(fake.take_log(), "open 1; set_text d.text=Villain; changed");
    EXPECT_STREQ(ui->status_text, "Applied for this run");
    // Three characters and the terminator fit, so "Villain" is cut to "Vil".
    char buf[4] = "zzz";
    recomp_runtime_ui_current_text(ui.get(), &kItems[11], buf, sizeof buf);
    EXPECT_STREQ(buf, "Vil");
    // An item that is not a text gives an empty string and does not leave the old buffer contents.
    recomp_runtime_ui_current_text(ui.get(), &kItems[0], buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(recomp_runtime_ui_commit_text(ui.get(), &kItems[11], nullptr), 0);
    // Closing ends the editing as well, so the menu stops asking for text input.
    recomp_runtime_ui_close(ui.get());
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(ui.get()), 0);
    EXPECT_EQ(ui->text_active, 0);
}

TEST(RuntimeUi, StatusConfirmBackdropAndToast) {
    MenuFake fake;
    Menu ui = make_menu(fake);
    // The status holds 47 characters and a terminator; the rest of the 60 is dropped. Set this way
    // it stays for 180 frames, twice as long as after an adjustment.
    recomp_runtime_ui_set_status(ui.get(), std::string(60, 's').c_str());
    EXPECT_EQ(std::string(ui->status_text), std::string(47, 's'));
    EXPECT_EQ(ui->status_frames, 180);
    // A null text ends the status at once.
    recomp_runtime_ui_set_status(ui.get(), nullptr);
    EXPECT_EQ(ui->status_frames, 0);

    // The first press only asks and returns 0. A null prompt gives the standard text.
    EXPECT_EQ(recomp_runtime_ui_confirm(ui.get(), &kItems[5], nullptr), 0);
    EXPECT_STREQ(ui->status_text, "Press again to confirm");
    EXPECT_EQ(recomp_runtime_ui_confirm(ui.get(), &kItems[0], "Other"), 0);  // another key restarts
    // The second press for the same item while its prompt is still showing confirms, and that uses
    // up the pending press.
    EXPECT_EQ(recomp_runtime_ui_confirm(ui.get(), &kItems[0], "Other"), 1);
    EXPECT_EQ(ui->pending_confirm, nullptr);
    // A second press counts only while the prompt's status is live. An empty prompt shows no
    // status, so no number of presses can confirm it.
    EXPECT_EQ(recomp_runtime_ui_confirm(ui.get(), &kItems[0], ""), 0);
    EXPECT_EQ(ui->status_frames, 0);
    EXPECT_EQ(recomp_runtime_ui_confirm(ui.get(), &kItems[0], ""), 0);  // no live status: no second press
    EXPECT_EQ(recomp_runtime_ui_confirm(ui.get(), nullptr, "x"), 0);
    recomp_runtime_ui_confirm(ui.get(), &kItems[0], "Sure?");
    recomp_runtime_ui_close(ui.get());  // closing drops the pending press with its status
    EXPECT_EQ(ui->pending_confirm, nullptr);
    EXPECT_EQ(ui->status_frames, 0);

    EXPECT_FLOAT_EQ(ui->backdrop_dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(ui->backdrop_opacity, 1.0f);
    // Both values are held within 0 to 1.
    recomp_runtime_ui_set_backdrop(ui.get(), 1.5f, -0.5f);
    EXPECT_EQ(ui->backdrop_dim, 1.0f);
    EXPECT_EQ(ui->backdrop_opacity, 0.0f);
    // NaN fails every comparison, so a plain range check would let it through; it has to end up as
    // 0.
    recomp_runtime_ui_set_backdrop(ui.get(), std::nanf(""), 0.25f);
    EXPECT_EQ(ui->backdrop_dim, 0.0f);
    EXPECT_EQ(ui->backdrop_opacity, 0.25f);

    EXPECT_EQ(recomp_runtime_ui_toast_visible(ui.get()), 0);
    // The title holds 95 characters and a terminator, the body further down 319. Either one alone
    // makes the toast visible.
    recomp_runtime_ui_set_toast(ui.get(), std::string(100, 't').c_str(), nullptr);
    EXPECT_EQ(std::string(ui->toast_title), std::string(95, 't'));
    EXPECT_EQ(recomp_runtime_ui_toast_visible(ui.get()), 1);
    recomp_runtime_ui_set_toast(ui.get(), nullptr, std::string(400, 'b').c_str());
    EXPECT_EQ(std::string(ui->toast_body).size(), 319u);
    // With both texts empty there is nothing to show, which is how a toast is taken down.
    recomp_runtime_ui_set_toast(ui.get(), "", "");
    EXPECT_EQ(recomp_runtime_ui_toast_visible(ui.get()), 0);
}

TEST(RuntimeUi, OpenCloseAndDestroyReportTransitions) {
    MenuFake fake;
    Menu ui = make_menu(fake);
    recomp_runtime_ui_open(ui.get());
    recomp_runtime_ui_enter_section(ui.get(), 1);
    // Moves away from the start so that opening again has a page and a cursor to leave.
    ui->cursor = 2;
    recomp_runtime_ui_open(ui.get());  // already open: back to the section list, no callback
    EXPECT_EQ(where(ui.get()), "sections:1");
    recomp_runtime_ui_close(ui.get());
    // The second close finds the menu closed already and must not report it again.
    recomp_runtime_ui_close(ui.get());
    recomp_runtime_ui_open(ui.get());
    EXPECT_EQ(fake.take_log(), "open 1; open 0; open 1");
    // Destroying an open menu reports its closing, so the host is not left believing that it is
    // open. The log was emptied by the read above, so it holds just this one entry.
    ui.reset();
    EXPECT_EQ(fake.take_log(), "open 0");
}

TEST(RuntimeUi, NullMenusAndBadParametersAreTolerated) {
    EXPECT_EQ(recomp_runtime_ui_create(nullptr), nullptr);
    // All zero, so there are no items. Create needs both an item pointer and a nonzero count, and
    // each is missing in turn.
    RecompRuntimeUiParams p{};
    EXPECT_EQ(recomp_runtime_ui_create(&p), nullptr);
    p.items = kItems;
    EXPECT_EQ(recomp_runtime_ui_create(&p), nullptr);  // no items counted
    // Not empty, so the title check below shows that the buffer is cleared even when there is no
    // menu.
    char buf[8] = "x";
    recomp_runtime_ui_destroy(nullptr);
    recomp_runtime_ui_open(nullptr);
    recomp_runtime_ui_close(nullptr);
    recomp_runtime_ui_enter_section(nullptr, 0);
    recomp_runtime_ui_leave_section(nullptr);
    recomp_runtime_ui_set_status(nullptr, "x");
    recomp_runtime_ui_set_backdrop(nullptr, 1, 1);
    recomp_runtime_ui_set_toast(nullptr, "a", "b");
    recomp_runtime_ui_page_title(nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    recomp_runtime_ui_current_text(nullptr, nullptr, buf, sizeof buf);
    // Without a menu every query gives its empty answer, 0 or null, and an input is reported as
    // not taken.
    EXPECT_EQ(recomp_runtime_ui_is_open(nullptr), 0);
    EXPECT_EQ(recomp_runtime_ui_page_entry_count(nullptr), 0u);
    EXPECT_EQ(recomp_runtime_ui_page_entry(nullptr, 0, buf, sizeof buf), nullptr);
    EXPECT_EQ(recomp_runtime_ui_enter_folder(nullptr, 0), 0);
    EXPECT_EQ(recomp_runtime_ui_leave_folder(nullptr), 0);
    EXPECT_EQ(recomp_runtime_ui_section_item_count(nullptr, 0), 0u);
    EXPECT_EQ(recomp_runtime_ui_section_item(nullptr, 0, 0), nullptr);
    EXPECT_EQ(recomp_runtime_ui_commit_text(nullptr, kItems, "x"), 0);
    EXPECT_EQ(recomp_runtime_ui_wants_text_input(nullptr), 0);
    EXPECT_EQ(recomp_runtime_ui_confirm(nullptr, kItems, "x"), 0);
    EXPECT_EQ(recomp_runtime_ui_toast_visible(nullptr), 0);
    EXPECT_EQ(recomp_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
}

}  // namespace
