#pragma once
// Grouping of dispatch misses for the miss reports: a tight run of misses in one state is most
// likely the case targets of one computed-jump switch, which one sized jump table covers.
#include <cstdint>
#include <vector>

namespace kelvarune {

// One address of the miss log.
struct SelfHealMiss {
    uint32_t pc;
    uint8_t thumb;
    uint64_t bridged;  // dispatch misses there
};

// Rows [begin, end) of the list given to self_heal_cluster_misses.
struct SelfHealCluster {
    uint64_t begin;
    uint64_t end;
    bool flagged;  // at least min_size rows: a jump-table candidate
};

// Rows sorted by pc; a cluster ends where the state changes, the pc goes down or the next pc
// lies more than max_gap above the previous one. Every row is in exactly one cluster.
std::vector<SelfHealCluster> self_heal_cluster_misses(const std::vector<SelfHealMiss>& rows, uint32_t max_gap,
                                                      uint64_t min_size);

}  // namespace kelvarune
