// What installing a large package costs, and the archive decoder's speed beside zlib's on the
// same entries. The package is a 50 MiB tree of mixed data packed by Debian's zip.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mods/install/mod_install.h"
#include "mods/mod_runtime.h"
#include "mods/manifest/mod_validation.h"
#include "mods/install/mod_inflate.h"
#include "mods/install/mod_zip.h"
#include "mods/zlib_raw.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace mods = kelvarune::mods;
using Clock = std::chrono::steady_clock;

// 5 << 20 is 5,242,880 bytes, so ten files give the 50 MiB tree that the install rate is reckoned
// on.
constexpr size_t kFileBytes = size_t{5} << 20;
constexpr int kFiles = 10;
constexpr int kInflateRuns = 3;
// Goes both into the manifest's target and to mod_runtime_initialize, so the package is made for
// the very ROM the runtime is told of. The two uses must stay equal.
constexpr char kSha[] = "0123456789abcdef0123456789abcdef01234567";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Tile-like data: short repeats, some runs and some noise, so the streams have matches, long
// codes and literals, as real game assets do.
std::string asset(uint32_t seed) {
    // A fixed seed gives the same bytes on every run, which keeps figures from different builds
    // comparable.
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(kFileBytes);
    while (out.size() < kFileBytes) {
        const unsigned kind = rng() % 4;
        const size_t n = 16 + rng() % 240;
        if (kind == 0) {
            for (size_t i = 0; i < n; ++i) out += static_cast<char>(rng() % 40);
        } else if (kind == 1) {
            out.append(n, static_cast<char>(rng()));
        } else if (out.size() > 4096) {
            // The start lies 1 to 4096 bytes back from the end, and the size check above keeps it
            // from going below zero: at 4097 bytes the earliest start is 1. substr stops at the
            // end of the string, so a start 10 bytes back with n = 100 copies 10 bytes. Until the
            // string is that long, kinds 2 and 3 add nothing and the loop draws again.
            out += out.substr(out.size() - 1 - rng() % 4096, n);
        }
    }
    // The last piece can overshoot by up to 254 bytes; cutting it makes every file exactly
    // kFileBytes long.
    out.resize(kFileBytes);
    return out;
}

std::string pack(const kvtest::ScratchDir& dir) {
    fs::create_directories(dir.file("src/data"));
    dir.write("src/manifest.toml", "format_version = 1\nid = \"bench.pack\"\nversion = \"1.0.0\"\nname = \"Bench\"\n"
                                   "[[target]]\ngame_id = \"thornvale-us\"\nrom_sha1 = \"" +
                                       std::string(kSha) + "\"\n[[feature]]\nid = \"view\"\nname = \"View\"\n");
    for (int i = 0; i < kFiles; ++i) dir.write("src/data/asset" + std::to_string(i) + ".bin", asset(i + 1));
    const std::string out = dir.file("bench.gbamod");
    // Zipping from inside src puts manifest.toml at the root of the archive, and writing the
    // output beside src keeps the archive from packing itself. An empty result tells the caller
    // that zip failed.
    const std::string command = "cd '" + dir.file("src") + "' && zip -q -r -X -6 '" + out + "' .";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

// MiB of output per second of both decoders over every deflated entry, each run `kInflateRuns` times.
bool time_decoders(const std::string& path, double& ours, double& zlib) {
    std::vector<uint8_t> archive;
    std::vector<mods::Entry> entries;
    if (!mods::read_file(path, archive, nullptr) || !mods::read_index(archive.data(), archive.size(), entries, nullptr)) {
        return false;
    }
    double ours_s = 0, zlib_s = 0, bytes = 0;
    for (const mods::Entry& e : entries) {
        // Method 8 is deflate in the zip format; entries stored in another way have nothing for
        // either decoder to inflate.
        if (e.method != 8) continue;
        const uint8_t* payload = nullptr;
        if (!mods::entry_payload(archive.data(), archive.size(), e, &payload, nullptr)) return false;
        std::vector<uint8_t> out;
        for (int run = 0; run < kInflateRuns; ++run) {
            Clock::time_point t = Clock::now();
            if (!mods::inflate_raw(payload, e.compressed_size, e.uncompressed_size, out)) return false;
            ours_s += seconds_since(t);
            t = Clock::now();
            if (!kvtest::zlib_inflate(payload, e.compressed_size, e.uncompressed_size, out)) return false;
            zlib_s += seconds_since(t);
            // Added once for each pair of calls, since each decoder's time covers the same output:
            // a 5 MiB entry run three times adds 15 MiB here and three timings to each sum.
            bytes += e.uncompressed_size;
        }
    }
    ours = bytes / (1 << 20) / ours_s;
    zlib = bytes / (1 << 20) / zlib_s;
    return true;
}

}  // namespace

int main() {
    kvtest::ScratchDir dir;
    const std::string archive = pack(dir);
    if (archive.empty()) {
        std::fprintf(stderr, "bench_mod_install: zip failed\n");
        return 1;
    }
    std::string error;
    if (!kelvarune::mod_runtime_initialize(dir.file("mods"), "thornvale-us", kSha, &error)) {
        std::fprintf(stderr, "bench_mod_install: %s\n", error.c_str());
        return 1;
    }
    const Clock::time_point start = Clock::now();
    // Packing and start-up are done before the clock starts, so only the install itself is timed.
    const bool installed = mods::install_package(mods::state(), archive);
    const double install_s = seconds_since(start);
    double ours = 0, zlib = 0;
    const bool timed = time_decoders(archive, ours, zlib);
    // The install rate counts unpacked asset bytes, not archive bytes: 50 MiB in 2 s is 25 MiB/s
    // however well the archive compressed.
    const double mib = static_cast<double>(kFileBytes) * kFiles / (1 << 20);
    std::printf("mod_install package_mib=%.0f archive_mib=%.1f install_mib_per_s=%.1f inflate_mib_per_s=%.1f "
                "zlib_inflate_mib_per_s=%.1f ratio=%.2f ok=%d\n",
                mib, static_cast<double>(fs::file_size(archive)) / (1 << 20), mib / install_s, ours, zlib,
                ours / zlib, installed && timed);
    return installed && timed ? 0 : 1;
}
