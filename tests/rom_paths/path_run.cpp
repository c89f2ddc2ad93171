/*
 * Drives one headless program through JSON commands sent to its debug server, and compares what
 * two such runs recorded. run_path starts the process, learns its port from its output, steps and
 * samples it, and then collects how it ended. first_difference and keep_pictures work afterwards
 * on the stored samples alone and need no process. An error string is passed down through the
 * calls, and once it is set no further step is taken.
 */
#include "path_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "debug/frame_dump.h"
#include "debug/tcp/tcp_client.h"
#include "host/json/json.h"
#include "support/files/scratch_dir.h"

namespace rompaths {

namespace {

using kelvarune::json::Value;

constexpr char kListening[] = "native: tcp_debug_server listening on 127.0.0.1:";
constexpr int kReplyMs = 120000;     // one step of 60 frames, interpreted under the sanitizers
constexpr int kSettleSeconds = 120;  // for the compiles a run left queued
constexpr int kProgramSeconds = 900;

// The program with its debug server on a free port, and a client connected to it.
class DebugRun {
public:
    DebugRun(const PathSpec& spec, const kvtest::Image& rom) {
        kvtest::Env env = spec.env;
        env.emplace_back("KELVARUNE_TCP_ANY_PORT", "1");
        kvtest::ProgramCall call = kvtest::headless_call(work_, rom, kvtest::cult_bios(), {"--tcp", "1", "--quiet"},
                                                         env, kProgramSeconds);
        // The spec chooses the build, so it replaces the program that headless_call filled in,
        // both as the file to run and as the first argument.
        call.program = spec.program;
        call.args[0] = spec.program;
        program_ = std::make_unique<kvtest::RunningProgram>(call);
        const std::string line = program_->wait_for_line(kListening);
        if (!line.empty()) client_ = std::make_unique<tcptest::Client>(std::stoi(line.substr(std::strlen(kListening))));
    }

    // Check this before the first ask(), which uses client_ without a null test.
    bool connected() const { return client_ && client_->connected(); }
    std::string output() const { return program_->out_so_far(); }

    // The reply, or nullopt with `error` set when there is none or it says ok false.
    std::optional<Value> ask(const std::string& line, std::string& error) {
        const std::string reply = client_->ask(line, kReplyMs);
        Value v;
        std::string parse_error;
        // The parser's message is added only when there was a reply to parse.
        if (reply.empty() || !kelvarune::json::parse(reply, v, parse_error)) {
            error = "no reply to " + line + (reply.empty() ? "" : ": " + parse_error);
            return std::nullopt;
        }
        // A reply without an "ok" field counts as a failure, just like one where it is false.
        if (!v.get("ok") || !v.get("ok")->boolean) {
            error = line + " answered " + reply.substr(0, 200);
            return std::nullopt;
        }
        return v;
    }

