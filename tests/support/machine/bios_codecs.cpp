/*
 * Packs byte vectors into four compressed or filtered stream formats and makes repeatable input
 * for them. Each encoder starts its output with the header word and appends the stream to the same
 * vector. The LZ77 and run-length encoders scan the data once, asking a search helper at each
 * position how far a match or run reaches. Huffman works in stages: split into units, build a
 * tree, lay it out as a byte table, derive the bit codes from the same tree, then pack the bits.
 * Nothing is kept between calls.
 */
#include "support/machine/bios_codecs.h"

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>

namespace kvtest {

namespace {

// These limits follow from the field widths written below: 12 bits hold distance - 1 (4096), and 4
// bits hold length - 3 (15 + 3 = 18). Seven bits hold run - 3 (127 + 3 = 130) or literal count - 1
// (128), and six bits hold the Huffman offset (63).
constexpr uint32_t kLzWindow = 4096;
constexpr uint32_t kLzMinMatch = 3;
constexpr uint32_t kLzMaxMatch = 18;
constexpr uint32_t kRlMinRun = 3;
constexpr uint32_t kRlMaxRun = 130;
constexpr uint32_t kRlMaxLiteral = 128;
constexpr uint32_t kHuffmanMaxOffset = 63;

// Stores the word low byte first: type 0x10 and size 0x1234 give 0x00123410, so the bytes 10 34 12
// 00. Only 24 bits are left for the size.
Bytes with_header(uint32_t type, uint32_t size) {
    const uint32_t word = type | size << 8;
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
            static_cast<uint8_t>(word >> 24)};
}

void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
};

// Tries distances from near to far. A distance shorter than the match is allowed, because the
// decoder has already written the bytes it then reads: in "aaaa" at position 1, distance 1 matches
// three bytes. At position 0 the window is empty and the length stays 0. min_distance must be at
// least 1, as distance 0 would compare each byte with itself.
Match longest_match(const Bytes& data, size_t pos, uint32_t min_distance) {
    Match best;
    const size_t window = std::min<size_t>(pos, kLzWindow);
    for (size_t distance = min_distance; distance <= window; ++distance) {
        uint32_t length = 0;
        while (length < kLzMaxMatch && pos + length < data.size() &&
               data[pos + length] == data[pos + length - distance])
            ++length;
        // The strict comparison keeps the nearest of equally long matches.
        if (length > best.length) best = {length, static_cast<uint32_t>(distance)};
    }
    return best;
}

// Counts the byte at pos itself, so the result lies between 1 and kRlMaxRun.
uint32_t equal_run(const Bytes& data, size_t pos) {
    uint32_t run = 1;
    while (run < kRlMaxRun && pos + run < data.size() && data[pos + run] == data[pos]) ++run;
    return run;
}

// A Huffman tree over the data units; leaves carry a symbol, inner nodes two children.
struct HuffNode {
    uint64_t weight;
    // Children are indices into the node vector, not pointers, so they survive its growth. Both
    // are set or both are -1, which is why leaf() tests just one.
    int zero = -1;
    int one = -1;
    uint8_t symbol = 0;
    bool leaf() const { return zero < 0; }
};

// The low bits of a byte come first: with width 4, 0xA5 gives 5 and then 10.
std::vector<uint8_t> split_units(const Bytes& data, uint32_t width) {
    std::vector<uint8_t> units;
    for (uint8_t byte : data) {
        for (uint32_t shift = 0; shift < 8; shift += width)
            units.push_back(static_cast<uint8_t>((byte >> shift) & ((1u << width) - 1)));
    }
    return units;
}

// Returns the root; nodes are merged lightest first, ties by age, so the tree is deterministic.
int build_tree(const std::vector<uint8_t>& units, std::vector<HuffNode>& nodes) {
    std::map<uint8_t, uint64_t> counts;
    for (uint8_t u : units) ++counts[u];
    // A lone symbol would make the root a leaf with an empty code. A partner of weight 0 gives it
    // a one-bit code; flipping bit 0 keeps the partner within the unit width, such as 4 for 5.
    if (counts.size() == 1) counts[static_cast<uint8_t>(counts.begin()->first ^ 1)] = 0;
    std::vector<int> open;
    for (const auto& [symbol, count] : counts) {
        nodes.push_back({count, -1, -1, symbol});
        open.push_back(static_cast<int>(nodes.size()) - 1);
    }
    while (open.size() > 1) {
        // A merged node is appended at the back, so the stable sort leaves it behind older nodes
        // of equal weight. Weights 1, 1, 2 merge the two ones first; the old 2 then becomes the
        // zero child of the root and the merged pair the one child, giving codes of 1, 2 and 2
        // bits.
        std::stable_sort(open.begin(), open.end(), [&](int a, int b) { return nodes[a].weight < nodes[b].weight; });
        const int a = open[0];
        const int b = open[1];
        nodes.push_back({nodes[a].weight + nodes[b].weight, a, b, 0});
        open.erase(open.begin(), open.begin() + 2);
        open.push_back(static_cast<int>(nodes.size()) - 1);
    }
    return open[0];
}

