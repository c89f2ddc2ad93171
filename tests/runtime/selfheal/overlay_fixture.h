#pragma once
// Pieces shared by the self-heal tests: the guest program whose functions become overlays, a
// compiler that may be absent, tiny shared libraries built from a few lines of C, and runs of
// one guest routine by the interpreter and by an overlay on the same console.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/selfheal/overlay_compile.h"
#include "support/machine/codegen_runner.h"
#include "support/session/guest_symbols.h"

#define KELVARUNE_DIRECT_RUNTIME 1
#include "runtime/overlay_runtime_arm.h"

namespace kvtest {

inline constexpr uint32_t kRomBase = 0x08000000;
inline constexpr uint32_t kReturnSentinel = 0x09FFFF00;  // no code there: the routine has returned

// Whether a compiler answers to its bare name on PATH.
bool have_program(const std::string& name);

// Builds C source into a shared library at `path` with the system C compiler; "" or the error.
std::string build_tiny_library(const std::string& source, const std::string& path);

// The runtime table with the dispatch slots replaced by recorders that stop the run, so that an
// overlay's exit ends the test's run as the interpreter's does.
const GbaOverlayCallbacks* stopping_callbacks();
std::vector<uint32_t>& stopped_at();

// The codegen_functions guest program on a console, with its routines run both ways.
class OverlayGuest {
public:
    OverlayGuest();
    bool ok() const { return symbols_.ok() && !rom_.empty(); }
    uint32_t address(const std::string& name) const { return symbols_[name]; }
    const std::vector<uint8_t>& rom() const { return rom_; }

    kelvarune::OverlayWorkItem item(const std::string& routine, bool thumb) const;
    CodegenCase start(const std::string& routine, bool thumb, uint32_t argument) const;
    CodegenOutcome interpret(const CodegenCase& c);
    // Runs the overlay; each exit to another address of the guest (the finder may end a function
    // at a loop head) goes on in the overlay `next` gives for it, as the dispatcher would.
    using Next = std::function<kelvarune::OverlayFn(uint32_t pc, bool thumb)>;
    CodegenOutcome run_overlay(const CodegenCase& c, kelvarune::OverlayFn fn, const Next& next);

private:
    CodegenRunner runner_;
    GuestSymbols symbols_;
    std::vector<uint8_t> rom_;
};

// The cache name (without ".so") of the library of `item`'s function, which ends at `end`.
std::string cache_stem(const OverlayGuest& g, const kelvarune::OverlayWorkItem& item, uint32_t end);

}  // namespace kvtest
