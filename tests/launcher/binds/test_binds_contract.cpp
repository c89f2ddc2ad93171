// What the launcher writes into keybinds.ini and config.ini [KeyMap] is read back by the game
// window's own input reader as the same scancodes and hotkeys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/input/input_config.h"
#include "host/input/sdl_keys.h"
#include "launcher/binds/hotkey_table.h"
#include "launcher/binds/stores/keyboard_binds.h"
#include "support/files/scratch_dir.h"

namespace {

namespace input = kelvarune::input;

// The store's button for each entry of the game's key map.
constexpr int kGameButtonOf[input::kButtonCount] = {0, 1, 7, 6, 11, 10, 8, 9, 5, 4};

// The launcher's store and the game's reader meet here through the files in `dir` alone: a test
// writes with the launcher's functions, then asks `game_reads` what the game makes of the result.
// The keyboard store's calls take a player and no handle, so its binds outlive a test; both
// players are reset before each one.
class BindsContract : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test compares names
        // without SDL's key tables.
        ASSERT_TRUE(kvtest::sdl_keys_up()) << SDL_GetError();
        larkspan_keybinds_reset_player(1);
        larkspan_keybinds_reset_player(2);
    }
    // Loading starts from the game's defaults, so a bind that the files leave out shows up as its
    // default, not as unbound.
    input::InputConfig game_reads() const {
        input::InputConfig c = input::default_input_config();
        input::load_input_config(c, dir.path(), true, 4);
        return c;
    }
    kvtest::ScratchDir dir;
};

// The store's "Wrote" and "Loaded" lines are not what these tests look at.
template <class Run>
void quietly(Run run) {
    // GoogleTest allows one stdout capture at a time, so calls to `quietly` must not nest.
    testing::internal::CaptureStdout();
    run();
    testing::internal::GetCapturedStdout();
}

// SDL gives an empty string, not null, for a scancode without a name. The range test turns away
// -1, 0 and the mouse codes from 512 up, which is SDL_NUM_SCANCODES.
bool has_name(int32_t code) {
    return code > 0 && code < SDL_NUM_SCANCODES && *SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
}

// SDL names two scancodes "Return"; a name in a file can only mean the first.
int32_t named_as(int32_t code) { return code == SDL_SCANCODE_RETURN2 ? SDL_SCANCODE_RETURN : code; }

// The codes go through the file in batches, one per game button. With ten buttons the 519 codes
// from -1 to 517 take 52 saves, the last holding nine codes and one filler.
TEST_F(BindsContract, EveryKeyTheStoreWritesIsTheGamesScancode) {
    std::vector<int32_t> codes;
    for (int32_t code = -1; code <= 517; ++code) codes.push_back(code);  // mouse codes past 512 too
    const std::string program = dir.file("ThornvaleRecomp");
    quietly([&] { larkspan_keybinds_init(program.c_str()); });  // beside the program, where the game looks
    for (size_t first = 0; first < codes.size(); first += input::kButtonCount) {
        for (size_t i = 0; i < input::kButtonCount; ++i) {
            // Buttons beyond the end of the list get 0, so the last save carries no code left over
            // from the batch before.
            const int32_t code = first + i < codes.size() ? codes[first + i] : 0;
            larkspan_keybinds_set_button(1, kGameButtonOf[i], code);
        }
        // Saving takes no path: it relies on the init call above having told the store where its
        // file is.
        quietly(larkspan_keybinds_save);
        // The game reads before the launcher reloads, so nothing the reload may do to the file can
        // influence this result.
        const input::InputConfig game = game_reads();
        // Without this reload the launcher's check below would see what `set_button` left in
        // memory, not what the file says.
        quietly([&] { larkspan_keybinds_init(program.c_str()); });
        for (size_t i = 0; i < input::kButtonCount && first + i < codes.size(); ++i) {
            const int32_t code = codes[first + i];
            // A code without a name cannot be written, so it has to come back as 0: 513 gives 0,
            // while RETURN2 (158) gives RETURN (40).
            const int32_t expected = has_name(code) ? named_as(code) : 0;
            EXPECT_EQ(game.key_map[i], expected)
                << "code " << code << " as " << larkspan_keybinds_button_name(kGameButtonOf[i]);
            EXPECT_EQ(larkspan_keybinds_get_button(1, kGameButtonOf[i]), expected)
                << "code " << code << ", launcher's reload";
        }
    }
}

// `game_reads` begins with the same defaults it is compared with, so a missing file would pass
// too; the check that keybinds.ini exists rules that out.
TEST_F(BindsContract, TheDefaultFileGivesTheGamesDefaults) {
    quietly([&] { larkspan_keybinds_init(dir.file("ThornvaleRecomp").c_str()); });
    ASSERT_TRUE(dir.exists("keybinds.ini"));
    EXPECT_EQ(game_reads().key_map, input::default_input_config().key_map);
}

