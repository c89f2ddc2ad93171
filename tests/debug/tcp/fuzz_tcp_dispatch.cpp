// Coverage-guided fuzzing of the debug server's line dispatcher (clang, libFuzzer), against a
// small machine whose callbacks check what reaches them. For every line: exactly one reply line,
// a JSON object with a boolean "ok", and a state path only inside the state folder. A violation
// aborts, so libFuzzer reports it as a crash.
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "debug/tcp/tcp_debug_server.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "host/json/json.h"

namespace {

using kelvarune::debug::TcpDebugServer;

constexpr char kStateDir[] = "/nonexistent-fuzz-state";
constexpr int kStepsPerLine = 32;

[[noreturn]] void fail(const char* what, std::string_view line, const std::string& detail) {
    std::fprintf(stderr, "fuzz_tcp_dispatch: %s\nline: %.*s\ndetail: %.300s\n", what, static_cast<int>(line.size()),
                 line.data(), detail.c_str());
    std::abort();
}

void check_state_path(const std::string& path) {
    const std::string folder = std::string(kStateDir) + "/";
    if (path.rfind(folder, 0) != 0 || path.find("/../") != std::string::npos || path.size() == folder.size()) {
        fail("a state path left the state folder", "", path);
    }
}

struct Machine {
    Machine() {
        bus->io.ppu = ppu.get();
        ctx.regs = regs;
        ctx.bus = bus.get();
        ctx.ppu = ppu.get();
        ctx.step = [this] { return ++steps < kStepsPerLine; };
        ctx.step_inst = [] { return true; };
        ctx.savestate_save = [](const std::string& path, std::string&) {
            check_state_path(path);
            return true;
        };
        ctx.savestate_load = [](const std::string& path, std::string& error) {
            check_state_path(path);
            error = "snapshot: cannot open for read: " + path;
            return false;
        };
        ctx.fp_save = [](const std::string& path) {
            check_state_path(path);
            return 0u;
        };
        ctx.runtime_trace = [](RuntimeTraceEntry*, uint32_t) { return 0u; };
        ctx.misses_query = [] { return std::string("{\"ok\":true,\"misses\":[]}"); };
        ctx.resume = [] {};
        ctx.pause = [] {};
        ctx.run_status = [] { return std::string("{\"ok\":true,\"run\":\"paused\"}"); };
        ctx.state_dir = kStateDir;
    }
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    uint32_t regs[17] = {};
    int steps = 0;
    TcpDebugServer::Context ctx;
};

bool has_high_bytes(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

void check_reply(std::string_view line, const std::string& reply) {
    if (reply.empty()) fail("empty reply", line, reply);
    if (reply.find('\n') != std::string::npos) fail("a reply of more than one line", line, reply);
    if (reply.size() > kelvarune::json::kMaxDocumentBytes) return;
    // Names and texts the client sent come back byte for byte, valid UTF-8 or not.
    std::string text = reply;
    if (has_high_bytes(line)) {
        for (char& c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
        }
    }
    kelvarune::json::Value v;
    std::string error;
    if (!kelvarune::json::parse(text, v, error)) fail("a reply that is not JSON", line, reply + " / " + error);
    const kelvarune::json::Value* ok = v.get("ok");
    if (v.kind != kelvarune::json::Kind::object || !ok || ok->kind != kelvarune::json::Kind::boolean) {
        fail("a reply without a boolean ok", line, reply);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine* m = new Machine();
    // The server hands over a line without its line feed and its carriage return.
    std::string_view line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m->steps = 0;
    std::string reply;
    bool quit = false;
    const std::function<bool()> cancelled = [] { return false; };
    kelvarune::debug::dispatch_line(line, m->ctx, reply, &quit, &cancelled);
    check_reply(line, reply);
    return 0;
}
