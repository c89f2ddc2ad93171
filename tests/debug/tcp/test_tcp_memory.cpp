// Memory, I/O, PPU, sound and savestate-path commands against a small machine, asked by a real
// client; and the argument scanners.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "debug/tcp/tcp_debug_server.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/runtime_arm.h"
#include "support/files/scratch_dir.h"
#include "tcp_client.h"

namespace {

using kelvarune::debug::TcpDebugServer;
using tcptest::Client;
using tcptest::ServerThread;

// The text must already be escaped for JSON, as in the savestate_load case whose message contains
// quotes.
std::string error(const std::string& text) { return "{\"ok\":false,\"error\":\"" + text + "\"}"; }

// The member after `key` up to the next comma or closing brace.
std::string member(const std::string& reply, const std::string& key) {
    // The quotes and the colon are part of the search, so a key such as w does not match inside a
    // longer name.
    const std::string quoted = "\"" + key + "\":";
    const size_t at = reply.find(quoted);
    // A missing member is thereby told apart from an empty string, which comes back as two quotes.
    if (at == std::string::npos) return "<absent>";
    const size_t from = at + quoted.size();
    // The cut ignores quoting, so it suits numbers and hexadecimal strings but would shorten a
    // text containing a comma or a brace. String values keep their quotes.
    return reply.substr(from, reply.find_first_of(",}", from) - from);
}

// The result carries quotes to match what member() returns for a string.
std::string hex_of(const uint8_t* bytes, size_t n) {
    std::string out = "\"";
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out + "\"";
}

// The context holds plain pointers into this object. Tests declare the machine before the
// ServerThread, so the server is stopped and joined before the bus and the PPU are destroyed.
struct Machine {
    Machine() {
        bus->io.ppu = ppu.get();
        ctx.bus = bus.get();
        ctx.ppu = ppu.get();
    }
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    TcpDebugServer::Context ctx;
};

TEST(TcpMemory, RegionReadsTakeOffsetsOrBusAddressesWithinTheRegion) {
    Machine m;
    // The factor 7 is odd, so the pattern repeats only after 256 bytes and a read shifted by less
    // than that would show.
    for (uint32_t i = 0; i < gba::kOamSize; ++i) m.bus->oam[i] = static_cast<uint8_t>(i * 7);
    m.bus->vram[0x17FFF] = 0xAB;
    m.bus->ewram[0] = 0x5A;
    ServerThread s(m.ctx);
    Client c(s.port());
    const std::string whole = c.ask("{\"cmd\":\"read_oam\",\"addr\":\"0x07000000\",\"len\":1024}");
    EXPECT_EQ(member(whole, "base"), "117440512");
    EXPECT_EQ(member(whole, "data"), hex_of(m.bus->oam, gba::kOamSize));
    // Offset 0 and bus address 0x07000000 name the same byte, and the reply gives the bus address
    // as base for both.
    EXPECT_EQ(c.ask("{\"cmd\":\"read_oam\",\"addr\":0,\"len\":1024}"), whole);
    struct Case {
        const char* request;
        std::string reply;
    };
    // The bounds are checked without wrapping: 0xFFFFFFFFFFFFFFFF + 2 would come to 1 in 64 bits
    // and 1 + 0xFFFFFFFFFFFFFFFF to 0, yet both are refused. The end itself is a valid start for
    // an empty read: VRAM offset 0x18000 with length 0 succeeds with base 0x06018000, while OAM
    // offset 1023 with length 2 reaches one byte too far.
    const Case cases[] = {
        {"{\"cmd\":\"read_oam\",\"addr\":1023,\"len\":2}", error("out of range")},
        {"{\"cmd\":\"read_oam\",\"addr\":0,\"len\":1025}", error("out of range")},
        {"{\"cmd\":\"read_oam\",\"addr\":\"0xFFFFFFFFFFFFFFFF\",\"len\":2}", error("out of range")},
        {"{\"cmd\":\"read_oam\",\"addr\":1,\"len\":\"0xFFFFFFFFFFFFFFFF\"}", error("out of range")},
        {"{\"cmd\":\"read_oam\",\"addr\":1}", error("missing addr/len")},
        {"{\"cmd\":\"read_vram\",\"addr\":\"0x18000\",\"len\":0}", "{\"ok\":true,\"base\":100761600,\"len\":0,\"data\":\"\"}"},
        {"{\"cmd\":\"read_vram\",\"addr\":\"0x06017FFF\",\"len\":1}", "{\"ok\":true,\"base\":100761599,\"len\":1,\"data\":\"ab\"}"},
        {"{\"cmd\":\"read_ewram\",\"addr\":\"0x02000000\",\"len\":1}", "{\"ok\":true,\"base\":33554432,\"len\":1,\"data\":\"5a\"}"},
        {"{\"cmd\":\"read_io\",\"addr\":\"0x04000000\",\"len\":1025}", error("out of range")},
    };
    for (const Case& k : cases) EXPECT_EQ(c.ask(k.request), k.reply) << k.request;
    const std::string io = c.ask("{\"cmd\":\"read_io\",\"addr\":\"0x04000000\",\"len\":1024}");
    EXPECT_EQ(member(io, "len"), "1024");
    // 1024 bytes make 2048 digits, and member() adds the two quotes.
    EXPECT_EQ(member(io, "data").size(), 2048u + 2);
}

// A write must fit whole into one writable region. Two bytes at 0x0203FFFF would cross the end of
// EWRAM, so neither is stored. The address is judged at its full width: 0xFFFFFFFF02000000 cut to
// 32 bits would be the start of EWRAM, but it is refused. An odd number of digits or an empty
// string counts as a missing argument, whereas the pair zz is accepted and writes one zero byte.
TEST(TcpMemory, WritesLandInOneRegionAndNeverWrapTheAddress) {
    Machine m;
    ServerThread s(m.ctx);
    Client c(s.port());
    const std::string not_ram = error("address range is not RAM/palette/VRAM/OAM");
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {"{\"cmd\":\"write_mem\",\"addr\":\"0x02000010\",\"hex\":\"a1b2\"}", "{\"ok\":true,\"addr\":33554448,\"len\":2}"},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0x0203FFFF\",\"hex\":\"0102\"}", not_ram},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0x07000000\",\"hex\":\"zz\"}", "{\"ok\":true,\"addr\":117440512,\"len\":1}"},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0xFFFFFFFFFFFFFFFF\",\"hex\":\"0102\"}", not_ram},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0xFFFFFFFF02000000\",\"hex\":\"01\"}", not_ram},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0x08000000\",\"hex\":\"01\"}", not_ram},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0x02000000\",\"hex\":\"abc\"}", error("missing addr/hex")},
        {"{\"cmd\":\"write_mem\",\"addr\":\"0x02000000\",\"hex\":\"\"}", error("missing addr/hex")},
        {"{\"cmd\":\"write_mem\",\"hex\":\"00\"}", error("missing addr/hex")},
    };
    // Taken before the requests, so that the check below sees whether accepted writes raised the
    // count.
    const uint64_t video_writes = m.bus->video_writes;
    for (const Case& k : cases) EXPECT_EQ(c.ask(k.request), k.reply) << k.request;
    EXPECT_GT(m.bus->video_writes, video_writes) << "the renderer keeps lines until video writes are counted";
    EXPECT_EQ(m.bus->ewram[0x10], 0xA1);
    EXPECT_EQ(m.bus->ewram[0x11], 0xB2);
    EXPECT_EQ(m.bus->ewram[0x3FFFF], 0) << "a refused write changes nothing";
    EXPECT_EQ(m.bus->oam[0], 0) << "no hexadecimal digit reads 0";
}

