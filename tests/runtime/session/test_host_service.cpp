// Host service once per frame, over a real window on SDL's dummy drivers: pushed events and a
// key-state seam stand in for the user. Quit, background and termination with the save flush,
// keys to the guest, fast-forward and its assist gate, pause, state slots and rewind.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "debug/savestate/savestate.h"
#include "host/window/host_window.h"
#include "host/input/input_state.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/runtime_arm.h"
#include "runtime/session/saves/session_states.h"
#include "runtime/session/start/session_files.h"
#include "runtime/session/host/session_host.h"
#include "runtime/session/input/frame_input.h"
#include "support/ppu/ppu_frame.h"
#include "support/files/scratch_dir.h"
#include "support/session/session_documents.h"

namespace {

using kelvarune::FrameFlags;
using kelvarune::HostService;

// Held keys as the pump reads them.
std::array<uint8_t, SDL_NUM_SCANCODES> g_held{};
const uint8_t* held_keyboard(int* count) {
    *count = SDL_NUM_SCANCODES;
    return g_held.data();
}
uint16_t no_mods() { return 0; }
const kelvarune::input::KeySource kHeld{held_keyboard, no_mods};

void push_type(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

void push_key(SDL_Keycode key, uint16_t mods) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mods;
    SDL_PushEvent(&e);
}

// A windowed session's parts around one host service, in a scratch folder.
struct Bench {
    Bench() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        start.args.window = true;
        start.args.rom_path = dir.file("game.gba");
        start.args.save_path = battery.save_path();
        m->bus.rtc.pinned = true;
        g_cpu.cpsr = 0x1F;
        testing::internal::CaptureStderr();
        window.open(1, 0, 0, "t", nullptr, false, false, false, false);
        testing::internal::GetCapturedStderr();
        window.load_input_config(dir.path().c_str(), true, 4);
        menu.window = &window;
        menu.options = &options;
        g_held.fill(0);
        kelvarune::input::set_key_source(&kHeld);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    ~Bench() {
        kelvarune::input::set_key_source(nullptr);
        window.close();
    }

    // One service; what it printed goes to `out` and `err`.
    void service() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        host->service();
        out += testing::internal::GetCapturedStdout();
        err += testing::internal::GetCapturedStderr();
    }

    kvtest::ScratchDir dir;
    kelvarune::SessionStart start;
    kelvarune::RunOptions options{};
    std::unique_ptr<kelvarune::SessionMachine> m = std::make_unique<kelvarune::SessionMachine>(start, options);
    kelvarune::HostWindow window;
    kelvarune::FramePacer pacer{kelvarune::kGbaFrameRate};
    kelvarune::RuntimeUiContext menu;
    FrameFlags flags;
    kelvarune::RewindHistory rewind{1, 10, 0};
    kelvarune::InputTraces traces;
    kelvarune::BatterySaveWriter battery{m->bus.save, dir.file("game.sav"), true};
    std::unique_ptr<HostService> host = std::make_unique<HostService>(
        *m, kelvarune::HostServiceParts{window, &pacer, menu, flags, rewind, traces, nullptr, battery, nullptr});
    std::string out;
    std::string err;
};

// Session diagnostics on for a game with a diagnostics callback, written under the bench's folder.
struct DiagnosticsOn {
    explicit DiagnosticsOn(Bench& b) : work(b.dir.path()) {
        b.options.diagnostics_json = [](kelvarune::TextAppend append, void* user) { append(user, "1", 1); };
        setenv("KELVARUNE_SESSION_DIAGNOSTICS", "1", 1);
    }
    ~DiagnosticsOn() { unsetenv("KELVARUNE_SESSION_DIAGNOSTICS"); }
    DiagnosticsOn(const DiagnosticsOn&) = delete;
    DiagnosticsOn& operator=(const DiagnosticsOn&) = delete;

    kvtest::WorkingDir work;
};

