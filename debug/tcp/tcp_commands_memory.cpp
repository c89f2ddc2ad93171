// Guest memory, I/O registers, the state hash and the PPU.
#include <cinttypes>
#include <cstdlib>
#include <vector>

#include "debug/tcp/tcp_commands.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"
#include "runtime/runtime_arm.h"

namespace kelvarune::debug::tcp {

namespace {

// Serves requests to read, patch, hash and draw guest memory. Plain memory is described by Region
// entries, so one read routine and one write lookup serve the different areas, and fits checks a
// range before any pointer is formed from it. I/O registers are read through GbaIo instead. Memory
// is touched inside with_guest callbacks, and a success reply is given only once the callback is
// known to have run. The picture comes from the PPU's latched frame when there is one and is
// rendered on the spot otherwise.
constexpr uint32_t kIoBase = 0x04000000;
constexpr uint32_t kIoBytes = 1024;
// The starting value and the multiplier below shape the result of every hash, so changing either
// makes new hashes incomparable with ones a client stored earlier.
constexpr uint64_t kHashBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;

// The bytes are reached through a function because the bus is known only when a request arrives;
// that lets the entries themselves be compile-time constants.
struct Region {
    uint32_t base;
    uint32_t size;
    uint8_t* (*bytes)(gba::GbaBus& bus);
};

constexpr Region kEwram{0x02000000, gba::kEwramSize, [](gba::GbaBus& b) { return b.ewram; }};
constexpr Region kIwram{0x03000000, gba::kIwramSize, [](gba::GbaBus& b) { return b.iwram; }};
constexpr Region kPalette{0x05000000, gba::kPaletteSize, [](gba::GbaBus& b) { return b.palette; }};
constexpr Region kVram{0x06000000, gba::kVramSize, [](gba::GbaBus& b) { return b.vram; }};
constexpr Region kOam{0x07000000, gba::kOamSize, [](gba::GbaBus& b) { return b.oam; }};
// The regions write_mem may change, in the order they are tried.
constexpr Region kWritable[] = {kEwram, kIwram, kPalette, kVram, kOam};

// The name becomes the JSON key, and the offset counts from the start of the I/O area.
struct IoRow {
    const char* name;
    uint16_t offset;
    bool wide;  // read as two halves, low first
};

// The rows are emitted in this order. A wide row covers two neighbouring 16-bit registers, so bg2x
// takes in 0x028 and 0x02A.
constexpr IoRow kPpuRegisters[] = {
    {"dispcnt", 0x000, false}, {"dispstat", 0x004, false}, {"vcount", 0x006, false},
    {"bg0cnt", 0x008, false},  {"bg0hofs", 0x010, false},  {"bg0vofs", 0x012, false},
    {"bg1cnt", 0x00A, false},  {"bg1hofs", 0x014, false},  {"bg1vofs", 0x016, false},
    {"bg2cnt", 0x00C, false},  {"bg2hofs", 0x018, false},  {"bg2vofs", 0x01A, false},
    {"bg3cnt", 0x00E, false},  {"bg3hofs", 0x01C, false},  {"bg3vofs", 0x01E, false},
    {"bg2pa", 0x020, false},   {"bg2pb", 0x022, false},    {"bg2pc", 0x024, false},
    {"bg2pd", 0x026, false},   {"bg2x", 0x028, true},      {"bg2y", 0x02C, true},
    {"bg3pa", 0x030, false},   {"bg3pb", 0x032, false},    {"bg3pc", 0x034, false},
    {"bg3pd", 0x036, false},   {"bg3x", 0x038, true},      {"bg3y", 0x03C, true},
    {"win0h", 0x040, false},   {"win1h", 0x042, false},    {"win0v", 0x044, false},
    {"win1v", 0x046, false},   {"winin", 0x048, false},    {"winout", 0x04A, false},
    {"mosaic", 0x04C, false},  {"bldcnt", 0x050, false},   {"bldalpha", 0x052, false},
    {"bldy", 0x054, false},
};

// Each byte is XORed in before the multiplication, which wraps at 64 bits, so the order of the
// bytes matters. With a count of 0 the starting value comes back unchanged.
uint64_t hash_bytes(const uint8_t* bytes, size_t count, uint64_t h = kHashBasis) {
    for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * kHashPrime;
    return h;
}

// Halves 0x5678 at offset and 0x1234 at offset + 2 give 0x12345678. The upper half is widened to
// unsigned before the shift so that its top bit cannot land in a signed int.
uint32_t read_io32(gba::GbaIo& io, uint32_t offset) {
    return io.read16(offset) | static_cast<uint32_t>(io.read16(offset + 2)) << 16;
}

// addr..addr+count inside [0, size), with no sum that can wrap.
bool fits(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

// Both keys are required. On false the error reply is already in place, so the caller just
// returns.
bool read_addr_len(Request& r, uint64_t* addr, uint64_t* len) {
    if (extract_uint(r.line, "addr", *addr) && extract_uint(r.line, "len", *len)) return true;
    emit_error(r.reply, "missing addr/len");
    return false;
}

void read_region(Request& r, const Region& region) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    uint64_t addr = 0, len = 0;
    if (!read_addr_len(r, &addr, &len)) return;
    // Accepts a full guest address or a plain offset: for EWRAM, 0x02000010 and 0x10 name the same
    // byte. An address below the base that is really meant for another area remains a large offset
    // and is refused by the range check.
    const uint64_t offset = addr >= region.base ? addr - region.base : addr;
    // Has to come before the pointer arithmetic in the callback. A length of 0 passes, even at the
    // very end of the region, and gives empty data.
    if (!fits(offset, len, region.size)) return emit_error(r.reply, "out of range");
    std::string reply;
    const bool run = with_guest(r, [&] {
        appendf(reply, "{\"ok\":true,\"base\":%u,\"len\":%" PRIu64 ",\"data\":",
                static_cast<uint32_t>(region.base + offset), len);
        json_emit_hex(reply, region.bytes(*r.ctx.bus) + offset, len);
        reply += "}";
    });
    if (run) r.reply = std::move(reply);
}

// Characters 2i and 2i+1 as strtoul reads them in base 16.
uint8_t hex_byte(const std::string& hex, size_t i) {
    // The closing 0 makes strtoul stop after two characters. "7F" gives 0x7F, and a pair with no
    // leading hex digit gives 0. The caller must have made sure the string holds both characters.
    const char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    return static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
}

const Region* writable_region(uint64_t addr, uint64_t count) {
    for (const Region& region : kWritable) {
        // The comparison with the base comes first so that the subtraction cannot wrap. The whole
        // range must lie in one region; one that starts inside and runs past the end matches
        // nothing.
        if (addr >= region.base && fits(addr - region.base, count, region.size)) return &region;
    }
    return nullptr;
}

const uint8_t* screenshot_pixels(gba::GbaBus& bus, const gba::GbaPpu& ppu, size_t bytes,
                                 std::vector<uint8_t>& scratch) {
    // A view change drops the latch, so a latched frame always has the current size.
    if (ppu.frame_ready() && bytes <= gba::kFrameBufferBytes) return ppu.latched_frame();
    // The renderer is not told a buffer size, so the buffer never drops below kFrameBufferBytes,
    // even for a smaller frame. The caller owns it and must keep it alive while using the returned
    // pointer.
    scratch.assign(std::max<size_t>(bytes, gba::kFrameBufferBytes), 0);
    // Offset 0 is DISPCNT, the display control register, which is passed separately from the
    // register block.
    ppu.render(scratch.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.palette);
    return scratch.data();
}

}  // namespace

void cmd_read_oam(Request& r) { read_region(r, kOam); }
void cmd_read_pal(Request& r) { read_region(r, kPalette); }
void cmd_read_vram(Request& r) { read_region(r, kVram); }
void cmd_read_iwram(Request& r) { read_region(r, kIwram); }
void cmd_read_ewram(Request& r) { read_region(r, kEwram); }

void cmd_read_io(Request& r) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    uint64_t addr = 0, len = 0;
    if (!read_addr_len(r, &addr, &len)) return;
    // Addresses from kIoBase upwards are turned into offsets, so 0x04000130 becomes 0x130; smaller
    // numbers are taken as offsets already.
    const uint64_t offset = addr > 0x03FFFFFF ? addr - kIoBase : addr;
    if (!fits(offset, len, kIoBytes)) return emit_error(r.reply, "out of range");
    // Allocated only after the range check, which limits the length to kIoBytes.
    std::vector<uint8_t> bytes(len);
    if (!with_guest(r, [&] {
            for (uint64_t i = 0; i < len; ++i) bytes[i] = r.ctx.bus->io.read8(static_cast<uint32_t>(offset + i));
        })) {
        return;
    }
    appendf(r.reply, "{\"ok\":true,\"base\":%u,\"len\":%" PRIu64 ",\"data\":", static_cast<uint32_t>(kIoBase + offset),
            len);
    json_emit_hex(r.reply, bytes.data(), bytes.size());
    r.reply += "}";
}

