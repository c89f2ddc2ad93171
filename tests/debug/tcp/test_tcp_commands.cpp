// The built-in commands' replies and errors, asked by a real client on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armv4t/interpreter.h"
#include "debug/tcp/tcp_debug_server.h"
#include "runtime/core/runtime_trace.h"
#include "tcp_client.h"

namespace {

using kelvarune::debug::TcpDebugServer;
using tcptest::Client;
using tcptest::ServerThread;

// Both pointers are borrowed: the strings behind them must live until expect_replies returns. A
// temporary's c_str() written inside the call is fine, because temporaries last to the end of the
// full expression.
struct Case {
    const char* request;
    const char* reply;
};

// The requests go to one server over one connection, in list order, so counters changed by one
// case are seen by the next.
void expect_replies(const TcpDebugServer::Context& ctx, const std::vector<Case>& cases) {
    ServerThread s(ctx);
    Client c(s.port());
    ASSERT_TRUE(c.connected());
    for (const Case& k : cases) EXPECT_EQ(c.ask(k.request), k.reply) << "request " << k.request;
}

// The text is pasted in unescaped, so a caller must pass it already in JSON form.
std::string error(const std::string& text) { return "{\"ok\":false,\"error\":\"" + text + "\"}"; }

// With a default context a command either names the piece it lacks or answers with a default, such
// as frame 0 or the run states. The rows also fix which check comes first: write_mem without an
// address reports the bus, while cyc_anchor reports its argument. The step row lacks its closing
// brace and still gets the callback error, so a request need not be complete JSON.
TEST(TcpCommands, EmptyContextAnswersEachCommandWithItsError) {
    const std::string bus = error("bus unavailable");
    const std::string step = error("step callback not wired");
    const std::string path = error("missing path");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"{\"cmd\":\"frame\"}", "{\"ok\":true,\"frame\":0}"},
        {"{\"cmd\":\"run_frames\",\"n\":1}", step},
        {"{\"cmd\":\"step\",\"n\":\"bad\"", step},
        {"{\"cmd\":\"step_to_vblank\"}", step},
        {"{\"cmd\":\"step_inst\"}", error("step_inst callback not wired")},
        {"{\"cmd\":\"continue\"}", "{\"ok\":true,\"run\":\"running\"}"},
        {"{\"cmd\":\"resume\"}", "{\"ok\":true,\"run\":\"running\"}"},
        {"{\"cmd\":\"pause\"}", "{\"ok\":true,\"run\":\"paused\"}"},
        {"{\"cmd\":\"run_status\"}", "{\"ok\":false,\"error\":\"no run_status\"}"},
        {"{\"cmd\":\"read_oam\",\"addr\":0,\"len\":1}", bus},
        {"{\"cmd\":\"read_pal\"}", bus},
        {"{\"cmd\":\"read_vram\"}", bus},
        {"{\"cmd\":\"read_iwram\"}", bus},
        {"{\"cmd\":\"read_ewram\"}", bus},
        {"{\"cmd\":\"read_io\"}", bus},
        {"{\"cmd\":\"write_mem\"}", bus},
        {"{\"cmd\":\"set_keyinput\",\"value\":0}", bus},
        {"{\"cmd\":\"matrix_state\"}", bus},
        {"{\"cmd\":\"state_hash\"}", bus},
        {"{\"cmd\":\"ppu_state\"}", error("ppu unavailable")},
        {"{\"cmd\":\"screenshot\"}", error("ppu unavailable")},
        {"{\"cmd\":\"audio_samples\"}", bus},
        {"{\"cmd\":\"audio_cap\"}", bus},
        {"{\"cmd\":\"audio_state\"}", bus},
        {"{\"cmd\":\"audio_trace\"}", bus},
        {"{\"cmd\":\"m4a_dump\"}", bus},
        {"{\"cmd\":\"m4a_detect\"}", bus},
        {"{\"cmd\":\"runtime_trace\"}", error("runtime trace unavailable")},
        {"{\"cmd\":\"cyc_anchor\"}", error("missing pc")},
        {"{\"cmd\":\"registers\"}", error("cpu unavailable")},
        {"{\"cmd\":\"counters\"}",
         "{\"ok\":true,\"steps\":0,\"irq_entries\":0,\"swi_entries\":0,\"halt_steps\":0,\"vblank_irqs_raised\":0,"
         "\"cycles_elapsed\":0,\"last_step_cycles\":0,\"sync_frames\":0}"},
        {"{\"cmd\":\"set_break_pc\"}", error("missing value")},
        {"{\"cmd\":\"symbol\"}", error("missing addr")},
        {"{\"cmd\":\"misses\"}", error("misses_query callback not wired")},
        {"{\"cmd\":\"savestate_save\",\"path\":\"a\"}", error("savestate_save callback not wired")},
        {"{\"cmd\":\"savestate_load\",\"path\":\"a\"}", error("savestate_load callback not wired")},
        {"{\"cmd\":\"fp_save\",\"path\":\"a\"}", error("fp_save callback not wired (insn fingerprinting unavailable)")},
        {"{\"cmd\":\"nothing\"}", error("unknown command")},
    };
    std::vector<Case> cases;
    // The cases point into the strings of rows, which is const and outlives the call below.
    for (const auto& row : rows) cases.push_back({row.first.c_str(), row.second.c_str()});
    expect_replies({}, cases);
}

