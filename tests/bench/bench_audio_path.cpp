// The sound path's share of one core while a guest program that plays sound (audio_tone: a tone
// and a FIFO stream fed by DMA) runs 3,600 frames at full speed, windowed on SDL's dummy drivers:
// the output callback's thread, measured from the running program's per-thread CPU times, and the
// emulation thread's part (the sound chip's mixing of that guest's sound and the bridge push),
// timed in-process over the same 3,600 frames; and the bridge's cost for a 48 kHz stereo device
// fed the same sound. Target: under 5 % of one core in all.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gba/audio/gba_audio.h"
#include "host/audio/audio_output.h"
#include "support/files/paths.h"
#include "support/session/headless_session.h"

namespace {

constexpr uint32_t kCyclesPerFrame = 280896;
// 3,600 unless the first argument names another count (a quicker look).
int g_frames = 3600;

// CPU seconds of each thread of a process, by thread id, with the thread's name.
struct ThreadTime {
    std::string name;
    double seconds = 0;
};

void read_thread_times(int pid, std::map<long, ThreadTime>& times) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        times[std::stol(e->d_name)] = {line.substr(open + 1, close - open - 1), (utime + stime) / tick};
    }
    closedir(d);
}

struct ProgramFigures {
    double wall = 0;
    double callback_cpu = 0;
    double fps = 0;
};

// The windowed run of the guest, its audio thread's CPU seconds read until the program ends.
bool run_program(ProgramFigures& f) {
    kvtest::ScratchDir dir;
    kvtest::ProgramCall call =
        kvtest::headless_call(dir, kvtest::image_at(kvtest::guest("audio_tone")), kvtest::demo_bios(),
                              {"--window", "--frames", std::to_string(g_frames)},
                              {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, 300);
    const auto start = std::chrono::steady_clock::now();
    kvtest::RunningProgram program(call);
    if (!program.started()) return false;
    std::map<long, ThreadTime> times;
    while (program.wait_for_line("bounded_window ", 50).empty()) {
        read_thread_times(program.pid(), times);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(300)) return false;
    }
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const kvtest::ProgramRun run = program.finish();
    if (run.exit_code != 0) {
        std::fprintf(stderr, "bench_audio_path: the run failed (exit %d)\n%s", run.exit_code, run.err.c_str());
        return false;
    }
    for (const auto& [tid, t] : times) {
        if (t.name.rfind("SDLAudio", 0) == 0) f.callback_cpu += t.seconds;
    }
    const std::string key = "bounded_window ";
    for (const std::string& line : kvtest::lines_of(run.out)) {
        if (line.rfind(key, 0) != 0) continue;
        f.fps = std::stod(kvtest::status_fields(line.substr(key.size()), "start_frame").at("guest_fps"));
    }
    return true;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The sound registers as audio_tone sets them; its DMA refills FIFO A at each timer 0 overflow.
void start_like_the_guest(gba::GbaAudio& a) {
    a.write_io16(0x84, 0x0080);
    a.write_io16(0x80, 0x2277);
    a.write_io16(0x68, 0xF780);
    a.write_io16(0x6C, 0x86D6);
    a.write_io16(0x82, 0x0B06);
}

struct EmulationFigures {
    double chip_cpu = 0;
    double push_cpu = 0;
    double stereo_48k_cpu = 0;  // the same sound through a 48 kHz stereo bridge, pulled in 1024s
};

// A 48 kHz stereo device's side: the frame's sound on both channels, resampled as it is pulled.
double push_and_pull_stereo_48k(rab_bridge& b, const int16_t* mono, size_t n, double& owed) {
    std::vector<int16_t> stereo(2 * n);
    for (size_t i = 0; i < n; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    int16_t out[2 * 1024];
    const double t0 = thread_cpu_seconds();
    rab_push(&b, stereo.data(), static_cast<int>(n));
    owed += n * 48000.0 / kelvarune::kConsoleSampleRate;
    for (; owed >= 1024.0; owed -= 1024.0) rab_pull(&b, out, 1024);
    return thread_cpu_seconds() - t0;
}

// 3,600 frames of the guest's sound mixed by the chip and pushed into the bridge, whose callback
// runs meanwhile on the dummy device.
bool run_emulation_side(EmulationFigures& f) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    auto chip = std::make_unique<gba::GbaAudio>();
    start_like_the_guest(*chip);
    kelvarune::AudioOutput out;
    kelvarune::audio_open(out);
    if (!out.device) {
        std::fprintf(stderr, "bench_audio_path: no dummy audio device: %s\n", SDL_GetError());
        return false;
    }
    rab_config stereo = kelvarune::host_bridge_config(48000.0);
    stereo.channels = 2;
    rab_bridge bridge48{};
    if (rab_init(&bridge48, &stereo) != RAB_OK) return false;
    double owed = 0.0;
    int16_t buffer[4096];
    uint32_t word = 0x12345678;
    constexpr uint32_t kTimerPeriod = 1024;  // 16,384 Hz
    for (int frame = 0; frame < g_frames; ++frame) {
        const double t0 = thread_cpu_seconds();
        for (uint32_t c = 0; c < kCyclesPerFrame; c += kTimerPeriod) {
            chip->tick(kTimerPeriod);
            chip->timer_overflow(0);
            if (chip->fifo_needs_dma(0)) {
                for (int i = 0; i < 4; ++i) chip->write_io32(0xA0, word = word * 1664525u + 1013904223u);
            }
        }
        const size_t n = chip->drain_samples(buffer, 4096);
        const double t1 = thread_cpu_seconds();
        kelvarune::audio_push(out, buffer, n, 100);
        const double t2 = thread_cpu_seconds();
        f.chip_cpu += t1 - t0;
        f.push_cpu += t2 - t1;
        f.stereo_48k_cpu += push_and_pull_stereo_48k(bridge48, buffer, n, owed);
    }
    rab_free(&bridge48);
    kelvarune::audio_close(out);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_frames = std::max(1, std::atoi(argv[1]));
    const double guest_seconds = g_frames * double{kCyclesPerFrame} / 16777216.0;
    ProgramFigures p;
    if (!run_program(p)) return 1;
    EmulationFigures e;
    if (!run_emulation_side(e)) return 1;
    const double callback = 100.0 * p.callback_cpu / p.wall;
    const double chip = 100.0 * e.chip_cpu / guest_seconds;
    const double push = 100.0 * e.push_cpu / guest_seconds;
    const double stereo = 100.0 * e.stereo_48k_cpu / guest_seconds;
    const double total = callback + chip + push;
    std::printf("bench_audio_path frames=%d guest_fps=%.2f wall_s=%.2f callback_pct=%.2f chip_pct=%.2f push_pct=%.2f "
                "total_pct=%.2f under_5pct=%s\n",
                g_frames, p.fps, p.wall, callback, chip, push, total, total < 5.0 ? "yes" : "no");
    const double total_48k = stereo + chip + push;
    std::printf("bench_audio_path device=48000Hz_stereo bridge_pct=%.2f total_pct=%.2f under_5pct=%s\n", stereo,
                total_48k, total_48k < 5.0 ? "yes" : "no");
    return 0;
}