void cmd_write_mem(Request& r) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    uint64_t addr = 0;
    std::string hex;
    // Two digits make one byte, so an empty or odd-length string is refused before anything is
    // written.
    if (!extract_uint(r.line, "addr", addr) || !extract_string(r.line, "hex", hex) || hex.empty() ||
        hex.size() % 2 != 0) {
        return emit_error(r.reply, "missing addr/hex");
    }
    const size_t count = hex.size() / 2;
    // Unlike the read commands, this takes only full guest addresses. The range is accepted or
    // refused as a whole, so a rejected request changes no memory.
    const Region* region = writable_region(addr, count);
    if (!region) return emit_error(r.reply, "address range is not RAM/palette/VRAM/OAM");
    if (!with_guest(r, [&] {
            uint8_t* bytes = region->bytes(*r.ctx.bus) + (addr - region->base);
            for (size_t i = 0; i < count; ++i) bytes[i] = hex_byte(hex, i);
            // Goes up once per request, whatever its length and whichever region was written, work
            // RAM included.
            ++r.ctx.bus->video_writes;
        })) {
        return;
    }
    appendf(r.reply, "{\"ok\":true,\"addr\":%" PRIu64 ",\"len\":%zu}", addr, count);
}

void cmd_set_keyinput(Request& r) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    uint64_t value = 0;
    if (!extract_uint(r.line, "value", value)) return emit_error(r.reply, "missing value");
    // Only the ten button bits of KEYINPUT are kept, so 0xFFFF is stored as 0x3FF.
    if (!with_guest(r, [&] { r.ctx.bus->io.set_keyinput(static_cast<uint16_t>(value & 0x3FF)); })) return;
    r.reply = "{\"ok\":true}";
}

