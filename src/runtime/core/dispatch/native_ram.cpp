#include "runtime/core/dispatch/native_ram.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "armv4t/alu_rules.h"
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"

using kelvarune::g_machine;

// Named by native-RAM template code.
thread_local uint32_t g_runtime_native_ram_base = 0;

namespace kelvarune {

// Registered with the templates by the program before any run.
uint32_t g_native_ram_entry_count = 0;

namespace {

struct TemplateTables {
    const RuntimeNativeRamTemplate* templates = nullptr;
    uint32_t template_count = 0;
    const RuntimeNativeRamEntry* entries = nullptr;
};

// Registered once by the program before any run: not run state, so the run-start reset keeps it.
TemplateTables g_tables;

uint32_t slot_index(uint32_t pc) { return ((pc >> 1) ^ (pc >> 11)) & (kNativeRamMatchSlots - 1); }

const uint8_t* code_view(uint32_t address, uint32_t length) { return runtime_code_view(address, length); }

uint32_t read_le(const uint8_t* p, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint8_t care_at(const RuntimeNativeRamTemplate& t, uint32_t i) { return t.mask ? t.mask[i] : 0xFF; }

// The first byte that differs where the template cares, or the length.
uint32_t first_difference(const RuntimeNativeRamTemplate& t, const uint8_t* live) {
    uint32_t i = 0;
    while (i < t.length && ((live[i] ^ t.bytes[i]) & care_at(t, i)) == 0) ++i;
    return i;
}

// The differing bits of the live bytes where the template cares, eight bytes at a time and with
// no early exit, so that the words are a chain of loads and ors.
uint64_t difference_bits(const RuntimeNativeRamTemplate& t, const uint8_t* live) {
    uint64_t diff = 0;
    uint32_t i = 0;
    if (t.mask) {
        for (; i + 8 <= t.length; i += 8) diff |= (load8(live + i) ^ load8(t.bytes + i)) & load8(t.mask + i);
    } else {
        for (; i + 8 <= t.length; i += 8) diff |= load8(live + i) ^ load8(t.bytes + i);
    }
    for (; i < t.length; ++i) diff |= (live[i] ^ t.bytes[i]) & care_at(t, i);
    return diff;
}

// Live bytes against the template: every entry into a copied routine asks this. With tracing,
// the first differing byte is recorded.
bool bytes_match(const RuntimeNativeRamTemplate& t, uint32_t pc, uint32_t base) {
    const uint8_t* live = code_view(base, t.length);
    if (!live) return false;
    if (difference_bits(t, live) == 0) return true;
    if (g_runtime_trace_enabled) {
        const uint32_t i = first_difference(t, live);
        runtime_trace_event(kTraceCodeMismatch, pc, base + i, live[i], t.bytes[i]);
    }
    return false;
}

bool entry_fits(const RuntimeNativeRamEntry& e, uint32_t pc, uint32_t base, int thumb) {
    if (e.template_index >= g_tables.template_count) return false;
    const RuntimeNativeRamTemplate& t = g_tables.templates[e.template_index];
    if (t.thumb != static_cast<uint32_t>(thumb) || e.offset >= t.length) return false;
    if (!(in_cartridge(pc) ? t.rom_fn : t.ram_fn)) return false;
    return bytes_match(t, pc, base);
}

bool found(const RuntimeNativeRamEntry& e, uint32_t base, NativeRamMatch* out) {
    *out = {&g_tables.templates[e.template_index], base, e.offset};
    return true;
}

// Called once entry_fits has passed for pc in this state.
void remember(NativeRamMatchSlot& slot, const RuntimeNativeRamEntry& e, uint32_t pc, uint32_t base, int thumb) {
    const uint32_t length = g_tables.templates[e.template_index].length;
    const uint8_t* live = length <= kNativeRamImageBytes ? code_view(base, length) : nullptr;
    slot.pc = pc;
    slot.base = base;
    slot.entry = &e;
    slot.thumb = static_cast<uint32_t>(thumb);
    slot.length = live ? length : 0;
    if (live) std::memcpy(slot.image, live, length);
}

// The slot's copy still holds exactly the bytes it matched with.
bool unchanged(const NativeRamMatchSlot& slot) {
    if (slot.length == 0) return false;
    const uint8_t* live = code_view(slot.base, slot.length);
    return live && std::memcmp(live, slot.image, slot.length) == 0;
}

// Every entry under the key whose copy would start in pc's own 16 MB region.
bool search(uint64_t key, uint32_t pc, int thumb, NativeRamMatch* out) {
    const RuntimeNativeRamEntry* end = g_tables.entries + g_native_ram_entry_count;
    const RuntimeNativeRamEntry* it = std::lower_bound(
        g_tables.entries, end, key, [](const RuntimeNativeRamEntry& e, uint64_t k) { return e.key < k; });
    for (; it != end && it->key == key; ++it) {
        if (pc < it->offset) continue;
        const uint32_t base = pc - it->offset;
        if ((base >> 24) != (pc >> 24) || !entry_fits(*it, pc, base, thumb)) continue;
        remember(g_machine.native_ram_match_cache[slot_index(pc)], *it, pc, base, thumb);
        return found(*it, base, out);
    }
    return false;
}

// A slot whose copy changed since it matched, another copy, or none: out of line, so that an
// unchanged copy, which most dispatches into one find, costs no more than its check.
__attribute__((noinline)) bool match_again(NativeRamMatchSlot& slot, uint32_t pc, int thumb, NativeRamMatch* out) {
    if (slot.entry && slot.pc == pc && slot.thumb == static_cast<uint32_t>(thumb) &&
        entry_fits(*slot.entry, pc, slot.base, thumb)) {
        remember(slot, *slot.entry, pc, slot.base, thumb);
        return found(*slot.entry, slot.base, out);
    }
    const uint32_t width = thumb ? 2 : 4;
    const uint8_t* live = code_view(pc, width);
    if (!live) return false;
    const uint32_t opcode = read_le(live, width);
    if (search((uint64_t{opcode} << 1) | static_cast<uint64_t>(thumb), pc, thumb, out)) return true;
    return !thumb && (opcode & 0xFFF) != 0 && search(uint64_t{opcode >> 12} << 13, pc, thumb, out);
}

}  // namespace

// A cache hit is checked against live memory again, so a stale slot cannot run modified code.
bool native_ram_match_where_possible(uint32_t pc, int thumb, NativeRamMatch* out) {
    if (!g_runtime_ram_code_view) return false;
    NativeRamMatchSlot& slot = g_machine.native_ram_match_cache[slot_index(pc)];
    if (slot.entry && slot.pc == pc && slot.thumb == static_cast<uint32_t>(thumb) && unchanged(slot))
        return found(*slot.entry, slot.base, out);
    return match_again(slot, pc, thumb, out);
}

}  // namespace kelvarune

using namespace kelvarune;

extern "C" {

void runtime_register_native_ram_templates(const RuntimeNativeRamTemplate* templates, uint32_t template_count,
                                           const RuntimeNativeRamEntry* entries, uint32_t entry_count) {
    g_tables = {templates, templates ? template_count : 0, entries};
    g_native_ram_entry_count = entries ? entry_count : 0;
    std::fill(std::begin(g_machine.native_ram_match_cache), std::end(g_machine.native_ram_match_cache),
              NativeRamMatchSlot{});
}

int runtime_native_ram_instruction_matches_masked(uint32_t address, uint32_t expected, uint32_t width,
                                                  uint32_t mask) {
    if (width != 2 && width != 4) return 0;
    const uint8_t* live = code_view(address, width);
    if (!live) return 0;
    return ((read_le(live, width) ^ expected) & mask) == 0 ? 1 : 0;
}

int runtime_native_ram_instruction_matches(uint32_t address, uint32_t expected, uint32_t width) {
    return runtime_native_ram_instruction_matches_masked(address, expected, width, 0xFFFFFFFFu);
}

uint32_t runtime_native_arm_immediate(uint32_t pc) {
    const uint8_t* live = code_view(pc, 4);
    if (!live) runtime_unimplemented_op("native immediate view", pc);
    return armv4t::rules::arm_immediate(read_le(live, 4));
}

}  // extern "C"
