#pragma once
// One run of the built program on a ROM, headless behind its debug server: the client steps it
// `every` frames at a time and takes, after each step, the registers, the state hash's parts and
// the picture.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/session/headless_session.h"

namespace rompaths {

// The state hash's memory regions, in the order the first difference is looked for.
inline constexpr std::array<const char*, 5> kRegions = {"iwram", "ewram", "vram", "pal", "oam"};

struct Sample {
    uint64_t frame = 0;                  // the PPU frame the step reached
    std::array<uint32_t, 17> regs{};     // R0-R15, CPSR
    uint64_t cycles = 0;
    std::array<std::string, kRegions.size()> regions;  // their hashes
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> picture;        // RGB888, rows from the top
};

// How one path is run: the program (the plain build, or one with a translation linked in) and
// the switches that choose the path.
struct PathSpec {
    std::string name;
    std::string program;
    kvtest::Env env;
    // Afterwards, frames go on until no self-heal compile is queued or running, so that the
    // cache it leaves holds every build the run asked for.
    bool settle = false;
    // Nothing of the ROM is translated, so the run must have adopted self-heal overlays.
    bool heals = false;
};

struct PathRun {
    std::vector<Sample> samples;
    std::string error;  // empty when every step was answered and the program ended cleanly
    uint64_t healed = 0;  // self-heal overlays adopted by the end
};

// A sample at each of `frames` (PPU frame numbers, rising): the run steps to the VBlank that
// begins each. A step that passes the frame asked for (an interrupt handler held over VBlanks
// until it is let go) is sampled where it stopped, and the next one goes on from there. The ROM is checked
// against its digest, the replacement BIOS against its own.
PathRun run_path(const PathSpec& spec, const kvtest::Image& rom, const std::vector<uint64_t>& frames);

// The frames the run's samples were taken at.
std::vector<uint64_t> sampled_frames(const PathRun& run);

// Where two runs first part: the frame and the first state that differs there.
struct Difference {
    size_t sample = 0;
    uint64_t frame = 0;
    std::string what;      // "frame", "r0".."r15", "cpsr", "cycles", a region name, "picture"
    std::string expected;  // in the reference run
    std::string actual;
};
std::optional<Difference> first_difference(const PathRun& reference, const PathRun& other);

// The two pictures of a difference, as PNG files in `folder`; their paths, or an error text.
std::vector<std::string> keep_pictures(const std::string& folder, const std::string& stem, const Sample& reference,
                                       const std::string& reference_name, const Sample& other,
                                       const std::string& other_name);

}  // namespace rompaths
