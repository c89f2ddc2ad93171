/*
 * Expands a raw DEFLATE stream into a buffer whose size is known beforehand. inflate_raw sizes the
 * output and runs an Inflater, which reads block headers and sends each block to the stored,
 * fixed-code or dynamic-code path; the two coded paths share one symbol loop. All reading goes
 * through a single bit buffer: refill tops it up, need confirms that enough bits are there, and
 * take removes them, so a take must be covered by an earlier check. Any failure travels up as
 * false and ends the decoding.
 */
#include "mods/install/mod_inflate.h"

#include <cstring>
#include <utility>

namespace kelvarune::mods {

namespace {

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 265 is index 8, with base
// 11 and one extra bit, so it means 11 or 12.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance code 4 has base 5 and one extra bit, giving 5 or 6. The last code reaches 24577 + 8191
// = 32768.
constexpr std::array<uint16_t, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Code-length codes are sent in this order so that the seldom used ones at the end can be left
// out. A header sending only four fills 16, 17, 18 and 0.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr size_t kMaxLengths = 288 + 32;  // HLIT + 257 and HDIST + 1 at their largest

// Bits above `count` may already hold the next input bits (the eight-byte load takes whole
// words); they are the same bits a later load puts there, so OR-ing them in again is harmless.
// The hosts are little-endian, so the word loads in stream order.
inline void refill(DeflateBits& b) {
    // Above 56 bits there is no room for another whole byte.
    if (b.count > 56) return;
    if (b.end - b.pos >= 8) {
        uint64_t word;
        std::memcpy(&word, b.pos, sizeof word);
        b.buffer |= word << b.count;
        // Counts only the whole bytes that fit below bit 63. With 10 bits held, 53 >> 3 = 6 bytes
        // are taken and the count becomes 58; this branch always ends with 56 to 63 bits.
        const unsigned taken = (63 - b.count) >> 3;
        b.pos += taken;
        b.count += taken * 8;
        return;
    }
    // With fewer than eight bytes left a word load would read past the end, so the tail goes in
    // byte by byte.
    while (b.count <= 56 && b.pos < b.end) {
        b.buffer |= uint64_t{*b.pos++} << b.count;
        b.count += 8;
    }
}

// False means the input has run out. A refill gives at least 56 bits while input lasts, more than
// any caller asks for.
inline bool need(DeflateBits& b, unsigned n) {
    if (b.count < n) refill(b);
    return b.count >= n;
}

// n must not exceed `count`, which is unsigned and would wrap. n = 0 is fine and gives 0, which
// the codes without extra bits rely on.
inline unsigned take(DeflateBits& b, unsigned n) {
    const unsigned value = static_cast<unsigned>(b.buffer & ((uint64_t{1} << n) - 1));
    b.buffer >>= n;
    b.count -= n;
    return value;
}

// Huffman codes arrive with their top bit first, but the buffer hands out its lowest bit first.
// Code 110 therefore shows up in the low bits as 011, and the fast table is indexed by that
// reversed form.
unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned out = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1);
    return out;
}

void fill_fast(const uint8_t* lengths, size_t n, DeflateHuffman& table) {
    std::array<unsigned, 16> next{};
    unsigned code = 0;
    // Finds the first canonical code of each length. For lengths {2, 1, 3, 3} these are 0, 10 and
    // 110 in binary. counts[0] is left out because it counts unused symbols.
    for (unsigned len = 1; len < 16; ++len) {
        code = (code + (len > 1 ? table.counts[len - 1] : 0)) << 1;
        next[len] = code;
    }
    table.fast.fill(0);
    for (size_t symbol = 0; symbol < n; ++symbol) {
        const unsigned len = lengths[symbol];
        if (len == 0) continue;
        const unsigned reversed = reverse_bits(next[len]++, len);
        // Longer codes leave their slots at 0, which sends decode_symbol to decode_slow.
        if (len > kFastBits) continue;
        const uint16_t entry = static_cast<uint16_t>(symbol << 4 | len);
        // Every index whose low `len` bits equal the code gets the entry, whatever bits follow. A
        // 3-bit code reversed to 3 fills 3, 11, 19 and so on, 128 of the 1024 slots.
        for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << len) table.fast[at] = entry;
    }
}

