// The debug server's sockets and framing, driven by a real client on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tcp_client.h"

namespace {

using kelvarune::debug::TcpDebugServer;
using tcptest::Client;
using tcptest::ServerThread;

constexpr char kPong[] = "{\"ok\":true,\"who\":\"kelvarune_native\"}";
constexpr char kUnknown[] = "{\"ok\":false,\"error\":\"unknown command\"}";
constexpr char kTooLong[] = "{\"ok\":false,\"error\":\"line too long\"}";
constexpr char kHttp[] = "{\"ok\":false,\"error\":\"http requests are refused\"}";

constexpr uint64_t kLongRun = 1000000;

// Frames that take a while each, counted in `steps`.
TcpDebugServer::Context slow_steps(std::atomic<uint64_t>& steps) {
    TcpDebugServer::Context ctx;
    ctx.step = [&steps] {
        ++steps;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    };
    return ctx;
}

// Asks for kLongRun frames and waits until the run is under way.
void start_long_run(Client& c, const std::atomic<uint64_t>& steps) {
    c.send_raw("{\"cmd\":\"run_frames\",\"n\":" + std::to_string(kLongRun) + "}\n");
    while (steps.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(TcpServer, AnswersEachLineOnceWhateverThePacketsLookLike) {
    ServerThread s({});
    ASSERT_NE(s.port(), 0);
    Client c(s.port());
    ASSERT_TRUE(c.connected());
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"ping", kPong},
        {"ping\r", kPong},
        {"{\"cmd\":\"ping\"}", kPong},
        {"{\"cmd\":\"ping\"}\r", kPong},
        {"pin", kUnknown},
        {"pingx", kUnknown},
        {"", kUnknown},
        {"\r", kUnknown},
        {"{\"cmd\":\"pinger\"}", kUnknown},
    };
    for (const Case& k : cases) EXPECT_EQ(c.ask(k.request), k.reply) << "request " << k.request;

    c.send_raw("ping\n{\"cmd\":\"nope\"}\n");
    EXPECT_EQ(c.read_line(), kPong);
    EXPECT_EQ(c.read_line(), kUnknown);

    c.send_raw("{\"cmd\":\"pi");
    EXPECT_EQ(c.read_line(300), "") << "nothing is answered before the line feed";
    c.send_raw("ng\"}\r");
    c.send_raw("\n");
    EXPECT_EQ(c.read_line(), kPong);
}

TEST(TcpServer, LineOverTheLimitClosesTheConnectionAndTheNextOneIsServed) {
    ServerThread s({});
    {
        Client c(s.port());
        // Up to the limit the server still waits for the line feed.
        c.send_raw(std::string(0x40000, 'a'));
        EXPECT_EQ(c.read_line(300), "");
        EXPECT_FALSE(c.closed());
        c.send_raw("a");
        EXPECT_EQ(c.read_line(), kTooLong);
        EXPECT_TRUE(c.closed_by_peer());
    }
    Client next(s.port());
    EXPECT_EQ(next.ask("ping"), kPong);
}

// A client still sending when the server refuses it gets the refusal, then the end of the
// stream: closing with its input unread would reset the connection, failing the client's send
// before it ever reads the reply. More than the loopback buffers hold is still on its way then.
TEST(TcpServer, ARefusalReachesAClientThatIsStillSending) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reply;
    };
    const Case cases[] = {
        {"line too long", std::string(8u << 20, 'a'), kTooLong},
        {"http", "POST / HTTP/1.1\r\n" + std::string(8u << 20, 'b'), kHttp},
    };
    ServerThread s({});
    for (const Case& c : cases) {
        Client client(s.port());
        EXPECT_TRUE(client.send_raw(c.bytes)) << c.name << ": the connection was reset";
        EXPECT_EQ(client.read_line(), c.reply) << c.name;
        EXPECT_TRUE(client.closed_by_peer()) << c.name;
    }
    Client next(s.port());
    EXPECT_EQ(next.ask("ping"), kPong);
}

