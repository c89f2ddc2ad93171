// Validation of a mod selection, option values, the request for a required file, the capped
// reader and the committed look-ups plugins make.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "mods/manifest/mod_manifest.h"
#include "mods/mod_plugins.h"
#include "mods/manifest/mod_validation.h"
#include "support/files/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace mods = kelvarune::mods;

constexpr char kGame[] = "thornvale-us";
// The digest that runtime_with() gives the running ROM and package() targets by default. A package
// built with kOtherSha therefore does not match.
constexpr char kSha[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kOtherSha[] = "fedcba9876543210fedcba9876543210fedcba98";
constexpr char kPluginA[] = "test.validation-a";
constexpr char kPluginB[] = "test.validation-b";
// Must stay out of the registration below, because the cases use it to provoke the finding about
// an absent plugin.
constexpr char kUnregistered[] = "test.validation-absent";

// Exists only to give the registration a function to hold; the tests look at validation results
// and not at activation.
int activate() { return 0; }

// Registers both plugins while the file's static variables are initialised, so they are known
// before a test body runs. The result is kept because a failure cannot be asserted at this point.
const bool kRegistered =
    gba_mod_register_activation_plugin(kPluginA, activate) && gba_mod_register_activation_plugin(kPluginB, activate);

// `enabled` is only the package's default; an explicit choice in the runtime's selection overrides
// it.
mods::Feature feature(const std::string& id, bool enabled, std::vector<std::string> plugins = {}) {
    return {id, "Feature " + id, "", "General", enabled, std::move(plugins)};
}

// Tests look packages up under the fixed version "1.0.0", so changing it here means changing those
// look-ups too.
mods::Package package(const std::string& id, std::vector<mods::Feature> features, const char* rom_sha1 = kSha) {
    mods::Package p;
    p.format_version = 1;
    p.id = id;
    p.version = "1.0.0";
    p.name = id;
    p.targets.push_back({kGame, rom_sha1});
    p.features = std::move(features);
    return p;
}

// Packages are filed by id and then version, so two with the same id would overwrite each other
// here. The selection stays empty, which leaves the features on their defaults.
mods::Runtime runtime_with(const std::vector<mods::Package>& packages) {
    mods::Runtime runtime;
    runtime.game_id = kGame;
    runtime.rom_sha1 = kSha;
    for (const mods::Package& p : packages) runtime.packages[p.id][p.version] = p;
    return runtime;
}

// Only owner, digest and size vary. The asset id "tiles", the name "Tiles" and the closing
// sentence turn up in the expected keys and messages.
mods::RequiredAsset asset(const std::string& feature_id, const std::string& sha1, uint64_t size) {
    return {feature_id, "tiles", "Tiles", sha1, size, {"png", "bin"}, "The wide view draws them."};
}

// One line per finding: who, the other party, the key and the message.
std::vector<std::string> findings(const mods::Validation& v) {
    std::vector<std::string> lines;
    // A finding without a second party keeps its bare slash, as in "p/f / plugin:...", while a
    // clash reads "b/g a/f plugin:...".
    for (const mods::Diagnostic& d : v.diagnostics) {
        lines.push_back(d.package_id + "/" + d.feature_id + " " + d.other_package_id + "/" + d.other_feature_id + " " +
                        d.key + ": " + d.message);
    }
    return lines;
}

// Keeps the order of the validation result, so comparing the lines also checks how the claims are
// sorted.
std::vector<std::string> claims(const mods::Validation& v) {
    std::vector<std::string> lines;
    for (const mods::ResolvedPlugin& p : v.plugins) lines.push_back(p.plugin_id + "@" + p.package_id + "/" + p.feature_id);
    return lines;
}

constexpr char kMissing[] = "The executable does not provide this trusted plugin.";
constexpr char kDouble[] = "Two enabled features claim the same trusted plugin.";
constexpr char kWrongRom[] = "This feature does not support the selected stock ROM.";

TEST(ModValidation, FindingsAndClaims) {
    // Without the registration, plugins A and B would be reported as absent and the cases below
    // would fail for a misleading reason.
    ASSERT_TRUE(kRegistered);
    const std::string a = kPluginA;
    const std::string b = kPluginB;
    struct Case {
        const char* what;
        std::vector<mods::Package> packages;
        std::vector<std::string> findings;
        std::vector<std::string> claims;
    };
    // When two features want one plugin, the clash is reported from both sides and the claim stays
    // with a/f, although package b is listed first. A feature that lists a plugin twice clashes
    // with itself and gets the same line twice. An absent plugin does not keep the next one in the
    // list from being claimed. A wrong ROM gives its own finding only: the absent plugin of that
    // feature is not mentioned.
    const std::vector<Case> cases = {
        {"nothing installed", {}, {}, {}},
        {"disabled feature with an absent plugin", {package("p", {feature("f", false, {kUnregistered})})}, {}, {}},
        {"absent plugin",
         {package("p", {feature("f", true, {kUnregistered, a})})},
         {std::string("p/f / plugin:") + kUnregistered + ": " + kMissing},
         {a + "@p/f"}},
        {"two packages claim one plugin",
         {package("b", {feature("g", true, {a})}), package("a", {feature("f", true, {a})})},
         {"b/g a/f plugin:" + a + ": " + kDouble, "a/f b/g plugin:" + a + ": " + kDouble},
         {a + "@a/f"}},
        {"one feature lists a plugin twice",
         {package("p", {feature("f", true, {a, a})})},
         {"p/f p/f plugin:" + a + ": " + kDouble, "p/f p/f plugin:" + a + ": " + kDouble},
         {a + "@p/f"}},
        {"claims in plugin-id order",
         {package("p", {feature("f", true, {b}), feature("g", true, {a})})},
         {},
         {a + "@p/g", b + "@p/f"}},
        {"other ROM",
         {package("p", {feature("f", true, {kUnregistered}), feature("g", false, {a})}, kOtherSha)},
         {std::string("p/f / target:") + kGame + ": " + kWrongRom},
         {}},
    };
    for (const Case& c : cases) {
        // Not const, because validation may add entries to the runtime's selection.
        mods::Runtime runtime = runtime_with(c.packages);
        const mods::Validation v = mods::validate(runtime);
        EXPECT_EQ(v.ok, c.findings.empty()) << c.what;
        EXPECT_EQ(findings(v), c.findings) << c.what;
        EXPECT_EQ(claims(v), c.claims) << c.what;
    }
}

TEST(ModValidation, ExplicitChoiceOverridesTheDefault) {
    mods::Runtime runtime = runtime_with({package("p", {feature("on", true, {kUnregistered}), feature("off", false)})});
    // The first flag is the chosen state and the second says that the choice is explicit. "on" is
    // enabled by default and needs an absent plugin, so validation can only succeed if the
    // explicit false wins.
    runtime.selection["p"].features["on"] = {false, true, {}};
    runtime.selection["p"].features["off"] = {true, false, {}};
    EXPECT_TRUE(mods::validate(runtime).ok);
    // Validation created the entries it visited, with the version in force.
    EXPECT_EQ(runtime.selection["p"].version, "1.0.0");
    EXPECT_EQ(runtime.selection["p"].features.size(), 2u);
}

// Gives each test its own scratch folder, since GoogleTest builds a new fixture object for every
// test.
class RequiredAssets : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes); }

    // A package whose feature needs the file "TILE".
    mods::Runtime runtime(bool enabled, const char* rom_sha1 = kSha) {
        mods::Package p = package("p", {feature("f", enabled)}, rom_sha1);
        // Digest and size are both taken from the four bytes "TILE", so exactly that content
        // satisfies the requirement.
        p.assets.push_back(asset("f", gba::sha1("TILE", 4).hex(), 4));
        return runtime_with({p});
    }

    kvtest::ScratchDir dir_;
};