// Walks down from n, adding one character per step. Only leaves receive a code, so no code is the
// beginning of another.
void assign_codes(const std::vector<HuffNode>& nodes, int n, const std::string& prefix,
                  std::map<uint8_t, std::string>& codes) {
    if (nodes[n].leaf()) {
        codes[nodes[n].symbol] = prefix;
        return;
    }
    assign_codes(nodes, nodes[n].zero, prefix + '0', codes);
    assign_codes(nodes, nodes[n].one, prefix + '1', codes);
}

// The table as the decoder walks it: the root byte, then child pairs in breadth-first order.
// A node at table position p (root 0, pairs from 1) lies in pair (p - 1) / 2, root in pair -1;
// its byte holds how many pairs past its own the children pair lies.
bool lay_out_tree(const std::vector<HuffNode>& nodes, int root, Bytes& table) {
    table.assign(1, 0);
    std::deque<std::pair<int, size_t>> queue{{root, 0}};
    int next_pair = 0;
    while (!queue.empty()) {
        // Copied by value, since pop_front destroys the queue entry.
        const auto [n, pos] = queue.front();
        queue.pop_front();
        const HuffNode& node = nodes[n];
        if (node.leaf()) {
            table[pos] = node.symbol;
            continue;
        }
        const int own_pair = pos == 0 ? -1 : static_cast<int>((pos - 1) / 2);
        const int pair = next_pair++;
        // The root's children are pair 0, so its offset is 0 - (-1) - 1 = 0. If both nodes of pair
        // 0 are inner, their children are pairs 1 and 2, at offsets 0 and 1.
        const int offset = pair - own_pair - 1;
        if (offset > static_cast<int>(kHuffmanMaxOffset)) return false;
        // The parent carries the leaf flags of its children, because a leaf's own byte is taken up
        // entirely by its symbol.
        table[pos] = static_cast<uint8_t>(offset | (nodes[node.zero].leaf() ? 0x80 : 0) |
                                          (nodes[node.one].leaf() ? 0x40 : 0));
        // Makes room for both children before they are queued, so that table[pos] exists when they
        // are taken out.
        table.resize(1 + 2 * static_cast<size_t>(next_pair));
        queue.push_back({node.zero, 1 + 2 * static_cast<size_t>(pair)});
        queue.push_back({node.one, 2 + 2 * static_cast<size_t>(pair)});
    }
    return true;
}

// The first bit of the stream lands in bit 31 of the first word, and the last word is filled up
// with zeros. A stream of a single 1 becomes 0x80000000, stored as 00 00 00 80.
void pack_bits(const std::string& bits, Bytes& out) {
    for (size_t i = 0; i < bits.size(); i += 32) {
        uint32_t word = 0;
        for (size_t b = 0; b < 32 && i + b < bits.size(); ++b)
            if (bits[i + b] == '1') word |= 1u << (31 - b);
        put32(out, word);
    }
}

}  // namespace

Bytes lz77_encode(const Bytes& data, uint32_t min_distance) {
    Bytes out = with_header(0x10, static_cast<uint32_t>(data.size()));
    size_t pos = 0;
    while (pos < data.size()) {
        // An index rather than a pointer, because the flag byte is completed while out still grows
        // and may reallocate.
        const size_t flag_at = out.size();
        out.push_back(0);
        // Each flag byte covers up to eight tokens, highest bit first; when the data ends early,
        // the unused low bits stay 0.
        for (int bit = 7; bit >= 0 && pos < data.size(); --bit) {
            const Match m = longest_match(data, pos, min_distance);
            if (m.length < kLzMinMatch) {
                out.push_back(data[pos++]);
                continue;
            }
            out[flag_at] |= static_cast<uint8_t>(1u << bit);
            // Length 5 at distance 300 gives (5 - 3) << 4 | 299 >> 8 = 0x21, followed by the low
            // byte 0x2B.
            out.push_back(static_cast<uint8_t>((m.length - kLzMinMatch) << 4 | (m.distance - 1) >> 8));
            out.push_back(static_cast<uint8_t>(m.distance - 1));
            pos += m.length;
        }
    }
    return out;
}

