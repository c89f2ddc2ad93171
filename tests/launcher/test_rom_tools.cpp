// The launcher's hashes, checked against the system's sha1sum and sha256sum and zlib's crc32 at
// every length around the block endings, and its blank memory-card image.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/tools/rom_tools.h"
#include "support/files/scratch_dir.h"
#include "support/session/run_program.h"

namespace {

namespace fs = std::filesystem;

// Two digits per byte, high nibble first, so 0x0A gives "0a" and leading zeros are kept. It gives
// the tests a conversion separate from larkspan_sha1_hex.
std::string hex_of(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
    return s;
}

// Goes through the launcher's own hex conversion, so a comparison covers digest and text together.
// The buffer holds 40 digits and the terminator that the return needs.
std::string sha1_text(const std::string& data) {
    uint8_t digest[20];
    larkspan_sha1_compute(data.data(), data.size(), digest);
    char hex[41];
    larkspan_sha1_hex(digest, hex);
    return hex;
}

std::string sha256_text(const std::string& data) {
    uint8_t digest[32];
    larkspan_sha256_compute(data.data(), data.size(), digest);
    return hex_of(digest, sizeof digest);
}

// Repeatable bytes from a linear congruential generator; the same length and seed give the same
// string. noise(1, 0) is the byte 0x3C, the top of 1013904223. Unsigned arithmetic wraps by
// definition, so the overflow is intended.
std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// The tool's digest of each file, by file name.
std::map<std::string, std::string> digests_by(const std::string& tool, const kvtest::ScratchDir& dir,
                                              const std::vector<std::string>& names) {
    kvtest::ProgramCall call;
    call.program = tool;
    // The argument list starts with the program itself, as argv[0]; the file names follow.
    call.args = {tool};
    call.args.insert(call.args.end(), names.begin(), names.end());
    // Running inside the scratch folder lets bare names resolve, and the tool prints those same
    // names, which become the map's keys.
    call.work_dir = dir.path();
    const kvtest::ProgramRun run = kvtest::run_program(call);
    EXPECT_EQ(run.exit_code, 0) << tool << ": " << run.err;
    std::map<std::string, std::string> out;
    for (const std::string& line : kvtest::lines_of(run.out)) {
        std::istringstream fields(line);
        std::string digest, name;
        // Extraction splits at blanks, so the file names must not contain any.
        fields >> digest >> name;
        out[name] = digest;
    }
    return out;
}

TEST(RomTools, PublishedVectors) {
    // The third input is 56 bytes long: with the 0x80 byte and the eight-byte length it needs 65,
    // one more than a block, so the padding spills into a second one.
    const struct {
        std::string input;
        const char* sha1;
        const char* sha256;
        uint32_t crc;
    } vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 0x352441C2},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", 0x171A3F5F},
        {"123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
         "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225", 0xCBF43926},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(sha1_text(v.input), v.sha1) << v.input;
        EXPECT_EQ(sha256_text(v.input), v.sha256) << v.input;
        EXPECT_EQ(larkspan_crc32_compute(v.input.data(), v.input.size()), v.crc) << v.input;
    }
}

// 55 bytes end in one final block, 56 to 63 in two; 64 is a whole block with a block of padding.
TEST(RomTools, MatchTheReferenceToolsAroundEveryBlockEnding) {
    // 119 and 120 repeat the 55 and 56 boundary one block later: 119 + 9 = 128 fills two blocks,
    // while 120 needs a third. The last length runs through many whole blocks and leaves a 13-byte
    // tail.
    const size_t lengths[] = {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, (1u << 20) + 13};
    kvtest::ScratchDir dir;
    std::vector<std::string> names;
    std::vector<std::string> inputs;
    for (size_t n : lengths) {
        names.push_back("in" + std::to_string(n) + ".bin");
        // The length is also the seed, so the files differ in content as well as size.
        inputs.push_back(noise(n, static_cast<uint32_t>(n)));
        dir.write(names.back(), inputs.back());
    }
    for (const char* tool : {"/usr/bin/sha1sum", "/usr/bin/sha256sum"}) {
        // GTEST_SKIP returns from the test, so both tools are looked for before either is run.
        if (!fs::exists(tool)) GTEST_SKIP() << "no " << tool;
    }
    // One run hashes all the files, and the results are looked up by name rather than by output
    // order.
    const auto sha1sum = digests_by("/usr/bin/sha1sum", dir, names);
    const auto sha256sum = digests_by("/usr/bin/sha256sum", dir, names);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& data = inputs[i];
        EXPECT_EQ(sha1_text(data), sha1sum.at(names[i])) << data.size();
        EXPECT_EQ(sha256_text(data), sha256sum.at(names[i])) << data.size();
        const uint32_t zlib = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        EXPECT_EQ(larkspan_crc32_compute(data.data(), data.size()), zlib) << data.size();
    }
}