// No file is chosen in either runtime, so a request for one would appear as a finding. The
// disabled feature yields none, and the wrong ROM yields only the target finding.
TEST_F(RequiredAssets, AskedOnlyOfEnabledFeaturesOfThisRom) {
    mods::Runtime disabled = runtime(false);
    EXPECT_TRUE(mods::validate(disabled).ok);
    mods::Runtime other_rom = runtime(true, kOtherSha);
    EXPECT_EQ(findings(mods::validate(other_rom)),
              (std::vector<std::string>{std::string("p/f / target:") + kGame + ": " + kWrongRom}));
}

TEST_F(RequiredAssets, ChosenFileIsCheckedEveryTime) {
    struct Case {
        const char* what;
        std::string content;  // empty: nothing chosen
        std::string message;  // its beginning; empty: accepted
    };
    // "TILX" has the right four bytes in length and fails on its digest. "TILES" has five bytes
    // and a different digest as well, yet the size is what gets reported, so size is checked
    // first.
    const std::vector<Case> cases = {
        {"not chosen", "", "Required asset 'Tiles' has not been selected. The wide view draws them."},
        {"right file", "TILE", ""},
        {"other digest", "TILX", "Required asset 'Tiles' is unavailable or invalid: Tiles hash mismatch"},
        {"other size", "TILES", "Required asset 'Tiles' is unavailable or invalid: Tiles size mismatch"},
    };
    for (const Case& c : cases) {
        mods::Runtime r = runtime(true);
        // The cases reuse one path with new content, so a result remembered by file name would
        // give wrong answers here.
        if (!c.content.empty()) r.selection["p"].asset_paths["tiles"] = write("tiles.bin", c.content);
        const mods::Validation v = mods::validate(r);
        EXPECT_EQ(v.ok, c.message.empty()) << c.what;
        if (c.message.empty()) continue;
        // Has to stop the test, because the next lines index the first finding.
        ASSERT_EQ(v.diagnostics.size(), 1u) << c.what;
        EXPECT_EQ(v.diagnostics[0].key, "asset:tiles");
        // Compares only the beginning of the message, so any further detail after it is left open.
        EXPECT_EQ(v.diagnostics[0].message.substr(0, c.message.size()), c.message) << c.what;
    }
    mods::Runtime gone = runtime(true);
    // The path is chosen but the file was never written, which must read differently from having
    // chosen nothing.
    gone.selection["p"].asset_paths["tiles"] = dir_.file("gone.bin");
    EXPECT_EQ(findings(mods::validate(gone)),
              (std::vector<std::string>{"p/f / asset:tiles: Required asset 'Tiles' is unavailable or invalid: "
                                        "Tiles: file is missing or is not a regular file."}));
}

