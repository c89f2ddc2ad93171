/*
 * Finds the guest functions reachable from a set of seeds and puts the list into its final form.
 * run joins the caller's seeds with harvested ones, takes entries from a worklist, lets
 * discover_one add a function, and queues the calls and references that come with it. What the
 * caller's seeds lead to is followed whatever the budget, the rest only while it lasts. finish_run
 * then drops excluded functions, sorts, clips ends, folds secondary entries into their containers
 * and settles the resume points, in an order the steps depend on.
 */
#include <algorithm>
#include <cstdio>

#include "runtime/recompiler/function_finder.h"

namespace kelvarune {

namespace {

// Bounds the entries ever queued, not those still waiting, so a search that keeps finding new
// targets comes to an end.
constexpr size_t kWorklistBrake = 2000000;

struct QueuedSeed {
    FunctionSeed seed;
    // Set for entries that must be taken even when the budget is used up.
    uint8_t required = 0;
};

uint64_t key_of(const FunctionSeed& s) { return function_key(s.address, s.mode); }
uint64_t key_of(const Function& f) { return function_key(f.entry, f.mode); }
// Distance from where the code runs to where it is stored, in 64 bits so that it can be negative.
// Code stored at 0x08010000 and run at 0x03000000 gives 0x05010000.
int64_t placement(const Function& f) { return int64_t{f.source} - int64_t{f.entry}; }

// Where copies overlap, the first in the list wins.
const CodeCopy* first_copy_holding(const std::vector<CodeCopy>& copies, uint32_t address) {
    for (const CodeCopy& c : copies) {
        if (c.contains(address)) return &c;
    }
    return nullptr;
}

// Entries not yet taken, the next one at the back; `total` counts every entry ever queued.
class Worklist {
public:
    void push_front_all(std::vector<QueuedSeed>& entries) {
        total_ += entries.size();
        // Pushed in reverse, so that a batch comes out in its own order and ahead of what was
        // waiting: with X pending, adding A and B gives A, B, X. A function's targets are thus
        // followed before the next seed.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending_.push_back(std::move(*it));
    }
    bool empty() const { return pending_.empty(); }
    // The list must not be empty.
    QueuedSeed take() {
        QueuedSeed e = std::move(pending_.back());
        pending_.pop_back();
        ++position_;
        return e;
    }
    size_t total() const { return total_; }
    size_t position() const { return position_; }

private:
    std::vector<QueuedSeed> pending_;
    size_t total_ = 0;
    size_t position_ = 0;
};

}  // namespace

// The image address a handed-on call target runs from.
static uint32_t handed_on_source(const FunctionFinder& f, const Function& fn, uint32_t target) {
    const CodeCopy* target_copy = first_copy_holding(f.code_copies, target);
    // A target in another copy is placed by that copy: with dest 0x03000000 and source 0x08010000,
    // target 0x03000040 gives 0x08010040.
    if (target_copy && target_copy != first_copy_holding(f.code_copies, fn.entry))
        return target - target_copy->dest + target_copy->source;
    // Zero stands for no known separate source; run may still fill it in from a seed with the same
    // key.
    if (fn.source == fn.entry) return 0;
    // The target keeps the calling function's placement. In 64 bits a result outside the image is
    // seen as such instead of wrapping into it.
    const int64_t source = int64_t{fn.source} + (int64_t{target} - int64_t{fn.entry});
    if (source < int64_t{f.image_base} || source - int64_t{f.image_base} >= int64_t(f.image_size)) return 0;
    return static_cast<uint32_t>(source);
}

void FunctionFinder::run(uint64_t budget) {
    std::unordered_set<uint64_t> caller_keys;
    for (const FunctionSeed& s : seeds) caller_keys.insert(key_of(s));
    // Taken before the harvested seeds are appended, so an index below it marks a seed of the
    // caller.
    const size_t caller_count = seeds.size();
    std::vector<FunctionSeed> harvested = collect_code_copy_seeds();
    stats.code_copy_seeds = harvested.size();
    std::vector<FunctionSeed> callbacks = collect_referenced_callback_seeds();
    harvested.insert(harvested.end(), callbacks.begin(), callbacks.end());
    seeds.insert(seeds.end(), harvested.begin(), harvested.end());

    for (const FunctionSeed& s : seeds) {
        if (addr_in_data_range(s.address)) record_collision(s.address, 0, s.name, "seed");
    }
    std::unordered_set<uint64_t> seed_keys;
    std::unordered_map<uint64_t, FunctionSeed> seed_map;
    std::unordered_map<uint64_t, uint8_t> origin;
    std::vector<QueuedSeed> initial;
    for (size_t i = 0; i < seeds.size(); ++i) {
        const uint64_t key = key_of(seeds[i]);
        seed_keys.insert(key);
        // emplace keeps the first of two seeds with the same key, and the caller's come first, so
        // theirs wins over a harvested one.
        seed_map.emplace(key, seeds[i]);
        initial.push_back({seeds[i], static_cast<uint8_t>(i < caller_count)});
        // 1 marks a caller's seed, 2 a harvested seed or a reference, and 3 both; finish_run
        // counts by these values.
        origin[key] |= i < caller_count ? 1 : 2;
    }
    stats.caller_seeds = caller_count;
    std::unordered_set<uint64_t> known = seed_keys;
    Worklist worklist;
    worklist.push_front_all(initial);
    // Required entries still in the worklist. Duplicate seeds are queued as well, so each one is
    // counted down when taken.
    size_t remaining_required = caller_count;

    while (!worklist.empty()) {
        // Later in the pass carry decides whether the new function's targets are required too.
        // With a budget of 100 and caller's seeds that lead to 150 functions, all 150 are tried,
        // and harvested seeds still waiting are then left.
        bool carry = remaining_required > 0 || functions.size() < budget;
        if (!carry) break;
        if (worklist.total() > kWorklistBrake) {
            std::fprintf(stderr,
                         "[finder] WORKLIST BRAKE at %zu (pos=%zu functions=%zu) \xE2\x80\x94 halting; "
                         "discovery is not converging\n",
                         worklist.total(), worklist.position(), functions.size());
            std::fflush(stderr);
            break;
        }
        QueuedSeed entry = worklist.take();
        if (entry.required && remaining_required > 0) --remaining_required;
        const uint64_t key = key_of(entry.seed);
        if (!entry.required && !caller_keys.count(key)) {
            if (functions.size() >= budget) continue;
            // An optional entry hands on optional targets, so they stay within the budget.
            carry = false;
        }
        const auto named = seed_map.find(key);
        if (named != seed_map.end()) {
            // The seed's name replaces the queued one, while its source only fills a gap.
            if (!named->second.name.empty()) entry.seed.name = named->second.name;
            if (entry.seed.source == 0) entry.seed.source = named->second.source;
        }
        const size_t before = functions.size();
        discover_one(entry.seed.address, entry.seed.mode, entry.seed.name, entry.seed.source,
                     entry.seed.speculative != 0);
        // With nothing added, functions.back() would be an older function, whose targets were
        // already handed on.
        if (functions.size() == before) continue;

        const Function& fn = functions.back();
        std::vector<QueuedSeed> handed;
        for (uint32_t t : fn.call_targets) {
            const uint64_t k = function_key(t, fn.mode);
            origin[k] |= 2;
            // A key already known isn't queued again and keeps the standing it was first queued
            // with.
            if (!known.insert(k).second) continue;
            handed.push_back({{t, fn.mode, {}, handed_on_source(*this, fn, t), entry.seed.speculative, 0},
                              static_cast<uint8_t>(carry)});
        }
        auto hand_on = [&](std::vector<FunctionSeed>& list) {
            for (FunctionSeed& s : list) {
                const uint64_t k = key_of(s);
                origin[k] |= 2;
                if (known.insert(k).second) handed.push_back({std::move(s), static_cast<uint8_t>(carry)});
            }
            list.clear();
        };
        hand_on(pending_target_seeds);
        hand_on(pending_pointer_seeds);
        // Has to come before pending_reference_seeds is handed on, so that anything it puts there
        // goes out with this function.
        harvest_relative_callbacks();
        hand_on(pending_reference_seeds);
        // Must match the entries just flagged as required, or the loop could stop with some of
        // them untaken.
        if (carry) remaining_required += handed.size();
        if (!seed_keys.count(key_of(functions.back()))) origin[key_of(functions.back())] |= 2;
        worklist.push_front_all(handed);
    }
    finish_run(origin);
}

void FunctionFinder::finish_run(const std::unordered_map<uint64_t, uint8_t>& origin) {
    // Excluded functions go first, so that they neither clip a neighbour nor take in a secondary
    // entry.
    if (!excluded.empty()) {
        const size_t before = functions.size();
        functions.erase(std::remove_if(functions.begin(), functions.end(),
                                       [&](const Function& f) { return excluded.count(f.entry) != 0; }),
                        functions.end());
        stats.excluded_functions = before - functions.size();
    }
    std::sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
        return a.entry != b.entry ? a.entry < b.entry : a.mode < b.mode;
    });
    // Clipping needs the sorted order, merging looks at the clipped ends, and the resume points
    // are filtered against the final ranges.
    clip_ends();
    merge_secondary_entries();
    fill_resume_points();

    stats.functions_found = functions.size();
    stats.arm_functions = stats.thumb_functions = 0;
    stats.seed_only_functions = stats.reference_only_functions = stats.seeded_and_referenced_functions = 0;
    for (const Function& f : functions) {
        ++(f.mode == CpuMode::Thumb ? stats.thumb_functions : stats.arm_functions);
        const auto o = origin.find(key_of(f));
        const uint8_t bits = o == origin.end() ? 0 : o->second;
        if (bits == 1) ++stats.seed_only_functions;
        if (bits == 2) ++stats.reference_only_functions;
        if (bits == 3) ++stats.seeded_and_referenced_functions;
    }
}