void cmd_matrix_state(Request& r) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    std::string reply;
    const bool run = with_guest(r, [&] {
        // This is a reference to live state, not a copy, which is why the formatting also happens
        // inside the callback.
        const gba::GbaMatrixMemory& m = r.ctx.bus->matrix;
        appendf(reply,
                "{\"ok\":true,\"active\":%s,\"command\":%u,\"physical\":%u,\"virtual\":%u,\"size\":%u,"
                "\"commands\":%u,\"mappings\":[",
                m.active ? "true" : "false", m.command, m.source, m.dest, m.length, m.remap_count);
        for (uint32_t i = 0; i < gba::GbaMatrixMemory::kSlots; ++i) appendf(reply, "%s%u", i ? "," : "", m.map[i]);
        reply += "]}";
    });
    if (run) r.reply = std::move(reply);
}

void cmd_state_hash(Request& r) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    // Slots 0 to 4 hold the region hashes and slot 5 the cycle counter. They are filled in one
    // callback so that they describe the same moment.
    uint64_t h[6] = {};
    if (!with_guest(r, [&] {
            gba::GbaBus& b = *r.ctx.bus;
            h[0] = hash_bytes(b.iwram, gba::kIwramSize);
            h[1] = hash_bytes(b.ewram, gba::kEwramSize);
            h[2] = hash_bytes(b.vram, gba::kVramSize);
            h[3] = hash_bytes(b.palette, gba::kPaletteSize);
            h[4] = hash_bytes(b.oam, gba::kOamSize);
            h[5] = g_runtime_cycles;
        })) {
        return;
    }
    // The six values are laid out low byte first, 6 times 8 bytes, so the combined hash does not
    // depend on the host's byte order. As the cycle counter is among them, two runs with identical
    // memory but different timing normally differ in hash while their region hashes agree.
    uint8_t le[48];
    for (int v = 0; v < 6; ++v) {
        for (int i = 0; i < 8; ++i) le[v * 8 + i] = static_cast<uint8_t>(h[v] >> (8 * i));
    }
    appendf(r.reply,
            "{\"ok\":true,\"cycles\":%" PRIu64 ",\"iwram\":\"%016" PRIx64 "\",\"ewram\":\"%016" PRIx64
            "\",\"vram\":\"%016" PRIx64 "\",\"pal\":\"%016" PRIx64 "\",\"oam\":\"%016" PRIx64
            "\",\"hash\":\"%016" PRIx64 "\"}",
            h[5], h[0], h[1], h[2], h[3], h[4], hash_bytes(le, sizeof le));
}

void cmd_ppu_state(Request& r) {
    if (!r.ctx.bus || !r.ctx.ppu) return emit_error(r.reply, "ppu unavailable");
    std::string reply = "{\"ok\":true";
    const bool run = with_guest(r, [&] {
        gba::GbaIo& io = r.ctx.bus->io;
        append_u64(reply, "frame", r.ctx.ppu->frame_counter());
        for (const IoRow& row : kPpuRegisters) {
            append_u64(reply, row.name, row.wide ? read_io32(io, row.offset) : io.read16(row.offset));
        }
    });
    if (run) r.reply = reply + "}";
}

void cmd_screenshot(Request& r) {
    if (!r.ctx.bus || !r.ctx.ppu) return emit_error(r.reply, "ppu unavailable");
    std::string reply;
    const bool run = with_guest(r, [&] {
        const gba::GbaPpu& ppu = *r.ctx.ppu;
        const uint32_t w = ppu.frame_width();
        const uint32_t h = ppu.frame_height();
        // Three bytes per pixel; a 240 by 160 frame takes 115200. The width is widened first so
        // that the product is computed as size_t.
        const size_t bytes = static_cast<size_t>(w) * h * 3;
        // The pixel pointer may refer to this buffer or to the PPU's own frame, so the hex text
        // has to be produced before the callback ends.
        std::vector<uint8_t> scratch;
        const uint8_t* pixels = screenshot_pixels(*r.ctx.bus, ppu, bytes, scratch);
        appendf(reply, "{\"ok\":true,\"w\":%u,\"h\":%u,\"data\":", w, h);
        json_emit_hex(reply, pixels, bytes);
        reply += "}";
    });
    if (run) r.reply = std::move(reply);
}

}  // namespace kelvarune::debug::tcp