TEST(ModValidation, PickerRequest) {
    const mods::RequiredAsset a = asset("f", kSha, 123);
    const mods::RequiredAssetPickerSpec picker = mods::required_asset_spec(a);
    // The filter is a run of zero-terminated pairs, a label and then its patterns, closed by one
    // more zero. Each extension appears in lower and upper case.
    constexpr char kFilter[] = "Tiles (*.png;*.PNG;*.bin;*.BIN)\0*.png;*.PNG;*.bin;*.BIN\0All Files (*.*)\0*.*\0\0";
    // The literal holds zeros of its own, so its length comes from sizeof. Subtracting 1 drops the
    // terminator the compiler adds and keeps the two written at the end.
    const std::string expected(kFilter, sizeof kFilter - 1);
    EXPECT_EQ(picker.filter, expected);
    // Read as a plain C string, the field would end at the first zero and only the label would be
    // compared, so the length is taken from picker.filter.
    EXPECT_EQ(std::string(picker.spec.dialog_filter, picker.filter.size()), expected);
    EXPECT_STREQ(picker.spec.display_name, "Tiles");
    EXPECT_STREQ(picker.spec.dialog_title, "Select Tiles");
    EXPECT_STREQ(picker.spec.remember_file, "");
    EXPECT_EQ(picker.spec.expected_size, 123u);
    EXPECT_STREQ(picker.spec.expected_sha1, kSha);
    // The required file is identified by size and SHA-1, and the CRC field stays 0.
    EXPECT_EQ(picker.spec.expected_crc32, 0u);
    EXPECT_EQ(picker.spec.require_match, 1);
    EXPECT_EQ(picker.spec.remember_choice, 0);
}

