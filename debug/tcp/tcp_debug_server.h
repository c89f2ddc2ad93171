#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "debug/tcp/tcp_socket.h"

struct RuntimeTraceEntry;

namespace armv4t {
struct CPUState;
}
namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace kelvarune::debug {

// How long the server waits for one client, and what else ends it.
struct TcpServerSettings {
    // A client that completes no request, or takes none of a reply, for this long is dropped, so
    // that the next one is served. Bytes that make no complete line do not count.
    int idle_timeout_ms = 30000;
    // Asked while the server waits; true ends run() as stop() does. Empty: only stop() ends it.
    std::function<bool()> stop_wanted;
};

// The localhost debug connection: one request per line, one JSON object per reply line.
class TcpDebugServer {
public:
    // Everything a command may touch; a missing member disables the commands that need it.
    struct Context {
        armv4t::CPUState* cpu = nullptr;  // used only when `regs` is null
        uint32_t* regs = nullptr;         // R0-R15, CPSR at index 16
        gba::GbaBus* bus = nullptr;
        gba::GbaPpu* ppu = nullptr;
        std::function<bool()> step;
        std::function<bool()> step_inst;
        std::function<bool(const std::string& path, std::string& error)> savestate_save;
        std::function<bool(const std::string& path, std::string& error)> savestate_load;
        std::function<uint32_t(const std::string& path)> fp_save;
        std::function<uint32_t(RuntimeTraceEntry* out, uint32_t capacity)> runtime_trace;
        uint64_t* irq_entries = nullptr;
        uint64_t* swi_entries = nullptr;
        uint64_t* halt_steps = nullptr;
        uint64_t* vblank_irqs_raised = nullptr;
        uint64_t* steps = nullptr;
        uint64_t* cycles_elapsed = nullptr;
        uint32_t* last_step_cycles = nullptr;
        uint64_t* sync_frames = nullptr;
        std::function<std::string()> misses_query;
        std::function<void()> resume;
        std::function<void()> pause;
        std::function<std::string()> run_status;
        std::function<bool(const std::string& line, std::string& reply)> line_hook;
        // Runs `job` where it cannot race the guest (on the emulation thread, or while it is
        // parked); false with a reason when that cannot be had. Empty runs the job directly.
        std::function<bool(const std::function<void()>& job, std::string& error)> guest_access;
        // The only folder the savestate and fingerprint paths may name files in; empty is the
        // current folder.
        std::string state_dir;
    };

    TcpDebugServer() : TcpDebugServer(TcpServerSettings{}) {}
    explicit TcpDebugServer(TcpServerSettings settings);

    // Serves on 127.0.0.1:port (0 picks a free port), one client at a time, until `quit` or a
    // stop; false when the socket cannot be set up.
    bool run(int port, const Context& ctx);
    // Any thread, any time: wakes the blocking calls and ends run().
    void stop();
    // The port run() listens on once it listens, else 0.
    int bound_port() const { return bound_port_.load(); }

private:
    using Clock = std::chrono::steady_clock;

    bool serve_client(tcp::SocketHandle client, const Context& ctx);
    bool stopping();
    Clock::time_point idle_deadline() const;
    // Waits until `s` is ready; false once the server stops or `until` (when given) passes.
    bool await(tcp::SocketHandle s, bool for_send, const Clock::time_point* until);
    // Each byte the client takes moves `idle_until` on.
    bool send_reply(tcp::SocketHandle client, std::string_view bytes, Clock::time_point& idle_until);
    void refuse(tcp::SocketHandle client, std::string_view reply, Clock::time_point& idle_until);

    TcpServerSettings settings_;
    std::atomic<uint8_t> stop_requested_;
    std::atomic<tcp::SocketHandle> listen_socket_;
    std::atomic<tcp::SocketHandle> client_socket_;
    std::atomic<int> bound_port_{0};
};

// The reply to one request line (without its line feed). `quit` reports the quit command;
// `cancelled` (may be null) is asked by the long-running commands, which end early on true.
void dispatch_line(std::string_view line, const TcpDebugServer::Context& ctx, std::string& reply, bool* quit,
                   const std::function<bool()>* cancelled);

// Argument scanners: the key is searched with its double quotes around it.
bool extract_uint(std::string_view line, std::string_view key, uint64_t& out);
bool extract_string(std::string_view line, std::string_view key, std::string& out);
void json_emit_hex(std::string& reply, const uint8_t* bytes, size_t count);
// The text as the inside of a JSON string: quotes, backslashes and control bytes escaped.
void append_json_text(std::string& reply, std::string_view text);
void emit_error(std::string& reply, std::string_view message);

// A request line a browser or HTTP client would send (request line or header line).
bool looks_like_http(std::string_view line);

}  // namespace kelvarune::debug
