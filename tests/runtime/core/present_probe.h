#pragma once
// Present-in-place checks at a chosen guest call depth or host stack depth, for the tests that
// run with the limits set in the environment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/host_thread.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "support/machine/bridge_machine.h"

namespace kvtest {

class PresentProbe {
public:
    PresentProbe() {
        g_cpu.cpsr = kelvarune::kModeSystem;
        runtime_set_frame_present_hook([this] {
            ++presents_;
            return false;
        });
    }

    // A VBlank check with `depth` guest calls pending.
    int check_at_depth(uint32_t depth) {
        runtime_call_stack_restore(nullptr, 0);
        for (uint32_t i = 0; i < depth; ++i) runtime_call_push_return(0x08000000 + 4 * i);
        kelvarune::g_machine.present.stack_base = 0;
        const int answer = vblank_check();
        runtime_call_stack_restore(nullptr, 0);
        return answer;
    }

    // A VBlank check `bytes` of host stack below the marked base, on a thread with room for it.
    int check_with_stack(size_t bytes) {
        int answer = -1;
        std::string error;
        kelvarune::run_with_stack(16u << 20, [&] {
            runtime_mark_present_stack_base();
            answer = descend(bytes);
        }, &error);
        return answer;
    }

    int presents() const { return presents_; }

private:
    static int vblank_check() {
        ++kelvarune::g_machine.timing.vblank_starts;
        return runtime_should_yield();
    }

    static int descend(size_t bytes) {
        volatile char frame[2048];
        frame[0] = 1;
        if (bytes > sizeof frame) return descend(bytes - sizeof frame) + frame[0] - 1;
        return vblank_check();
    }

    BridgeMachine machine_;
    int presents_ = 0;
};

}  // namespace kvtest