TEST(ModValidation, OptionValues) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The options share the default "false" and the choices a and b whatever their type, so the
    // type alone decides which rule a value meets.
    auto option = [](mods::OptionType type, int64_t min, int64_t max, int64_t step) {
        return mods::Option{"f", "o", "Zoom", "", "", type, "false", min, max, step, {{"a", "A"}, {"b", "B"}}};
    };
    struct Case {
        mods::Option option;
        std::string value;
        std::string error;  // empty: accepted
    };
    const mods::Option boolean = option(mods::OptionType::boolean, 0, 1, 1);
    const mods::Option choice = option(mods::OptionType::choice, 0, 1, 1);
    // The range 0 to 10 in steps of 5 allows 0, 5 and 10. The value 3 lies inside the range but
    // off the steps, and text that is no whole number gets the same message.
    const mods::Option by5 = option(mods::OptionType::integer, 0, 10, 5);
    // A step of 0 must refuse even the minimum. Using it as a divisor would be undefined
    // behaviour, so it has to be caught first.
    const mods::Option step0 = option(mods::OptionType::integer, 0, 10, 0);
    // The distance from the minimum to the maximum is 2^64 - 1, which does not fit in int64_t, so
    // a signed subtraction would overflow. It is a multiple of 3, so the maximum is accepted,
    // while the minimum plus 1 is off the steps.
    const mods::Option whole = option(mods::OptionType::integer, kMin, kMax, 3);
    // One step up from the minimum gives -1, which is accepted. Two steps cover 2^64 - 2, one
    // short of the maximum, so the maximum is refused.
    const mods::Option huge_step = option(mods::OptionType::integer, kMin, kMax, kMax);
    const std::string range = "Zoom is outside its allowed range";
    const std::vector<Case> cases = {
        {boolean, "true", ""},
        {boolean, "false", ""},
        {boolean, "TRUE", "Zoom must be true or false"},
        {boolean, " true", "Zoom must be true or false"},
        {boolean, "1", "Zoom must be true or false"},
        {choice, "b", ""},
        {choice, "B", "Zoom has an unknown choice"},
        {by5, "0", ""},
        {by5, "5", ""},
        {by5, "10", ""},
        {by5, "3", range},
        {by5, "11", range},
        {by5, "-5", range},
        {by5, "7.0", range},
        {by5, "", range},
        {step0, "0", range},
        {step0, "5", range},
        {whole, "9223372036854775807", ""},
        {whole, "-9223372036854775808", ""},
        {whole, "-9223372036854775807", range},
        {huge_step, "-1", ""},
        {huge_step, "9223372036854775807", range},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(mods::validate_option_value(c.option, c.value, &error), c.error.empty()) << c.value;
        // Accepted values must leave the error text empty, too.
        EXPECT_EQ(error, c.error) << c.value;
    }
}

TEST(ModValidation, OptionValueFromSelectionOrDefault) {
    mods::Runtime runtime = runtime_with({package("p", {feature("f", false)})});
    mods::Package& p = runtime.packages["p"]["1.0.0"];
    const mods::Option o{"f", "o", "O", "", "", mods::OptionType::integer, "3", 0, 9, 1, {}};
    // Nothing has been selected yet, so the option's own default is returned. The feature is
    // disabled, which does not matter for the look-up.
    EXPECT_EQ(mods::option_value(runtime, p, p.features[0], o), "3");
    runtime.selection["p"].features["f"].values["o"] = "7";
    EXPECT_EQ(mods::option_value(runtime, p, p.features[0], o), "7");
}

// Inherits only for the scratch folder and write(); the separate name makes it a test suite of its
// own.
class CappedRead : public RequiredAssets {};

