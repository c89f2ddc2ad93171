/*
 * Builds the conditions that let a test steer the window's pump completely: SDL events are pushed
 * into the real queue, while held keys and polled modifiers come from static tables installed
 * through the key-source seam. The two paths are separate, so a test that needs both a key event
 * and a held key must set both. The base fixture opens the window, presents one frame and empties
 * the queue; the derived ones add the pad or a menu around that setup. Teardown detaches the menu
 * and closes the window before the menu is destroyed.
 */
#pragma once
// An open window under SDL's dummy drivers whose pump is fed with pushed events and reads held
// keys from a test's own table; variants with a runtime menu and with the on-screen pad.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/input/input_state.h"
#include "host/menu/runtime_ui.h"
#include "host/runtime_ui_fake.h"
#include "host/touch/touch_hub.h"
#include "host/window/host_window.h"
#include "window/window_test_support.h"

namespace kvtest {

using kelvarune::HostInput;
using kelvarune::HostWindow;
using kelvarune::TouchHub;
namespace input = kelvarune::input;

// Held keys as the pump reads them.
struct FakeKeys {
    // Indexed by scancode, with nonzero meaning down. It is static because the key source takes
    // plain functions, which have no object to read from.
    static inline std::array<uint8_t, SDL_NUM_SCANCODES> state{};
    // Modifiers as the pump polls them, apart from those carried in a pushed key event.
    static inline uint16_t mods = 0;
    static const uint8_t* keyboard(int* count) {
        *count = SDL_NUM_SCANCODES;
        return state.data();
    }
    static uint16_t modifiers() { return mods; }
};

// Installs the fake keys for its lifetime. The tables are static, so it also clears what an
// earlier test left held.
class KeyScope {
public:
    KeyScope() {
        FakeKeys::state.fill(0);
        FakeKeys::mods = 0;
        input::set_key_source(&source_);
    }
    // The source is a member of this object, so it is withdrawn before that member goes away.
    ~KeyScope() { input::set_key_source(nullptr); }

private:
    input::KeySource source_{FakeKeys::keyboard, FakeKeys::modifiers};
};

// SDL copies the event, so a local one is fine. A result of 1 means queued; 0 means filtered out
// and a negative value is an error. A failed assert leaves only this helper, not the calling test.
inline void push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1) << SDL_GetError(); }

inline void push_type(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    push(e);
}

// Queues an event only and leaves FakeKeys alone, so the key does not count as held.
inline void push_key(SDL_Keycode key, uint16_t mods, bool down = true, uint8_t repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mods;
    push(e);
}

// Takes drawable pixels and divides by the size, because SDL reports touches as fractions of the
// window: 480 of 960 becomes 0.5.
inline void push_finger(uint32_t type, int64_t id, float x, float y, int w, int h) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / static_cast<float>(w);
    e.tfinger.y = y / static_cast<float>(h);
    push(e);
}

class Pump : public testing::Test {
protected:
    void SetUp() override {
        TouchHub::instance().reset_for_tests();
        // Capture starts before the window opens so that messages from opening are kept too.
        testing::internal::CaptureStderr();
        // scale() is virtual, and calling it from SetUp rather than a constructor is what lets a
        // derived fixture choose the size.
        ASSERT_TRUE(window.open(scale(), 0, 0, "pump", nullptr, false, false, false, false));
        frame = kvtest::test_frame(240, 160);
        window.present(frame.data());
        // Drops whatever opening and presenting queued, so the first pump sees only what the test
        // pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The menu is detached first because a derived fixture destroys it after this returns.
        window.set_runtime_ui(nullptr);
        window.close();
        log = testing::internal::GetCapturedStderr();
        TouchHub::instance().reset_for_tests();
    }
    virtual int scale() { return 1; }
    // What was written to standard error so far; capturing goes on.
    std::string take_log() {
        // Reading ends the capture, so it is started again at once; TearDown needs one running.
        std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return text;
    }
    HostWindow::Backend& backend() { return *window.backend(); }

    // Declared before the window, so it is built earlier and destroyed later.
    KeyScope keys;
    HostWindow window;
    std::vector<uint8_t> frame;
    std::string log;
};

// The pad feature on, in a 960 x 640 window at 96 dpi.
class PumpTouch : public Pump {
protected:
    void SetUp() override {
        // Set only around the base setup, where the window opens, then removed so that later tests
        // don't inherit it.
        setenv("KELVARUNE_TOUCH_CONTROLS", "1", 1);
        Pump::SetUp();
        unsetenv("KELVARUNE_TOUCH_CONTROLS");
        // finger() divides by a fixed 960 x 640, so any other size would put every touch in the
        // wrong place.
        ASSERT_EQ(backend().drawable_w, 960);
        layout = input::compute_pad_layout(backend().input.touch, kelvarune::pad_geometry(backend()));
    }
    int scale() override { return 4; }
    void finger(uint32_t type, int64_t id, float x, float y) { push_finger(type, id, x, y, 960, 640); }
    std::vector<kelvarune::TouchEvent> hub_events() { return TouchHub::instance().drain(1, 0).events; }

    input::PadLayout layout{};
};

// A menu attached to the window, recorded by the fake behind it.
template <class Base>
class WithMenu : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        items[0] = RecompRuntimeUiItem{"volume", "Audio", "Volume", nullptr, RECOMP_RUNTIME_UI_RANGE, 0, 10, 1,
                                       nullptr, 0, nullptr};
        items[1] = RecompRuntimeUiItem{"mute", "Audio", "Mute", nullptr, RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1,
                                       nullptr, 0, nullptr};
        const RecompRuntimeUiParams p = fake.params(items, 2);
        // The items are members, so they stay valid for as long as the menu exists.
        ui = recomp_runtime_ui_create(&p);
        ASSERT_NE(ui, nullptr);
        this->window.set_runtime_ui(ui);
    }
    void TearDown() override {
        Base::TearDown();
        recomp_runtime_ui_destroy(ui);
    }

    kvtest::MenuFake fake;
    RecompRuntimeUiItem items[2];
    RecompRuntimeUi* ui = nullptr;
};

using PumpWithMenu = WithMenu<Pump>;
using PumpTouchWithMenu = WithMenu<PumpTouch>;

}  // namespace kvtest