// A function ends where the next one of the same mode and placement begins.
void FunctionFinder::clip_ends() {
    auto is_secondary = [&](const Function& f) { return secondary_entries.count(key_of(f)) != 0; };
    for (size_t i = 0; i < functions.size(); ++i) {
        Function& f = functions[i];
        if (is_secondary(f)) continue;
        for (size_t j = i + 1; j < functions.size(); ++j) {
            const Function& g = functions[j];
            if (g.mode != f.mode || placement(g) != placement(f) || is_secondary(g)) continue;
            // The list is sorted, so the first match is the nearest: 0x100-0x180 followed by a
            // function at 0x140 ends at 0x140. Secondary entries are passed over, so that their
            // container still covers them.
            if (f.entry < g.entry) f.end = std::min(f.end, g.entry);
            break;
        }
    }
}

void FunctionFinder::merge_secondary_entries() {
    if (secondary_entries.empty()) return;
    auto is_secondary = [&](const Function& f) { return secondary_entries.count(key_of(f)) != 0; };
    for (size_t i = 0; i < functions.size(); ++i) {
        Function& s = functions[i];
        if (!is_secondary(s)) continue;
        Function* container = nullptr;
        for (Function& p : functions) {
            if (&p == &s || is_secondary(p) || p.mode != s.mode || placement(p) != placement(s)) continue;
            // Among several containers the one that starts closest before the entry wins.
            if (p.entry < s.entry && s.entry < p.end && (!container || p.entry > container->entry))
                container = &p;
        }
        // Without a container the entry stays a function of its own.
        if (!container) continue;
        container->resume_points.push_back(s.entry);
        // Only marked here; erasing at once would shift the functions this loop is going through.
        s.absorbed = 1;
    }
    for (Function& f : functions) std::sort(f.resume_points.begin(), f.resume_points.end());
    functions.erase(std::remove_if(functions.begin(), functions.end(),
                                   [](const Function& f) { return f.absorbed != 0; }),
                    functions.end());
}

