// The netplay screens' port probe and endpoint texts: ports are probed on loopback sockets this
// test holds, and texts edited in place.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/netplay/udp_port.h"

namespace {

// Holds a UDP port on all interfaces for the test's lifetime; port 0 picks a free one.
class HeldPort {
public:
    // If the bind fails, port_ stays 0, and the tests check for that before relying on the port.
    explicit HeldPort(int port = 0) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        // After a bind to port 0 the address still says 0; getsockname fetches the number the
        // system chose.
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~HeldPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(NetplayEndpoints, APortHeldElsewhereIsBusyAndReleasedOnesAreFree) {
    int free_port = 0;
    {
        // The port is held only inside this block. Its number is carried out in free_port so that
        // the same port can be probed again once the socket is closed.
        const HeldPort held;
        ASSERT_NE(held.port(), 0);
        free_port = held.port();
        EXPECT_EQ(launcher_udp_port_available(held.port()), 0);
        // The search is started at the held port itself, so it has to move on to another.
        const int found = launcher_udp_find_free_port(held.port(), 4);
        EXPECT_NE(found, held.port());
        EXPECT_NE(found, -1);
    }
    // Asked twice on purpose: a first probe that left its socket open would make the second one
    // report the port as busy.
    EXPECT_EQ(launcher_udp_port_available(free_port), 1) << "the probe itself keeps nothing open";
    EXPECT_EQ(launcher_udp_port_available(free_port), 1);
    // Port 0 needs its own check, because a bind to 0 succeeds by picking some free port.
    for (int bad : {0, -1, 65536}) EXPECT_EQ(launcher_udp_port_available(bad), 0) << bad;
    EXPECT_EQ(lng_net_startup(), 0);
}

TEST(NetplayEndpoints, TheSearchStopsAtItsCountOrAt65535) {
    // With both top ports held, a search from 65534 has no valid candidate left, whether it may
    // try 32 ports or one. If another process has either port the case cannot be set up, so the
    // test is skipped.
    const HeldPort last(65535);
    if (last.port() != 65535) GTEST_SKIP() << "port 65535 is in use on this machine";
    const HeldPort one_before(65534);
    if (one_before.port() != 65534) GTEST_SKIP() << "port 65534 is in use on this machine";
    EXPECT_EQ(launcher_udp_find_free_port(65534, 32), -1) << "no port past 65535 is tried";
    EXPECT_EQ(launcher_udp_find_free_port(65534, 1), -1);
}

TEST(NetplayEndpoints, GuestBindNeedsSixteenBytes) {
    char small[15];
    EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
    char text[32];
    if (launcher_udp_prepare_guest_bind(text, sizeof text) != 0) GTEST_SKIP() << "ports 7778-7809 are all in use";
    const std::string bound = text;
    ASSERT_EQ(bound.rfind("0.0.0.0:", 0), 0u) << bound;
    const int port = std::stoi(bound.substr(8));
    EXPECT_GE(port, 7778);
    EXPECT_LE(port, 7809);
}

TEST(NetplayEndpoints, PortsAreReadAfterTheLastColon) {
    struct Case {
        const char* text;
        int port;
    };
    // 7777 is the answer whenever no port from 1 to 65535 can be read: none given, 0, negative,
    // 70000, a number too long for an integer, or null. Blanks and a plus sign before the digits
    // and text after them are tolerated, so " +7800x" gives 7800.
    const Case cases[] = {
        {"192.168.1.20:7790", 7790}, {"192.168.1.20:0", 7777}, {"192.168.1.20:70000", 7777},
        {"[2001:db8::1]:7801", 7801}, {"host:", 7777},           {"host", 7777},
        {"", 7777},                  {nullptr, 7777},           {"host: +7800x", 7800},
        {"host:-5", 7777},           {"host:99999999999999999999", 7777},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "null");
}

TEST(NetplayEndpoints, SettingAPortKeepsTheHost) {
    struct Case {
        std::string before;
        int size;
        int port;
        int result;
        std::string after;
    };
    const std::string long_host(70, 'h');
    const Case cases[] = {
        {":7777", 32, 7780, 0, "0.0.0.0:7780"},
        {"lobby.example", 32, 7780, 0, "lobby.example:7780"},
        {"[::1]:7777", 32, 7790, 0, "[::1]:7790"},
        {long_host + ":1", 80, 7777, 0, std::string(63, 'h') + ":7777"},
        {"host:1", 8, 7777, -1, "host:77"},
        {"host:1", 3, 7777, -1, "host:1"},
        {"host:1", 32, 0, -1, "host:1"},
    };
    for (const Case& c : cases) {
        // The zero fill supplies the terminator that memcpy does not copy. The array is larger
        // than any size passed, so c.size alone sets the limit under test.
        char buffer[96] = {};
        std::memcpy(buffer, c.before.data(), c.before.size());
        EXPECT_EQ(launcher_endpoint_set_port(buffer, c.size, c.port), c.result) << c.before;
        EXPECT_EQ(std::string(buffer), c.after) << c.before;
    }
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 32, 7777), -1);
}

}  // namespace
