/*
 * Carries out the transfers of the four DMA channels in 16-bit or 32-bit units over the bus. A
 * control write that enables a channel latches its addresses and either runs the transfer at once
 * or leaves it for run_timed_dma or run_sound_fifo_dma. Those two continue from dma_source and
 * dma_dest and store the advanced source back, while an immediate transfer takes its addresses
 * straight from the registers. The three paths share the control decoding, the cost formula, the
 * run and unit tallies and the closing interrupt request. Without a bus no data moves.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "armv4t/bus.h"
#include "gba/cart/gba_save.h"
#include "gba/io/gba_io.h"
#include "gba/io/gba_io_regs.h"

namespace gba {

using namespace io_reg;

const char* dma_ram_implementation() { return "LLE (per-unit DMA bus service)"; }

namespace {

// KELVARUNE_DMA_WATCH_ADDR: a destination address whose every DMA store is reported.
std::optional<uint32_t> read_watch_address() {
    const char* text = std::getenv("KELVARUNE_DMA_WATCH_ADDR");
    if (!text) return std::nullopt;
    return static_cast<uint32_t>(std::strtoull(text, nullptr, 0));
}

struct Transfer {
    uint32_t count;
    uint32_t size;
    uint32_t align_mask;
    DmaControl control;
};

uint32_t unit_count(int channel, uint16_t cnt_l) {
    // A count field of zero asks for the maximum, not for nothing, so a described transfer moves
    // at least one unit.
    if (cnt_l != 0) return cnt_l;
    return channel == 3 ? 0x10000u : 0x4000u;
}

Transfer describe(int channel, uint16_t cnt_l, uint16_t cnt_h) {
    const DmaControl c = decode_dma(cnt_h);
    return {unit_count(channel, cnt_l), c.words ? 4u : 2u, c.words ? ~3u : ~1u, c};
}

uint32_t step(uint32_t address, DmaStep how, uint32_t size, bool special_increments) {
    switch (how) {
    case DmaStep::kIncrement:
        return address + size;
    case DmaStep::kDecrement:
        return address - size;
    case DmaStep::kFixed:
        return address;
    case DmaStep::kSpecial:
        // The special step has no single meaning: destinations and the immediate and FIFO sources
        // advance, while a timed transfer's source stays put.
        return special_increments ? address + size : address;
    }
    return address;
}

void copy_unit(armv4t::Bus& bus, uint32_t src, uint32_t dst, bool words) {
    if (words)
        bus.write32(dst, bus.read32(src));
    else
        bus.write16(dst, bus.read16(src));
}

uint32_t read_back(armv4t::Bus& bus, uint32_t address, bool words) {
    return words ? bus.read32(address) : bus.read16(address);
}

// Moves every unit of `t`, leaving `src` and `dst` past the last one. `report` hears of each
// store to the watched address: (unit index, source, destination, stored value).
template <typename Report>
void copy_units(armv4t::Bus& bus, const Transfer& t, bool source_special_increments, uint32_t& src, uint32_t& dst,
                Report report) {
    // The environment is read once, on the first transfer of each caller's instantiation, so later
    // changes have no effect. Destinations are aligned before they get here, so a watch address
    // that is not a multiple of the unit size never matches.
    static const std::optional<uint32_t> watch = read_watch_address();
    for (uint32_t i = 0; i < t.count; ++i) {
        copy_unit(bus, src, dst, t.control.words);
        if (watch && dst == *watch) report(i, src, dst, read_back(bus, dst, t.control.words));
        src = step(src, t.control.source_step, t.size, source_special_increments);
        dst = step(dst, t.control.dest_step, t.size, true);
    }
}

}  // namespace

void GbaIo::write_dma_control(int channel, uint16_t value) {
    // An immediate channel that its repeat bit left enabled waits for nothing: the next write
    // that enables it starts a new transfer, as on the console, where the bit reads back clear.
    const DmaControl before = decode_dma(reg16(dma_cnt_h(channel)));
    const bool running = before.enable && before.timing != DmaTiming::kImmediate;
    // Stored before anything runs, because run_immediate_dma reads the control register again
    // instead of taking the value as an argument.
    store16(dma_cnt_h(channel), value);
    const DmaControl c = decode_dma(value);
    if (running || !c.enable) return;
    // Latched only when the channel becomes active: rewriting the address registers, or the
    // control of a waiting channel, does not move the position of a timed transfer under way.
    dma_source[channel] = reg32(dma_sad(channel)) & 0x0FFFFFFF;
    dma_dest[channel] = reg32(dma_dad(channel));
    if (c.timing == DmaTiming::kImmediate) run_immediate_dma(channel);
}

uint32_t GbaIo::dma_transfer_cost(uint32_t source, uint32_t destination, bool words, uint32_t count) const {
    // The zero check also keeps count - 1 below from wrapping around.
    if (count == 0 || !bus) return 0;
    const uint8_t width = words ? 4 : 2;
    const int first = bus->access_cycles(source, width, false) + bus->access_cycles(destination, width, false);
    const int rest = bus->access_cycles(source, width, true) + bus->access_cycles(destination, width, true);
    // The first unit pays non-sequential costs on both sides, the rest sequential ones, plus 2
    // cycles once. If every access took 3 cycles, four units would cost 2 + 6 + 3 * 6 = 26.
    return static_cast<uint32_t>(2 + first) + (count - 1) * static_cast<uint32_t>(rest);
}

void GbaIo::run_immediate_dma(int channel) {
    if (!bus) return;
    const uint16_t cnt_h = reg16(dma_cnt_h(channel));
    const Transfer t = describe(channel, reg16(dma_cnt_l(channel)), cnt_h);
    ++dma_runs[channel];
    dma_units[channel] += t.count;
    const uint32_t sad = reg32(dma_sad(channel));
    const uint32_t dad = reg32(dma_dad(channel));
    // The starting addresses are kept apart from src and dst, which copy_units advances; the cost
    // and the watch report need the originals.
    const uint32_t src0 = (sad & 0x0FFFFFFF) & t.align_mask;
    const uint32_t dst0 = (dad & 0x0FFFFFFF) & t.align_mask;
    // Each unit carries one bit of an EEPROM request, so the count is the request's length. It
    // must be reported before the copy, while the part's size can still be settled ahead of the
    // first bit.
    if (channel == 3 && dst0 >> 24 == 0x0D) observe_eeprom_request(t.count);
    uint32_t src = src0;
    uint32_t dst = dst0;
    copy_units(*bus, t, true, src, dst, [&](uint32_t i, uint32_t from, uint32_t to, uint32_t value) {
        std::fprintf(stderr,
                     "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u word=%u/%u "
                     "cnt_h=0x%04X\n",
                     channel, dst0, to, from, value, t.size, i, t.count, cnt_h);
    });
    dma_cycles += dma_transfer_cost(src0, dst0, t.control.words, t.count);
    // With repeat set the channel stays enabled, yet an immediate transfer never runs again.
    if (!t.control.repeat) store16(dma_cnt_h(channel), cnt_h & 0x7FFF);
    if (t.control.irq) request_irq(irq_dma(channel));
}

void GbaIo::run_timed_dma(int mode) {
    if (!bus) return;
    for (int ch = 0; ch < 4; ++ch) {
        const uint16_t cnt_h = reg16(dma_cnt_h(ch));
        if (!(cnt_h & 0x8000)) continue;  // every line asks each channel: spare the idle ones the decode
        // The count and control come from the registers on every run, so a changed count applies
        // to the next repeat, although the addresses go on from the latched ones.
        const Transfer t = describe(ch, reg16(dma_cnt_l(ch)), cnt_h);
        if (static_cast<int>(t.control.timing) != mode) continue;
        uint32_t src = dma_source[ch] & t.align_mask;
        uint32_t dst = dma_dest[ch] & t.align_mask;
        if (ch == 3 && dst >> 24 == 0x0D) observe_eeprom_request(t.count);
        dma_cycles += dma_transfer_cost(src, dst, t.control.words, t.count);
        copy_units(*bus, t, false, src, dst, [&](uint32_t i, uint32_t from, uint32_t to, uint32_t value) {
            std::fprintf(stderr,
                         "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u word=%u/%u "
                         "cnt_h=0x%04X\n",
                         mode, ch, to, from, value, t.size, i, t.count, cnt_h);
        });
        ++dma_runs[ch];
        dma_units[ch] += t.count;
        dma_source[ch] = src;
        if (t.control.repeat) {
            // A repeating channel with the special destination step starts each run at the
            // register's address again, while its source moves on. Other steps carry the
            // destination forward from where this run ended.
            if (t.control.dest_step == DmaStep::kSpecial)
                dst = reg32(dma_dad(ch)) & 0x0FFFFFFF;
            dma_dest[ch] = dst;
        } else {
            dma_dest[ch] = dst;
            store16(dma_cnt_h(ch), cnt_h & 0x7FFF);
        }
        if (t.control.irq) request_irq(irq_dma(ch));
    }
}

// FIFO refills move four words into the FIFO register whatever the count, repeat and
// destination fields say.
void GbaIo::run_sound_fifo_dma(int channel) {
    if ((channel != 1 && channel != 2) || !bus) return;
    const uint16_t cnt_h = reg16(dma_cnt_h(channel));
    const DmaControl c = decode_dma(cnt_h);
    if (!c.enable || c.timing != DmaTiming::kSpecial || !c.words) return;
    uint32_t src = dma_source[channel];
    // A latched address of zero counts as unset and falls back to the register.
    if (src == 0) src = reg32(dma_sad(channel)) & 0x0FFFFFFF;
    uint32_t dst = dma_dest[channel];
    if (dst == 0) dst = reg32(dma_dad(channel));
    src &= ~3u;
    dst &= ~3u;
    ++dma_runs[channel];
    dma_units[channel] += 4;
    dma_cycles += dma_transfer_cost(src, dst, true, 4);
    for (int i = 0; i < 4; ++i) {
        copy_unit(*bus, src, dst, true);
        src = step(src, c.source_step, 4, true);
    }
    // The source has moved on by 16 bytes if it increments, ready for the next refill; the
    // destination stays on the same register, and the channel stays enabled.
    dma_source[channel] = src;
    dma_dest[channel] = dst;
    if (c.irq) request_irq(irq_dma(channel));
}

// Games talk to an EEPROM with channel-3 requests whose length gives away the part's size.
void GbaIo::observe_eeprom_request(uint32_t count) {
    if (!save || !save->eeprom_observe_request_length(count)) return;
    const size_t bytes = static_cast<size_t>(save->eeprom_size);
    std::fprintf(stderr, "[kelvarune:save] EEPROM part taken from the game's requests: %s (%u-bit request, %zu bytes)\n",
                 bytes == 512 ? "4 Kbit" : "64 Kbit", count, bytes);
}

}  // namespace gba
