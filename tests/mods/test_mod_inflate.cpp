// The archive decoder against zlib on real streams of every block kind, and on hand-made
// streams that break one rule each.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mods/inflate_fuzz_check.h"
#include "mods/install/mod_inflate.h"
#include "mods/zlib_raw.h"

namespace {

namespace mods = kelvarune::mods;
using Bytes = std::vector<uint8_t>;

// Writes a DEFLATE bit stream: plain fields least significant bit first, Huffman codes most
// significant bit first, as RFC 1951 packs them.
struct BitWriter {
    Bytes bytes;
    unsigned used = 0;  // bits taken in the last byte

    // Opens a new byte only when a bit needs it, so a finished stream has no spare byte at its
    // end. bits(1, 1).bits(2, 2) sets bit 0 and bit 2 and gives 0x05: final block, type 2.
    BitWriter& bits(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used);
            used = (used + 1) & 7;
        }
        return *this;
    }
    // Sends the bits one at a time from the top, as bits() alone would reverse them: code 110 of
    // length 3 goes out as 1, 1, 0.
    BitWriter& code(uint32_t code, unsigned len) {
        for (unsigned i = len; i-- > 0;) bits(code >> i, 1);
        return *this;
    }
    // Leaves the rest of a part-filled byte at zero and starts on the next one, which is the
    // alignment a stored block needs after its three header bits.
    BitWriter& byte(uint8_t b) {
        used = 0;
        bytes.push_back(b);
        return *this;
    }
    // One fixed-code literal/length symbol.
    BitWriter& fixed(unsigned symbol) {
        // The four ranges of the fixed code. 'x' is 120 and becomes 0xA8 in 8 bits, 256 becomes
        // seven zero bits, and 286 becomes 0xC6 in 8 bits. 286 and 287 have codes but no meaning,
        // which the refusal cases use.
        if (symbol < 144) return code(0x30 + symbol, 8);
        if (symbol < 256) return code(0x190 + symbol - 144, 9);
        if (symbol < 280) return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
};

Bytes random_bytes(size_t n, uint32_t seed) {
    // The standard fixes the output of mt19937 for a seed, so a failing input comes back the same
    // on the next run.
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Words drawn from a small vocabulary: long and short matches at many distances.
Bytes text_bytes(size_t n, uint32_t seed) {
    static const char* const kWords[] = {"thorn ", "vale ", "sprite ", "palette ", "tile\n", "0x0800", "bank "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        // The 7 is the number of words in kWords and has to change with it.
        const std::string word = kWords[rng() % 7];
        out.insert(out.end(), word.begin(), word.end());
    }
    // The last word may run past n, so the surplus is cut off.
    out.resize(n);
    return out;
}

// Long runs of one byte: copies whose distance is shorter than their length.
Bytes run_bytes(size_t n) {
    Bytes out(n);
    // Each value fills 1000 bytes. The value wraps to 0 after 256000 bytes; the 200000 used here
    // end at 199.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i / 1000);
    return out;
}

bool inflate(const Bytes& stream, size_t declared, Bytes& out) {
    return mods::inflate_raw(stream.data(), stream.size(), declared, out);
}

TEST(ModInflate, MatchesZlibStreamsOfEveryBlockKindAndLevel) {
    struct Data {
        const char* what;
        Bytes bytes;
    };
    // The random and text inputs are longer than the 65535 bytes one stored block can hold, so at
    // level 0 they need several blocks. The empty input still needs a block with its end marked.
    const std::vector<Data> inputs = {{"empty", {}},
                                      {"random", random_bytes(300000, 1)},
                                      {"text", text_bytes(700000, 2)},
                                      {"runs", run_bytes(200000)},
                                      {"one byte", {0x42}}};
    struct Mode {
        int level;
        int strategy;
        unsigned first_block;  // the block type zlib starts this mode with on the text
    };
    const Mode modes[] = {{0, Z_DEFAULT_STRATEGY, 0}, {1, Z_DEFAULT_STRATEGY, 2}, {6, Z_DEFAULT_STRATEGY, 2},
                          {9, Z_DEFAULT_STRATEGY, 2}, {6, Z_FIXED, 1},            {9, Z_RLE, 2},
                          {6, Z_HUFFMAN_ONLY, 2}};
    for (const Data& input : inputs) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(input.what) + " level " + std::to_string(mode.level) + " strategy " +
                         std::to_string(mode.strategy));
            const Bytes stream = kvtest::zlib_deflate(input.bytes, mode.level, mode.strategy);
            if (std::string(input.what) == "text") {
                // Bit 0 is the final-block flag and the next two bits are the type. Checking it
                // proves that the mode table reaches stored, fixed and dynamic blocks; without it
                // a mode could quietly test a kind already covered.
                EXPECT_EQ((stream[0] >> 1) & 3u, mode.first_block);
            }
            Bytes out;
            ASSERT_TRUE(inflate(stream, input.bytes.size(), out));
            EXPECT_TRUE(out == input.bytes);
        }
    }
}