TEST_F(CappedRead, LimitIsTheLargestReadableSize) {
    const std::string at_limit = write("limit.bin", "");
    // Growing the file by resizing avoids building its content in memory first; the added bytes
    // read as zeros.
    fs::resize_file(at_limit, mods::kMaxReadBytes);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(mods::read_file(at_limit, bytes, &error)) << error;
    EXPECT_EQ(bytes.size(), mods::kMaxReadBytes);
    // Marker content for the refused read, which must leave the caller's buffer as it was.
    bytes = {1, 2, 3};
    // A single byte over the limit, so the boundary is pinned from both sides.
    fs::resize_file(at_limit, mods::kMaxReadBytes + 1);
    EXPECT_FALSE(mods::read_file(at_limit, bytes, &error));
    EXPECT_EQ(error, "archive is too large");
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CappedRead, EmptyAndMissingFiles) {
    // Starts non-empty, so an empty file has to clear the buffer and not merely report success.
    std::vector<uint8_t> bytes = {9};
    std::string error;
    EXPECT_TRUE(mods::read_file(write("empty.bin", ""), bytes, &error));
    EXPECT_TRUE(bytes.empty());
    const std::string missing = dir_.file("missing.bin");
    EXPECT_FALSE(mods::read_file(missing, bytes, &error));
    EXPECT_EQ(error, "cannot open " + missing);
}

// The runtime is the process's own, so each test leaves it as it found it.
class CommittedValues : public ::testing::Test {
protected:
    // Runs even after a failed assertion in the test body, so values left in the shared runtime
    // cannot leak into the next test.
    void TearDown() override { mods::state() = mods::Runtime{}; }
};

TEST_F(CommittedValues, PluginsSeeOnlyWhatWasCommitted) {
    mods::Runtime& runtime = mods::state();
    // The pending selection says "7" and the committed value below says "5", so the answer shows
    // which of the two was consulted. Until something is committed, the look-ups return null.
    runtime.selection["p"].features["f"].values["o"] = "7";
    runtime.selection["p"].asset_paths["tiles"] = "/tmp/tiles.bin";
    EXPECT_EQ(gba_mod_option_value("p", "f", "o"), nullptr);
    EXPECT_EQ(gba_mod_required_asset_path("p", "tiles"), nullptr);
    runtime.active_option_values["p"]["f"]["o"] = "5";
    runtime.active_asset_paths["p"]["tiles"] = "/data/tiles.bin";
    EXPECT_STREQ(gba_mod_option_value("p", "f", "o"), "5");
    EXPECT_STREQ(gba_mod_required_asset_path("p", "tiles"), "/data/tiles.bin");
    EXPECT_STREQ(kelvarune::mod_runtime_required_asset_path("p", "tiles"), "/data/tiles.bin");
    // An unknown feature and a null argument in any position give a null result, so callers must
    // test the pointer before using it.
    EXPECT_EQ(gba_mod_option_value("p", "g", "o"), nullptr);
    EXPECT_EQ(gba_mod_option_value(nullptr, "f", "o"), nullptr);
    EXPECT_EQ(gba_mod_option_value("p", nullptr, "o"), nullptr);
    EXPECT_EQ(gba_mod_option_value("p", "f", nullptr), nullptr);
    EXPECT_EQ(gba_mod_required_asset_path("p", nullptr), nullptr);
    EXPECT_EQ(gba_mod_required_asset_path(nullptr, "tiles"), nullptr);
}

TEST_F(CommittedValues, RefreshStoresTheValidation) {
    // Replaces the whole process-wide runtime. The absent plugin is its only problem, which
    // accounts for the single finding expected below.
    mods::state() = runtime_with({package("p", {feature("f", true, {kUnregistered})})});
    mods::refresh_validation();
    EXPECT_FALSE(mods::state().validation.ok);
    EXPECT_EQ(mods::state().validation.diagnostics.size(), 1u);
}

}  // namespace
