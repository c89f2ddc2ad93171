/*
 * Links a session's machine to the diagnostic recorder through the callbacks that make_replay_host
 * fills in. Some read the machine out as checkpoints, timing, memory regions, save bytes and frame
 * input; others load a checkpoint, restore timing and stage recorded input again. Timing and
 * overlay keys cross over as text, with a writer and a parser for each. A checkpoint load
 * continues in checkpoint_loaded, which brings keys, pacer and rewind history into line with the
 * loaded machine.
 */
#include "runtime/session/saves/session_replay_hooks.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "debug/savestate/savestate.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/session_slice.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

// Offset of the GBA's KEYINPUT register, where a pressed key reads as 0; 0x3FF, all ten bits set,
// is therefore no key at all.
constexpr uint32_t kKeyInput = 0x130;

// The keys the guest had at the checkpoint are the recorded machine's, not the ones this
// playback last gave: frames lost to a gap in the recording came with none.
void checkpoint_loaded(ReplayHookSession& s) {
    gba::GbaIo& io = s.machine.bus.io;
    const uint16_t keys = io.read16(kKeyInput);
    io.set_synthesized_keyinput(0x3FF);
    io.set_keyinput(keys);
    // Comes after the keys are set, because after_state_load passes host_keys to set_keyinput once
    // more.
    after_state_load(s.machine, false);
    if (s.reset_pacer) s.reset_pacer();
    if (s.rewind) s.rewind->restart(s.machine.ppu.frame_counter());
}

std::string timing_text() {
    RuntimeTimingContext ctx;
    runtime_capture_timing_context(ctx);
    return timing_context_text(ctx);
}

// Reads all five numbers into locals first, so a text with fewer leaves the runtime's timing as it
// was. The budget alone is signed: "900 3 3 0 -12" gives 900 cycles, 3 VBlank starts, 3 as the
// yielded one, nothing pending and a budget of -12.
bool restore_timing(const std::string& text) {
    RuntimeTimingContext ctx;
    unsigned long long v[4] = {};
    long long budget = 0;
    if (std::sscanf(text.c_str(), "%llu %llu %llu %llu %lld", &v[0], &v[1], &v[2], &v[3], &budget) != 5) return false;
    ctx.cycles = v[0];
    ctx.vblank_starts = v[1];
    ctx.yielded_vblank_start = v[2];
    ctx.pending_cycles = v[3];
    ctx.event_budget = budget;
    runtime_restore_timing_values(ctx);
    return true;
}

void regions(SessionMachine& m, std::vector<DiagnosticRegion>& out) {
    gba::GbaBus& b = m.bus;
    // The entries point at live memory and hold no copies. The call stack's size is taken at this
    // moment, a depth of 3 giving 12 bytes, so the list must be built anew once the depth changes.
    out = {
        {"EWRAM", b.ewram, sizeof b.ewram, false},
        {"IWRAM", b.iwram, sizeof b.iwram, false},
        {"CPU", &g_cpu, sizeof g_cpu, false},
        {"IO", b.io.regs, sizeof b.io.regs, false},
        {"call-stack", runtime_call_stack_data(), uint64_t{runtime_call_stack_depth()} * 4, true},
        {"VRAM", b.vram, sizeof b.vram, false},
        {"palette", b.palette, sizeof b.palette, false},
        {"OAM", b.oam, sizeof b.oam, false},
    };
}

void save_bytes(const gba::GbaSave& save, std::vector<uint8_t>& out) {
    if (save.flash_enabled) {
        out = save.flash_bytes();
    } else if (save.eeprom_enabled) {
        out = save.eeprom_bytes();
    } else if (save.sram_enabled) {
        out = save.sram_bytes();
    } else {
        out.clear();
    }
}

// A frame boundary comes after its VBlank start: the keys recorded with it are the ones staged
// for the next VBlank, which playback stages again at the same boundary.
void capture_input(SessionMachine& m, DiagnosticFrameInput& in) {
    gba::GbaBus& b = m.bus;
    // With nothing staged, the two key sets are ANDed: keys are active low, so one held in either
    // counts as held. Host 0x3FE and synthesized 0x3F7 give 0x3F6, two keys down.
    in.keys = m.staged_keys.keys.value_or(static_cast<uint16_t>(b.io.host_keys & b.io.synth_keys & 0x3FF));
    in.gyro = b.gyro.active ? b.gyro.sample_offset : 0;
    in.solar = b.solar.active ? b.solar.diagnostic_brightness() : -1;
    // Without an active clock the field keeps its default, which apply_input takes as no recorded
    // time.
    if (b.rtc.active) in.rtc_offset = b.rtc.current_seconds() - b.rtc.base_seconds;
    const gba::GbaPpu& p = m.ppu;
    in.left = static_cast<uint16_t>(p.margin_left());
    in.right = static_cast<uint16_t>(p.margin_right());
    in.top = static_cast<int16_t>(p.margin_top());
    in.bottom = static_cast<int16_t>(p.margin_bottom());
    in.width = static_cast<uint16_t>(240 + in.left + in.right);
    in.height = static_cast<uint16_t>(160 + in.top + in.bottom);
}