TEST(ModInflate, OnlyTheExactDeclaredSizeIsAccepted) {
    const Bytes input = text_bytes(5000, 3);
    // Level 0 gives stored blocks and level 6 compressed ones, so the size rule is checked on both
    // paths. One byte less would overrun the output, one more would leave it short.
    for (int level : {0, 6}) {
        const Bytes stream = kvtest::zlib_deflate(input, level);
        Bytes out;
        EXPECT_FALSE(inflate(stream, input.size() - 1, out)) << "level " << level;
        EXPECT_FALSE(inflate(stream, input.size() + 1, out)) << "level " << level;
        EXPECT_TRUE(inflate(stream, input.size(), out)) << "level " << level;
    }
}

// The fuzz target's differential check, on a bounded run of streams with a few bits flipped.
TEST(ModInflate, FlippedBitsDecodeAsZlibDecodesThemOrAreRefused) {
    const Bytes input = text_bytes(2000, 5);
    const Bytes streams[] = {kvtest::zlib_deflate(input, 6), kvtest::zlib_deflate(input, 6, Z_FIXED),
                             kvtest::zlib_deflate(input, 0)};
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        Bytes stream = streams[i % 3];
        // Makes one to three flips. Two may hit the same bit and cancel out, so a stream can also
        // arrive unchanged.
        for (unsigned flips = 1 + rng() % 3; flips > 0; --flips) stream[rng() % stream.size()] ^= 1u << (rng() % 8);
        kvtest::check_inflate_input(stream.data(), stream.size(), input.size());
    }
}

TEST(ModInflate, EveryTruncationOfAStreamFails) {
    const Bytes input = text_bytes(3000, 4);
    const Bytes stream = kvtest::zlib_deflate(input, 9);
    // The full length is left out on purpose. Every shorter one must fail, even one byte short,
    // because the last byte of a raw stream still holds bits of the end-of-block code.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        Bytes out;
        EXPECT_FALSE(mods::inflate_raw(stream.data(), cut, input.size(), out)) << "cut at " << cut;
    }
}

// A dynamic block whose code-length code has two 1-bit codes (length 0 and length 1) and whose
// literal/length code holds only 'a' and the end of block; `distance_length` is the one
// distance code's length.
BitWriter dynamic_a(unsigned distance_length) {
    BitWriter w;
    // Final block, type 2, then the three counts: 0 means 257 literal/length codes, 0 means one
    // distance code, and 14 means 18 code-length entries, just enough to reach the slot of length
    // 1.
    w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(14, 4);
    for (unsigned i = 0; i < 18; ++i) w.bits(i == 3 || i == 17 ? 1 : 0, 3);  // order slots of 0 and 1
    // With the two 1-bit codes, length 0 is written as 0 and length 1 as 1, so each symbol's
    // length goes out as a single bit equal to itself.
    for (unsigned symbol = 0; symbol < 257; ++symbol) w.bits(symbol == 'a' || symbol == 256 ? 1 : 0, 1);
    w.bits(distance_length, 1);
    // Codes are given out in symbol order, so 'a' (97) gets 0 and the end of block (256) gets 1.
    return w.bits(0, 1).bits(1, 1);  // 'a', end of block
}

