/*
 * Builds the command line and environment for a windowless run of the program and parses the text
 * it produces. headless_call assembles the call and run_headless executes it; status_fields then
 * reads key=value output, while results_from_trace replays a write trace into memory words. For a
 * trace, the environment from results_trace_env goes into the run, and the same path and base
 * address go to results_from_trace afterwards.
 */
#include "support/session/headless_session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/sha1.h"
#include "support/files/paths.h"

namespace kvtest {

namespace {

constexpr const char* kForceInterp = "KELVARUNE_FORCE_INTERP";

}  // namespace

std::string file_sha1(const std::string& path) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    return gba::sha1(bytes.data(), bytes.size()).hex();
}

Image image_at(const std::string& path) { return {path, file_sha1(path)}; }

std::string cult_bios() { return testrom("cult-of-gba-bios/bios.bin"); }
std::string demo_bios() { return std::string(KV_GUEST_DIR) + "/demo_bios.bin"; }

ProgramCall headless_call(const ScratchDir& dir, const Image& rom, const std::string& bios,
                          const std::vector<std::string>& extra, const Env& env, int timeout_seconds) {
    ProgramCall call;
    call.program = std::string(KV_BINARY_DIR) + "/ThornvaleRecomp";
    // Element 0 is the program path itself, as argv expects; the digests are computed from the
    // BIOS file now and taken from `rom` as given.
    call.args = {call.program, "--no-window", "--rom", rom.path,      "--rom-sha1",
                 rom.sha1,     "--bios",      bios,    "--bios-sha1", file_sha1(bios)};
    call.args.insert(call.args.end(), extra.begin(), extra.end());
    call.work_dir = dir.path();
    call.env = env;
    // Only the presence of the name counts, so a caller that sets it to any value keeps that
    // value.
    const bool backend_chosen =
        std::any_of(env.begin(), env.end(), [](const auto& e) { return e.first == kForceInterp; });
    if (!backend_chosen) call.env.emplace_back(kForceInterp, "1");
    call.timeout_seconds = timeout_seconds;
    return call;
}

ProgramRun run_headless(const ScratchDir& dir, const Image& rom, const std::string& bios,
                        const std::vector<std::string>& extra, const Env& env, int timeout_seconds) {
    return run_program(headless_call(dir, rom, bios, extra, env, timeout_seconds));
}

std::map<std::string, std::string> status_fields(const std::string& out, const std::string& first_key) {
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines_of(out)) {
        // Including the "=" keeps a longer key from matching: "frame" does not select a line that
        // starts with "frames=".
        if (line.rfind(first_key + "=", 0) != 0) continue;
        size_t pos = 0;
        while (pos < line.size()) {
            // On the last field find returns npos, which min turns into the line length. For
            // "pass=1 f=20" the first end is 6 and the next start 7; the second end is 11, and
            // position 12 ends the loop.
            const size_t end = std::min(line.find(' ', pos), line.size());
            const std::string field = line.substr(pos, end - pos);
            const size_t eq = field.find('=');
            // The split is at the first "=", so a value may contain more of them; words without
            // one are skipped.
            if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
            pos = end + 1;
        }
        break;
    }
    return fields;
}

// Each line is {"f":N,"adr":"0x........","old":"0x..","val":"0x.."}; the last value wins.
std::vector<uint32_t> results_from_trace(const std::string& trace_path, uint32_t base, size_t words) {
    // Bytes the trace does not mention stay zero.
    std::vector<uint8_t> bytes(words * 4, 0);
    std::ifstream in(trace_path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long pass = 0;
        unsigned address = 0, before = 0, value = 0;
        // All four fields must convert, so an incomplete or foreign line is skipped.
        if (std::sscanf(line.c_str(), "{\"f\":%llu,\"adr\":\"0x%x\",\"old\":\"0x%x\",\"val\":\"0x%x\"}", &pass,
                        &address, &before, &value) != 4)
            continue;
        // Each trace line sets one byte. Testing address >= base first matters because the
        // unsigned difference would wrap for lower addresses.
        if (address >= base && address - base < bytes.size()) bytes[address - base] = static_cast<uint8_t>(value);
    }
    std::vector<uint32_t> out(words);
    for (size_t i = 0; i < words; ++i) {
        // Little-endian assembly: bytes 78 56 34 12 give 0x12345678. The top byte is widened to
        // unsigned first, since shifting a value of 0x80 or more by 24 would not fit an int.
        out[i] = bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 | uint32_t{bytes[i * 4 + 3]} << 24;
    }
    return out;
}

Env results_trace_env(const std::string& trace_path, uint32_t lo, uint32_t hi) {
    char lo_text[16], hi_text[16];
    std::snprintf(lo_text, sizeof lo_text, "0x%08X", lo);
    std::snprintf(hi_text, sizeof hi_text, "0x%08X", hi);
    return {{"KELVARUNE_WRAM_TRACE", trace_path},
            {"KELVARUNE_WRAM_TRACE_LO", lo_text},
            {"KELVARUNE_WRAM_TRACE_HI", hi_text}};
}

}  // namespace kvtest