// The hash written out independently of the server: FNV-style with the server's own basis.
uint64_t reference_hash(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        // The XOR comes before the multiplication, as in FNV-1a; swapping the two gives other
        // hashes. The product wraps modulo 2^64, which is defined for unsigned values.
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The combined hash is taken over six 64-bit values: the hashes of IWRAM, EWRAM, VRAM, palette and
// OAM in this order, then the cycle count. A change of order or of byte order changes the result
// even for an equal machine.
TEST(TcpMemory, StateHashCombinesTheFiveRegionsAndTheCycleCount) {
    Machine m;
    m.bus->iwram[5] = 1;
    m.bus->palette[1023] = 9;
    // The cycle count is a process global and not part of the machine, so the test puts it back to
    // 0 at its end for the tests that follow.
    g_runtime_cycles = 12345;
    ServerThread s(m.ctx);
    Client c(s.port());
    const std::string reply = c.ask("{\"cmd\":\"state_hash\"}");
    const uint64_t regions[6] = {reference_hash(m.bus->iwram, gba::kIwramSize),
                                 reference_hash(m.bus->ewram, gba::kEwramSize),
                                 reference_hash(m.bus->vram, gba::kVramSize),
                                 reference_hash(m.bus->palette, gba::kPaletteSize),
                                 reference_hash(m.bus->oam, gba::kOamSize), 12345};
    const char* names[5] = {"iwram", "ewram", "vram", "pal", "oam"};
    char text[24];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(regions[i]));
        EXPECT_EQ(member(reply, names[i]), text) << names[i];
    }
    uint8_t le[48];
    for (int v = 0; v < 6; ++v) {
        // The lowest byte comes first whatever the host's byte order: 12345 is 0x3039, so le[40]
        // is 0x39 and le[41] is 0x30.
        for (int b = 0; b < 8; ++b) le[v * 8 + b] = static_cast<uint8_t>(regions[v] >> (8 * b));
    }
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(reference_hash(le, 48)));
    EXPECT_EQ(member(reply, "hash"), text);
    EXPECT_EQ(member(reply, "cycles"), "12345");
    EXPECT_EQ(c.ask("{\"cmd\":\"state_hash\"}"), reply) << "the same machine hashes the same";
    // One more cycle must alter the combined hash and leave the region hash alone, which shows
    // that the count enters only in the last step.
    g_runtime_cycles = 12346;
    const std::string later = c.ask("{\"cmd\":\"state_hash\"}");
    EXPECT_EQ(member(later, "iwram"), member(reply, "iwram"));
    EXPECT_NE(member(later, "hash"), member(reply, "hash"));
    g_runtime_cycles = 0;
}

