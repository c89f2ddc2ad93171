// What a package with a very large manifest costs: installing an archive whose manifest has
// 40,000 features, each with an option, the scan every later start of the program runs, and one
// pass of the launcher's feature list over the provider table; then that list again beside a
// second package of 20,000 features switched on with a plugin the program lacks, so that every
// one of them has a finding to show.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mods/install/mod_install.h"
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

constexpr int kFlaggedFeatures = 20000;

// Gives every feature one option, tied to it by the feature's id. With `flagged`, each feature is
// also on by default and asks for the plugin "absent".
std::string large_manifest(const std::string& id, int features, bool flagged) {
    std::string text = "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"Scale\"\n"
                       "[[target]]\ngame_id = \"thornvale-us\"\nrom_sha1 = \"" + std::string(kSha) + "\"\n";
    for (int i = 0; i < features; ++i) {
        const std::string feature = "f" + std::to_string(i);
        text += "[[feature]]\nid = \"" + feature + "\"\nname = \"F\"\n";
        // default_enabled has to come before the [[plugin]] header: in TOML a key belongs to the
        // latest header above it, so after that line it would be the plugin's key and not the
        // feature's.
        if (flagged) text += "default_enabled = true\n[[plugin]]\nfeature = \"" + feature + "\"\nid = \"absent\"\n";
        text += "[[option]]\nfeature = \"" + feature + "\"\nid = \"o\"\nlabel = \"O\"\n";
    }
    return text;
}

// `name` sets both the folder and the archive, so "scale" gives scale/manifest.toml and
// scale.gbamod. Separate names keep the two packages of one run apart in the same scratch folder.
// Returns an empty string if zip fails.
std::string pack(const kvtest::ScratchDir& dir, const std::string& name, const std::string& manifest) {
    fs::create_directories(dir.file(name));
    dir.write(name + "/manifest.toml", manifest);
    const std::string out = dir.file(name + ".gbamod");
    const std::string command = "cd '" + dir.file(name) + "' && zip -q -r -X -6 '" + out + "' .";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

// One pass over the launcher's feature list; the number of features listed.
int list_features(double& seconds) {
    const RecompLauncherCModProvider* provider = kelvarune::mod_runtime_launcher_provider();
    const Clock::time_point start = Clock::now();
    int listed = 0;
    const int count = provider->feature_count(provider->user);
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModFeature feature{};
        // Sums what feature_get returns, so the total equals the count only if each call gives 1;
        // main relies on that when it compares the total with the expected number.
        listed += provider->feature_get(provider->user, i, &feature);
    }
    seconds = seconds_since(start);
    return listed;
}

}  // namespace

int main() {
    kvtest::ScratchDir dir;
    const std::string manifest = large_manifest("bench.scale", kFeatures, false);
    const std::string archive = pack(dir, "scale", manifest);
    const std::string flagged = pack(dir, "flagged", large_manifest("bench.flagged", kFlaggedFeatures, true));
    if (archive.empty() || flagged.empty()) {
        std::fprintf(stderr, "bench_mod_manifest_scale: zip failed\n");
        return 1;
    }
    std::string error;
    // This first start comes before any package is installed; it sets up the state that the
    // install and the scan below work on, and is not timed.
    if (!kelvarune::mod_runtime_initialize(dir.file("mods"), "thornvale-us", kSha, &error)) {
        std::fprintf(stderr, "bench_mod_manifest_scale: %s\n", error.c_str());
        return 1;
    }
    Clock::time_point start = Clock::now();
    const bool installed = mods::install_package(mods::state(), archive);
    const double install_s = seconds_since(start);
    // A failed install is reported but does not end the run: the later steps still execute and the
    // final line shows ok=0.
    if (!installed) std::fprintf(stderr, "bench_mod_manifest_scale: %s\n", mods::state().last_error.c_str());
    start = Clock::now();
    const bool scanned = mods::scan(mods::state(), &error);
    const double scan_s = seconds_since(start);
    start = Clock::now();
    // Starting again on the same folder, now with the large package in it, measures what a later
    // start of the program costs.
    const bool started = kelvarune::mod_runtime_initialize(dir.file("mods"), "thornvale-us", kSha, &error);
    const double start_s = seconds_since(start);
    double list_s = 0, flagged_list_s = 0;
    // Must run before the flagged package goes in, because it expects exactly 40,000 features and
    // its time is the baseline for the second listing.
    const bool listed = list_features(list_s) == kFeatures;
    const bool flagged_installed = mods::install_package(mods::state(), flagged);
    // Both packages are listed now, so the expected total is 40,000 + 20,000 = 60,000.
    const bool flagged_listed = list_features(flagged_list_s) == kFeatures + kFlaggedFeatures;
    // Each step has already run and left its result in a variable, so the && here cannot skip one.
    const bool ok = installed && scanned && started && listed && flagged_installed && flagged_listed;
    std::printf("mod_manifest_scale features=%d options=%d manifest_kib=%.0f archive_kib=%.0f install_s=%.3f "
                "scan_s=%.3f initialize_s=%.3f install_plus_scan_s=%.3f feature_list_s=%.3f "
                "feature_list_with_%d_findings_s=%.3f ok=%d\n",
                kFeatures, kFeatures, manifest.size() / 1024.0, static_cast<double>(fs::file_size(archive)) / 1024.0,
                install_s, scan_s, start_s, install_s + scan_s, list_s, kFlaggedFeatures, flagged_list_s, ok);
    return ok ? 0 : 1;
}