    kvtest::ProgramRun finish() {
        // No ask() may follow, because client_ is null from here on.
        client_.reset();
        return program_->finish();
    }

private:
    // Declared first so that it is destroyed last: the client and the program go before the folder
    // the program writes to.
    kvtest::ScratchDir work_;  // its working folder: the end-of-run reports land there
    std::unique_ptr<kvtest::RunningProgram> program_;
    std::unique_ptr<tcptest::Client> client_;
};

// Two digits make a byte, so "0aff" gives 10 and 255. An odd last digit is dropped, an empty
// string gives no bytes, and stoul throws on a pair that does not start as a number.
std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

bool take_sample(DebugRun& run, uint64_t steps, Sample& s, std::string& error) {
    const std::optional<Value> step = run.ask("{\"cmd\":\"run_frames\",\"n\":" + std::to_string(steps) + "}", error);
    if (!step) return false;
    // Taken from the reply, not computed from `steps`, because a step can stop past the frame
    // aimed at.
    s.frame = static_cast<uint64_t>(step->num("frame", 0));
    // Each query is sent only if the one before it was answered, so `error` keeps the first
    // failure. On false the sample is partly filled and the caller must drop it.
    const std::optional<Value> regs = run.ask("{\"cmd\":\"registers\"}", error);
    const std::optional<Value> hash = regs ? run.ask("{\"cmd\":\"state_hash\"}", error) : std::nullopt;
    const std::optional<Value> shot = hash ? run.ask("{\"cmd\":\"screenshot\"}", error) : std::nullopt;
    if (!shot) return false;
    for (int r = 0; r < 16; ++r) s.regs[r] = static_cast<uint32_t>(regs->num(("r" + std::to_string(r)).c_str(), 0));
    s.regs[16] = static_cast<uint32_t>(regs->num("cpsr", 0));
    s.cycles = static_cast<uint64_t>(hash->num("cycles", 0));
    for (size_t i = 0; i < kRegions.size(); ++i) s.regions[i] = hash->str(kRegions[i], "");
    s.width = static_cast<uint32_t>(shot->num("w", 0));
    s.height = static_cast<uint32_t>(shot->num("h", 0));
    s.picture = from_hex(shot->str("data", ""));
    return true;
}

// Frame after frame until the self-heal worker has nothing left: finished builds are taken in at
// the start of a slice, so the core must run for the queue to empty.
bool settle(DebugRun& run, std::string& error) {
    // The deadline is checked only between rounds, so a slow reply can carry the wait past it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSettleSeconds);
    while (std::chrono::steady_clock::now() < until) {
        const std::optional<Value> misses = run.ask("{\"cmd\":\"misses\"}", error);
        if (!misses) return false;
        // A reply without "inflight" reads as 1, so the loop goes on waiting instead of taking the
        // queue for empty.
        if (misses->num("inflight", 1) == 0) return true;
        if (!run.ask("{\"cmd\":\"run_frames\",\"n\":1}", error)) return false;
    }
    error = "self-heal compiles still queued after " + std::to_string(kSettleSeconds) + " s";
    return false;
}

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::string register_name(size_t i) { return i < 16 ? "r" + std::to_string(i) : "cpsr"; }

// The frame is compared first, since state taken at different frames would differ anyway. The
// leading 0 in each result is a placeholder that first_difference overwrites with the sample's
// index.
std::optional<Difference> sample_difference(const Sample& a, const Sample& b) {
    if (a.frame != b.frame) return Difference{0, a.frame, "frame", std::to_string(a.frame), std::to_string(b.frame)};
    for (size_t i = 0; i < a.regs.size(); ++i) {
        if (a.regs[i] != b.regs[i]) return Difference{0, a.frame, register_name(i), hex32(a.regs[i]), hex32(b.regs[i])};
    }
    if (a.cycles != b.cycles) {
        return Difference{0, a.frame, "cycles", std::to_string(a.cycles), std::to_string(b.cycles)};
    }
    for (size_t i = 0; i < kRegions.size(); ++i) {
        if (a.regions[i] != b.regions[i]) return Difference{0, a.frame, kRegions[i], a.regions[i], b.regions[i]};
    }
    if (a.picture != b.picture) return Difference{0, a.frame, "picture", "", ""};
    return std::nullopt;
}

}  // namespace

PathRun run_path(const PathSpec& spec, const kvtest::Image& rom, const std::vector<uint64_t>& frames) {
    PathRun out;
    DebugRun run(spec, rom);
    if (!run.connected()) {
        out.error = "no debug server: " + run.output();
        return out;
    }
    // Each step ends at a VBlank start, and the first one at frame 0's.
    int64_t at = -1;
    for (size_t i = 0; i < frames.size() && out.error.empty(); ++i) {
        const int64_t target = static_cast<int64_t>(frames[i]);
        Sample s;
        // From -1, a target of 59 takes 60 frames. If that step stops at 61, a target of 119 takes
        // 58. If a step has already passed the next target, the signed difference is zero or
        // negative and max turns it into one frame; unsigned arithmetic would wrap to a huge
        // count.
        if (!take_sample(run, static_cast<uint64_t>(std::max<int64_t>(target - at, 1)), s, out.error)) break;
        at = static_cast<int64_t>(s.frame);
        out.samples.push_back(std::move(s));
    }
    // Comes after the last sample, so the extra frames are never compared, and before the count
    // below, so overlays adopted meanwhile are included.
    if (out.error.empty() && spec.settle) settle(run, out.error);
    if (const std::optional<Value> misses = run.ask("{\"cmd\":\"misses\"}", out.error)) {
        out.healed = static_cast<uint64_t>(misses->num("healed_native", 0));
    }
    // Kept apart from out.error, so a quit that gets no answer does not fail the run; the exit
    // code decides.
    std::string quit_error;
    run.ask("{\"cmd\":\"quit\"}", quit_error);
    const kvtest::ProgramRun ended = run.finish();
    // An earlier error is kept, as it is nearer the cause than the exit code.
    if (out.error.empty() && ended.exit_code != 0) {
        out.error = "exit code " + std::to_string(ended.exit_code) + ": " + ended.err.substr(0, 2000);
    }
    return out;
}

std::vector<uint64_t> sampled_frames(const PathRun& run) {
    std::vector<uint64_t> frames;
    for (const Sample& s : run.samples) frames.push_back(s.frame);
    return frames;
}

std::optional<Difference> first_difference(const PathRun& reference, const PathRun& other) {
    // Only samples both runs have are paired, so differing state is reported ahead of a differing
    // number of samples.
    for (size_t i = 0; i < reference.samples.size() && i < other.samples.size(); ++i) {
        if (std::optional<Difference> d = sample_difference(reference.samples[i], other.samples[i])) {
            d->sample = i;
            return d;
        }
    }
    if (reference.samples.size() == other.samples.size()) return std::nullopt;
    const size_t n = std::min(reference.samples.size(), other.samples.size());
    // Runs of 10 and 7 samples give sample 7, expected "10" and actual "7". That index lies past
    // the end of the shorter run, so callers must check it before using it.
    return Difference{n, 0, "samples", std::to_string(reference.samples.size()), std::to_string(other.samples.size())};
}

std::vector<std::string> keep_pictures(const std::string& folder, const std::string& stem, const Sample& reference,
                                       const std::string& reference_name, const Sample& other,
                                       const std::string& other_name) {
    std::vector<std::string> kept;
    for (const auto& [sample, name] : {std::pair{&reference, reference_name}, std::pair{&other, other_name}}) {
        // Both files carry the reference's frame number, so a pair differs only in the name at the
        // end.
        const std::string path = folder + "/" + stem + "-frame-" + std::to_string(reference.frame) + "-" + name + ".png";
        std::string error;
        // Three bytes per pixel: 240 by 160 needs 115200. Widening the width first keeps the
        // product from overflowing 32 bits, and a size that does not match keeps write_png from
        // reading past the buffer.
        const bool whole = sample->picture.size() == size_t{sample->width} * sample->height * 3;
        if (whole && kelvarune::debug::write_png(path, sample->picture.data(), sample->width, sample->height, &error)) {
            kept.push_back(path);
        } else {
            // A failure still adds an entry, so the result has two, the reference's first.
            kept.push_back("(" + name + " picture not written: " + (whole ? error : "no picture") + ")");
        }
    }
    return kept;
}

}  // namespace rompaths