// The frame is latched at the plain width of 240 and the margins are set afterwards, so the
// finished frame no longer fits the view. The screenshot must have 40 + 240 + 40 = 320 columns and
// must not return the older picture.
TEST(TcpMemory, ScreenshotAfterAViewChangeIsRenderedAtTheNewSize) {
    Machine m;
    m.bus->io.regs[0] = 0x80;  // forced blank: every pixel white
    m.ppu->latch_framebuffer(0x80, m.bus->io.regs, m.bus->vram, m.bus->oam, m.bus->palette);
    // Without a finished frame the outdated size would not be put to the test, so the test stops
    // here.
    ASSERT_TRUE(m.ppu->frame_ready());
    m.ppu->set_view_margins(40, 40, 0, 0);
    ServerThread s(m.ctx);
    Client c(s.port());
    const std::string reply = c.ask("{\"cmd\":\"screenshot\"}");
    EXPECT_EQ(member(reply, "w"), "320");
    EXPECT_EQ(member(reply, "h"), "160");
    // Three colour bytes per pixel at two digits each give 320 * 160 * 6 = 307200 digits, plus the
    // two quotes.
    EXPECT_EQ(member(reply, "data").size(), 320u * 160 * 3 * 2 + 2);
}

TEST(TcpMemory, PpuStateListsTheRegistersInOrder) {
    Machine m;
    // BG2X spans two halfwords, the low one at 0x28 and the high one at 0x2A, so 0x0034 and 0x0012
    // join to 0x00120034.
    m.bus->io.regs[0x28] = 0x34;
    m.bus->io.regs[0x2A] = 0x12;
    ServerThread s(m.ctx);
    Client c(s.port());
    const std::string reply = c.ask("{\"cmd\":\"ppu_state\"}");
    EXPECT_EQ(reply.rfind("{\"ok\":true,\"frame\":0,\"dispcnt\":", 0), 0u) << reply;
    EXPECT_EQ(member(reply, "bg2x"), std::to_string(0x00120034));
    // The scroll of background 0 comes before the control of background 1, although BG1CNT (0x0A)
    // has the lower I/O address than BG0VOFS (0x12): the listing does not follow addresses here.
    EXPECT_LT(reply.find("\"bg0vofs\""), reply.find("\"bg1cnt\""));
    EXPECT_EQ(reply.substr(reply.size() - 10), ",\"bldy\":0}");
}

