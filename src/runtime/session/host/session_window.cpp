/*
 * Drives a windowed session from opening the window to closing it. A finished frame comes in
 * through the present hook or through after_slice, and present_frame takes it through drawing,
 * sound, saves, scripted events, host service, pause and pacing. The number of the last handled
 * frame keeps the two routes from handling it twice. Both routes return the stop flag, which tells
 * the caller to end the run. Between frames, after_slice still services the host from time to
 * time.
 */
#include "runtime/session/host/session_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "debug/frame_dump.h"
#include "host/exe_dir.h"
#include "mods/mod_audio.h"
#include "runtime/config/run_options.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/session/session_slice.h"

namespace kelvarune {

namespace {

// After this many slices without a new frame the host is serviced anyway, so the window keeps
// responding while the guest shows nothing.
constexpr uint32_t kSlicesPerService = 512;
constexpr size_t kAudioChunk = 2048;
constexpr long kPauseSleepNs = 10000000;

FrameDump frame_dump_from_env() {
    FrameDump d;
    if (const char* dir = std::getenv("KELVARUNE_FRAMEDUMP_DIR")) d.dir = dir;
    // Base 0 lets the start frame be given in decimal or, with 0x, in hexadecimal.
    if (const char* first = std::getenv("KELVARUNE_FRAMEDUMP_START")) d.first = std::strtoull(first, nullptr, 0);
    if (const char* count = std::getenv("KELVARUNE_FRAMEDUMP_COUNT")) d.count = static_cast<uint64_t>(std::atoi(count));
    return d;
}

void sleep_pause() {
    timespec left{0, kPauseSleepNs};
    // An interrupting signal leaves the remaining time in left, so the total pause stays the same.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The folder of the launcher's input files: the program's own.
std::string config_folder(const SessionMachine& m) {
    const std::string& program = m.start.program_path;
    return program.empty() ? "." : executable_dir(program.c_str());
}

}  // namespace

// Keeps a running digest, peak and count over all samples given to it, so two runs can be compared
// by their sound. The result depends on sample order but not on how the samples are split into
// calls.
void AudioTally::add(const int16_t* s, size_t n) {
    constexpr uint64_t kPrime = 0x100000001b3ull;
    for (size_t i = 0; i < n; ++i) {
        const auto u = static_cast<uint16_t>(s[i]);
        // Low byte first, by value, so the digest is the same whatever the host's byte order.
        digest = (digest ^ (u & 0xFFu)) * kPrime;
        digest = (digest ^ (u >> 8)) * kPrime;
        // Widened before abs, since 32768, the size of the lowest sample, does not fit 16 bits.
        peak = std::max(peak, std::abs(static_cast<int32_t>(s[i])));
    }
    samples += n;
}

SessionWindow::SessionWindow(SessionMachine& m, const WindowedLoopParts& parts)
    : m_(m),
      parts_(parts),
      dump_(frame_dump_from_env()),
      phase_(FramePhaseRing::from_env()),
      pacer_(kGbaFrameRate),
      view_(m, window_, frame_),
      rewind_(m.options.rewind_seconds, m.options.rewind_interval, m.ppu.frame_counter()),
      observe_(m),
      host_(m, HostServiceParts{window_, &pacer_, menu_ctx_, flags_, rewind_, parts.traces, parts.assist,
                                parts.battery, &observe_}) {}

SessionWindow::~SessionWindow() { close(); }

bool SessionWindow::open() {
    const Args& a = m_.args;
    const RunOptions& o = m_.options;
    const char* title = o.title && *o.title ? o.title : "kelvarune";
    const char* screen = a.screen.empty() ? nullptr : a.screen.c_str();
    std::string error;
    // A malformed event script fails the start before a window appears.
    if (!script_.load_from_env(&error)) {
        std::fprintf(stderr, "[kelvarune:runtime] %s\n", error.c_str());
        return false;
    }
    if (!window_.open(a.scale, static_cast<int>(m_.ppu.frame_width()), static_cast<int>(m_.ppu.frame_height()), title,
                      screen, a.linear_filter, a.sharp_filter, true, o.host_window_flag != 0)) {
        return false;
    }
    // Set only once the window exists, so close prints no sound tally for a failed start.
    opened_ = true;
    const std::string folder = config_folder(m_);
    window_.load_input_config(folder.c_str(), o.assist_default != 0, o.fast_forward_default);
    window_.configure_touch(o.touch_provider != nullptr, o.touch_claims, o.onscreen_pad_default, a.touch_emulation);
    // The [Touch] settings of config.ini there override the game's pad default.
    window_.set_touch_config_dir(folder.c_str());
    window_.set_host_overlay(o.host_overlay);
    window_.set_view_margins(m_.ppu.margin_left(), m_.ppu.margin_right(), m_.ppu.margin_top(), m_.ppu.margin_bottom());
    if (a.tcp_observe_port >= 1) observe_.start(a.tcp_observe_port);
    if (a.fullscreen != 0) window_.set_fullscreen(a.fullscreen);
    window_.set_volume(a.volume);
    window_.set_fps_readout(o.fps_readout_default != 0);
    // The host service already holds a reference to this context, so it is filled in place before
    // the menu is made from it.
    menu_ctx_ = session_menu_context(window_, o, m_.args, true);
    menu_ = create_session_menu(menu_ctx_, o);
    window_.set_runtime_ui(menu_);
    view_.attach_menu(&menu_ctx_);
    flags_.fast_interval = std::clamp(window_.fast_forward_multiplier(), kFastForwardMin, kFastForwardMax);
    view_.update();
    // The pause loop presents this buffer too, so it must exist before the first drawn frame.
    if (frame_.empty()) frame_.assign(size_t{m_.ppu.frame_width()} * m_.ppu.frame_height() * 3, 0);
    pacer_.set_unthrottled(a.uncapped);
    // Done last, so the time spent on setup does not count against the first frame.
    pacer_.reset();
    return true;
}

// The host service hook is set in either case. Without present-in-place, frames are picked up by
// after_slice alone. The hooks hold this object's address, so it must be alive whenever they are
// called.
void SessionWindow::install_hooks(bool present_in_place) {
    runtime_set_host_service_hook([this] { window_.service_events(); });
    if (!present_in_place) return;
    std::fprintf(stderr,
                 "[kelvarune:runtime] present-in-place ON (frame-boundary resume misses eliminated structurally; "
                 "KELVARUNE_PRESENT_IN_PLACE=0 to disable)\n");
    runtime_set_frame_present_hook([this] { return present_frame('h'); });
}

void SessionWindow::draw(bool view_changed) {
    gba::GbaPpu& ppu = m_.ppu;
    gba::GbaBus& bus = m_.bus;
    // The latched picture is copied only if the view is unchanged and the buffer has its exact
    // size, at three bytes a pixel; otherwise the frame is rendered afresh from the current
    // registers and video memory.
    if (ppu.frame_ready() && !view_changed && frame_.size() == size_t{ppu.frame_width()} * ppu.frame_height() * 3) {
        std::memcpy(frame_.data(), ppu.latched_frame(), frame_.size());
    } else {
        frame_.assign(size_t{ppu.frame_width()} * ppu.frame_height() * 3, 0);
        ppu.render(frame_.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.palette);
    }
    if (phase_.on()) times_.present_start = phase_clock_ns();
    window_.present(frame_.data());
    if (phase_.on()) times_.present_end = phase_clock_ns();
}

// Samples drained while fast-forwarding are dropped, so the sound never runs behind the picture.
void SessionWindow::pump_audio() {
    int16_t samples[kAudioChunk];
    // Drained before the fast-forward check, so the queue empties even when nothing is played. One
    // call takes at most kAudioChunk samples.
    const size_t n = m_.bus.audio.drain_samples(samples, kAudioChunk);
    if (n == 0 || flags_.fast_forward) return;
    gba_mod_audio_mix(samples, n);
    // Counted after the mods are mixed in, so the tally covers what is sent to the window.
    audio_.add(samples, n);
    window_.push_audio_samples(samples, n);
}

void SessionWindow::dump_frame(uint64_t frame) {
    if (dump_.dir.empty() || frame < dump_.first || dump_.written >= dump_.count) return;
    char name[64];
    std::snprintf(name, sizeof name, "/f_%06llu.png", static_cast<unsigned long long>(frame));
    std::string error;
    if (!debug::write_png(dump_.dir + name, frame_.data(), m_.ppu.frame_width(), m_.ppu.frame_height(), &error)) {
        std::fprintf(stderr, "[kelvarune:runtime] failed to write %s%s\n", dump_.dir.c_str(), name);
    }
    // A failed write counts as well, so a folder that cannot be written still ends the run after
    // the set number of frames.
    if (++dump_.written >= dump_.count) flags_.stop = true;
}

// Keeps servicing the host, because the input that ends the pause or stops the session arrives
// there. The last picture is presented again each round.
void SessionWindow::wait_paused() {
    bool waited = false;
    while (m_.args.window && flags_.paused && !flags_.stop) {
        waited = true;
        host_.service();
        window_.present(frame_.data());
        sleep_pause();
    }
    // Only a real pause restarts the pacing; a call while running leaves the cadence alone.
    if (waited) pacer_.reset();
}

bool SessionWindow::present_frame(char at) {
    const uint64_t f = frame_shown(m_.ppu);
    // The same frame can be offered again by the other route; it is then left alone.
    if (f == flags_.last_presented) return flags_.stop;
    // The finished frame is closed here and the next opened by begin_frame below, so input staged
    // in between belongs to the next one.
    const bool repeated = replay_ && replay_->end_frame();
    flags_.recording = replay_ && replay_->recording();
    flags_.playing_back = replay_ && replay_->playing_back();
    slices_since_frame_ = 0;
    // All three are set so that a frame skipped by fast-forward shows no render or present time.
    if (phase_.on()) times_.start = times_.present_start = times_.present_end = phase_clock_ns();
    // With an interval of 4, frame 8 is shown and frames 9 to 11 are not. Only shown frames wait
    // for the pacer, so four frames run in the time of one.
    const bool presented = !(flags_.fast_forward && f % static_cast<uint64_t>(flags_.fast_interval) != 0);
    if (presented) {
        draw(view_.update());
        dump_frame(f);
    }
    pump_audio();
    parts_.battery.check(f);
    // Fired ahead of the host service, whose pump then finds these events in the queue.
    script_.fire(f);
    if (phase_.on()) times_.service_start = phase_clock_ns();
    flags_.mid_frame = repeated;
    host_.service();
    flags_.mid_frame = false;
    if (!flags_.stop) wait_paused();
    // The next frame's input is what the host service and the scripts staged.
    if (replay_ && !replay_->begin_frame(at)) flags_.stop = true;
    if (phase_.on()) times_.service_end = phase_clock_ns();
    // Skipped frames are marked as well, or after_slice would offer them again.
    flags_.last_presented = f;
    if (presented) {
        ++flags_.frames_presented;
        // A negative limit means no limit, and frames skipped by fast-forward do not count toward
        // it.
        if (m_.args.frames >= 0 && flags_.frames_presented >= m_.args.frames) flags_.stop = true;
        pacer_.wait_for_next_frame();
    }
    if (phase_.on()) {
        times_.now = phase_clock_ns();
        phase_.record(f, times_);
    }
    return flags_.stop;
}

ReplayHookSession SessionWindow::replay_hooks() {
    return ReplayHookSession{m_, &rewind_, [this] { pacer_.reset(); },
                             [this](const ViewGeometry& g) { view_.apply(g); }};
}

bool SessionWindow::after_slice() {
    // When the hook has already handled this frame, the numbers agree and only the idle count
    // below goes on.
    if (frame_shown(m_.ppu) != flags_.last_presented) return present_frame('l');
    if (++slices_since_frame_ >= kSlicesPerService) {
        slices_since_frame_ = 0;
        flags_.mid_frame = true;
        host_.service();
        flags_.mid_frame = false;
    }
    return flags_.stop;
}

bool SessionWindow::hold_while_paused() {
    wait_paused();
    return flags_.stop;
}

// Can run twice, by hand and again from the destructor: the tally prints once and the menu is
// destroyed once.
void SessionWindow::close() {
    if (opened_ && m_.args.frames >= 0) {
        std::printf("window_audio samples=%llu peak=%d digest=0x%016llx\n",
                    static_cast<unsigned long long>(audio_.samples), audio_.peak,
                    static_cast<unsigned long long>(audio_.digest));
        std::fflush(stdout);
    }
    opened_ = false;
    // The window lets go of the menu before it is destroyed, and the context's pointer is cleared
    // after it.
    window_.set_runtime_ui(nullptr);
    if (menu_) recomp_runtime_ui_destroy(menu_);
    menu_ = nullptr;
    menu_ctx_.menu = nullptr;
    observe_.stop();
    window_.close();
}

}  // namespace kelvarune