TEST(TcpServer, LineOfExactlyTheLimitIsServedOnceItsLineFeedArrives) {
    ServerThread s({});
    Client c(s.port());
    const std::string line = "\"ping\"" + std::string(0x40000 - 6, ' ');
    c.send_raw(line);
    EXPECT_EQ(c.read_line(300), "");
    c.send_raw("\n");
    EXPECT_EQ(c.read_line(), kPong);
}

TEST(TcpServer, HttpRequestLinesAndHeadersAreRefusedAndClosed) {
    ServerThread s({});
    const char* lines[] = {
        "POST / HTTP/1.1",
        "GET /?cmd=ping HTTP/1.0",
        "OPTIONS * HTTP/1.1",
        "PUT /x",
        "Host: 127.0.0.1:4000",
        "Content-Type: text/plain",
    };
    for (const char* line : lines) {
        Client c(s.port());
        EXPECT_EQ(c.ask(line), kHttp) << line;
        EXPECT_TRUE(c.closed_by_peer()) << line;
    }
    // A browser's body never reaches the dispatcher: the request line already closed it.
    Client c(s.port());
    c.send_raw("POST /debug HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n{\"cmd\":\"quit\"}\n");
    EXPECT_EQ(c.read_line(), kHttp);
    EXPECT_TRUE(c.closed_by_peer());
    Client after(s.port());
    EXPECT_EQ(after.ask("ping"), kPong);
}