// The session diagnostics documents of the frame, reported before the suspend state.
size_t diagnostics_before_suspend(const Bench& b, uint64_t frame, const char* reason) {
    const size_t written = b.err.find(std::string("session diagnostics (") + reason + "): ");
    EXPECT_LT(written, b.err.find("save=")) << b.err;
    return kvtest::session_documents(b.dir.file("diagnostics"), frame, reason).size();
}

// What one service does with what the user did since the last one.
struct Case {
    const char* name;
    void (*act)(Bench& b);  // before the service: events, held keys, settings
    bool stop;
    bool fast;
    int32_t fast_interval;
    bool paused;
    uint16_t keys;  // KEYINPUT afterwards
};

const Case kCases[] = {
    {"nothing", [](Bench&) {}, false, false, 4, false, 0x3FF},
    {"quit", [](Bench&) { push_type(SDL_QUIT); }, true, false, 4, false, 0x3FF},
    {"held_keys_reach_the_guest",
     [](Bench&) {
         g_held[SDL_SCANCODE_X] = 1;
         g_held[SDL_SCANCODE_DOWN] = 1;
     },
     false, false, 4, false, 0x37E},
    {"a_replayed_trace_owns_the_keys",
     [](Bench& b) {
         g_held[SDL_SCANCODE_X] = 1;
         b.traces.replay.emplace(std::vector<kelvarune::InputTraceEvent>{{100, 0x3FE}});
     },
     false, false, 4, false, 0x3FF},
    {"turbo_key", [](Bench&) { g_held[SDL_SCANCODE_TAB] = 1; }, false, true, 4, false, 0x3FF},
    {"menu_fast_forward_speed_is_clamped",
     [](Bench& b) {
         b.menu.fast_forward = true;
         b.menu.fast_forward_speed = 15;
     },
     false, true, 10, false, 0x3FF},
    {"assist_gate_shut_stops_fast_forward",
     [](Bench& b) {
         b.options.assist_offered = 1;
         b.menu.assist_enabled = false;
         b.menu.fast_forward = true;
         g_held[SDL_SCANCODE_TAB] = 1;
     },
     false, false, 4, false, 0x3FF},
    {"pause_hotkey", [](Bench&) { push_key(SDLK_p, KMOD_LSHIFT); }, false, false, 4, true, 0x3FF},
    {"pause_needs_its_modifier", [](Bench&) { push_key(SDLK_p, 0); }, false, false, 4, false, 0x3FF},
    {"not_windowed_does_nothing",
     [](Bench& b) {
         b.m->args.window = false;
         g_held[SDL_SCANCODE_X] = 1;
         push_type(SDL_QUIT);
     },
     false, false, 4, false, 0x3FF},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OneService : public testing::TestWithParam<Case> {};

TEST_P(OneService, SetsTheFrameFlagsAndTheKeys) {
    const Case& c = GetParam();
    Bench b;
    c.act(b);
    b.service();
    EXPECT_EQ(b.flags.stop, c.stop);
    EXPECT_EQ(b.flags.fast_forward, c.fast);
    EXPECT_EQ(b.flags.fast_interval, c.fast_interval);
    EXPECT_EQ(b.flags.paused, c.paused);
    EXPECT_EQ(b.m->staged_keys.keys.value_or(0x3FF), c.keys) << "staged for the next VBlank";
    EXPECT_EQ(b.m->bus.io.host_keys, 0x3FF) << "the guest sees no key before the VBlank";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneService, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HostService, PauseTogglesBackOnTheSecondPress) {
    Bench b;
    push_key(SDLK_p, KMOD_LSHIFT);
    b.service();
    ASSERT_TRUE(b.flags.paused);
    push_key(SDLK_p, KMOD_RSHIFT);
    b.service();
    EXPECT_FALSE(b.flags.paused);
}

// A key read by host service waits for the next VBlank start, where the guest gets it and the
// trace records it with that frame.
TEST(HostService, KeysReachTheGuestAndTheTraceAtTheNextVBlank) {
    Bench b;
    b.traces.recorder = std::make_unique<kelvarune::InputTraceRecorder>();
    ASSERT_TRUE(b.traces.recorder->open(b.dir.file("keys.trace")));
    const kelvarune::FrameInput input(*b.m, {&b.traces, nullptr, {}});
    const struct {
        uint64_t frame;
        SDL_Scancode held;
        uint16_t keys;
    } steps[] = {{1, SDL_SCANCODE_UNKNOWN, 0x3FF}, {2, SDL_SCANCODE_Z, 0x3FD}, {3, SDL_SCANCODE_Z, 0x3FD},
                 {4, SDL_SCANCODE_UNKNOWN, 0x3FF}};
    uint16_t before = 0x3FF;
    for (const auto& s : steps) {
        g_held.fill(0);
        if (s.held != SDL_SCANCODE_UNKNOWN) g_held[s.held] = 1;
        kvtest::set_ppu_frame(b.m->ppu, s.frame);
        b.service();
        EXPECT_EQ(b.m->bus.io.host_keys, before) << "frame " << s.frame << ": not before its VBlank";
        g_vblank_input_hook();
        EXPECT_EQ(b.m->bus.io.host_keys, s.keys) << "frame " << s.frame;
        before = s.keys;
    }
    b.traces.recorder.reset();
    const std::string trace = b.dir.read("keys.trace");
    EXPECT_NE(trace.find("\n1,0x03FF\n2,0x03FD\n4,0x03FF\n"), std::string::npos) << trace;
}

// Termination flushes the battery save and writes a suspend state with its marker, and stops.
TEST(HostService, TerminatingFlushesTheSaveAndSuspends) {
    Bench b;
    b.m->bus.save.configure_sram(0x8000);
    b.m->bus.save.sram_write(5, 0xA5);
    b.m->bus.save.dirty = true;
    kvtest::set_ppu_frame(b.m->ppu, 77);
    const DiagnosticsOn diagnostics(b);
    push_type(SDL_APP_TERMINATING);
    b.service();
    EXPECT_EQ(diagnostics_before_suspend(b, 77, "terminating"), 1u);
    EXPECT_TRUE(b.flags.stop);
    EXPECT_TRUE(b.flags.suspend_written);
    ASSERT_TRUE(b.dir.exists("game.sav"));
    EXPECT_EQ(static_cast<uint8_t>(b.dir.read("game.sav")[5]), 0xA5);
    EXPECT_TRUE(b.dir.exists("game.suspend.state"));
    EXPECT_EQ(b.dir.read("game.suspend.pending"), "77\n");
    EXPECT_NE(b.err.find("terminating: save=flushed suspend_state=" + b.dir.file("game.suspend.state")),
              std::string::npos)
        << b.err;
}

// The background waits for the foreground: coming back clears the marker and goes on; a quit
// while waiting stops the session and keeps the suspend state for the next start.
TEST(HostService, BackgroundWaitsForTheForegroundOrAQuit) {
    const struct {
        uint32_t wake;
        bool stop;
        bool marker_kept;
    } rows[] = {{SDL_APP_DIDENTERFOREGROUND, false, false}, {SDL_QUIT, true, true}};
    for (const auto& r : rows) {
        Bench b;
        kvtest::set_ppu_frame(b.m->ppu, 12);
        const DiagnosticsOn diagnostics(b);
        push_type(SDL_APP_WILLENTERBACKGROUND);
        std::atomic<bool> done{false};
        // The pump drains the queue first, so the wake-up is sent until the wait has taken one.
        std::thread waker([&] {
            while (!done) {
                push_type(r.wake);
                SDL_Delay(20);
            }
        });
        b.service();
        done = true;
        waker.join();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_EQ(b.flags.stop, r.stop) << r.wake;
        EXPECT_FALSE(b.flags.suspend_written) << "only termination keeps the marker at the end";
        EXPECT_TRUE(b.dir.exists("game.suspend.state"));
        EXPECT_EQ(b.dir.exists("game.suspend.pending"), r.marker_kept) << r.wake;
        EXPECT_NE(b.err.find("entering background: save="), std::string::npos) << b.err;
        EXPECT_EQ(diagnostics_before_suspend(b, 12, "background"), 1u);
    }
}

// Shift+F2 saves slot 2, F2 loads it back; the loaded state's last finished frame is shown again.
TEST(HostService, SlotKeysSaveAndLoad) {
    Bench b;
    b.m->bus.ewram[9] = 0x11;
    kvtest::set_ppu_frame(b.m->ppu, 30);
    push_key(SDLK_F2, KMOD_LSHIFT);
    b.service();
    const std::string slot = kelvarune::state_slot_path("", b.start.args.rom_path, 2);
    EXPECT_NE(b.out.find("savestate_saved slot=2 path=\"" + slot + "\""), std::string::npos) << b.out;
    b.m->bus.ewram[9] = 0x22;
    kvtest::set_ppu_frame(b.m->ppu, 40);
    push_key(SDLK_F2, 0);
    b.service();
    EXPECT_EQ(b.m->bus.ewram[9], 0x11);
    EXPECT_EQ(b.m->ppu.frame_counter(), 30u);
    EXPECT_EQ(b.flags.last_presented, 28u) << "at line 0 of frame 30 the picture is frame 29's";
    EXPECT_NE(b.out.find("savestate_loaded slot=2 "), std::string::npos) << b.out;
}

TEST(HostService, SlotRequestsFromTheMenuAndTheirGate) {
    const struct {
        bool gate_open;
        const char* printed;  // null: nothing
    } rows[] = {{true, "savestate_saved slot=4 "}, {false, nullptr}};
    for (const auto& r : rows) {
        Bench b;
        b.options.assist_offered = 1;
        b.menu.assist_enabled = r.gate_open;
        b.menu.pending_save_slot = 4;
        b.service();
        EXPECT_EQ(b.menu.pending_save_slot, 0) << "the request is taken either way";
        EXPECT_EQ(b.dir.exists("game.state4"), r.gate_open);
        if (r.printed) {
            EXPECT_NE(b.out.find(r.printed), std::string::npos) << b.out;
        } else {
            EXPECT_EQ(b.out, "");
        }
    }
}

// A slot that cannot be loaded is reported and the machine runs on as it was.
TEST(HostService, ALoadThatFailsChangesNothing) {
    Bench b;
    b.dir.write("game.state3", "not a state");
    for (SDL_Keycode key : {SDLK_F3, SDLK_F5}) {
        b.m->bus.ewram[9] = 0x33;
        kvtest::set_ppu_frame(b.m->ppu, 50);
        b.flags.last_presented = 50;
        b.err.clear();
        push_key(key, 0);
        b.service();
        EXPECT_EQ(b.m->bus.ewram[9], 0x33);
        EXPECT_EQ(b.m->ppu.frame_counter(), 50u);
        EXPECT_EQ(b.flags.last_presented, 50u);
        const std::string slot = key == SDLK_F3 ? "3" : "5";
        EXPECT_NE(b.err.find("savestate load (slot " + slot + ") failed: "), std::string::npos) << b.err;
    }
}

// Services capture a point every ten frames while the assist gate is open; a rewind goes back a
// second. With the gate shut the request is taken and nothing happens.
TEST(HostService, RewindGoesBackASecondBehindTheGate) {
    Bench b;
    b.options.assist_offered = 1;
    b.menu.assist_enabled = false;
    b.menu.rewind_requested = true;
    b.service();
    EXPECT_FALSE(b.menu.rewind_requested);
    EXPECT_EQ(b.rewind.size(), 0u) << "no capture behind a shut gate";
    EXPECT_EQ(b.out, "");
    b.menu.assist_enabled = true;
    for (uint64_t f = 0; f <= 75; f += 5) {
        b.m->bus.ewram[1] = static_cast<uint8_t>(f);
        kvtest::set_ppu_frame(b.m->ppu, f);
        b.service();
    }
    b.menu.rewind_requested = true;
    b.service();
    EXPECT_NE(b.out.find("rewind_loaded frame=10\n"), std::string::npos) << b.out;
    EXPECT_EQ(b.m->bus.ewram[1], 10);
    EXPECT_EQ(b.flags.last_presented, 8u) << "at line 0 of frame 10 the picture is frame 9's";
}

}  // namespace
