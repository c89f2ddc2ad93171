// Decompressors and unfilters. A payload starts with a word whose bits 8-31 give the unpacked
// size. Video memory takes no byte writes, so the VRAM forms assemble halfwords.
#include <cstdint>

#include "gba/bios/bios_hle_calls.h"

namespace gba::hle {

namespace {

// A valid tree lies in at most 512 bytes and every step moves forward in it, so a longer walk
// without reaching data means a corrupt tree; ending the call there keeps the host from
// following it through memory for good.
constexpr uint32_t kHuffmanMaxWalk = 512;

uint32_t unpacked_size(const BiosHleContext& m, uint32_t source) { return read32(m, source) >> 8; }

// Bytes in the order they are produced. In VRAM mode a byte for an even address waits for its
// odd neighbour and the pair is written as one halfword; a last byte left waiting is dropped.
class ByteSink {
public:
    ByteSink(const BiosHleContext& m, uint32_t dest, bool vram) : m_(m), dest_(dest), vram_(vram) {}

    void put(uint8_t value) {
        if (!vram_) {
            write8(m_, dest_, value);
        } else if (dest_ & 1) {
            write16(m_, dest_ - 1, pending_ | value << 8);
        } else {
            pending_ = value;
        }
        ++dest_;
    }

    // A byte already produced, read back as the mode writes it: through a halfword in VRAM.
    uint8_t earlier(uint32_t distance) const {
        const uint32_t address = dest_ - distance;
        if (!vram_) return static_cast<uint8_t>(read8(m_, address));
        return static_cast<uint8_t>(read16(m_, address) >> ((address & 1) * 8));
    }

    uint32_t address() const { return dest_; }

private:
    const BiosHleContext& m_;
    uint32_t dest_;
    bool vram_;
    uint8_t pending_ = 0;
};

uint32_t lz77(const BiosHleContext& m, bool vram) {
    uint32_t source = m.cpu.r[0];
    uint32_t size = unpacked_size(m, source);
    source += 4;
    ByteSink out(m, m.cpu.r[1], vram);
    const uint32_t copy_charge = vram ? 14 : 10;
    uint32_t charge = 20;
    uint32_t flags = 0;
    uint32_t flags_left = 0;
    while (size > 0) {
        if (flags_left == 0) {
            flags = read8(m, source++);
            flags_left = 8;
            charge += 14;
        }
        charge += 32;
        --flags_left;
        if (((flags >> flags_left) & 1) == 0) {
            out.put(static_cast<uint8_t>(read8(m, source++)));
            --size;
            continue;
        }
        const uint32_t b1 = read8(m, source);
        const uint32_t b2 = read8(m, source + 1);
        source += 2;
        const uint32_t length = (b1 >> 4) + 3;
        const uint32_t distance = ((b1 & 0x0F) << 8 | b2) + 1;
        // The copy runs its full length even past the stated size, as the BIOS's does.
        for (uint32_t i = 0; i < length; ++i) {
            out.put(out.earlier(distance));
            charge += copy_charge;
            if (size > 0) --size;
        }
    }
    m.cpu.r[0] = source;
    m.cpu.r[1] = out.address();
    m.cpu.r[3] = 0;
    return charge;
}

// The output is padded with zeros to a whole word; in VRAM from the next halfword on.
uint32_t run_length(const BiosHleContext& m, bool vram) {
    const uint32_t size = unpacked_size(m, m.cpu.r[0]);
    const uint32_t padding = (0u - size) & 3;
    const uint32_t end = m.cpu.r[1] + size + padding;
    uint32_t source = m.cpu.r[0] + 4;
    ByteSink out(m, m.cpu.r[1], vram);
    uint32_t produced = 0;
    while (produced < size) {
        const uint32_t flag = read8(m, source++);
        const bool repeat = (flag & 0x80) != 0;
        const uint32_t run = (flag & 0x7F) + (repeat ? 3 : 1);
        const uint32_t value = repeat ? read8(m, source++) : 0;
        for (uint32_t i = 0; i < run && produced < size; ++i, ++produced)
            out.put(static_cast<uint8_t>(repeat ? value : read8(m, source++)));
    }
    m.cpu.r[0] = source;
    if (!vram) {
        for (uint32_t i = 0; i < padding; ++i) out.put(0);
        m.cpu.r[1] = out.address();
        return 45;
    }
    uint32_t tail = (out.address() + 1) & ~1u;
    for (; tail < end; tail += 2) write16(m, tail, 0);
    m.cpu.r[1] = tail;
    return 45;
}

// Running sums: each unit is the difference to the one before.
uint32_t diff(const BiosHleContext& m, uint32_t unit_bytes, bool vram) {
    const uint32_t base = m.cpu.r[0] & ~3u;
    auto size = static_cast<int32_t>(unpacked_size(m, base));
    uint32_t source = base + 4;
    uint32_t dest = m.cpu.r[1];
    uint32_t sum = 0;
    while (size > 0) {
        if (unit_bytes == 2) {
            sum += read16(m, source);
            source += 2;
            write16(m, dest, sum);
            dest += 2;
            size -= 2;
        } else if (vram) {
            sum += read8(m, source);
            const uint32_t low = sum & 0xFF;
            sum += read8(m, source + 1);
            source += 2;
            write16(m, dest, low | (sum & 0xFF) << 8);
            dest += 2;
            size -= 2;
        } else {
            sum += read8(m, source++);
            write8(m, dest++, sum);
            --size;
        }
    }
    m.cpu.r[0] = source;
    m.cpu.r[1] = dest;
    return 45;
}

// Node byte: bits 0-5 lead to the child pair, bit 7 marks the 0-child as data, bit 6 the
// 1-child. Data values of the stated width fill 32-bit words from the low bits up.
class HuffmanWalk {
public:
    HuffmanWalk(const BiosHleContext& m, uint32_t root, uint32_t width, uint32_t dest, int32_t size)
        : m_(m), root_(root), width_(width), dest_(dest), size_(size) {
        restart();
    }

