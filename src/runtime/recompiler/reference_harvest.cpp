#include <algorithm>
#include <map>

#include "armv4t/instr_shapes.h"
#include "runtime/recompiler/function_finder.h"

namespace kelvarune {

using namespace armv4t::shapes;

namespace {

constexpr uint32_t kPointerTableWords = 1024;
constexpr uint32_t kMovR12Sp = 0xE1A0C00Du;
constexpr uint16_t kThumbBxLr = 0x4770;

FunctionSeed speculative_seed(uint32_t address, CpuMode mode, uint32_t source = 0) {
    return {address, mode, {}, source, 1, 0};
}

template <typename Set>
std::vector<typename Set::value_type> sorted(const Set& set) {
    std::vector<typename Set::value_type> v(set.begin(), set.end());
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// Harvested references must point into the code window, leaving room for a short function.
bool FunctionFinder::in_window(uint32_t address, uint32_t tail) const {
    return window_start <= address && uint64_t{address} + tail <= window_end;
}

std::vector<FunctionSeed> FunctionFinder::collect_code_copy_seeds() const {
    std::unordered_set<uint64_t> keys;
    for (const FunctionSeed& s : seeds) keys.insert(function_key(s.address, s.mode));
    std::vector<FunctionSeed> out;
    for (const CodeCopy& copy : code_copies) {
        bool want_arm = false, want_thumb = false;
        for (const FunctionSeed& s : seeds) {
            if (!copy.contains(s.address)) continue;
            (s.mode == CpuMode::Thumb ? want_thumb : want_arm) = true;
        }
        const uint64_t end = uint64_t{copy.dest} + copy.length;
        auto add = [&](uint32_t at, CpuMode mode) {
            if (!looks_like_code(at, mode, true) || !keys.insert(function_key(at, mode)).second) return;
            out.push_back(speculative_seed(at, mode, at - copy.dest + copy.source));
        };
        for (uint64_t i = (uint64_t{copy.dest} + 3) & ~3ull; want_arm && i + 4 <= end; i += 4) {
            const uint32_t at = static_cast<uint32_t>(i);
            if (!can_read_at(at, 4)) break;
            const armv4t::Instr in = decode_at(at, CpuMode::Arm);
            if (!is_full_descending_push(in) || in.block.rlist == 0) continue;
            const bool frame = at >= uint64_t{copy.dest} + 4 && can_read_at(at - 4, 4) &&
                               read_u32(at - 4) == kMovR12Sp;
            add(frame ? at - 4 : at, CpuMode::Arm);
        }
        for (uint64_t d = (uint64_t{copy.dest} + 1) & ~1ull; want_thumb && d + 2 <= end; d += 2) {
            const uint32_t at = static_cast<uint32_t>(d);
            if (!can_read_at(at, 2)) break;
            const uint16_t h = read_u16(at);
            if ((h & 0xFE00) == 0xB400 && (h & 0x1FF) != 0) add(at, CpuMode::Thumb);
        }
    }
    return out;
}

void FunctionFinder::seed_harvested_thumb(uint32_t address, std::unordered_set<uint64_t>* keys,
                                          std::vector<FunctionSeed>* out) {
    const uint64_t key = function_key(address, CpuMode::Thumb);
    if (!keys->insert(key).second) return;
    out->push_back(speculative_seed(address, CpuMode::Thumb));
    harvested_keys.insert(key);
    ++stats.reference_seeds;
}

// Two Thumb callbacks side by side: both with a prologue, or one of them a RAM leaf.
void FunctionFinder::examine_callback_record(uint32_t record, std::unordered_set<uint64_t>* keys,
                                             std::unordered_set<uint32_t>* ram,
                                             std::vector<FunctionSeed>* out) {
    uint32_t target[2], ram_address[2] = {0, 0};
    bool prologue[2], leaf[2];
    for (int i = 0; i < 2; ++i) {
        const uint32_t w = read_u32(record + 4 * i);
        target[i] = w & ~1u;
        if (!(w & 1u) || !in_window(target[i], 12) || !looks_like_code(target[i], CpuMode::Thumb, true))
            return;
        prologue[i] = is_thumb_func_prologue(target[i]);
        leaf[i] = !prologue[i] && is_thumb_ram_leaf(target[i], &ram_address[i]);
    }
    const bool accepted = target[0] != target[1] &&
                          ((prologue[0] && (prologue[1] || leaf[1])) || (leaf[0] && prologue[1]));
    if (!accepted) return;
    ++stats.callback_pairs;
    for (int i = 0; i < 2; ++i) {
        if (leaf[i]) ram->insert(ram_address[i]);
    }
    for (uint32_t t : target) seed_harvested_thumb(t, keys, out);
}

std::vector<FunctionSeed> FunctionFinder::collect_referenced_callback_seeds() {
    std::vector<FunctionSeed> out;
    if (!has_window()) return out;
    std::unordered_set<uint64_t> keys;
    for (const FunctionSeed& s : seeds) keys.insert(function_key(s.address, s.mode));
    std::unordered_set<uint32_t> records, thumb_pointers, ram;
    for (uint64_t off = 0; off + 4 <= image_size; off += 4) {
        const uint8_t* p = image + off;
        const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
        if (v & 1u) {
            if (window_start <= v - 1 && v - 1 < window_end) thumb_pointers.insert(v - 1);
            continue;
        }
        const bool in_image = v >= image_base && uint64_t{v} - image_base < image_size;
        if (v % 4 != 0 || !in_image || (window_start <= v && v < window_end) || !can_read_at(v, 8)) continue;
        if (records.insert(v).second) examine_callback_record(v, &keys, &ram, &out);
    }
    for (uint32_t pointer : sorted(thumb_pointers)) {
        if (keys.count(function_key(pointer, CpuMode::Thumb))) continue;
        uint32_t ram_address = 0;
        if (is_thumb_ram_leaf(pointer, &ram_address) && ram.count(ram_address))
            seed_harvested_thumb(pointer, &keys, &out);
    }
    return out;
}

void FunctionFinder::seed_reference(uint32_t address, CpuMode mode) {
    harvested_keys.insert(function_key(address, mode));
    pending_reference_seeds.push_back(speculative_seed(address, mode));
    ++stats.reference_seeds;
}

void FunctionFinder::harvest_aot_reference(uint32_t reference) {
    const uint32_t d = reference & ~1u;
    const bool pointer = (!has_window() || in_window(d, 12)) && is_thumb_func_prologue(d);
    if (pointer && looks_like_code(d, CpuMode::Thumb, true) &&
        !harvested_keys.count(function_key(d, CpuMode::Thumb)))
        seed_reference(d, CpuMode::Thumb);
    if (!has_window()) return;
    if (reference % 4 != 0 || reference < image_base || uint64_t{reference} - image_base >= image_size) return;
    if (referenced_words.insert(reference).second) references_dirty = 1;
    if (!scanned_tables.insert(reference).second) return;
    scan_pointer_table(reference);
}

void FunctionFinder::scan_pointer_table(uint32_t reference) {
    struct Entry {
        uint32_t value;
        uint32_t target;
    };
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < kPointerTableWords; ++i) {
        const uint32_t at = reference + 4 * i;
        if (!can_read_at(at, 4)) break;
        const uint32_t v = read_u32(at);
        const uint32_t t = v & ~1u;
        if ((!(v & 1u) && v % 4 != 0) || t < window_start || t >= window_end) break;
        entries.push_back({v, t});
    }
    if (entries.size() < 2) return;
    std::map<uint32_t, bool> targets;  // target -> named by an odd value
    for (const Entry& e : entries) targets[e.target] = targets[e.target] || (e.value & 1u);
    size_t n_all = targets.size(), n_odd = 0, n_thumb = 0, n_arm = 0;
    for (const auto& [t, odd] : targets) {
        const bool thumb_code = looks_like_code(t, CpuMode::Thumb, true);
        if (odd && thumb_code) ++n_odd;
        if (is_thumb_func_prologue(t) && thumb_code) ++n_thumb;
        else if (is_arm_func_prologue(t) && looks_like_code(t, CpuMode::Arm, true)) ++n_arm;
    }
    enum class Rule { ByBit, Thumb, Arm } rule;
    if (n_odd >= 2 && 2 * n_odd >= n_all) {
        rule = Rule::ByBit;
    } else if (n_thumb >= 2) {
        if (2 * n_thumb < n_all || n_arm > 0) return;
        rule = Rule::Thumb;
    } else {
        if (n_arm < 2 || 2 * n_arm < n_all || n_thumb == 1) return;
        rule = Rule::Arm;
    }
    bool seeded = false;
    for (const Entry& e : entries) {
        const CpuMode mode = rule == Rule::Thumb ? CpuMode::Thumb
                             : rule == Rule::Arm ? CpuMode::Arm
                             : (e.value & 1u)    ? CpuMode::Thumb
                                                 : CpuMode::Arm;
        if (!looks_like_code(e.target, mode, true)) continue;
        const bool arm_prologue = mode == CpuMode::Arm && is_arm_func_prologue(e.target);
        if (mode == CpuMode::Arm && !arm_prologue) continue;
        if (harvested_keys.count(function_key(e.target, mode))) continue;
        seed_reference(e.target, mode);
        const bool prologue = mode == CpuMode::Thumb ? is_thumb_func_prologue(e.target) : arm_prologue;
        ++(prologue ? stats.table_seeds_with_prologue : stats.table_seeds_without_prologue);
        seeded = true;
    }
    if (seeded) ++stats.tables_with_seeds;
}

void FunctionFinder::harvest_relative_callbacks() {
    if (!references_dirty) return;
    references_dirty = 0;
    if (!relative_offsets.count(0) || relative_offsets.size() <= 1) return;
    const std::vector<uint32_t> offsets = sorted(relative_offsets);
    for (uint32_t a : sorted(referenced_words)) {
        if (!can_read_at(a, 4)) continue;
        const uint32_t g0 = a + read_u32(a);
        const uint32_t t0 = g0 - 1;
        if (!(g0 & 1u) || !in_window(t0, 12) || !is_thumb_func_prologue(t0) ||
            !looks_like_code(t0, CpuMode::Thumb, true))
            continue;
        std::unordered_set<uint32_t> functions_found;
        std::vector<uint32_t> list;
        for (uint32_t e : offsets) {
            if (!can_read_at(a + e, 4)) continue;
            const uint32_t g = a + read_u32(a + e);
            const uint32_t h = g - 1;
            if (!(g & 1u) || h < window_start || h >= window_end) continue;
            if (in_window(h, 12) && is_thumb_func_prologue(h) && looks_like_code(h, CpuMode::Thumb, true)) {
                functions_found.insert(h);
                list.push_back(h);
            } else if (can_read_at(h, 2) && read_u16(h) == kThumbBxLr) {
                list.push_back(h);
            }
        }
        if (functions_found.size() < 2) continue;
        for (uint32_t h : list) {
            if (!harvested_keys.count(function_key(h, CpuMode::Thumb))) seed_reference(h, CpuMode::Thumb);
        }
    }
}

}  // namespace kelvarune
