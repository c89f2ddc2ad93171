// Run control, registers, counters, symbols and the savestate commands.
#include <cinttypes>

#include "armv4t/interpreter.h"
#include "debug/tcp/tcp_commands.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/diagnostics/symbol_lookup.h"
#include "runtime/runtime_arm.h"

namespace kelvarune::debug::tcp {

namespace {

// Drives the guest and reports where it stands afterwards. The Context supplies optional callbacks
// and pointers, so commands check for what they need before using it. Frame stepping and
// savestates call their callbacks directly and then enter with_guest to read the resulting
// position, while single instructions and fingerprint saving run inside with_guest. The position
// helpers hide that registers may come from a flat array or from the interpreter, with the array
// preferred. File commands first pass their path through the state folder check.
constexpr uint64_t kMaxRunFrames = 1000000;
// In the flat register array the status word follows r0 to r15, so that array needs at least 17
// entries.
constexpr uint32_t kCpsrIndex = 16;

// Counters are optional, and one that was not supplied reads as 0.
uint64_t read_counter(const uint64_t* p) { return p ? *p : 0; }

void append_registers(std::string& reply, const TcpDebugServer::Context& ctx, int count) {
    uint32_t cpsr = 0;
    // Also serves as the test for a register source: once it succeeds, ctx.cpu is set whenever
    // ctx.regs is null, so the loop can use either. With no source nothing is appended.
    if (!cpsr_of(ctx, &cpsr)) return;
    for (int i = 0; i < count; ++i) appendf(reply, ",\"r%d\":%u", i, ctx.regs ? ctx.regs[i] : ctx.cpu->r[i]);
    appendf(reply, ",\"cpsr\":%u", cpsr);
}

// The path argument inside the state folder, or false after answering the error.
bool state_path_argument(Request& r, std::string* given, std::string* full) {
    // The client's own text is kept in given for echoing back, while full receives the confined
    // path that is meant for the callbacks.
    if (!extract_string(r.line, "path", *given) || given->empty()) {
        emit_error(r.reply, "missing path");
        return false;
    }
    std::string error;
    if (confine_state_path(r.ctx.state_dir, *given, full, &error)) return true;
    emit_error(r.reply, error);
    return false;
}

}  // namespace

uint64_t frame_number(const TcpDebugServer::Context& ctx) {
    // The synchronised frame count takes precedence over the PPU's own counter, so all replies
    // that give a frame number use the same source. With neither present the number is 0.
    if (ctx.sync_frames) return *ctx.sync_frames;
    return ctx.ppu ? ctx.ppu->frame_counter() : 0;
}

uint32_t program_counter(const TcpDebugServer::Context& ctx) {
    // r15 is reported as stored, with no adjustment for the pipeline. Without a register source
    // the result is 0.
    if (ctx.regs) return ctx.regs[15];
    return ctx.cpu ? ctx.cpu->r[15] : 0;
}

bool cpsr_of(const TcpDebugServer::Context& ctx, uint32_t* cpsr) {
    if (ctx.regs) {
        *cpsr = ctx.regs[kCpsrIndex];
        return true;
    }
    // On false the output is left untouched, so callers must check the result. The interpreter
    // keeps its flags unpacked, hence the pack call below.
    if (!ctx.cpu) return false;
    *cpsr = ctx.cpu->cpsr.pack();
    return true;
}

void cmd_ping(Request& r) { r.reply = "{\"ok\":true,\"who\":\"kelvarune_native\"}"; }

void cmd_frame(Request& r) {
    uint64_t frame = 0;
    if (!with_guest(r, [&] { frame = frame_number(r.ctx); })) return;
    r.reply = "{\"ok\":true";
    append_u64(r.reply, "frame", frame);
    r.reply += "}";
}

void cmd_run_frames(Request& r) {
    if (!r.ctx.step) return emit_error(r.reply, "step callback not wired");
    uint64_t n = 0;
    if (!extract_uint(r.line, "n", n)) return emit_error(r.reply, "missing n");
    // Checked before the keys are applied, so a refused request does not alter the input. Exactly
    // kMaxRunFrames is still accepted.
    if (n > kMaxRunFrames) return emit_error(r.reply, "n too large");
    uint64_t keys = 0;
    // The key state is optional and is set once, ahead of the first frame; without it the current
    // buttons stay as they are.
    if (extract_uint(r.line, "keyinput", keys)) {
        if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
        if (!with_guest(r, [&] { r.ctx.bus->io.set_keyinput(static_cast<uint16_t>(keys & 0x3FF)); })) return;
    }
    // Cancellation is tested before each step, and a failing step is not counted. If the run stops
    // after 4 of 10 frames, the reply has ok false and frames 4, along with the frame reached.
    // With n at 0 nothing is stepped and ok is true.
    uint64_t frames = 0;
    while (frames < n && !(r.cancelled && (*r.cancelled)()) && r.ctx.step()) ++frames;
    uint64_t frame = 0;
    if (!with_guest(r, [&] { frame = frame_number(r.ctx); })) return;
    appendf(r.reply, "{\"ok\":%s,\"frames\":%" PRIu64 ",\"frame\":%" PRIu64 "}", frames == n ? "true" : "false",
            frames, frame);
}

void cmd_step(Request& r) {
    if (!r.ctx.step) return emit_error(r.reply, "step callback not wired");
    // Called outside with_guest, like the loop in cmd_run_frames; only reading the frame number
    // afterwards goes through it. A failed step still reports the frame.
    const bool ok = r.ctx.step();
    uint64_t frame = 0;
    if (!with_guest(r, [&] { frame = frame_number(r.ctx); })) return;
    appendf(r.reply, "{\"ok\":%s,\"frame\":%" PRIu64 "}", ok ? "true" : "false", frame);
}

void cmd_step_inst(Request& r) {
    if (!r.ctx.step_inst) return emit_error(r.reply, "step_inst callback not wired");
    std::string reply;
    const bool run = with_guest(r, [&] {
        // Runs inside the callback, so the registers and counters read below belong to the state
        // right after this instruction.
        const bool ok = r.ctx.step_inst();
        appendf(reply, "{\"ok\":%s,\"pc\":%u,\"frame\":%" PRIu64 ",\"cycles\":%u,\"cycles_elapsed\":%" PRIu64,
                ok ? "true" : "false", program_counter(r.ctx), frame_number(r.ctx),
                r.ctx.last_step_cycles ? *r.ctx.last_step_cycles : 0, read_counter(r.ctx.cycles_elapsed));
        // Stops at r14 because r15 is already in the reply as pc.
        append_registers(reply, r.ctx, 15);
        reply += "}";
    });
    if (run) r.reply = std::move(reply);
}

void cmd_resume(Request& r) {
    if (r.ctx.resume) r.ctx.resume();
    r.reply = "{\"ok\":true,\"run\":\"running\"}";
}

void cmd_pause(Request& r) {
    if (r.ctx.pause) r.ctx.pause();
    // Asked after the pause callback, so the answer reflects the pause request. When present,
    // run_status supplies the whole JSON reply.
    r.reply = r.ctx.run_status ? r.ctx.run_status() : "{\"ok\":true,\"run\":\"paused\"}";
}

void cmd_run_status(Request& r) {
    r.reply = r.ctx.run_status ? r.ctx.run_status() : "{\"ok\":false,\"error\":\"no run_status\"}";
}

void cmd_quit(Request& r) {
    // Only raises the flag; the reply is still filled in for this request.
    if (r.quit) *r.quit = true;
    r.reply = "{\"ok\":true,\"bye\":true}";
}

void cmd_registers(Request& r) {
    // append_registers adds nothing when there is no source, so the case is caught here to give an
    // error instead of an empty success.
    if (!r.ctx.regs && !r.ctx.cpu) return emit_error(r.reply, "cpu unavailable");
    std::string reply = "{\"ok\":true";
    if (!with_guest(r, [&] { append_registers(reply, r.ctx, 16); })) return;
    r.reply = reply + "}";
}

void cmd_counters(Request& r) {
    const TcpDebugServer::Context& c = r.ctx;
    std::string reply;
    // All counters are read in one callback so that they can be compared with each other.
    const bool run = with_guest(r, [&] {
        appendf(reply,
                "{\"ok\":true,\"steps\":%" PRIu64 ",\"irq_entries\":%" PRIu64 ",\"swi_entries\":%" PRIu64
                ",\"halt_steps\":%" PRIu64 ",\"vblank_irqs_raised\":%" PRIu64 ",\"cycles_elapsed\":%" PRIu64
                ",\"last_step_cycles\":%u,\"sync_frames\":%" PRIu64 "}",
                read_counter(c.steps), read_counter(c.irq_entries), read_counter(c.swi_entries),
                read_counter(c.halt_steps), read_counter(c.vblank_irqs_raised), read_counter(c.cycles_elapsed),
                c.last_step_cycles ? *c.last_step_cycles : 0, read_counter(c.sync_frames));
    });
    if (run) r.reply = std::move(reply);
}

void cmd_set_break_pc(Request& r) {
    uint64_t value = 0;
    if (!extract_uint(r.line, "value", value)) return emit_error(r.reply, "missing value");
    if (!with_guest(r, [&] { kelvarune::runtime_set_break_pc(static_cast<uint32_t>(value)); })) return;
    r.reply = "{\"ok\":true}";
}

void cmd_symbol(Request& r) {
    uint64_t addr = 0;
    if (!extract_uint(r.line, "addr", addr)) return emit_error(r.reply, "missing addr");
    uint32_t offset = 0;
    uint32_t data_offset = 0;
    // Code and data symbols are looked up independently, so an address may have either name, both
    // or neither. A missing name is sent as null with offset 0, which keeps the same keys in each
    // reply.
    const char* name = gba_symbol_lookup(static_cast<uint32_t>(addr), &offset);
    const char* data_name = gba_data_symbol_lookup(static_cast<uint32_t>(addr), &data_offset);
    appendf(r.reply, "{\"ok\":true,\"addr\":%" PRIu64 ",\"name\":", addr);
    if (name) {
        appendf(r.reply, "\"%s\",\"offset\":%u", name, offset);
    } else {
        r.reply += "null,\"offset\":0";
    }
    r.reply += ",\"data_name\":";
    if (data_name) {
        appendf(r.reply, "\"%s\",\"data_offset\":%u}", data_name, data_offset);
    } else {
        r.reply += "null,\"data_offset\":0}";
    }
}

void cmd_misses(Request& r) {
    if (!r.ctx.misses_query) return emit_error(r.reply, "misses_query callback not wired");
    std::string reply;
    if (with_guest(r, [&] { reply = r.ctx.misses_query(); })) r.reply = std::move(reply);
}

void cmd_savestate_save(Request& r) {
    if (!r.ctx.savestate_save) return emit_error(r.reply, "savestate_save callback not wired");
    std::string given, full, error;
    if (!state_path_argument(r, &given, &full)) return;
    // The callback may leave error empty, in which case a general message stands in for it.
    if (!r.ctx.savestate_save(full, error)) return emit_error(r.reply, error.empty() ? "savestate_save failed" : error);
    r.reply = "{\"ok\":true,\"saved\":\"";
    // Echoes the path as the client gave it rather than the resolved one, escaped because it may
    // contain quotes or backslashes.
    append_json_text(r.reply, given);
    r.reply += "\"}";
}

void cmd_savestate_load(Request& r) {
    if (!r.ctx.savestate_load) return emit_error(r.reply, "savestate_load callback not wired");
    std::string given, full, error;
    if (!state_path_argument(r, &given, &full)) return;
    if (!r.ctx.savestate_load(full, error)) return emit_error(r.reply, error.empty() ? "savestate_load failed" : error);
    uint32_t pc = 0;
    uint64_t frame = 0;
    // Read after the load, so pc and frame describe the restored state. If this callback does not
    // run, the load has already taken place all the same.
    if (!with_guest(r, [&] {
            pc = program_counter(r.ctx);
            frame = frame_number(r.ctx);
        })) {
        return;
    }
    appendf(r.reply, "{\"ok\":true,\"pc\":%u,\"frame\":%" PRIu64 "}", pc, frame);
}

void cmd_fp_save(Request& r) {
    if (!r.ctx.fp_save) return emit_error(r.reply, "fp_save callback not wired (insn fingerprinting unavailable)");
    std::string given, full;
    if (!state_path_argument(r, &given, &full)) return;
    uint32_t count = 0;
    // The callback's count is passed on as it is; a result of 0 still yields ok true.
    if (!with_guest(r, [&] { count = r.ctx.fp_save(full); })) return;
    appendf(r.reply, "{\"ok\":true,\"count\":%u}", count);
}

}  // namespace kelvarune::debug::tcp