    bool more() const { return size_ > 0 && steps_ <= kHuffmanMaxWalk; }
    uint32_t dest() const { return dest_; }

    void follow(uint32_t one) {
        const uint32_t child = (node_ & ~1u) + (node_value_ & 0x3F) * 2 + 2 + one;
        ++steps_;
        if ((node_value_ & (one ? 0x40 : 0x80)) == 0) {
            node_ = child;
            node_value_ = read8(m_, child);
            return;
        }
        emit(read8(m_, child) & ((1u << width_) - 1));
        restart();
    }

private:
    void restart() {
        node_ = root_;
        node_value_ = read8(m_, root_);
        steps_ = 0;
    }

    void emit(uint32_t value) {
        word_ |= value << filled_;
        filled_ += width_;
        if (filled_ < 32) return;
        write32(m_, dest_, word_);
        dest_ += 4;
        size_ -= 4;
        word_ = 0;
        filled_ = 0;
    }

    const BiosHleContext& m_;
    uint32_t root_;
    uint32_t width_;
    uint32_t dest_;
    int32_t size_;
    uint32_t node_ = 0;
    uint32_t node_value_ = 0;
    uint32_t steps_ = 0;
    uint32_t word_ = 0;
    uint32_t filled_ = 0;
};

}  // namespace

uint32_t lz77_wram(const BiosHleContext& m) { return lz77(m, false); }
uint32_t lz77_vram(const BiosHleContext& m) { return lz77(m, true); }
uint32_t rl_wram(const BiosHleContext& m) { return run_length(m, false); }
uint32_t rl_vram(const BiosHleContext& m) { return run_length(m, true); }
uint32_t diff8_wram(const BiosHleContext& m) { return diff(m, 1, false); }
uint32_t diff8_vram(const BiosHleContext& m) { return diff(m, 1, true); }
uint32_t diff16(const BiosHleContext& m) { return diff(m, 2, false); }

// The bit stream is read a word at a time from bit 31 down.
uint32_t huffman(const BiosHleContext& m) {
    const uint32_t base = m.cpu.r[0] & ~3u;
    const uint32_t header = read32(m, base);
    const uint32_t width = (header & 0x0F) == 0 ? 8 : header & 0x0F;
    if (width == 1 || 32 % width != 0) return 45;
    uint32_t stream = base + 6 + 2 * read8(m, base + 4);
    HuffmanWalk walk(m, base + 5, width, m.cpu.r[1], static_cast<int32_t>(header >> 8));
    while (walk.more()) {
        const uint32_t unit = read32(m, stream);
        stream += 4;
        for (int bit = 31; bit >= 0 && walk.more(); --bit) walk.follow((unit >> bit) & 1);
    }
    m.cpu.r[0] = stream;
    m.cpu.r[1] = walk.dest();
    return 45;
}

}  // namespace gba::hle
