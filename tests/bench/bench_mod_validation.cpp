// What a validation costs when a feature needs a ROM-sized file: every validation reads and
// hashes each chosen file again, and the launcher validates after every change.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/sha1.h"
#include "mods/manifest/mod_validation.h"
#include "support/files/scratch_dir.h"

namespace {

namespace mods = kelvarune::mods;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = size_t{32} << 20;
constexpr int kRuns = 8;
constexpr char kSha[] = "0123456789abcdef0123456789abcdef01234567";

// Builds the runtime in memory, without an install, so that validation is the only cost measured.
// An empty `path` leaves the asset without a chosen file, the case main expects to fail
// validation.
mods::Runtime runtime_needing(const std::string& content, const std::string& path) {
    mods::Runtime runtime;
    runtime.game_id = "thornvale-us";
    runtime.rom_sha1 = kSha;
    mods::Package p;
    p.id = "bench.pack";
    p.version = "1.0.0";
    p.targets.push_back({runtime.game_id, kSha});
    p.features.push_back({"view", "View", "", "General", true, {}});
    // The asset declares the digest and size of `content`, so the file at `path` must hold exactly
    // these bytes for validation to pass.
    const std::string sha1 = gba::sha1(content.data(), content.size()).hex();
    p.assets.push_back({"view", "rom", "Source ROM", sha1, content.size(), {"gba"}, "Needed."});
    runtime.packages[p.id][p.version] = p;
    // The key has to be the asset's id, "rom", as declared above.
    if (!path.empty()) runtime.selection[p.id].asset_paths["rom"] = path;
    return runtime;
}

// Milliseconds per validation, and whether every one came out as expected.
double time_validations(mods::Runtime& runtime, bool expect_ok, bool* as_expected) {
    *as_expected = true;
    const Clock::time_point start = Clock::now();
    // &= does not short-circuit, so all kRuns validations run even after an unexpected result, and
    // the division by kRuns stays right. One mismatch keeps the flag false.
    for (int i = 0; i < kRuns; ++i) *as_expected &= mods::validate(runtime).ok == expect_ok;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRuns;
}

}  // namespace

int main() {
    kvtest::ScratchDir dir;
    std::string content(kFileBytes, '\0');
    // Keeps bits 24 to 31 of the product, a cheap and repeatable byte pattern: i = 1 gives 0x9E
    // and i = 2 gives 0x3C.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 24);
    const std::string path = dir.write("source.gba", content);

    mods::Runtime chosen = runtime_needing(content, path);
    mods::Runtime unchosen = runtime_needing(content, "");
    bool chosen_ok = false;
    bool unchosen_ok = false;
    const double chosen_ms = time_validations(chosen, true, &chosen_ok);
    // With no file chosen there is none to read or hash, so this time shows what the rest of a
    // validation costs.
    const double unchosen_ms = time_validations(unchosen, false, &unchosen_ok);
    const double mib = static_cast<double>(kFileBytes) / (1 << 20);
    std::printf("mod_validation file_mib=%.0f runs=%d ms_per_validation=%.2f throughput_mib_s=%.1f "
                "ms_without_file=%.4f as_expected=%d\n",
                mib, kRuns, chosen_ms, mib / (chosen_ms / 1000.0), unchosen_ms, chosen_ok && unchosen_ok ? 1 : 0);
    return 0;
}
