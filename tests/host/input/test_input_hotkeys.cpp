// Hotkey texts, the modifier groups they need and which hotkeys a key-down fires.
#include <gtest/gtest.h>

#include "host/input/hotkeys.h"
#include "sdl_keys.h"

namespace {

using kelvarune::HostInput;
using namespace kelvarune::input;

// Inside the tests the name Hotkeys means this fixture, which hides the input type of the same
// name, so the tests spell that type as kelvarune::input::Hotkeys. SetUp stops a test early when
// SDL has no key map, because the key names in the tables could not be looked up.
class Hotkeys : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kvtest::sdl_keys_up()) << SDL_GetError(); }
};

struct ParseCase {
    const char* text;
    int32_t key;
    uint16_t mods;
};

TEST_F(Hotkeys, ParseTable) {
    const ParseCase cases[] = {
        {"Alt+Return", SDLK_RETURN, kModAlt},
        {"Shift+P", SDLK_p, kModShift},
        {"Tab", SDLK_TAB, 0},
        {"F", SDLK_f, 0},
        {"Ctrl+Alt+Home", SDLK_HOME, kModCtrl | kModAlt},
        {"Shift+Ctrl+Shift+F5", SDLK_F5, kModCtrl | kModShift},  // repeats and any order
        {"Alt+", 0, 0},                                          // no key left: unbound, mods dropped
        {"", 0, 0},
        {"alt+Return", 0, 0},  // prefixes are case-sensitive, so the rest names no key
        {"Ctrl+NoSuchKey", 0, 0},
    };
    // Rows that expect key 0 also expect mods 0, so a valid prefix does not survive without a key:
    // "Ctrl+NoSuchKey" gives {0, 0}, the same as empty text.
    for (const ParseCase& c : cases) {
        const HotkeyBind b = parse_hotkey(c.text);
        EXPECT_EQ(b.key, c.key) << c.text;
        EXPECT_EQ(b.mods, c.mods) << c.text;
    }
    EXPECT_EQ(parse_hotkey(nullptr), HotkeyBind{});
}

struct ModsCase {
    const char* bind;
    uint16_t mods;
    bool ok;
};

TEST_F(Hotkeys, ModifierGroupsMustMatchExactly) {
    const ModsCase cases[] = {
        {"Shift+P", KMOD_LSHIFT, true},
        {"Shift+P", KMOD_RSHIFT, true},
        {"Shift+P", KMOD_LSHIFT | KMOD_RSHIFT, true},
        {"Shift+P", KMOD_NONE, false},
        {"Shift+P", KMOD_LCTRL | KMOD_LSHIFT, false},
        {"Shift+P", KMOD_RALT | KMOD_LSHIFT, false},
        {"Shift+P", KMOD_LSHIFT | KMOD_CAPS | KMOD_NUM | KMOD_LGUI, true},  // lock and GUI keys ignored
        {"P", KMOD_LSHIFT, false},
        {"P", KMOD_CAPS, true},
        {"Ctrl+Alt+Home", KMOD_RCTRL | KMOD_LALT, true},
        {"Ctrl+Alt+Home", KMOD_RCTRL, false},
    };
    for (const ModsCase& c : cases) {
        // Either side satisfies a group, but a group the hotkey does not name must be up: left
        // Ctrl with left Shift fails "Shift+P" although Shift is held.
        EXPECT_EQ(hotkey_mods_ok(parse_hotkey(c.bind), c.mods), c.ok) << c.bind << " with mods 0x" << std::hex << c.mods;
    }
}

TEST_F(Hotkeys, DefaultsFollowTheTable) {
    const kelvarune::input::Hotkeys h = default_hotkeys();
    EXPECT_EQ(h[0], (HotkeyBind{SDLK_RETURN, kModAlt}));
    EXPECT_EQ(h[1], (HotkeyBind{SDLK_p, kModShift}));
    EXPECT_EQ(h[kTurboHotkey], (HotkeyBind{SDLK_TAB, 0}));
    EXPECT_EQ(h[7], (HotkeyBind{SDLK_f, 0}));
    // These entries start without a key; on failure the table's name tells which one gained a
    // default.
    for (size_t i : {3, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(h[i].key, 0) << kHotkeyTable[i].name;
}

TEST_F(Hotkeys, EveryMatchingHotkeyFiresAndTurboHasNoEdge) {
    kelvarune::input::Hotkeys h{};
    h[5] = parse_hotkey("Ctrl+U");  // VolumeUp
    h[8] = parse_hotkey("Ctrl+U");  // SolarBrighter on the same key
    h[kTurboHotkey] = parse_hotkey("Ctrl+U");
    // Only left Ctrl is down below, so the binds on Ctrl+U match while this bare U must stay
    // silent.
    h[9] = parse_hotkey("U");  // SolarDimmer: needs no Ctrl
    HostInput in;
    fire_hotkeys(h, SDLK_u, KMOD_LCTRL, in);
    EXPECT_TRUE(in.volume_up);
    EXPECT_TRUE(in.solar_brighter);
    EXPECT_FALSE(in.solar_dimmer);
    EXPECT_FALSE(in.fast) << "Turbo is read held, never as an edge";
    HostInput none;
    // Key 0 with no modifiers equals the fields of an unbound entry, so comparing fields alone
    // would fire every entry; unbound ones have to be ruled out first.
    fire_hotkeys(kelvarune::input::Hotkeys{}, 0, 0, none);
    EXPECT_FALSE(none.volume_up) << "an unbound hotkey never matches keycode 0";
}

}  // namespace
