#pragma once
// The built-in commands of the debug server, one handler per command word.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "debug/tcp/tcp_debug_server.h"

namespace kelvarune::debug::tcp {

struct Request {
    std::string_view line;
    const TcpDebugServer::Context& ctx;
    std::string& reply;
    bool* quit;
    const std::function<bool()>* cancelled;
};

using Handler = void (*)(Request& r);

// Shared rules of the replies.
uint64_t frame_number(const TcpDebugServer::Context& ctx);
uint32_t program_counter(const TcpDebugServer::Context& ctx);
bool cpsr_of(const TcpDebugServer::Context& ctx, uint32_t* cpsr);
void append_u64(std::string& reply, const char* name, uint64_t value);
using ::kelvarune::appendf;
// Runs `job` through the context's guest access; false after answering the error.
bool with_guest(Request& r, const std::function<void()>& job);

// Run control and machine state.
void cmd_ping(Request& r);
void cmd_frame(Request& r);
void cmd_run_frames(Request& r);
void cmd_step(Request& r);
void cmd_step_inst(Request& r);
void cmd_resume(Request& r);
void cmd_pause(Request& r);
void cmd_run_status(Request& r);
void cmd_quit(Request& r);
void cmd_registers(Request& r);
void cmd_counters(Request& r);
void cmd_set_break_pc(Request& r);
void cmd_symbol(Request& r);
void cmd_misses(Request& r);
void cmd_savestate_save(Request& r);
void cmd_savestate_load(Request& r);
void cmd_fp_save(Request& r);

// Memory, I/O and the PPU.
void cmd_read_oam(Request& r);
void cmd_read_pal(Request& r);
void cmd_read_vram(Request& r);
void cmd_read_iwram(Request& r);
void cmd_read_ewram(Request& r);
void cmd_read_io(Request& r);
void cmd_write_mem(Request& r);
void cmd_set_keyinput(Request& r);
void cmd_matrix_state(Request& r);
void cmd_state_hash(Request& r);
void cmd_ppu_state(Request& r);
void cmd_screenshot(Request& r);

// Sound, sound engine, traces and captures.
void cmd_audio_samples(Request& r);
void cmd_audio_cap(Request& r);
void cmd_audio_state(Request& r);
void cmd_audio_trace(Request& r);
void cmd_m4a_dump(Request& r);
void cmd_m4a_detect(Request& r);
void cmd_runtime_trace(Request& r);
void cmd_cyc_anchor(Request& r);
void cmd_irq_cap(Request& r);
void cmd_mmio_cap(Request& r);

// The savestate and fingerprint paths: relative, without "..", control characters or parts too
// long for a file name, resolved inside the state folder without following a link out of it.
// False with the error text.
bool confine_state_path(const std::string& state_dir, const std::string& path, std::string* full,
                        std::string* error);

}  // namespace kelvarune::debug::tcp