// With nothing played the replies keep their full shape: counts are 0, lists and data are empty,
// and the sample rate is still given.
TEST(TcpMemory, SoundCommandsOnAQuietChip) {
    Machine m;
    ServerThread s(m.ctx);
    Client c(s.port());
    EXPECT_EQ(c.ask("{\"cmd\":\"audio_samples\",\"count\":0}"),
              "{\"ok\":true,\"rate\":32768,\"count\":0,\"samples_generated\":0,\"data\":\"\"}");
    const std::string trace = c.ask("{\"cmd\":\"audio_trace\",\"max\":50}");
    EXPECT_EQ(trace.substr(trace.find("\"entries\"")), "\"entries\":[]}");
    const std::string cap = c.ask("{\"cmd\":\"audio_cap\"}");
    EXPECT_EQ(member(cap, "count"), "0");
    EXPECT_EQ(member(cap, "first"), "0");
    EXPECT_EQ(member(cap, "oldest"), "0");
    // Two quotes mean that the member is present and empty; a missing one would read <absent>.
    EXPECT_EQ(member(cap, "direct_b"), "\"\"");
    const std::string state = c.ask("{\"cmd\":\"audio_state\"}");
    EXPECT_NE(state.find("\"fifo_a\":{\"write\":0"), std::string::npos) << state;
    EXPECT_NE(state.find("\"dma2\":{\"next_source\":0"), std::string::npos) << state;
    EXPECT_EQ(c.ask("{\"cmd\":\"m4a_detect\"}"), "{\"ok\":true,\"sigs\":[]}");
    // Just the start is compared, which leaves the rest of the dump open.
    EXPECT_EQ(c.ask("{\"cmd\":\"m4a_dump\"}").rfind("{\"ok\":true,\"live\":false", 0), 0u);
}

TEST(TcpMemory, SavestatePathsStayInsideTheStateFolder) {
    kvtest::ScratchDir dir;
    std::filesystem::create_directories(dir.file("states/sub"));
    std::filesystem::create_directories(dir.file("outside"));
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("states/away").c_str()), 0);
    // The link dangles, as outside/x.tmp does not exist. It makes the path trap fail: the name
    // itself is harmless, but its companion with .tmp added leads out of the folder.
    ASSERT_EQ(::symlink(dir.file("outside/x.tmp").c_str(), dir.file("states/trap.tmp").c_str()), 0);
    // This link stays within the state folder, so near/b has to be accepted.
    ASSERT_EQ(::symlink(dir.file("states/sub").c_str(), dir.file("states/near").c_str()), 0);
    std::vector<std::string> saved;
    TcpDebugServer::Context ctx;
    ctx.state_dir = dir.file("states");
    // The callbacks record paths and write no file, so saved shows exactly which requests passed
    // the path check.
    ctx.savestate_save = [&saved](const std::string& path, std::string&) {
        saved.push_back(path);
        return true;
    };
    ctx.savestate_load = [](const std::string&, std::string& why) {
        why = "snapshot: bad \"magic\"";
        return false;
    };
    ctx.fp_save = [&saved](const std::string& path) {
        saved.push_back(path);
        return 3u;
    };
    const std::string absolute = error("path must be relative to the state folder");
    const std::string leaves = error("path must not leave the state folder");
    std::string long_nest;  // short parts, too many of them
    while (long_nest.size() <= 1024) long_nest += "abcdefg/";
    // At 1024 characters the loop still adds one part, so it ends at 1032 and this makes 1033. No
    // part is long by itself; the total is what gets refused.
    long_nest += "s";
    ServerThread s(ctx);
    Client c(s.port());
    struct Case {
        std::string request;
        std::string reply;
    };
    // The limit for a name leaves room for .tmp: 251 + 4 = 255 bytes is the longest usual file
    // name, so 251 passes and 252 is refused, for loading as well. Escapes are undone before the
    // callback gets the path and put back in the reply. Links are followed when judging a path, so
    // away/x is refused although its text has no dots.
    const Case cases[] = {
        {"{\"cmd\":\"savestate_save\",\"path\":\"a.state\"}", "{\"ok\":true,\"saved\":\"a.state\"}"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"sub/q\\\"x\\\\y\"}", "{\"ok\":true,\"saved\":\"sub/q\\\"x\\\\y\"}"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"near/b\"}", "{\"ok\":true,\"saved\":\"near/b\"}"},
        // A name with control bytes or too long for a file name is refused before anything is written.
        {"{\"cmd\":\"savestate_save\",\"path\":\"c\x01\td\"}", error("path must not contain control characters")},
        {"{\"cmd\":\"savestate_save\",\"path\":\"sub/e\x7f\"}", error("path must not contain control characters")},
        {"{\"cmd\":\"savestate_save\",\"path\":\"" + std::string(252, 'n') + "\"}", error("path is too long")},
        {"{\"cmd\":\"savestate_load\",\"path\":\"sub/" + std::string(252, 'n') + "\"}", error("path is too long")},
        {"{\"cmd\":\"savestate_save\",\"path\":\"" + std::string(251, 'n') + "\"}",
         "{\"ok\":true,\"saved\":\"" + std::string(251, 'n') + "\"}"},
        {"{\"cmd\":\"savestate_save\",\"path\":\"" + long_nest + "\"}", error("path is too long")},
        {"{\"cmd\":\"savestate_save\",\"path\":\"" + dir.file("x") + "\"}", absolute},
        {"{\"cmd\":\"savestate_save\",\"path\":\"../x\"}", leaves},
        {"{\"cmd\":\"savestate_save\",\"path\":\"sub/../../x\"}", leaves},
        {"{\"cmd\":\"savestate_save\",\"path\":\"away/x\"}", leaves},
        {"{\"cmd\":\"savestate_save\",\"path\":\"trap\"}", leaves},
        {"{\"cmd\":\"savestate_save\",\"path\":\"\"}", error("missing path")},
        {"{\"cmd\":\"savestate_save\",\"path\":'a'}", error("missing path")},
        {"{\"cmd\":\"fp_save\",\"path\":\"../fp\"}", leaves},
        {"{\"cmd\":\"fp_save\",\"path\":\"fp.bin\"}", "{\"ok\":true,\"count\":3}"},
        {"{\"cmd\":\"savestate_load\",\"path\":\"/etc/passwd\"}", absolute},
        {"{\"cmd\":\"savestate_load\",\"path\":\"a.state\"}", error("snapshot: bad \\\"magic\\\"")},
    };
    for (const Case& k : cases) EXPECT_EQ(c.ask(k.request), k.reply) << k.request;
    // The scratch folder may itself be reached through a link, and the server hands out paths
    // under the resolved root. The rest stays as requested: near/b is not rewritten to sub/b.
    const std::string root = std::filesystem::canonical(dir.file("states")).string();
    const std::vector<std::string> expected = {root + "/a.state", root + "/sub/q\"x\\y", root + "/near/b",
                                               root + "/" + std::string(251, 'n'), root + "/fp.bin"};
    // Five requests reach a callback, in this order; a refused one would appear here as an extra
    // entry.
    EXPECT_EQ(saved, expected);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("outside")));
}