void FunctionFinder::fill_resume_points() {
    // Each point becomes a case in the emitter's resume switch, where a duplicate would not
    // compile.
    auto unique_sorted = [](std::vector<uint32_t>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    stats.resume_points_total = stats.functions_with_resume_points = 0;
    for (Function& f : functions) {
        const uint64_t w = instruction_width(f.mode);
        if (label_every_instruction) {
            // Starts behind the entry: Thumb code at 0x100-0x106 gives 0x102 and 0x104. The 64-bit
            // counter can't wrap at the top of the address space.
            for (uint64_t a = uint64_t{f.entry} + w; a < f.end; a += w) f.resume_points.push_back(uint32_t(a));
            for (const FunctionBlock& b : f.blocks) {
                for (uint64_t a = b.start; a < b.end; a += w) f.resume_points.push_back(uint32_t(a));
            }
            unique_sorted(f.resume_points);
        }
        auto inside = [&](uint32_t a) {
            if (f.entry <= a && a < f.end) return true;
            for (const FunctionBlock& b : f.blocks) {
                if (b.start <= a && a < b.end) return true;
            }
            return false;
        };
        // Drops points that lie in neither the main range nor a block, for instance after the end
        // was clipped.
        f.resume_points.erase(std::remove_if(f.resume_points.begin(), f.resume_points.end(),
                                             [&](uint32_t a) { return !inside(a); }),
                              f.resume_points.end());
        if (!label_every_instruction) unique_sorted(f.resume_points);
        stats.resume_points_total += f.resume_points.size();
        if (!f.resume_points.empty()) ++stats.functions_with_resume_points;
    }
}

}  // namespace kelvarune
