// What the launcher's media check costs: it hashes a whole cartridge image with all three digests
// on its UI thread every time the ROM changes. 32 MiB is the largest GBA cartridge.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "launcher/tools/rom_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = size_t{32} << 20;
constexpr int kRuns = 6;

// Megabytes (10^6 bytes) per second of the best run, with a checksum of the results so that the
// work cannot be dropped.
template <class Hash>
double best_mb_s(const std::vector<uint8_t>& data, Hash hash, uint32_t* sink) {
    double best = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Clock::time_point start = Clock::now();
        *sink += hash(data);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(data.size()) / 1e6 / seconds);
    }
    return best;
}

}  // namespace

int main() {
    std::vector<uint8_t> data(kBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    uint32_t sink = 0;
    const double sha1 = best_mb_s(data, [](const std::vector<uint8_t>& d) {
        uint8_t digest[20];
        larkspan_sha1_compute(d.data(), d.size(), digest);
        return uint32_t{digest[0]};
    }, &sink);
    const double sha256 = best_mb_s(data, [](const std::vector<uint8_t>& d) {
        uint8_t digest[32];
        larkspan_sha256_compute(d.data(), d.size(), digest);
        return uint32_t{digest[0]};
    }, &sink);
    const double crc = best_mb_s(data, [](const std::vector<uint8_t>& d) {
        return larkspan_crc32_compute(d.data(), d.size());
    }, &sink);
    std::printf("rom_hashes file_mib=%zu runs=%d sha1_mb_s=%.0f sha256_mb_s=%.0f crc32_mb_s=%.0f sink=%u\n",
                kBytes >> 20, kRuns, sha1, sha256, crc, sink);
    return 0;
}