Bytes rl_encode(const Bytes& data) {
    Bytes out = with_header(0x30, static_cast<uint32_t>(data.size()));
    size_t pos = 0;
    while (pos < data.size()) {
        const uint32_t run = equal_run(data, pos);
        if (run >= kRlMinRun) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - kRlMinRun)));
            out.push_back(data[pos]);
            pos += run;
            continue;
        }
        // The run here is shorter than three, so the literal loop takes at least one byte and the
        // count minus one below cannot wrap. "aabccc" becomes 02 a a b, then 80 c.
        const size_t start = pos;
        while (pos < data.size() && pos - start < kRlMaxLiteral && equal_run(data, pos) < kRlMinRun) ++pos;
        out.push_back(static_cast<uint8_t>(pos - start - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    return out;
}

Bytes diff_encode(const Bytes& data, uint32_t unit_bytes) {
    Bytes values = data;
    if (values.size() % 2) values.push_back(unit_bytes == 2 ? 0 : values.back());
    Bytes out = with_header(0x80 | unit_bytes, static_cast<uint32_t>(data.size()));
    uint32_t previous = 0;
    for (size_t i = 0; i < values.size(); i += unit_bytes) {
        const uint32_t value = unit_bytes == 2 ? values[i] | values[i + 1] << 8 : values[i];
        // The subtraction may wrap, and only the unit's low bits are stored; a decoder adding
        // modulo the unit gets the value back. Bytes 10, 13, 5 become 0A 03 F8. With previous
        // starting at 0, the first unit is stored unchanged.
        const uint32_t delta = value - previous;
        previous = value;
        out.push_back(static_cast<uint8_t>(delta));
        if (unit_bytes == 2) out.push_back(static_cast<uint8_t>(delta >> 8));
    }
    return out;
}

Bytes huffman_encode(const Bytes& data, uint32_t width) {
    Bytes padded = data;
    padded.resize((data.size() + 3) & ~size_t{3}, 0);
    const std::vector<uint8_t> units = split_units(padded, width);
    std::vector<HuffNode> nodes;
    const int root = build_tree(units, nodes);
    Bytes table;
    if (!lay_out_tree(nodes, root, table)) return {};
    // The stream must start on a word: root and size byte plus whole pairs, an odd pair count.
    size_t pairs = (table.size() - 1) / 2;
    // Size byte, root and pairs take 2 + 2 * pairs bytes, a multiple of four just when pairs is
    // odd: three symbols need two pairs, padded to three for 8 bytes. Even 256 symbols make 255
    // pairs, which fits the size byte.
    if (pairs % 2 == 0) ++pairs;
    table.resize(1 + 2 * pairs, 0);
    std::map<uint8_t, std::string> codes;
    assign_codes(nodes, root, "", codes);
    std::string bits;
    for (uint8_t u : units) bits += codes[u];
    Bytes out = with_header(0x20 | width, static_cast<uint32_t>(data.size()));
    out.push_back(static_cast<uint8_t>(pairs));
    out.insert(out.end(), table.begin(), table.end());
    pack_bits(bits, out);
    return out;
}

Bytes compressible_data(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const uint32_t kind = rng() % 3;
        if (kind == 0) out.insert(out.end(), 1 + rng() % 12, static_cast<uint8_t>(rng() % 24));
        if (kind == 1) {
            for (uint32_t i = rng() % 9; i > 0; --i) out.push_back(static_cast<uint8_t>('a' + rng() % 20));
        }
        // With too little output to copy from, this round adds nothing and the loop draws again.
        if (kind == 2 && out.size() > 8) {
            const size_t back = 1 + rng() % std::min<size_t>(out.size(), 600);
            const size_t length = 3 + rng() % 20;
            // out.size() grows with each push, so the source moves along; when back is less than
            // length, the copy repeats its own output.
            for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - back]);
        }
    }
    // Cuts off what the last piece added beyond size.
    out.resize(size);
    return out;
}

}  // namespace kvtest
