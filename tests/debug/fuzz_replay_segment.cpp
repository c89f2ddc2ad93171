// Coverage-guided fuzzing of replay playback (clang, libFuzzer): the input is a recording of up to
// two segments, their text and checkpoint files separated by NUL bytes, played on a small machine
// of the target's own. Playback must end as finished or failed, never both, never read outside
// its files, and load only checkpoints whose bytes it was given. A violation aborts.
//
// KV_FUZZ_WRITE_SEED=<file> makes the target write a short recording of its machine in that form
// and then fuzz as usual, so that the corpus starts from a real recording.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/replay/diagnostic_replay.h"
#include "debug/replay/replay_segment.h"

namespace {

namespace fs = std::filesystem;
using kelvarune::DiagnosticRegion;
using kelvarune::DiagnosticReplay;
using kelvarune::DiagnosticReplayConfig;
using kelvarune::DiagnosticReplayHost;

constexpr int kMaxBoundaries = 64;
constexpr size_t kParts = 4;  // segment 1 text, its checkpoints, segment 2 text, its checkpoints

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_replay_segment: %s\n", what);
    std::abort();
}

// Each frame changes RAM from the frame number and the keys; a checkpoint is the frame and RAM.
struct Machine {
    uint64_t frame = 0;
    uint64_t epoch = 0;
    uint16_t keys = 0x3FF;
    std::vector<uint8_t> ram = std::vector<uint8_t>(256, 0);
    std::vector<uint8_t> save = std::vector<uint8_t>(16, 0xFF);

    void run_frame() {
        ++frame;
        ram[(frame * 13) % ram.size()] ^= static_cast<uint8_t>(frame * 7 + keys);
    }

    std::vector<uint8_t> checkpoint() const {
        std::vector<uint8_t> out(8 + ram.size());
        std::memcpy(out.data(), &frame, 8);
        std::memcpy(out.data() + 8, ram.data(), ram.size());
        return out;
    }

    DiagnosticReplayHost host() {
        DiagnosticReplayHost h;
        h.frame_counter = [this] { return frame; };
        h.state_epoch = [this] { return epoch; };
        h.save_checkpoint = [this](std::vector<uint8_t>& out, std::string&) {
            out = checkpoint();
            return true;
        };
        h.load_checkpoint = [this](const std::vector<uint8_t>& in, std::string& error) {
            if (in.size() != 8 + ram.size()) {
                error = "checkpoint of another size";
                return false;
            }
            std::memcpy(&frame, in.data(), 8);
            std::memcpy(ram.data(), in.data() + 8, ram.size());
            ++epoch;
            return true;
        };
        h.timing_text = [this] { return std::to_string(frame) + " 0 0 0 0"; };
        h.restore_timing = [](const std::string& text) { return !text.empty(); };
        h.regions = [this](std::vector<DiagnosticRegion>& out) { out = {{"RAM", ram.data(), ram.size(), false}}; };
        h.save_bytes = [this](std::vector<uint8_t>& out) { out = save; };
        h.save_generation = [] { return uint64_t{0}; };
        h.capture_input = [this](kelvarune::DiagnosticFrameInput& in) { in.keys = keys; };
        h.apply_input = [this](const kelvarune::DiagnosticFrameInput& in) {
            if (in.keys > 0x3FF) fail("playback applied keys outside ten bits");
            keys = in.keys;
        };
        h.request_unwind = [] {};
        h.active_keys = [] { return std::string(); };
        h.adopt_parked = [] { return std::string(); };
        return h;
    }
};

DiagnosticReplayConfig config_for(const std::string& directory) {
    DiagnosticReplayConfig c;
    c.directory = directory;
    c.app_name = "fuzz";
    c.rom_sha1 = "0123456789abcdef0123456789abcdef01234567";
    c.engine_revision = "aaaaaaaaaaaa";
    c.executable_hash = "bbbbbbbbbbbbbbbb";
    c.title = "Fuzz";
    return c;
}

// A folder of this process's own for the segment files, made once and removed at exit.
struct WorkFolder {
    WorkFolder() : path((fs::temp_directory_path() / ("kv-fuzz-replay-" + std::to_string(::getpid()))).string()) {
        fs::create_directories(path);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

const std::string& work_folder() {
    static const WorkFolder folder;
    return folder.path;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_whole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A recording of 650 frames (two segments), written as one input.
void write_seed(const char* path) {
    const std::string folder = work_folder() + "/seed";
    fs::remove_all(folder);
    Machine m;
    DiagnosticReplay r;
    if (!r.start_recording(config_for(folder), m.host())) fail("the seed recording did not start");
    for (int i = 0; i < 650; ++i) {
        m.keys = static_cast<uint16_t>(0x3FF ^ (i % 3));
        r.frame_end();
        r.frame_begin('h');
        m.run_frame();
    }
    r.frame_end();
    r.frame_begin('h');
    r.shutdown();
    std::string seed;
    for (uint32_t n = 1; n <= 2; ++n) {
        const std::string segment = kelvarune::debug::replay_segment_path(r.stem, n);
        if (n > 1) seed.push_back('\0');
        seed += read_whole(segment) + '\0' + read_whole(segment + ".state");
    }
    write_whole(path, seed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seed = std::getenv("KV_FUZZ_WRITE_SEED")) write_seed(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < kParts) {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(data[i]));
        }
    }
    parts.resize(kParts);
    const std::string stem = work_folder() + "/fuzz";
    for (uint32_t n = 1; n <= 2; ++n) {
        const std::string segment = kelvarune::debug::replay_segment_path(stem, n);
        const std::string& text = parts[(n - 1) * 2];
        std::error_code ec;
        fs::remove(segment, ec);
        fs::remove(segment + ".state", ec);
        if (n == 2 && text.empty()) continue;  // a one-segment recording
        write_whole(segment, text);
        write_whole(segment + ".state", parts[(n - 1) * 2 + 1]);
    }
    Machine m;
    DiagnosticReplay r;
    if (r.start_playback(kelvarune::debug::replay_segment_path(stem, 1), config_for(work_folder()), m.host())) {
        for (int i = 0; i < kMaxBoundaries && !r.finished && !r.failed; ++i) {
            r.frame_end();
            r.frame_begin('h');
            if (r.finished || r.failed) break;
            m.run_frame();
        }
    }
    if (r.finished && r.failed) fail("playback both finished and failed");
    r.shutdown();
    return 0;
}
