/*
 * Turns one request line into one reply by finding the first command word that the line holds in
 * double quotes and calling its handler. dispatch_line offers the line to the context's hook
 * first, then walks kCommands from the top, and a line that fits no row gets an error reply. The
 * line is searched as text and not parsed as JSON, so a quoted word counts wherever it stands, as
 * a key or as a value. append_u64 and with_guest are helpers for building replies and for running
 * work on guest state.
 */
#include <cstdio>

#include "debug/tcp/tcp_commands.h"

namespace kelvarune::debug {

namespace {

using tcp::Handler;
using tcp::Request;

struct CommandRow {
    std::string_view word;  // matched with a double quote on each side
    Handler handler;
};

// Tested in this order; the first word found decides. "frame" has its own rule in front.
constexpr CommandRow kCommands[] = {
    {"ping", tcp::cmd_ping},
    {"run_frames", tcp::cmd_run_frames},
    {"frame", tcp::cmd_frame},
    {"step_inst", tcp::cmd_step_inst},
    {"step", tcp::cmd_step},
    {"step_to_vblank", tcp::cmd_step},
    {"continue", tcp::cmd_resume},
    {"resume", tcp::cmd_resume},
    {"pause", tcp::cmd_pause},
    {"run_status", tcp::cmd_run_status},
    {"read_oam", tcp::cmd_read_oam},
    {"read_pal", tcp::cmd_read_pal},
    {"read_vram", tcp::cmd_read_vram},
    {"read_iwram", tcp::cmd_read_iwram},
    {"write_mem", tcp::cmd_write_mem},
    {"read_ewram", tcp::cmd_read_ewram},
    {"read_io", tcp::cmd_read_io},
    {"matrix_state", tcp::cmd_matrix_state},
    {"m4a_dump", tcp::cmd_m4a_dump},
    {"m4a_detect", tcp::cmd_m4a_detect},
    {"set_keyinput", tcp::cmd_set_keyinput},
    {"set_break_pc", tcp::cmd_set_break_pc},
    {"symbol", tcp::cmd_symbol},
    {"ppu_state", tcp::cmd_ppu_state},
    {"screenshot", tcp::cmd_screenshot},
    {"audio_samples", tcp::cmd_audio_samples},
    {"audio_cap", tcp::cmd_audio_cap},
    {"audio_state", tcp::cmd_audio_state},
    {"audio_trace", tcp::cmd_audio_trace},
    {"runtime_trace", tcp::cmd_runtime_trace},
    {"cyc_anchor", tcp::cmd_cyc_anchor},
    {"irq_cap", tcp::cmd_irq_cap},
    {"mmio_cap", tcp::cmd_mmio_cap},
    {"state_hash", tcp::cmd_state_hash},
    {"registers", tcp::cmd_registers},
    {"counters", tcp::cmd_counters},
    {"misses", tcp::cmd_misses},
    {"savestate_save", tcp::cmd_savestate_save},
    {"fp_save", tcp::cmd_fp_save},
    {"savestate_load", tcp::cmd_savestate_load},
    {"quit", tcp::cmd_quit},
};

// Looks at each occurrence until one has a quote on both sides. In {"cmd":"step_inst"} the word
// step is found but followed by an underscore, so it does not match, and the search goes on one
// byte later.
bool holds_quoted(std::string_view line, std::string_view word) {
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        if (at > 0 && line[at - 1] == '"' && at + word.size() < line.size() && line[at + word.size()] == '"') {
            return true;
        }
    }
    return false;
}

// Besides the quoted form, ping is also accepted as the bare line. A line with a quoted word
// starting emu_ is kept from the frame row only; the rows after it are still tried.
bool matches(std::string_view line, const CommandRow& row) {
    if (row.handler == tcp::cmd_ping && line == "ping") return true;
    if (row.handler == tcp::cmd_frame && line.find("\"emu_") != std::string_view::npos) return false;
    return holds_quoted(line, row.word);
}

}  // namespace

void dispatch_line(std::string_view line, const TcpDebugServer::Context& ctx, std::string& reply, bool* quit,
                   const std::function<bool()>* cancelled) {
    if (ctx.line_hook) {
        std::string copy(line);
        // A hook that returns true has answered the line. After false, whatever it put into the
        // reply is dropped so that the handler starts from an empty one.
        if (ctx.line_hook(copy, reply)) return;
        reply.clear();
    }
    Request r{line, ctx, reply, quit, cancelled};
    for (const CommandRow& row : kCommands) {
        if (!matches(line, row)) continue;
        row.handler(r);
        return;
    }
    emit_error(reply, "unknown command");
}

namespace tcp {

// Writes the comma first, so the reply must already hold an earlier member of the object.
void append_u64(std::string& reply, const char* name, uint64_t value) {
    appendf(reply, ",\"%s\":%llu", name, static_cast<unsigned long long>(value));
}

// On false the error reply is already written and the handler should add nothing more. Without a
// guest_access callback the job runs at once on the calling thread.
bool with_guest(Request& r, const std::function<void()>& job) {
    if (!r.ctx.guest_access) {
        job();
        return true;
    }
    std::string error;
    if (r.ctx.guest_access(job, error)) return true;
    emit_error(r.reply, error.empty() ? "guest state unavailable" : error);
    return false;
}

}  // namespace tcp

}  // namespace kelvarune::debug
