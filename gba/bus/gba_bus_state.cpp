// The bus's wait-table binding, its host views of guest memory and its BUS0 payload.
#include "gba/bus/gba_bus.h"

#include "base/snapshot.h"

#include <cstring>
#include <memory>

namespace gba {

namespace {

using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

constexpr uint32_t kCodeScratchSize = 64;
constexpr uint8_t kEwramRegion = 2;

// Both paths of native_code_view that assemble bytes share this buffer, so a view returned from it
// holds good until the same thread next asks for one that needs assembling.
thread_local uint8_t s_code_scratch[kCodeScratchSize];

// A memory-control value whose EWRAM field gives the table's current EWRAM wait.
uint32_t ewram_memctl(const RuntimeWaitTable& t) { return ((15u - t.nonseq16[kEwramRegion]) & 0xFu) << 24; }

// Staging area for deserialize, held on the heap. The payload is read in here first, so one that
// proves too short leaves the live memories as they were.
struct Memories {
    uint8_t ewram[kEwramSize];
    uint8_t iwram[kIwramSize];
    uint8_t palette[kPaletteSize];
    uint8_t vram[kVramSize];
    uint8_t oam[kOamSize];
};

}  // namespace

// ---- wait table ------------------------------------------------------------------------

GbaBus* GbaBus::wait_table_owner() { return g_wait_table_owner; }

// The timings travel with the binding: a new table receives the current values before waits points
// at it, and a null table brings them back into own_waits. Execution therefore sees the same waits
// before and after a switch.
void GbaBus::bind_wait_table(RuntimeWaitTable* table) {
    if (!table) {
        if (waits != &own_waits) {
            own_waits = *waits;
            waits = &own_waits;
        }
        // Unbinding a bus that is not the owner must leave the real owner registered.
        if (g_wait_table_owner == this) g_wait_table_owner = nullptr;
        return;
    }
    // The previous owner is unbound first, so it saves its timings to its own_waits while the
    // table still holds them. Were the copy below done first, a table shared by both buses would
    // hand this bus's waits to the old owner.
    if (g_wait_table_owner && g_wait_table_owner != this) g_wait_table_owner->bind_wait_table(nullptr);
    if (table != waits) {
        *table = *waits;
        waits = table;
    }
    g_wait_table_owner = this;
}

// The EWRAM field is rebuilt from the table itself after WAITCNT is applied. A wait of 2, for
// example, becomes 15 - 2 = 13, passed as 0x0D000000.
void GbaBus::refresh_waitstates() {
    waits_apply_waitcnt(*waits, stored_waitcnt());
    waits_apply_memctl(*waits, ewram_memctl(*waits));
}

// ---- host views ------------------------------------------------------------------------

const uint8_t* GbaBus::native_code_view(uint32_t address, uint32_t length) {
    const uint64_t end = static_cast<uint64_t>(address) + length;
    // The range must stay inside one 16 MiB region; the sum is 64-bit so that it cannot wrap at
    // the top of the address space. From 0x02FFFFFE, two bytes end exactly at 0x03000000 and pass,
    // while four are refused.
    if (length == 0 || ((static_cast<uint64_t>(address >> 24) + 1) << 24) < end) return nullptr;
    if (const uint8_t* span = work_ram_span(ewram, iwram, address, length)) return span;
    const uint32_t top = address >> 24;
    if (top == 0x02 || top == 0x03) {
        uint8_t* mem = top == 0x02 ? ewram : iwram;
        const uint32_t mask = (top == 0x02 ? kEwramSize : kIwramSize) - 1;
        // A range that runs past the end of the RAM continues at its start, as the mirrored memory
        // does. No single host pointer can show that, so the bytes are gathered one by one through
        // the mask.
        const uint32_t o = address & mask;
        if (length > kCodeScratchSize) return nullptr;
        for (uint32_t i = 0; i < length; ++i) s_code_scratch[i] = mem[(o + i) & mask];
        return s_code_scratch;
    }
    if (top >= 0x08 && top <= 0x0D) return cart_code_view(address, length, s_code_scratch);
    return nullptr;
}

// Only the mapper's 8 KiB of pages can hold code that moves under the dispatcher.
const uint8_t* GbaBus::cart_code_view(uint32_t address, uint32_t length, uint8_t* scratch) const {
    // The mask tests bits 13 to 24 and ignores the ones above, so the first 8 KiB are accepted in
    // each cartridge mirror: 0x08001FFC and 0x0A001FFC pass, 0x08002000 does not.
    if (!matrix.active || (address & 0x1FFE000) != 0 || !rom) return nullptr;
    uint64_t first = 0, last = 0;
    if (!rom_offset(address & kCartOffsetMask, 1, &first) ||
        !rom_offset((address + length - 1) & kCartOffsetMask, 1, &last))
        return nullptr;
    const uint32_t slot_left = GbaMatrixMemory::kSlotSize - (address & (GbaMatrixMemory::kSlotSize - 1));
    // A direct pointer needs contiguous image bytes. At 0x080001FE with length 4, two bytes remain
    // in the slot, so the next slot must show the page that follows. Comparing the two ends proves
    // this just up to 512 bytes, where at most two slots are touched; in a longer range a middle
    // slot could point elsewhere.
    if (slot_left >= length || (length <= GbaMatrixMemory::kSlotSize && last == first + length - 1)) return rom + first;
    if (length > kCodeScratchSize) return nullptr;
    // Neighbouring slots may show unrelated pages, so the offset is translated afresh for each
    // byte.
    for (uint32_t i = 0; i < length; ++i) {
        uint64_t at = 0;
        if (!rom_offset((address + i) & kCartOffsetMask, 1, &at)) return nullptr;
        scratch[i] = rom[at];
    }
    return scratch;
}

// ---- raw work-RAM copy -----------------------------------------------------------------

namespace {

// Resolves mirrors to a host pointer but returns null when the range would wrap past the end of
// the RAM, since the caller copies it as one block.
uint8_t* work_ram_range(GbaBus& bus, uint32_t address, uint32_t length) {
    const uint32_t top = address >> 24;
    if (top != 0x02 && top != 0x03) return nullptr;
    uint8_t* mem = top == 0x02 ? bus.ewram : bus.iwram;
    const uint32_t size = top == 0x02 ? kEwramSize : kIwramSize;
    const uint32_t o = address & (size - 1);
    return static_cast<uint64_t>(o) + length <= size ? mem + o : nullptr;
}

}  // namespace

// Returns false with memory untouched whenever a plain block copy would not do. An attached
// observer rules it out because the copy goes straight to the arrays.
bool GbaBus::dma_copy_ram(uint32_t source, uint32_t destination, uint32_t length) {
    if (observer || length == 0) return false;
    const uint8_t* src = work_ram_range(*this, source, length);
    uint8_t* dst = work_ram_range(*this, destination, length);
    if (!src || !dst) return false;
    const auto s = reinterpret_cast<uintptr_t>(src);
    const auto d = reinterpret_cast<uintptr_t>(dst);
    // Host addresses are compared, so two different mirrors of the same bytes count as
    // overlapping. Ranges that merely touch are accepted; memcpy is undefined for those that
    // overlap.
    if (s < d + length && d < s + length) return false;
    std::memcpy(dst, src, length);
    return true;
}

// ---- BUS0 ------------------------------------------------------------------------------

void GbaBus::serialize(SnapshotWriter& w) const {
    // The order and widths here are the format: deserialize reads the same sequence back, with no
    // tags between these fields.
    w.bytes(ewram, sizeof(ewram));
    w.bytes(iwram, sizeof(iwram));
    w.bytes(palette, sizeof(palette));
    w.bytes(vram, sizeof(vram));
    w.bytes(oam, sizeof(oam));
    w.u32(last_bios_word);
    w.u8(bios_readable);
    w.u64(unmapped_count);
    rtc.serialize(w);
    matrix.serialize(w);
    w.u32(memctl);
    w.u32(waits->nonseq16[kEwramRegion]);
    w.u32(waits->prefetch_head);
}

bool GbaBus::deserialize(SnapshotReader& r) {
    auto mem = std::make_unique<Memories>();
    r.bytes(mem->ewram, sizeof(mem->ewram));
    r.bytes(mem->iwram, sizeof(mem->iwram));
    r.bytes(mem->palette, sizeof(mem->palette));
    r.bytes(mem->vram, sizeof(mem->vram));
    r.bytes(mem->oam, sizeof(mem->oam));
    const uint32_t next_bios_word = r.u32();
    const bool next_readable = r.boolean();
    const uint64_t next_unmapped = r.u64();
    // Payloads written before the clock and the mapper were saved end here.
    GbaRtc next_rtc = rtc;
    // Starting from the live clock and mapper means a payload without them keeps the current ones.
    GbaMatrixMemory next_matrix = matrix;
    if (!r.at_end() && !next_rtc.deserialize(r)) return false;
    if (!r.at_end() && !next_matrix.deserialize(r)) return false;
    const bool has_tail = !r.at_end();
    const uint32_t next_memctl = has_tail ? r.u32() : kMemctlReset;
    const uint32_t ewram_wait = has_tail ? r.u32() : 0;
    const uint32_t prefetch_head = has_tail ? r.u32() : 0;
    // Up to this point only locals have changed, so each failing return leaves the bus intact.
    if (!r.ok) return false;

    std::memcpy(ewram, mem->ewram, sizeof(ewram));
    std::memcpy(iwram, mem->iwram, sizeof(iwram));
    std::memcpy(palette, mem->palette, sizeof(palette));
    std::memcpy(vram, mem->vram, sizeof(vram));
    std::memcpy(oam, mem->oam, sizeof(oam));
    // The video memories were replaced by memcpy, so the write counter is advanced by hand.
    ++video_writes;
    last_bios_word = next_bios_word;
    bios_readable = next_readable;
    unmapped_count = next_unmapped;
    rtc = next_rtc;
    matrix = next_matrix;

    // The order matters: the reset would erase a restored EWRAM wait, and refresh_waitstates
    // derives its memory-control value from the wait already in the table.
    waits_reset(*waits);
    memctl = next_memctl;
    if (has_tail) {
        // Outside 1 to 15 the reset value stays. A wait of 16 would wrap to field value 15 in
        // ewram_memctl, the same as 0.
        if (ewram_wait >= 1 && ewram_wait <= 15) waits->nonseq16[kEwramRegion] = static_cast<uint8_t>(ewram_wait);
        waits->prefetch_head = prefetch_head;
    }
    refresh_waitstates();
    return true;
}

}  // namespace gba