// The launcher's row of each of the game's hotkeys, by its [KeyMap] key.
int launcher_row(const char* key) {
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if (std::strcmp(kHotkeyKey[i], key) == 0) return i;
    }
    return -1;
}

// Modifier masks as key events bring them, cycling through every set of groups and both sides.
constexpr int kModifierSets[] = {
    KMOD_NONE,
    KMOD_LCTRL,
    KMOD_RALT | KMOD_CAPS,
    KMOD_LSHIFT | KMOD_NUM,
    KMOD_RCTRL | KMOD_LALT,
    KMOD_LCTRL | KMOD_RSHIFT,
    KMOD_LALT | KMOD_RSHIFT | KMOD_LGUI,
    KMOD_CTRL | KMOD_ALT | KMOD_SHIFT,
};

// KMOD_CTRL, KMOD_ALT and KMOD_SHIFT each cover the left and right key, so either side sets the
// group. Caps, Num and GUI bits drop out: left Alt, right Shift and left GUI together give kModAlt
// | kModShift.
uint16_t groups_of(int mods) {
    return static_cast<uint16_t>((mods & KMOD_CTRL ? input::kModCtrl : 0) | (mods & KMOD_ALT ? input::kModAlt : 0) |
                                 (mods & KMOD_SHIFT ? input::kModShift : 0));
}

TEST_F(BindsContract, EveryHotkeyTheLauncherWritesIsTheGamesHotkey) {
    // Checked first because `launcher_row` answers -1 for an unknown name, and its result is
    // passed on below as a row.
    for (const input::HotkeyRow& row : input::kHotkeyTable) ASSERT_GE(launcher_row(row.name), 0) << row.name;
    std::set<SDL_Keycode> seen;
    std::vector<SDL_Keycode> keys;
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
        // Several scancodes can share a keycode; the set keeps the first. Nameless keys are
        // skipped, as the file stores names.
        if (key != SDLK_UNKNOWN && *SDL_GetKeyName(key) && seen.insert(key).second) keys.push_back(key);
    }
    // Guards against a keymap so poor that the loop below would pass having tried almost nothing.
    ASSERT_GT(keys.size(), 200u);
    const std::string config = dir.write("config.ini", "[Launcher]\nassist_tools = 0\n");
    size_t n = 0;
    while (n < keys.size()) {
        std::vector<input::HotkeyBind> expected;
        for (const input::HotkeyRow& row : input::kHotkeyTable) {
            // The index wraps so that the last batch still fills every row, starting again from
            // the first keys. The modifier set follows the same counter: key 9 is written with set
            // 1, left Ctrl.
            const SDL_Keycode key = keys[n % keys.size()];
            const int mods = kModifierSets[n % std::size(kModifierSets)];
            ++n;
            launcher_hotkey_write(config.c_str(), launcher_row(row.name), key, mods, nullptr);
            // Pushed in table order, which is what lets `expected[g]` be compared with
            // `game.hotkeys[g]`.
            expected.push_back(
                {key == SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_RETURN2) ? SDLK_RETURN : key, groups_of(mods)});
        }
        const input::InputConfig game = game_reads();
        for (size_t g = 0; g < input::kHotkeyCount; ++g) {
            EXPECT_EQ(game.hotkeys[g], expected[g])
                << input::kHotkeyTable[g].name << " written as " << SDL_GetKeyName(expected[g].key) << " with mods 0x"
                << std::hex << expected[g].mods;
        }
        EXPECT_FALSE(game.assist_tools) << "the other sections stay";
    }
}

// Clearing must leave something in the file that the game reads as unbound, since a missing line
// would bring the default back. Ctrl is passed along with key 0 to show that no modifier survives
// without its key.
TEST_F(BindsContract, AClearedHotkeyIsUnboundForTheGameNotItsDefault) {
    const std::string config = dir.file("config.ini");
    for (const input::HotkeyRow& row : input::kHotkeyTable) {
        launcher_hotkey_write(config.c_str(), launcher_row(row.name), 0, KMOD_LCTRL, nullptr);
    }
    // If this default were empty, a cleared hotkey and one fallen back to its default would look
    // alike.
    ASSERT_FALSE(input::default_hotkeys()[0] == input::HotkeyBind{}) << "Fullscreen has a default to lose";
    const input::InputConfig game = game_reads();
    for (size_t g = 0; g < input::kHotkeyCount; ++g)
        EXPECT_EQ(game.hotkeys[g], input::HotkeyBind{}) << input::kHotkeyTable[g].name;
}

}  // namespace