TEST(TcpServer, QuitAnswersByeAndClosesTheListeningSocket) {
    ServerThread s({});
    const int port = s.port();
    Client c(port);
    EXPECT_EQ(c.ask("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    EXPECT_TRUE(c.closed_by_peer());
    ASSERT_TRUE(s.join());
    EXPECT_TRUE(s.result());
    EXPECT_TRUE(tcptest::connection_refused(port));
}

TEST(TcpServer, StopBeforeListeningEndsRunWithoutServing) {
    TcpDebugServer server;
    server.stop();
    EXPECT_TRUE(server.run(0, {}));
    EXPECT_EQ(server.bound_port(), 0);
}

TEST(TcpServer, StopWakesABlockedAcceptAndAnIdleClient) {
    {
        ServerThread s({});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.server().stop();
        EXPECT_TRUE(s.join());
        EXPECT_TRUE(s.result());
    }
    ServerThread s({});
    Client c(s.port());
    ASSERT_EQ(c.ask("ping"), kPong);
    s.server().stop();
    EXPECT_TRUE(s.join());
    EXPECT_TRUE(c.closed_by_peer());
}

TEST(TcpServer, StopEndsALongRunOfFrames) {
    std::atomic<uint64_t> steps{0};
    const TcpDebugServer::Context ctx = slow_steps(steps);
    ServerThread s(ctx);
    Client c(s.port());
    start_long_run(c, steps);
    s.server().stop();
    EXPECT_TRUE(s.join());
    EXPECT_LT(steps.load(), kLongRun);
}

// A client that sends nothing, or takes none of a long reply, is dropped after the idle time, and
// the client waiting behind it is served.
TEST(TcpServer, AnIdleClientIsDroppedAndTheNextIsServed) {
    struct Case {
        const char* name;
        const char* request;  // sent by the idle client, which then reads nothing
    };
    const Case cases[] = {{"silent", ""}, {"unread", "big\n"}};
    TcpDebugServer::Context ctx;
    // More than the loopback socket buffers hold, so that the send waits for the client.
    ctx.line_hook = [](const std::string& line, std::string& reply) {
        if (line != "big") return false;
        reply.assign(64u << 20, 'x');
        return true;
    };
    kelvarune::debug::TcpServerSettings settings;
    settings.idle_timeout_ms = 200;
    for (const Case& c : cases) {
        ServerThread s(ctx, settings);
        Client idle(s.port());
        ASSERT_TRUE(idle.connected()) << c.name;
        idle.send_raw(c.request);
        Client next(s.port());
        EXPECT_EQ(next.ask("ping"), kPong) << c.name;
        EXPECT_TRUE(idle.closed_by_peer()) << c.name;
    }
}

// The idle time counts from the last complete request: a byte now and then that never makes a
// line does not hold the server, while requests that keep coming are all served.
TEST(TcpServer, BytesWithoutALineDoNotKeepAClient) {
    kelvarune::debug::TcpServerSettings settings;
    settings.idle_timeout_ms = 200;
    ServerThread s({}, settings);
    {
        Client steady(s.port());
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(steady.ask("ping"), kPong) << "request " << i;
        }
    }
    Client trickle(s.port());
    bool dropped = false;
    for (int i = 0; i < 40 && !dropped; ++i) {  // ten idle times, a byte every 50 ms
        trickle.send_raw("a");
        dropped = trickle.closed_by_peer(50);
    }
    EXPECT_TRUE(dropped);
    Client next(s.port());
    EXPECT_EQ(next.ask("ping"), kPong);
}

TEST(TcpServer, ARunOfFramesEndsWhenItsClientGoes) {
    std::atomic<uint64_t> steps{0};
    const TcpDebugServer::Context ctx = slow_steps(steps);
    ServerThread s(ctx);
    {
        Client gone(s.port());
        start_long_run(gone, steps);
    }
    Client next(s.port());
    EXPECT_EQ(next.ask("ping"), kPong);
    EXPECT_LT(steps.load(), kLongRun);
}

TEST(TcpServer, AStopWantedEndsRunAndARunOfFrames) {
    std::atomic<bool> wanted{false};
    std::atomic<uint64_t> steps{0};
    const TcpDebugServer::Context ctx = slow_steps(steps);
    kelvarune::debug::TcpServerSettings settings;
    settings.stop_wanted = [&wanted] { return wanted.load(); };
    ServerThread s(ctx, settings);
    Client c(s.port());
    start_long_run(c, steps);
    wanted = true;
    EXPECT_TRUE(s.join());
    EXPECT_TRUE(s.result());
    EXPECT_LT(steps.load(), kLongRun);
}

TEST(TcpServer, BindFailureIsReported) {
    ServerThread first({});
    TcpDebugServer second;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.run(first.port(), {}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tcp_debug_server: bind 127.0.0.1:" + std::to_string(first.port()) + " failed\n");
}

// A port that does not fit 16 bits must not be cut down to some other port and served there.
TEST(TcpServer, PortOutsideTheRangeIsABindFailure) {
    for (const int port : {-1, 65536, 65536 + 4464, 1 << 20}) {
        TcpDebugServer server;
        std::atomic<int> served{-1};
        testing::internal::CaptureStderr();
        std::thread runner([&] { served = server.run(port, {}) ? 1 : 0; });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (served.load() < 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server.stop();
        runner.join();
        EXPECT_EQ(served.load(), 0) << port;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "tcp_debug_server: bind 127.0.0.1:" + std::to_string(port) + " failed\n");
    }
}

TEST(TcpServer, LineHookSeesEveryLineFirst) {
    TcpDebugServer::Context ctx;
    ctx.line_hook = [](const std::string& line, std::string& reply) {
        if (line.find("touch") == std::string::npos && !line.empty()) return false;
        reply = "{\"ok\":true,\"hook\":\"" + std::to_string(line.size()) + "\"}";
        return true;
    };
    ServerThread s(ctx);
    Client c(s.port());
    EXPECT_EQ(c.ask("{\"cmd\":\"touch_tap\",\"frame\":1}\r"), "{\"ok\":true,\"hook\":\"29\"}");
    EXPECT_EQ(c.ask(""), "{\"ok\":true,\"hook\":\"0\"}");
    EXPECT_EQ(c.ask("ping"), kPong);
}

}  // namespace