// Commands are recognised by words in the line and not by the value of cmd. The screenshot request
// is answered as frame because that word also occurs in it, a step under the key x still steps,
// and ping wins over quit. A run_frames line that also contains frame remains run_frames.
TEST(TcpCommands, FirstMatchingWordDecidesTheCommand) {
    TcpDebugServer::Context ctx;
    uint64_t frames = 7;
    ctx.sync_frames = &frames;
    int steps = 0;
    ctx.step = [&steps] {
        ++steps;
        return true;
    };
    expect_replies(ctx, {
                            {"{\"cmd\":\"screenshot\",\"frame\":1}", "{\"ok\":true,\"frame\":7}"},
                            {"{\"cmd\":\"run_frames\",\"n\":2,\"frame\":1}", "{\"ok\":true,\"frames\":2,\"frame\":7}"},
                            {"{\"cmd\":\"emu_frame\",\"frame\":1}", error("unknown command").c_str()},
                            {"{\"x\":\"step\"}", "{\"ok\":true,\"frame\":7}"},
                            {"{\"read_io\":1,\"read_iwram\":1}", error("bus unavailable").c_str()},
                            {"{\"ping\":1,\"cmd\":\"quit\"}", "{\"ok\":true,\"who\":\"kelvarune_native\"}"},
                        });
    // Two calls come from run_frames with n 2 and one from the line with the key x; the other four
    // requests call nothing.
    EXPECT_EQ(steps, 3);
}

TEST(TcpCommands, RunFramesCountsTheStepsThatRan) {
    TcpDebugServer::Context ctx;
    uint64_t frames = 0;
    ctx.sync_frames = &frames;
    int calls = 0;
    ctx.step = [&] {
        // The third call fails without advancing the frame. With n 5, calls 1 and 2 succeed and
        // call 3 stops the run, so the reply is not ok but still reports 2 frames. The later step
        // is call 4 and brings the frame to 3.
        if (++calls == 3) return false;
        ++frames;
        return true;
    };
    expect_replies(ctx, {
                            {"{\"cmd\":\"run_frames\",\"n\":0}", "{\"ok\":true,\"frames\":0,\"frame\":0}"},
                            {"{\"cmd\":\"run_frames\",\"n\":5}", "{\"ok\":false,\"frames\":2,\"frame\":2}"},
                            {"{\"cmd\":\"run_frames\"}", error("missing n").c_str()},
                            {"{\"cmd\":\"run_frames\",\"n\":1000001}", error("n too large").c_str()},
                            {"{\"cmd\":\"run_frames\",\"n\":1,\"keyinput\":0}", error("bus unavailable").c_str()},
                            {"{\"cmd\":\"step\"}", "{\"ok\":true,\"frame\":3}"},
                        });
    EXPECT_EQ(calls, 4) << "n 0 and the refused requests call nothing";
}

