#include <cstdio>
#include <utility>

#include "armv4t/instr_shapes.h"
#include "runtime/recompiler/function_trace.h"

namespace kelvarune {

using namespace armv4t::shapes;

namespace {

constexpr uint32_t kUnboundedTableLimit = 1024;
constexpr uint32_t kPreEntryTableBytes = 4096;
constexpr uint32_t kRecordsPerTable = 256;  // the index came from a byte

// The code address and mode an entry names: BX entries carry the Thumb bit.
std::pair<uint32_t, CpuMode> table_entry(uint32_t word, bool exchange, CpuMode fn_mode) {
    if (exchange) return {word & ~1u, (word & 1u) ? CpuMode::Thumb : CpuMode::Arm};
    return {word & (fn_mode == CpuMode::Thumb ? ~1u : ~3u), fn_mode};
}

const char* verdict(bool accepted, bool overlap) {
    return accepted ? "EMIT" : overlap ? "overlap" : "reject";
}

}  // namespace

// A table placed just before an ARM function: its words up to the entry, when they look like one.
uint32_t FunctionTrace::pre_entry_limit(uint32_t base, bool exchange) const {
    const uint32_t entry = fn_.entry;
    if (fn_.mode != CpuMode::Arm || base >= entry || (entry - base) % 4 != 0 ||
        entry - base > kPreEntryTableBytes || !f_.is_arm_func_prologue(entry))
        return 0;
    uint32_t code_words = 0;
    for (uint32_t a = base; a < entry; a += 4) {
        if (!f_.can_read_at(a, 4) || f_.addr_in_data_range(a)) return 0;
        const uint32_t word = f_.read_u32(a);
        if (word == 0) continue;
        const auto [address, mode] = table_entry(word, exchange, fn_.mode);
        if (!f_.looks_like_code(address, mode, true)) return 0;
        ++code_words;
    }
    return code_words >= 2 ? (entry - base) / 4 : 0;
}

void FunctionTrace::table_scan(uint32_t base, uint32_t stride, uint32_t site, bool exchange,
                               uint32_t bound) {
    if (stride != 4 || !f_.examined_table_bases.insert(base).second) return;
    uint32_t limit = bound;
    const uint32_t pre_entry = bound ? 0 : pre_entry_limit(base, exchange);
    if (!limit) limit = pre_entry ? pre_entry : kUnboundedTableLimit;

    std::vector<std::pair<FunctionSeed, uint32_t>> found;
    bool overlap = false;
    for (uint32_t i = 0; i < limit; ++i) {
        const uint32_t at = base + 4 * i;
        if (!f_.can_read_at(at, 4)) break;
        if (f_.addr_in_data_range(at)) {
            overlap = i == 0;
            break;
        }
        const uint32_t word = f_.read_u32(at);
        if (pre_entry && word == 0) continue;
        const auto [address, mode] = table_entry(word, exchange, fn_.mode);
        if (address == 0 || !f_.looks_like_code(address, mode, bound == 0)) break;
        found.push_back({FunctionSeed{address, mode, {}, 0, 0, 0}, i});
    }
    const bool accepted = bound ? found.size() == bound : found.size() >= 2;
    if (jt_report_enabled()) {
        std::fprintf(stderr, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%zu -> %s\n", base,
                     site, exchange ? "BX" : "MOVpc", bound ? "yes" : "no", bound, found.size(),
                     verdict(accepted, overlap));
        std::fflush(stderr);
    }
    if (!accepted) {
        if (overlap) ++f_.stats.tables_rejected_overlap;
        else if (bound == 0) ++f_.stats.tables_rejected_unbounded;
        else ++f_.stats.tables_rejected_bounded;
        return;
    }
    const uint32_t length = pre_entry ? pre_entry : static_cast<uint32_t>(found.size());
    f_.add_data_range(base, base + 4 * length, "auto jump_table");
    for (auto& [seed, index] : found) {
        char name[64];
        std::snprintf(name, sizeof name, "autojt_%08X_%02u", base, index);
        seed.name = name;
        f_.pending_target_seeds.push_back(std::move(seed));
        ++f_.stats.jump_table_entries;
    }
    f_.jump_tables.push_back({base, 4, length, site, static_cast<uint8_t>(fn_.mode),
                              static_cast<uint8_t>(exchange), static_cast<uint8_t>(bound || pre_entry)});
    ++f_.stats.jump_tables_accepted;
}

void FunctionTrace::record_pointer_scan(uint32_t base, uint32_t stride) {
    for (uint32_t i = 0; i < kRecordsPerTable; ++i) {
        const uint64_t at = uint64_t{base} + uint64_t{stride} * i;
        if (at > 0xFFFFFFFFull || !f_.can_read_at(static_cast<uint32_t>(at), 4)) continue;
        const uint32_t word = f_.read_u32(static_cast<uint32_t>(at));
        const CpuMode mode = (word & 1u) ? CpuMode::Thumb : CpuMode::Arm;
        const uint32_t code = word & ~1u;
        const bool prologue =
            mode == CpuMode::Thumb ? f_.is_thumb_func_prologue(code) : f_.is_arm_func_prologue(code);
        if (!prologue || !f_.looks_like_code(code, mode, true)) continue;
        if (!f_.harvested_keys.insert(function_key(code, mode)).second) continue;
        f_.pending_reference_seeds.push_back({code, mode, {}, 0, 1, 0});
        ++f_.stats.reference_seeds;
    }
}

void FunctionTrace::relative_table_scan(uint32_t table, uint32_t entry_size, uint32_t count,
                                        uint32_t site, bool registered) {
    if ((entry_size != 1 && entry_size != 2) || count == 0) return;
    if (entry_size == 2 && (table & 1u)) return;
    if (f_.image_size / entry_size < count) return;
    const uint64_t end = uint64_t{table} + uint64_t{entry_size} * count;
    if (end > 0xFFFFFFFFull) return;
    uint32_t mapped = 0;
    if (!f_.map_addr_to_source(table, &mapped)) return;
    const uint64_t offset = mapped - f_.image_base;
    if (offset + uint64_t{entry_size} * count > f_.image_size) return;

    std::vector<uint32_t> targets;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = f_.image + offset + uint64_t{entry_size} * i;
        const uint32_t entry = entry_size == 1 ? p[0] : uint32_t(p[0] | (p[1] << 8));
        const uint64_t target = uint64_t{site} + 4 + 2 * uint64_t{entry};
        if (target > 0xFFFFFFFFull) return;
        const uint32_t t = static_cast<uint32_t>(target);
        if ((t >= table && t < end) || (t & 1u) || !f_.can_read_at(t, 2) || f_.addr_in_data_range(t) ||
            f_.decode_at(t, CpuMode::Thumb).is_undefined)
            return;
        targets.push_back(t);
    }
    if (!registered && f_.examined_table_bases.insert(table).second) {
        f_.add_data_range(table, static_cast<uint32_t>(end), "auto Thumb relative jump_table");
        f_.jump_tables.push_back({table, entry_size, count, site, 1, 0, 1});
        ++f_.stats.jump_tables_accepted;
        f_.stats.jump_table_entries += count;
    }
    for (uint32_t t : targets) {
        if (!labels_.insert(t).second) continue;
        worklist_.push_back(t);
        fn_.resume_points.push_back(t);
    }
}

}  // namespace kelvarune