// A dynamic block header whose code-length code is `repeat` (16 or 18) and length 0, both 1 bit.
BitWriter dynamic_repeat(unsigned repeat) {
    BitWriter w;
    // A last count of 0 means four code-length entries, which DEFLATE orders as 16, 17, 18, 0.
    w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(0, 4);
    // Length 0 is the lower symbol and gets code 0, so the repeat symbol is code 1. Callers
    // therefore write bits(1, 1) and then its extra bits, two for 16 and seven for 18.
    w.bits(repeat == 16, 3).bits(0, 3).bits(repeat == 18, 3).bits(1, 3);
    return w;
}

TEST(ModInflate, HandMadeStreamsBreakingOneRuleEachFail) {
    struct Case {
        const char* what;
        BitWriter stream;
        size_t declared;
        const char* expected;  // null: refused
    };
    // Most refused rows differ from an accepted one in a single field. Symbol 257 is a copy of 3
    // and distance code 0 is distance 1, so 'x' grows to "xxxx"; distance code 1 reaches back 2
    // with one byte written. Two repeats of 138 zeros make 276 lengths where the header declares
    // 258.
    const std::vector<Case> cases = {
        {"fixed literal and end", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(256), 1, "x"},
        {"block type 3", BitWriter().bits(1, 1).bits(3, 2).bits(0, 16), 0, nullptr},
        {"stored block", BitWriter().bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xFD).byte(0xFF).byte('h').byte('i'),
         2, "hi"},
        {"stored NLEN not the complement",
         BitWriter().bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xFD).byte(0xFE).byte('h').byte('i'), 2, nullptr},
        {"stored block past its input", BitWriter().bits(1, 1).bits(0, 2).byte(3).byte(0).byte(0xFC).byte(0xFF).byte('h'),
         3, nullptr},
        {"stored block one byte over the declared size",
         BitWriter().bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xFD).byte(0xFF).byte('h').byte('i'), 1, nullptr},
        {"literal one over the declared size", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed('y').fixed(256), 1,
         nullptr},
        {"run of 3 at distance 1",
         BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(0, 5).fixed(256), 4, "xxxx"},
        {"copy one over the declared size", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(0, 5).fixed(256),
         3, nullptr},
        {"distance past the output", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(1, 5).fixed(256), 4,
         nullptr},
        {"length symbol 286", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(286).code(0, 5).fixed(256), 4, nullptr},
        {"length symbol 287", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(287).code(0, 5).fixed(256), 4, nullptr},
        {"distance symbol 30", BitWriter().bits(1, 1).bits(1, 2).fixed('x').fixed(257).code(30, 5).fixed(256), 4,
         nullptr},
        {"no end of block", BitWriter().bits(1, 1).bits(1, 2).fixed('x'), 1, nullptr},
        {"no final block", BitWriter().bits(0, 1).bits(1, 2).fixed('x').fixed(256), 1, nullptr},
        {"dynamic with one distance code", dynamic_a(1), 1, "a"},
        {"dynamic with no distance code", dynamic_a(0), 1, nullptr},
        {"repeat 16 with no length before it", dynamic_repeat(16).bits(1, 1).bits(3, 2).bits(0, 32), 0, nullptr},
        {"repeat 18 past the declared count", dynamic_repeat(18).bits(1, 1).bits(127, 7).bits(1, 1).bits(127, 7), 0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        const bool ok = inflate(c.stream.bytes, c.declared, out);
        EXPECT_EQ(ok, c.expected != nullptr);
        if (!c.expected) continue;
        // Skips the text comparison after a wrong refusal, which the check above has already
        // reported.
        if (ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
        }
        // The accepted streams are real DEFLATE: zlib decodes them too.
        Bytes reference;
        EXPECT_TRUE(kvtest::zlib_inflate(c.stream.bytes.data(), c.stream.bytes.size(), c.declared, reference));
        EXPECT_EQ(reference, out);
    }
}