// The register file holds r0 to r15 in entries 0 to 15 and cpsr in entry 16, hence 116 for cpsr.
// The interpreter's record keeps its flags apart, so there the server has to assemble the word.
TEST(TcpCommands, RegistersComeFromTheRegisterFileOrTheInterpreterRecord) {
    uint32_t regs[45] = {};
    for (uint32_t i = 0; i < 17; ++i) regs[i] = 100 + i;
    TcpDebugServer::Context from_regs;
    from_regs.regs = regs;
    std::string expected = "{\"ok\":true";
    for (int i = 0; i < 16; ++i) expected += ",\"r" + std::to_string(i) + "\":" + std::to_string(100 + i);
    expected += ",\"cpsr\":116}";
    expect_replies(from_regs, {{"{\"cmd\":\"registers\"}", expected.c_str()}});

    armv4t::CPUState cpu;
    cpu.r[15] = 0x08000000;
    cpu.cpsr.n = cpu.cpsr.c = cpu.cpsr.i = cpu.cpsr.t = true;
    cpu.cpsr.mode = 0x1F;
    TcpDebugServer::Context from_cpu;
    from_cpu.cpu = &cpu;
    std::string rebuilt = "{\"ok\":true";
    for (int i = 0; i < 15; ++i) rebuilt += ",\"r" + std::to_string(i) + "\":0";
    rebuilt += ",\"r15\":134217728,\"cpsr\":" + std::to_string(0xA00000BFu) + "}";
    expect_replies(from_cpu, {{"{\"cmd\":\"registers\"}", rebuilt.c_str()}});
}

// A wired run_status supplies the reply to pause, while continue answers running by itself even
// though the same callback is present.
TEST(TcpCommands, RunControlCallsTheContextAndPassesItsTexts) {
    TcpDebugServer::Context ctx;
    int resumed = 0, paused = 0;
    ctx.resume = [&] { ++resumed; };
    ctx.pause = [&] { ++paused; };
    ctx.run_status = [] { return std::string("{\"ok\":true,\"run\":\"mine\"}"); };
    ctx.misses_query = [] { return std::string("{\"ok\":true,\"misses\":[]}"); };
    // The values differ so that two swapped pointers would show. last_step_cycles is 8 and stands
    // between 6 and 7 in the reply, because the members do not follow the order of this array.
    uint64_t counters[7] = {1, 2, 3, 4, 5, 6, 7};
    uint32_t last = 8;
    ctx.steps = &counters[0];
    ctx.irq_entries = &counters[1];
    ctx.swi_entries = &counters[2];
    ctx.halt_steps = &counters[3];
    ctx.vblank_irqs_raised = &counters[4];
    ctx.cycles_elapsed = &counters[5];
    ctx.sync_frames = &counters[6];
    ctx.last_step_cycles = &last;
    expect_replies(ctx, {
                            {"{\"cmd\":\"pause\"}", "{\"ok\":true,\"run\":\"mine\"}"},
                            {"{\"cmd\":\"continue\"}", "{\"ok\":true,\"run\":\"running\"}"},
                            {"{\"cmd\":\"run_status\"}", "{\"ok\":true,\"run\":\"mine\"}"},
                            {"{\"cmd\":\"misses\"}", "{\"ok\":true,\"misses\":[]}"},
                            {"{\"cmd\":\"counters\"}",
                             "{\"ok\":true,\"steps\":1,\"irq_entries\":2,\"swi_entries\":3,\"halt_steps\":4,"
                             "\"vblank_irqs_raised\":5,\"cycles_elapsed\":6,\"last_step_cycles\":8,\"sync_frames\":7}"},
                        });
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(paused, 1);
}

