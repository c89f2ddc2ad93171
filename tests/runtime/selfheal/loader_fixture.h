#pragma once
// The self-heal loader on a console with a plain cartridge, its compiles done by a fake
// compiler that the test steers: it can hold every build at a gate, fail chosen addresses, and
// records what it was asked to build and on which thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/selfheal/overlay_loader.h"
#include "support/machine/bridge_machine.h"
#include "support/files/scratch_dir.h"

namespace kvtest {

inline constexpr uint32_t kCartBase = 0x08000000;
inline constexpr uint32_t kCartBytes = 0x10000;

// One build the fake compiler was asked for.
struct FakeBuild {
    uint32_t pc;
    bool thumb;
    bool compile;  // false for a load from the cache
    uint32_t image_base;
    uint64_t image_size;
    bool snapshot;  // the image is a RAM copy
    std::thread::id thread;
};

class FakeCompiler {
public:
    static FakeCompiler& get();
    static bool build(const kelvarune::OverlayWorkItem& item, const std::string& folder,
                      const GbaOverlayCallbacks* callbacks, bool compile, kelvarune::HealBackend backend,
                      kelvarune::OverlayCompiled* out, std::string* error);

    void reset();
    void close_gate();
    void open_gate();
    void fail_at(uint32_t pc);
    std::vector<FakeBuild> builds();

private:
    std::mutex mtx_;
    std::condition_variable cv_;
    bool gate_open_ = true;
    std::set<uint32_t> failing_;
    std::vector<FakeBuild> builds_;
};

// What overlay_counters reports.
struct Counters {
    uint64_t healed = 0, native_calls = 0, inflight = 0, failed = 0;
    bool operator==(const Counters& o) const {
        return healed == o.healed && native_calls == o.native_calls && inflight == o.inflight && failed == o.failed;
    }
};
Counters counters();
std::ostream& operator<<(std::ostream& os, const Counters& c);

// Drains the ready queue, as each guest slice does, until `done` holds or 30 s have passed.
bool drain_until(const std::function<bool()>& done);

// Sets an environment variable for the life of the object, then puts the old value back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value);
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Self-heal started on a console with a cartridge of kCartBytes (and a BIOS when asked), the
// fake compiler injected; stopped again at the end of each test.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Init with the fake compiler and a fresh cache below the scratch folder; the status line
    // init prints is returned.
    std::string start(bool with_bios = false);

    ScratchDir cache_;
    BridgeMachine machine_;
};

}  // namespace kvtest