// A null pointer is allowed when the length is zero, and the results must equal those of the empty
// string.
TEST(RomTools, EmptyInputNeedsNoData) {
    uint8_t sha1[20], sha256[32];
    EXPECT_EQ(larkspan_crc32_compute(nullptr, 0), 0u);
    larkspan_sha1_compute(nullptr, 0, sha1);
    larkspan_sha256_compute(nullptr, 0, sha256);
    EXPECT_EQ(hex_of(sha1, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex_of(sha256, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(RomTools, HexIsFortyLowerCaseDigitsHighNibbleFirst) {
    uint8_t digest[20];
    // The values climb by 13 from 0x0A. The last is 19 * 13 + 10 = 257, which wraps to 01, so the
    // first and last bytes both test that a leading zero digit is kept.
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(i * 13 + 0x0A);
    // One byte more than the 41 needed. The 'Z' fill shows that the terminator is really written
    // at 40 and that nothing is written after it.
    char hex[42];
    std::memset(hex, 'Z', sizeof hex);
    larkspan_sha1_hex(digest, hex);
    EXPECT_EQ(std::string(hex), "0a1724313e4b5865727f8c99a6b3c0cddae7f401");
    EXPECT_EQ(hex[40], '\0');
    EXPECT_EQ(hex[41], 'Z');
}

// --- Memory cards ---------------------------------------------------------------------------

constexpr size_t kCard = 131072;

// Reads in binary mode so no byte is translated. A file that cannot be opened gives an empty
// vector, which the caller's size check catches.
std::vector<uint8_t> read_card(const std::string& path) {
    const std::string bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// XORs all 128 bytes of a frame, the checksum in the last one included, so the result is zero
// exactly when that byte equals the XOR of the other 127. The frame must lie inside the card, as
// the index is not checked.
uint8_t frame_xor(const std::vector<uint8_t>& card, size_t frame) {
    uint8_t x = 0;
    for (size_t i = 0; i < 128; ++i) x ^= card[frame * 128 + i];
    return x;
}

TEST(RomTools, BlankMemoryCardLayout) {
    kvtest::ScratchDir dir;
    ASSERT_EQ(larkspan_memcard_format_file(dir.file("card1.mcd").c_str()), 0);
    const std::vector<uint8_t> card = read_card(dir.file("card1.mcd"));
    // An ASSERT, because the lines below index the vector without a bounds check.
    ASSERT_EQ(card.size(), kCard);
    EXPECT_EQ(card[0x0000], 'M');
    EXPECT_EQ(card[0x0001], 'C');
    // The frame's checksum: 'M' ^ 'C' is 0x4D ^ 0x43 = 0x0E.
    EXPECT_EQ(card[0x007F], 0x0E);
    EXPECT_EQ(card[0x0080], 0xA0);
    EXPECT_EQ(card[0x0088], 0xFF);
    EXPECT_EQ(card[0x0089], 0xFF);
    // The two FF bytes cancel out, so the checksum equals the A0 at the start. The same holds at
    // 0x07FF, the end of frame 15.
    EXPECT_EQ(card[0x00FF], 0xA0);
    EXPECT_EQ(card[0x07FF], 0xA0);
    // The start of frames 16 to 35, checked at the first (0x0800) and the last (0x1180). The FF
    // bytes come in even numbers, so the checksum of such a frame is zero.
    const uint8_t broken[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0};
    EXPECT_EQ(std::memcmp(&card[0x0800], broken, sizeof broken), 0);
    EXPECT_EQ(std::memcmp(&card[0x1180], broken, sizeof broken), 0);
    for (size_t f = 0; f < 36; ++f) EXPECT_EQ(frame_xor(card, f), 0) << "frame " << f;
    // Frames 36 to 62 are empty; frame 63, at 0x1F80, repeats frame 0.
    for (size_t i = 0x1200; i < 0x1F80; ++i) ASSERT_EQ(card[i], 0) << i;
    EXPECT_EQ(std::memcmp(&card[0x1F80], &card[0], 128), 0);
    for (size_t i = 0x2000; i < kCard; ++i) ASSERT_EQ(card[i], 0xFF) << i;
    // Zero apart from the marks in every frame of the header and lists.
    for (size_t i = 2; i < 0x7F; ++i) ASSERT_EQ(card[i], 0) << i;
    for (size_t i = 0x81; i < 0xFF; ++i) ASSERT_EQ(card[i], i == 0x88 || i == 0x89 ? 0xFF : 0) << i;
}

TEST(RomTools, FormattingReplacesAnExistingFileWhole) {
    kvtest::ScratchDir dir;
    // Longer than a card on purpose: overwriting in place without truncating would leave 200000
    // bytes.
    const std::string path = dir.write("card.mcd", std::string(200000, 'x'));
    ASSERT_EQ(larkspan_memcard_format_file(path.c_str()), 0);
    EXPECT_EQ(fs::file_size(path), kCard);
    EXPECT_EQ(read_card(path)[0x2000], 0xFF);
    EXPECT_FALSE(dir.exists("card.mcd.tmp"));
    EXPECT_FALSE(dir.exists("card.mcd.bak"));
}

// A card holds saves: when the new image cannot be written whole, the old card stays.
TEST(RomTools, FailedFormatKeepsTheOldCard) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("card.mcd", "old saves");
    // A folder occupies the temporary name, so the new image cannot be written there and the
    // format has to fail before the old card is touched.
    fs::create_directories(dir.file("card.mcd.tmp"));
    EXPECT_EQ(larkspan_memcard_format_file(path.c_str()), -1);
    EXPECT_EQ(dir.read("card.mcd"), "old saves");

    EXPECT_EQ(larkspan_memcard_format_file(nullptr), -1);
    EXPECT_EQ(larkspan_memcard_format_file(""), -1);
    // The parent folder does not exist; the call fails and does not create it.
    EXPECT_EQ(larkspan_memcard_format_file(dir.file("no/card.mcd").c_str()), -1);
    EXPECT_FALSE(dir.exists("no"));
    // The target is itself a folder, which must survive the failed call.
    EXPECT_EQ(larkspan_memcard_format_file(dir.path().c_str()), -1);
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

}  // namespace
