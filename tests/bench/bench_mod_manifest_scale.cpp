// What a package with a very large manifest costs: installing an archive whose manifest has
// 40,000 features, each with an option, the scan every later start of the program runs, and one
// pass of the launcher's feature list over the provider table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mods/mod_install.h"
#include "mods/mod_lifecycle.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace mods = kelvarune::mods;
using Clock = std::chrono::steady_clock;

constexpr int kFeatures = 40000;
constexpr char kSha[] = "0123456789abcdef0123456789abcdef01234567";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string large_manifest() {
    std::string text = "format_version = 1\nid = \"bench.scale\"\nversion = \"1.0.0\"\nname = \"Scale\"\n"
                       "[[target]]\ngame_id = \"thornvale-us\"\nrom_sha1 = \"" +
                       std::string(kSha) + "\"\n";
    for (int i = 0; i < kFeatures; ++i) {
        const std::string id = "f" + std::to_string(i);
        text += "[[feature]]\nid = \"" + id + "\"\nname = \"F\"\n";
        text += "[[option]]\nfeature = \"" + id + "\"\nid = \"o\"\nlabel = \"O\"\n";
    }
    return text;
}

std::string pack(const kvtest::ScratchDir& dir, size_t& manifest_bytes) {
    fs::create_directories(dir.file("src"));
    const std::string text = large_manifest();
    manifest_bytes = text.size();
    dir.write("src/manifest.toml", text);
    const std::string out = dir.file("scale.gbamod");
    const std::string command = "cd '" + dir.file("src") + "' && zip -q -r -X -6 '" + out + "' .";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

}  // namespace

int main() {
    kvtest::ScratchDir dir;
    size_t manifest_bytes = 0;
    const std::string archive = pack(dir, manifest_bytes);
    if (archive.empty()) {
        std::fprintf(stderr, "bench_mod_manifest_scale: zip failed\n");
        return 1;
    }
    std::string error;
    if (!kelvarune::mod_runtime_initialize(dir.file("mods"), "thornvale-us", kSha, &error)) {
        std::fprintf(stderr, "bench_mod_manifest_scale: %s\n", error.c_str());
        return 1;
    }
    Clock::time_point start = Clock::now();
    const bool installed = mods::install_package(mods::state(), archive);
    const double install_s = seconds_since(start);
    if (!installed) std::fprintf(stderr, "bench_mod_manifest_scale: %s\n", mods::state().last_error.c_str());
    start = Clock::now();
    const bool scanned = mods::scan(mods::state(), &error);
    const double scan_s = seconds_since(start);
    start = Clock::now();
    const bool started = kelvarune::mod_runtime_initialize(dir.file("mods"), "thornvale-us", kSha, &error);
    const double start_s = seconds_since(start);
    const RecompLauncherCModProvider* provider = kelvarune::mod_runtime_launcher_provider();
    start = Clock::now();
    int listed = 0;
    const int count = provider->feature_count(provider->user);
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModFeature feature{};
        listed += provider->feature_get(provider->user, i, &feature);
    }
    const double list_s = seconds_since(start);
    const bool ok = installed && scanned && started && listed == kFeatures;
    std::printf("mod_manifest_scale features=%d options=%d manifest_kib=%.0f archive_kib=%.0f install_s=%.3f "
                "scan_s=%.3f initialize_s=%.3f install_plus_scan_s=%.3f feature_list_s=%.3f ok=%d\n",
                kFeatures, kFeatures, manifest_bytes / 1024.0, static_cast<double>(fs::file_size(archive)) / 1024.0,
                install_s, scan_s, start_s, install_s + scan_s, list_s, ok);
    return ok ? 0 : 1;
}