TEST(ModInflate, BuildHuffmanRefusesUnusableLengthSets) {
    struct Case {
        const char* what;
        Bytes lengths;
        bool ok;
    };
    // A set is judged by the sum of 1/2^length. {1, 2, 3, 3} gives exactly 1, {1, 2} gives 3/4 and
    // is still usable, and {1, 1, 1} gives 3/2, more codes than the bits can tell apart. DEFLATE
    // lengths stop at 15.
    const std::vector<Case> cases = {
        {"complete", {1, 2, 3, 3}, true},
        {"incomplete", {1, 2}, true},
        {"a single code", {0, 0, 1}, true},
        {"all zero", {0, 0, 0}, false},
        {"over-subscribed", {1, 1, 1}, false},
        {"length 16", {1, 16}, false},
    };
    for (const Case& c : cases) {
        mods::DeflateHuffman table;
        EXPECT_EQ(mods::build_huffman(c.lengths.data(), c.lengths.size(), table), c.ok) << c.what;
    }
}

// The reader only points into `bytes`, so the vector must outlive it and must not grow while it is
// in use.
mods::DeflateBits reader(const Bytes& bytes) {
    mods::DeflateBits bits;
    bits.pos = bytes.data();
    bits.end = bytes.data() + bytes.size();
    return bits;
}

// Lengths 1, 2, ..., 15, 15: codes of every length, most of them past the one-look-up width.
TEST(ModInflate, DecodeSymbolFindsCodesOfEveryLengthAndStopsAtTheEnd) {
    Bytes lengths;
    for (uint8_t len = 1; len <= 15; ++len) lengths.push_back(len);
    // Lengths 1 to 15 leave exactly one 15-bit code free; the second 15 takes it and completes the
    // set.
    lengths.push_back(15);
    mods::DeflateHuffman table;
    ASSERT_TRUE(mods::build_huffman(lengths.data(), lengths.size(), table));
    // Canonical codes: symbol s < 15 is s ones then a zero; the last two are fifteen bits.
    const std::vector<unsigned> order = {15, 0, 7, 14, 3, 1, 10, 2, 11, 12, 13, 4, 5, 6, 8, 9};
    BitWriter w;
    for (unsigned symbol : order) {
        const unsigned len = lengths[symbol];
        // Symbol 3 has length 4 and code 16 - 2 = 14, or 1110. Symbol 14 is fourteen ones and a
        // zero, symbol 15 fifteen ones.
        const unsigned code = symbol < 15 ? ((1u << len) - 2) : (1u << 15) - 1;
        w.code(code, len);
    }
    while (w.used != 0) w.bits(1, 1);  // ones: no code fits in what is left
    mods::DeflateBits bits = reader(w.bytes);
    for (unsigned symbol : order) {
        uint16_t got = 999;
        ASSERT_TRUE(mods::decode_symbol(bits, table, got));
        EXPECT_EQ(got, symbol);
    }
    uint16_t got = 0;
    // The codes take 135 bits, so one padding bit is left in 17 bytes. A lone 1 begins longer
    // codes but is none itself.
    EXPECT_FALSE(mods::decode_symbol(bits, table, got));
}

TEST(ModInflate, DecodeSymbolFailsWhereAnIncompleteCodeHasNoMatch) {
    const Bytes lengths = {1};  // only the code 0
    mods::DeflateHuffman table;
    ASSERT_TRUE(mods::build_huffman(lengths.data(), lengths.size(), table));
    const Bytes zeros = {0x00};
    mods::DeflateBits bits = reader(zeros);
    uint16_t got = 9;
    EXPECT_TRUE(mods::decode_symbol(bits, table, got));
    EXPECT_EQ(got, 0);
    // 24 bits are more than the longest code, so the failure comes from the missing match and not
    // from the end of the input.
    const Bytes ones = {0xFF, 0xFF, 0xFF};
    bits = reader(ones);
    EXPECT_FALSE(mods::decode_symbol(bits, table, got));
}

}  // namespace
