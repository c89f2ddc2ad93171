/*
 * Puts a scripted compiler behind the self-heal loader and starts and stops that loader around
 * each test. start() installs FakeCompiler::build as the builder; a call notes its request, waits
 * for the gate, then refuses or returns a made-up overlay. Gate, failing addresses and build list
 * belong to one process-wide object under one mutex, so SetUp resets them before every test. Tests
 * poll with drain_until and compare counters() values.
 */
#include "loader_fixture.h"

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "gba/bios/gba_bios.h"

namespace kvtest {

namespace {

void fake_overlay() {}

constexpr auto kDrainLimit = std::chrono::seconds(30);

}  // namespace

FakeCompiler& FakeCompiler::get() {
    static FakeCompiler compiler;
    return compiler;
}

// The request is noted before the wait, so builds() shows a build still held at the gate. Waiting
// releases the mutex, and failing_ is read afterwards, so fail_at also works on a held build. For
// pc 0x08000274 the third value of the result is 0xC0DE0274 and the fourth 0x08000294.
bool FakeCompiler::build(const kelvarune::OverlayWorkItem& item, const std::string&, const GbaOverlayCallbacks*,
                         bool compile, kelvarune::HealBackend, kelvarune::OverlayCompiled* out, std::string* error) {
    FakeCompiler& f = get();
    std::unique_lock<std::mutex> lock(f.mtx_);
    f.builds_.push_back({item.pc, item.thumb, compile, item.image_base, item.image_size, !item.ram_snapshot.empty(),
                         std::this_thread::get_id()});
    f.cv_.wait(lock, [&f] { return f.gate_open_; });
    if (f.failing_.count(item.pc)) {
        if (error) *error = "fake compiler: refused";
        return false;
    }
    *out = {item.pc, item.thumb, 0xC0DE0000u | (item.pc & 0xFFFF), item.pc + 0x20, nullptr, fake_overlay, {}};
    return true;
}

// Opens the gate without a notify, so a build already waiting is woken by open_gate, not by this.
void FakeCompiler::reset() {
    std::lock_guard<std::mutex> lock(mtx_);
    gate_open_ = true;
    failing_.clear();
    builds_.clear();
}

void FakeCompiler::close_gate() {
    std::lock_guard<std::mutex> lock(mtx_);
    gate_open_ = false;
}

void FakeCompiler::open_gate() {
    {
        std::lock_guard<std::mutex> lock(mtx_);
        gate_open_ = true;
    }
    cv_.notify_all();
}

void FakeCompiler::fail_at(uint32_t pc) {
    std::lock_guard<std::mutex> lock(mtx_);
    failing_.insert(pc);
}

std::vector<FakeBuild> FakeCompiler::builds() {
    std::lock_guard<std::mutex> lock(mtx_);
    return builds_;
}

Counters counters() {
    Counters c;
    kelvarune::overlay_counters(&c.healed, &c.native_calls, &c.inflight, &c.failed);
    return c;
}

std::ostream& operator<<(std::ostream& os, const Counters& c) {
    return os << "healed=" << c.healed << " native_calls=" << c.native_calls << " inflight=" << c.inflight
              << " failed=" << c.failed;
}

// Drains and tests at least once before the limit can end the loop.
bool drain_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + kDrainLimit;
    for (;;) {
        kelvarune::overlay_drain_ready();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The old value is copied before setenv, which may invalidate the pointer from getenv. A null
// value unsets the variable.
EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// had_ tells a variable that was set to an empty string from one that was not set.
EnvVar::~EnvVar() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

void LoaderTest::SetUp() {
    FakeCompiler::get().reset();
    // A named back end keeps init from scanning PATH, whose answer lasts for the process.
    setenv("KELVARUNE_HEAL_BACKEND", "tcc", 1);
    for (const char* name : {"KELVARUNE_SYNC_OVERLAY_HEAL", "KELVARUNE_RAM_OVERLAY_HEAL", "KELVARUNE_STRICT_STATIC",
                             "KELVARUNE_SELFHEAL_RECOMPILE", "KELVARUNE_HEAL_CACHE", "KELVARUNE_SELFHEAL_VERBOSE"}) {
        unsetenv(name);
    }
    machine_.load(std::vector<uint8_t>(kCartBytes, 0));
}

void LoaderTest::TearDown() {
    // A build held at the gate could not return, so the gate opens before shutdown.
    FakeCompiler::get().open_gate();
    kelvarune::overlay_loader_shutdown();
    kelvarune::overlay_set_builder(nullptr);
    unsetenv("KELVARUNE_HEAL_BACKEND");
}

std::string LoaderTest::start(bool with_bios) {
    // Static, so the pointer handed to init stays valid after start returns.
    static gba::GbaBios bios;
    bios.loaded = true;
    for (uint32_t i = 0; i < gba::GbaBios::kSize; ++i) bios.image[i] = static_cast<uint8_t>(i * 7);
    kelvarune::overlay_set_builder(FakeCompiler::build);
    ::testing::internal::CaptureStdout();
    kelvarune::overlay_loader_init(cache_.path(), "0123456789abcdef0123456789abcdef01234567",
                                   with_bios ? &bios : nullptr);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace kvtest
