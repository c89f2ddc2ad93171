/*
 * Lets a TCP client watch and save a windowed game while the main thread keeps running it. The
 * server's thread turns status, guest access and state commands into requests on slot_; the main
 * thread carries them out when it calls serve, and the answer goes back through the slot. Start
 * creates the server before its thread, and stop undoes this in reverse.
 */
#include "runtime/session/servers/session_observe_server.h"

#include <cinttypes>
#include <cstdio>

#include "debug/savestate/savestate.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/session/saves/session_states.h"
#include "runtime/session/servers/session_debug_server.h"

using kelvarune::g_machine;

namespace kelvarune {

namespace {

// The run state is fixed, since this server cannot pause the game. The longest text is 127
// characters, within the 160.
std::string observe_status_json(const SessionMachine& m) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x%08X\",\"frame\":%" PRIu64
                  ",\"vblank_starts\":%" PRIu64 "}",
                  g_cpu.r[15], m.ppu.frame_counter(), g_machine.timing.vblank_starts);
    return text;
}

ObserveSlot::Request state_request(ObserveSlot::Kind kind, const std::string& path) {
    ObserveSlot::Request r;
    r.kind = kind;
    r.path = path;
    return r;
}

ObserveSlot::Request job_request(std::function<void()> job) {
    // The kind keeps its default, which must be kJob, or serve_request would treat the job as a
    // state file.
    ObserveSlot::Request r;
    r.job = std::move(job);
    return r;
}

}  // namespace

debug::TcpDebugServer::Context ObserveServer::context() {
    debug::TcpDebugServer::Context ctx = base_debug_context(m_);
    ctx.savestate_save = [this](const std::string& path, std::string& error) {
        return slot_.submit(state_request(ObserveSlot::Kind::kSave, path), error);
    };
    ctx.savestate_load = [this](const std::string& path, std::string& error) {
        return slot_.submit(state_request(ObserveSlot::Kind::kLoad, path), error);
    };
    ctx.run_status = [this] {
        std::string text, error;
        // The job fills `text` by reference on the serving thread. If the request fails, `text` is
        // cleared first so that the reply holds only the error.
        if (slot_.submit(job_request([&] { text = observe_status_json(m_); }), error)) return text;
        text.clear();
        debug::emit_error(text, error);
        return text;
    };
    ctx.guest_access = [this](const std::function<void()>& job, std::string& error) {
        return slot_.submit(job_request(job), error);
    };
    return ctx;
}

void ObserveServer::start(int port) {
    server_ = std::make_unique<debug::TcpDebugServer>(debug_server_settings());
    std::fprintf(stderr,
                 "[kelvarune:runtime] windowed observe TCP on 127.0.0.1:%d (reads, touch_*, game commands, queued "
                 "savestates; no step)\n",
                 port);
    // The context is built in the capture, on the calling thread, before the new thread starts.
    thread_ = std::thread([this, port, ctx = context()] { server_->run(debug_server_port(port), ctx); });
}

bool ObserveServer::serve_request(ObserveSlot::Request& r, std::string& error,
                                  const std::function<void()>& after_load) {
    if (r.kind == ObserveSlot::Kind::kJob) {
        r.job();
        return true;
    }
    const bool save = r.kind == ObserveSlot::Kind::kSave;
    const bool ok = save ? debug::save_state(r.path, snapshot_context(m_), &error)
                         : debug::load_state(r.path, snapshot_context(m_), &error);
    if (ok && !save) after_load();
    std::printf("observer_savestate_%s path=\"%s\" ok=%d\n", save ? "saved" : "loaded", r.path.c_str(), ok ? 1 : 0);
    std::fflush(stdout);
    return ok;
}

void ObserveServer::serve(const std::function<void()>& after_load) {
    if (!server_) return;
    slot_.serve([&](ObserveSlot::Request& r, std::string& error) { return serve_request(r, error, after_load); });
}

void ObserveServer::stop() {
    if (!server_) return;
    // The slot closes first: the server's thread may be waiting there for an answer that only the
    // main thread gives, and joining it then would hang.
    slot_.shut_down();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    // With server_ empty, a second stop, such as the destructor's, does nothing.
    server_.reset();
}

}  // namespace kelvarune