TEST(TcpArguments, NumbersAndStringsAreScannedAfterTheQuotedKey) {
    using kelvarune::debug::extract_string;
    using kelvarune::debug::extract_uint;
    struct NumberCase {
        const char* line;
        bool found;
        uint64_t value;
    };
    // The scanner looks for the quoted key and reads the number after the next colon. In the last
    // row the first "n" is a value, so the 7 of y is taken and not the 3. Too large a number wraps
    // modulo 2^64: 18446744073709551617 is 2^64 + 1 and gives 1.
    const NumberCase numbers[] = {
        {"{\"n\":0x10}", true, 16},
        {"{\"n\":\"12\"}", true, 12},
        {"{\"n\": 7}", true, 7},
        {"{\"n\":\"0XfF\"}", true, 255},
        {"{\"n\":x}", false, 0},
        {"{\"n\":-1}", false, 0},
        {"{\"n\":}", false, 0},
        {"{\"n\"", false, 0},
        {"{n:5}", false, 0},
        {"{\"n\":18446744073709551617}", true, 1},
        {"{\"x\":\"n\",\"y\":7,\"n\":3}", true, 7},
    };
    for (const NumberCase& k : numbers) {
        // The 99 differs from the values in the table, so a number reported as found but never
        // stored would be noticed.
        uint64_t v = 99;
        EXPECT_EQ(extract_uint(k.line, "n", v), k.found) << k.line;
        if (k.found) {
            EXPECT_EQ(v, k.value) << k.line;
        }
    }
    struct StringCase {
        const char* line;
        bool found;
        const char* value;
    };
    // A backslash is dropped and the character after it kept as it is, so an escaped n becomes the
    // letter n and not a line feed. An empty string counts as found; one without its closing quote
    // does not.
    const StringCase strings[] = {
        {"{\"p\":\"a b\"}", true, "a b"},
        {"{\"p\":  \"q\\\"x\"}", true, "q\"x"},
        {"{\"p\":\"\\\\\\n\"}", true, "\\n"},
        {"{\"p\":'x'}", false, ""},
        {"{\"p\":\"open", false, ""},
        {"{\"p\":\"\"}", true, ""},
    };
    for (const StringCase& k : strings) {
        std::string v = "unchanged";
        EXPECT_EQ(extract_string(k.line, "p", v), k.found) << k.line;
        if (k.found) {
            EXPECT_EQ(v, k.value) << k.line;
        }
    }
    std::string reply;
    kelvarune::debug::emit_error(reply, std::string("a\"b\\c\n\x01", 7));
    EXPECT_EQ(reply, "{\"ok\":false,\"error\":\"a\\\"b\\\\c\\u000a\\u0001\"}");
}

}  // namespace