void apply_input(ReplayHookSession& s, const DiagnosticFrameInput& in) {
    gba::GbaBus& b = s.machine.bus;
    s.machine.staged_keys.stage(in.keys);
    s.machine.staged_keys.replayed = true;
    if (b.gyro.active) b.gyro.set_sample_offset(in.gyro);
    if (b.solar.active) b.solar.override_level = in.solar;
    if (b.rtc.active && in.rtc_offset != DiagnosticFrameInput{}.rtc_offset) {
        b.rtc.pinned = true;
        // The clock's own offset is taken off here: base 1000, a recorded offset of 50 and an
        // offset_seconds of 20 pin it at 1030.
        b.rtc.pinned_seconds = b.rtc.base_seconds + in.rtc_offset - b.rtc.offset_seconds;
    }
    if (s.apply_view) s.apply_view(ViewGeometry{in.width, in.left, in.right, in.height, static_cast<uint16_t>(in.top),
                                                static_cast<uint16_t>(in.bottom)});
}

}  // namespace

std::string overlay_key_list_text(const std::vector<uint64_t>& keys) {
    std::string text;
    char buffer[24];
    for (const uint64_t key : keys) {
        std::snprintf(buffer, sizeof buffer, "%s%" PRIx64, text.empty() ? "" : " ", key);
        text += buffer;
    }
    return text;
}

bool parse_overlay_key_list(const std::string& text, std::vector<uint64_t>& keys, std::string& error) {
    // Collected apart, so that a bad record leaves the caller's keys unchanged; empty text
    // succeeds with an empty list.
    std::vector<uint64_t> out;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        // strtoull leaves errno alone on success, so an old error would reject a good number. One
        // beyond 64 bits sets ERANGE and ends in the error branch.
        errno = 0;
        const unsigned long long v = std::strtoull(p, &end, 16);
        if (end != p && errno == 0) {
            out.push_back(v);
            p = end;
        } else if (*p == ' ') {
            // strtoull itself skips the blanks ahead of a number; this step takes those with no
            // valid number after them, such as one at the end.
            ++p;
        } else {
            error = "invalid native-set record";
            return false;
        }
    }
    keys = std::move(out);
    return true;
}

// The callbacks hold references to the session and its machine, so both must outlive the returned
// host.
DiagnosticReplayHost make_replay_host(ReplayHookSession& s) {
    SessionMachine& m = s.machine;
    DiagnosticReplayHost h;
    h.frame_counter = [&m] { return frame_shown(m.ppu); };
    h.state_epoch = [] { return g_machine.timing.state_epoch; };
    h.save_checkpoint = [&m](std::vector<uint8_t>& out, std::string& error) {
        return debug::save_state_bytes(&out, snapshot_context(m), &error);
    };
    h.load_checkpoint = [&s](const std::vector<uint8_t>& in, std::string& error) {
        if (!debug::load_state_bytes(in.data(), in.size(), snapshot_context(s.machine), &error)) return false;
        checkpoint_loaded(s);
        return true;
    };
    h.timing_text = timing_text;
    h.restore_timing = restore_timing;
    h.regions = [&m](std::vector<DiagnosticRegion>& out) { regions(m, out); };
    h.save_bytes = [&m](std::vector<uint8_t>& out) { save_bytes(m.bus.save, out); };
    h.save_generation = [&m] { return m.bus.save.generation; };
    h.capture_input = [&m](DiagnosticFrameInput& in) { capture_input(m, in); };
    h.apply_input = [&s](const DiagnosticFrameInput& in) { apply_input(s, in); };
    h.request_unwind = [] { runtime_request_present_unwind(); };
    h.adopt_parked = [] { return overlay_key_list_text(overlay_adopt_parked()); };
    h.active_keys = [] { return overlay_key_list_text(overlay_active_keys()); };
    h.resume_adoption = [] { overlay_set_adoption_mode(OverlayAdoptionMode::Immediate); };
    h.activate_keys = [](const std::string& text, std::string& error) {
        std::vector<uint64_t> keys;
        return parse_overlay_key_list(text, keys, error) && overlay_replay_set_active(keys, &error);
    };
    return h;
}

}  // namespace kelvarune
