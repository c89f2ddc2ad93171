#pragma once
// Runs the built program (ThornvaleRecomp in the build folder) headless on a ROM and a BIOS, and
// reads back what it leaves behind: status lines, the memory write trace and battery saves.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/session/run_program.h"
#include "support/files/scratch_dir.h"

namespace kvtest {

std::string file_sha1(const std::string& path);

// A ROM image with the digest the program is told to expect.
struct Image {
    std::string path;
    std::string sha1;
};
Image image_at(const std::string& path);

std::string cult_bios();  // the freely licensed replacement BIOS
std::string demo_bios();  // the minimal BIOS built from the project's sources

using Env = std::vector<std::pair<std::string, std::string>>;

// `--no-window`, the ROM and BIOS with their digests, then `extra`, in `dir`, with `env` and
// KELVARUNE_FORCE_INTERP=1 unless `env` sets that itself.
ProgramCall headless_call(const ScratchDir& dir, const Image& rom, const std::string& bios,
                          const std::vector<std::string>& extra, const Env& env = {}, int timeout_seconds = 120);
ProgramRun run_headless(const ScratchDir& dir, const Image& rom, const std::string& bios,
                        const std::vector<std::string>& extra, const Env& env = {}, int timeout_seconds = 120);

// The key=value fields of the first line that starts with `first_key` + "=".
std::map<std::string, std::string> status_fields(const std::string& out, const std::string& first_key);

// The guest's result words (KV_RESULTS) rebuilt from a write-trace file of that window.
std::vector<uint32_t> results_from_trace(const std::string& trace_path, uint32_t base, size_t words);
// The window of the result words and of the exit code, for KELVARUNE_WRAM_TRACE_LO/HI.
inline constexpr uint32_t kResultsBase = 0x0203FF00;
Env results_trace_env(const std::string& trace_path, uint32_t lo = kResultsBase, uint32_t hi = 0x0203FFFF);

}  // namespace kvtest