// The callback plays one instruction: pc moves by 4 and 3 cycles pass. The reply gives r15 as pc
// and does not list it again among the registers; without a frame counter the frame reads 0.
TEST(TcpCommands, StepInstReportsTheSliceAndTheRegisters) {
    uint32_t regs[45] = {};
    uint64_t elapsed = 0;
    uint32_t last = 0;
    TcpDebugServer::Context ctx;
    ctx.regs = regs;
    ctx.cycles_elapsed = &elapsed;
    ctx.last_step_cycles = &last;
    ctx.step_inst = [&] {
        regs[15] += 4;
        regs[0] = 9;
        last = 3;
        elapsed += 3;
        return true;
    };
    std::string expected = "{\"ok\":true,\"pc\":4,\"frame\":0,\"cycles\":3,\"cycles_elapsed\":3,\"r0\":9";
    for (int i = 1; i < 15; ++i) expected += ",\"r" + std::to_string(i) + "\":0";
    expected += ",\"cpsr\":0}";
    expect_replies(ctx, {{"{\"cmd\":\"step_inst\"}", expected.c_str()}});
}

// The access hook refuses without calling the function it was given. Its text must become the
// error, and the slice counter shows that step_inst did not bypass the hook.
TEST(TcpCommands, GuestAccessThatFailsIsAnsweredAndNothingRuns) {
    uint32_t regs[45] = {};
    int slices = 0;
    TcpDebugServer::Context ctx;
    ctx.regs = regs;
    ctx.step_inst = [&] { return ++slices > 0; };
    ctx.guest_access = [](const std::function<void()>&, std::string& why) {
        why = "core not parked";
        return false;
    };
    expect_replies(ctx, {
                            {"{\"cmd\":\"registers\"}", error("core not parked").c_str()},
                            {"{\"cmd\":\"step_inst\"}", error("core not parked").c_str()},
                        });
    EXPECT_EQ(slices, 0);
}

// The callback records the count it is asked for: 5000 is cut to 4096, a request without a count
// asks for 128, and 0 is passed on as 0. Both max and count name the argument. Reading asked after
// ask() is in order, since the callback has run by the time its reply arrives.
TEST(TcpCommands, TraceCountsAreClampedAndCopiedFromTheContext) {
    TcpDebugServer::Context ctx;
    uint32_t asked = 0;
    ctx.runtime_trace = [&asked](RuntimeTraceEntry* out, uint32_t n) {
        asked = n;
        // For a count of 0 the buffer may have no entry to write to.
        if (n == 0) return 0u;
        out[0].seq = 1;
        out[0].cycles = 40;
        out[0].pc = 0x100;
        out[0].r14 = 7;
        return 1u;
    };
    ServerThread s(ctx);
    Client c(s.port());
    const std::string reply = c.ask("{\"cmd\":\"runtime_trace\",\"max\":5000}");
    EXPECT_EQ(asked, 4096u);
    // The callback leaves kind unset, so the 0 expected here also requires the server to hand out
    // cleared entries. The pc 0x100 is printed in decimal as 256.
    EXPECT_NE(reply.find("\"count\":1,\"entries\":[{\"seq\":1,\"cycles\":40,\"kind\":0,\"pc\":256,"), std::string::npos)
        << reply;
    EXPECT_NE(reply.find("\"r14\":7}]}"), std::string::npos) << reply;
    c.ask("{\"cmd\":\"runtime_trace\"}");
    EXPECT_EQ(asked, 128u);
    const std::string none = c.ask("{\"cmd\":\"runtime_trace\",\"count\":0}");
    EXPECT_EQ(asked, 0u);
    EXPECT_EQ(none.substr(none.find("\"count\"")), "\"count\":0,\"entries\":[]}");
}

}  // namespace
