/*
 * Splits the miss log into runs in one pass, comparing each row with the one before it.
 */
#include "runtime/selfheal/self_heal_cluster.h"

namespace kelvarune {

namespace {

bool continues(const SelfHealMiss& prev, const SelfHealMiss& next, uint32_t max_gap) {
    return next.thumb == prev.thumb && next.pc >= prev.pc && next.pc - prev.pc <= max_gap;
}

}  // namespace

std::vector<SelfHealCluster> self_heal_cluster_misses(const std::vector<SelfHealMiss>& rows, uint32_t max_gap,
                                                      uint64_t min_size) {
    std::vector<SelfHealCluster> clusters;
    uint64_t first = 0;
    // Going one past the last row closes the final run. With max_gap 8, pcs 0x100, 0x104, 0x200
    // give [0,2) and [2,3); no rows give none.
    for (uint64_t i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && continues(rows[i - 1], rows[i], max_gap)) continue;
        clusters.push_back({first, i, i - first >= min_size});
        first = i;
    }
    return clusters;
}

}  // namespace kelvarune