// The canonical walk: one bit longer per step, compared with the first code of each length.
bool decode_slow(DeflateBits& bits, const DeflateHuffman& table, uint16_t& symbol) {
    // `first` is the first code of the current length and `index` the place of its symbol in
    // table.symbols. With lengths {2, 1, 3, 3} and bits 1, 1, 0, the walk reaches length 3 with
    // code 6, first 6 and index 2, so it returns symbols[2], which is symbol 2.
    int code = 0;
    int first = 0;
    int index = 0;
    for (unsigned len = 1; len < 16; ++len) {
        if (!need(bits, 1)) return false;
        code |= static_cast<int>(take(bits, 1));
        const int count = table.counts[len];
        if (code - first < count) {
            symbol = table.symbols[static_cast<size_t>(index + code - first)];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return false;
}

// Borrows both buffers, which must outlive it; out_ must have room for size_ bytes. pos_ never
// passes size_, so size_ - pos_ cannot wrap in the checks below. One object decodes one stream.
class Inflater {
public:
    Inflater(const uint8_t* data, size_t size, uint8_t* out, size_t declared) : out_(out), size_(declared) {
        bits_.pos = data;
        bits_.end = data + size;
    }

    bool run() {
        for (bool last = false; !last;) {
            if (!need(bits_, 3)) return false;
            last = take(bits_, 1) != 0;
            if (!block(take(bits_, 2))) return false;
        }
        // Output beyond size_ has already failed inside a block, so this catches a stream that
        // ends too early. Input left after the last block is ignored.
        return pos_ == size_;
    }

private:
    bool block(unsigned type) {
        switch (type) {
            case 0: return stored();
            case 1: return codes(fixed().first, fixed().second);
            case 2: return dynamic();
            default: return false;
        }
    }

    // The tables are the same for every stream, so they are built on first use and shared. Literal
    // symbols 286 and 287 and distance codes 30 and 31 are included only to complete the code
    // sets; copy rejects them.
    static const std::pair<DeflateHuffman, DeflateHuffman>& fixed() {
        static const std::pair<DeflateHuffman, DeflateHuffman> tables = [] {
            std::array<uint8_t, 288> lit{};
            for (size_t i = 0; i < lit.size(); ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            std::array<uint8_t, 32> dist{};
            dist.fill(5);
            std::pair<DeflateHuffman, DeflateHuffman> built;
            build_huffman(lit.data(), lit.size(), built.first);
            build_huffman(dist.data(), dist.size(), built.second);
            return built;
        }();
        return tables;
    }

    bool stored() {
        // Stored data starts on a byte boundary. Refills add whole bytes, so count & 7 is what
        // remains of the current byte: with 45 bits held, 5 are dropped.
        take(bits_, bits_.count & 7);
        if (!need(bits_, 32)) return false;
        size_t len = take(bits_, 16);
        // The second field is the complement of the length, so the two add up to 0xFFFF, as in 5 +
        // 0xFFFA.
        if (len + take(bits_, 16) != 0xFFFF || len > size_ - pos_) return false;
        // Bytes already pulled into the bit buffer come first in the stream, so they must be
        // written before the direct copy.
        for (; len > 0 && bits_.count >= 8; --len) out_[pos_++] = static_cast<uint8_t>(take(bits_, 8));
        if (len == 0) return true;
        // The buffer is empty here; what lies above its count is input the copy below consumes.
        bits_.buffer = 0;
        if (static_cast<size_t>(bits_.end - bits_.pos) < len) return false;
        std::memcpy(out_ + pos_, bits_.pos, len);
        bits_.pos += len;
        pos_ += len;
        return true;
    }

    bool dynamic() {
        if (!need(bits_, 14)) return false;
        const size_t lit_count = take(bits_, 5) + 257;
        // At most 288 + 32 = 320 lengths, exactly the size of the array below.
        const size_t total = lit_count + take(bits_, 5) + 1;
        const size_t code_count = take(bits_, 4) + 4;
        // Lengths that are not sent stay 0, meaning the symbol is unused.
        std::array<uint8_t, 19> code_lengths{};
        for (size_t i = 0; i < code_count; ++i) {
            if (!need(bits_, 3)) return false;
            code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take(bits_, 3));
        }
        DeflateHuffman code_table;
        std::array<uint8_t, kMaxLengths> lengths{};
        // Literal and distance lengths form one run-length coded sequence, and a repeat may cross
        // from one set into the other, so they are read together and split afterwards.
        if (!build_huffman(code_lengths.data(), code_lengths.size(), code_table) ||
            !read_lengths(code_table, lengths.data(), total)) {
            return false;
        }
        DeflateHuffman lit;
        DeflateHuffman dist;
        return build_huffman(lengths.data(), lit_count, lit) &&
               build_huffman(lengths.data() + lit_count, total - lit_count, dist) && codes(lit, dist);
    }

    bool read_lengths(const DeflateHuffman& code_table, uint8_t* lengths, size_t total) {
        for (size_t i = 0; i < total;) {
            uint16_t symbol = 0;
            if (!decode_symbol(bits_, code_table, symbol)) return false;
            if (symbol < 16) {
                lengths[i++] = static_cast<uint8_t>(symbol);
                continue;
            }
            // Symbol 16 repeats the previous length, so it cannot come first.
            if (symbol == 16 && i == 0) return false;
            const uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
            const unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
            if (!need(bits_, extra)) return false;
            // Symbol 16 repeats 3 to 6 times, 17 writes 3 to 10 zeros, and 18 writes 11 to 138.
            const size_t repeat = take(bits_, extra) + (symbol == 18 ? 11 : 3);
            // A longer repeat would write past the lengths this block announced.
            if (repeat > total - i) return false;
            std::memset(lengths + i, value, repeat);
            i += repeat;
        }
        return true;
    }

    // Decodes until the end-of-block symbol 256. Symbols below it are literal bytes, and those
    // above it start a copy from earlier output.
    bool codes(const DeflateHuffman& lit, const DeflateHuffman& dist) {
        for (;;) {
            uint16_t symbol = 0;
            if (!decode_symbol(bits_, lit, symbol)) return false;
            if (symbol < 256) {
                if (pos_ == size_) return false;
                out_[pos_++] = static_cast<uint8_t>(symbol);
            } else if (symbol == 256) {
                return true;
            } else if (!copy(symbol - 257u, dist)) {
                return false;
            }
        }
    }

    bool copy(unsigned length_code, const DeflateHuffman& dist) {
        // The range test comes first because the same index is then used in kLengthExtra.
        if (length_code >= kLengthBase.size() || !need(bits_, kLengthExtra[length_code])) return false;
        const size_t len = kLengthBase[length_code] + take(bits_, kLengthExtra[length_code]);
        uint16_t code = 0;
        if (!decode_symbol(bits_, dist, code) || code >= kDistanceBase.size() || !need(bits_, kDistanceExtra[code])) {
            return false;
        }
        const size_t distance = kDistanceBase[code] + take(bits_, kDistanceExtra[code]);
        // A copy may not reach back before the start of the output, nor run past its end.
        if (distance > pos_ || len > size_ - pos_) return false;
        uint8_t* to = out_ + pos_;
        const uint8_t* from = to - distance;
        if (distance >= len) {
            std::memcpy(to, from, len);
        } else {
            // Must go forwards byte by byte: after "ab", distance 2 and length 5 give "abababa",
            // reading bytes this same loop has just written.
            for (size_t i = 0; i < len; ++i) to[i] = from[i];  // overlapping: a run repeats itself
        }
        pos_ += len;
        return true;
    }

    DeflateBits bits_;
    uint8_t* out_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

bool build_huffman(const uint8_t* lengths, size_t n, DeflateHuffman& table) {
    if (n > table.symbols.size()) return false;
    table.counts.fill(0);
    for (size_t i = 0; i < n; ++i) {
        if (lengths[i] > 15) return false;
        ++table.counts[lengths[i]];
    }
    if (table.counts[0] == n) return false;
    // Counts the codes still free at each length. Lengths {2, 1, 3, 3} give 1, 1, 0, a complete
    // set; three codes of length 1 give 2 - 3 = -1 and are refused.
    int left = 1;
    for (unsigned len = 1; len < 16; ++len) {
        left = (left << 1) - table.counts[len];
        if (left < 0) return false;
    }
    // Marks where each length's symbols start, giving the order decode_slow indexes. For {2, 1, 3,
    // 3} the symbols come out as 1, 0, 2, 3.
    std::array<uint16_t, 16> offsets{};
    for (unsigned len = 1; len < 15; ++len) offsets[len + 1] = static_cast<uint16_t>(offsets[len] + table.counts[len]);
    for (size_t symbol = 0; symbol < n; ++symbol) {
        if (lengths[symbol] != 0) table.symbols[offsets[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    }
    // Has to come after the counting, since fill_fast derives its codes from table.counts.
    fill_fast(lengths, n, table);
    return true;
}

bool decode_symbol(DeflateBits& bits, const DeflateHuffman& table, uint16_t& symbol) {
    if (bits.count < 15) refill(bits);
    const uint16_t entry = table.fast[bits.buffer & ((1u << kFastBits) - 1)];
    const unsigned len = entry & 15u;
    // Near the end of the input an entry may want more bits than are held; the slow walk then
    // takes what is left bit by bit and reports the shortage.
    if (entry == 0 || len > bits.count) return decode_slow(bits, table, symbol);
    bits.buffer >>= len;
    bits.count -= len;
    symbol = entry >> 4;
    return true;
}

bool inflate_raw(const uint8_t* data, size_t size, size_t declared, std::vector<uint8_t>& out) {
    // The full declared size is allocated before any input is examined.
    out.assign(declared, 0);
    return Inflater(data, size, out.data(), declared).run();
}

}  // namespace kelvarune::mods
