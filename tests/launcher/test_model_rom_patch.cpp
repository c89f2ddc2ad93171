// The model's ROM patch step: a verified ROM and an IPS patch become a checksum-verified copy in
// the content-addressed cache that Play hands over, and every refusal says why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/crc32.h"
#include "base/sha1.h"
#include "launcher/launcher_model_patch.h"
#include "launcher/launcher_text.h"
#include "model_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

// 64 bytes: ten of readable header and 54 of filler. The patch below is an IPS record with a
// three-byte offset of 0, a two-byte length of 3 and the data; its explicit size of 8 keeps the
// zero bytes that would otherwise end the string.
const std::string kRom = std::string("ROM-IMAGE-") + std::string(54, 'r');
// Replaces bytes 0..2 with "NEW".
const std::string kPatch = std::string("PATCH") + std::string("\0\0\0\0\3NEW", 8) + "EOF";

// Public, so that the case tables' set-up steps can reach the model and the files.
class RomPatch : public testing::Test {
public:
    // Builds the state of a ROM that has already been verified, with a patch on offer but not yet
    // selected. The refusal test calls this again for each case, so it has to rewrite the files
    // and replace the model completely.
    void SetUp() override {
        rom_path_ = dir_.write("game.gba", kRom);
        patch_path_ = dir_.write("fix.ips", kPatch);
        std::filesystem::create_directory(dir_.file("cache"));
        cache_ = dir_.file("cache");
        digest_ = gba::sha1(kRom.data(), kRom.size()).hex();
        // Points into digest_, which the line above may have reallocated, so it must be set again
        // on each call.
        expected_[0] = digest_.c_str();
        m_ = model_test::gba_model();
        m_->rom_patch_offered = 1;
        m_->rom_patch_cache_dir = cache_.c_str();
        m_->expected_sha1 = expected_;
        m_->expected_sha1_count = 1;
        m_->media_chosen = 1;
        // Set by hand, because no verification runs here; the digest itself is the real one of
        // kRom.
        m_->rom_sha1_ok = 1;
        launcher_text_set(m_->media_path, rom_path_.c_str());
        launcher_text_set(m_->rom_sha1_hex, digest_.c_str());
    }

    // The first three bytes are replaced and the other 61 kept, so the length does not change.
    std::string patched() const { return "NEW" + kRom.substr(3); }

    // The model holds pointers into these members, so it is declared last and destroyed before
    // them.
    kvtest::ScratchDir dir_;
    std::string rom_path_, patch_path_, cache_, digest_;
    const char* expected_[1] = {nullptr};
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(RomPatch, APreparedPatchIsCachedByContentAndHandedToPlay) {
    launcher_model_set_rom_patch(m_.get(), patch_path_.c_str());
    ASSERT_EQ(m_->settings.rom_patch_enabled, 1);
    ASSERT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1) << m_->rom_patch_status;
    const std::string out = patched();
    // The name joins the SHA-1 of the source and that of the patch, so the same pair always leads
    // to the same file and a change to either leads to another. The extension is the ROM's own.
    const std::string name = cache_ + "/" + digest_ + "-" + gba::sha1(kPatch.data(), kPatch.size()).hex() + ".gba";
    EXPECT_STREQ(m_->patched_rom_path, name.c_str());
    EXPECT_EQ(dir_.read("cache/" + std::filesystem::path(name).filename().string()), out);
    EXPECT_STREQ(launcher_model_effective_rom_path(m_.get()), name.c_str());
    EXPECT_STREQ(m_->settings.rom_patch_result_path, rom_path_.c_str()) << "rom.cfg keeps the unpatched ROM";
    // The digests in the settings describe the patched output, not the source or the patch.
    EXPECT_EQ(std::string(m_->settings.rom_patch_sha1), gba::sha1(out.data(), out.size()).hex());
    // Eight hexadecimal digits and the terminator.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", gba::crc32(out.data(), out.size()));
    EXPECT_STREQ(m_->settings.rom_patch_crc32, crc);
    EXPECT_STREQ(m_->rom_patch_status, "Patch prepared and checksum-verified.");
    ASSERT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1) << "preparing again rewrites the same file";
    EXPECT_STREQ(m_->patched_rom_path, name.c_str());
    // Nothing under the temporary name may remain beside the finished file.
    EXPECT_FALSE(dir_.exists("cache/" + std::filesystem::path(name).filename().string() + ".tmp"));
}

// Each row breaks one condition and names the status text it must produce. In all of them the
// patched path stays empty, so the effective path falls back to the ROM the user chose.
TEST_F(RomPatch, EachRefusalSaysWhyAndPreparesNothing) {
    struct Case {
        const char* what;
        void (*given)(RomPatch&);
        const char* status;
    };
    const Case cases[] = {
        {"an unverified ROM", [](RomPatch& t) { t.m_->rom_sha1_ok = 0; },
         "The source ROM must verify before applying a patch."},
        {"no cache folder", [](RomPatch& t) { t.m_->rom_patch_cache_dir = ""; },
         "Patch file or cache directory is unavailable."},
        {"a patch that is gone", [](RomPatch& t) { std::filesystem::remove(t.patch_path_); },
         "Could not read the source ROM or patch file."},
        {"a broken patch", [](RomPatch& t) { t.dir_.write("fix.ips", "PATCH\1\2"); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"another release", [](RomPatch& t) { t.m_->rom_patch_expected_sha1 = "0000000000000000000000000000000000000000"; },
         "This executable was built for a different patch release."},
        {"a cache folder that is a file", [](RomPatch& t) {
             // remove deletes a folder only when it is empty, so this relies on the earlier
             // refusals having left nothing in the cache. Keep this row last: SetUp cannot create
             // the folder again while a file has its name.
             std::filesystem::remove(t.cache_);
             t.dir_.write("cache", "x");
         },
         "Could not write the patched-ROM cache."},
    };
    for (const Case& c : cases) {
        SetUp();
        launcher_model_set_rom_patch(m_.get(), patch_path_.c_str());
        // Comes after the patch is selected, so the fault is met while preparing and not while
        // choosing the file.
        c.given(*this);
        EXPECT_EQ(launcher_model_prepare_rom_patch(m_.get()), 0) << c.what;
        EXPECT_STREQ(m_->rom_patch_status, c.status) << c.what;
        EXPECT_STREQ(m_->patched_rom_path, "") << c.what;
        EXPECT_STREQ(launcher_model_effective_rom_path(m_.get()), rom_path_.c_str()) << c.what;
    }
}

TEST_F(RomPatch, WithoutAPatchPlayTakesTheRomAndLongExtensionsCacheAsRom) {
    // Having no patch is a success: there is nothing to prepare, and the result path is the ROM
    // itself.
    EXPECT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1);
    EXPECT_STREQ(m_->settings.rom_patch_result_path, rom_path_.c_str());
    EXPECT_STREQ(launcher_model_effective_rom_path(m_.get()), rom_path_.c_str());

    // No patch path is set yet, so the toggle refuses to switch on and says what is needed.
    launcher_model_toggle_rom_patch(m_.get());
    EXPECT_STREQ(m_->rom_patch_status, "Select a patch file first.");
    EXPECT_EQ(m_->settings.rom_patch_enabled, 0);

    // The contents are the same, so the digest set up earlier still applies; only the extension
    // differs. One this long is not carried into the cache name, which ends in .rom instead.
    const std::string long_ext = dir_.write("game.averyverylongext", kRom);
    launcher_text_set(m_->media_path, long_ext.c_str());
    launcher_model_set_rom_patch(m_.get(), patch_path_.c_str());
    ASSERT_EQ(launcher_model_prepare_rom_patch(m_.get()), 1) << m_->rom_patch_status;
    EXPECT_EQ(std::string(m_->patched_rom_path).substr(std::strlen(m_->patched_rom_path) - 4), ".rom");

    launcher_model_toggle_rom_patch(m_.get());
    EXPECT_EQ(m_->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m_->patched_rom_path, "") << "turning the patch off forgets the prepared copy";
    // Turning the patch off keeps the selected path; clearing is what forgets it.
    launcher_model_clear_rom_patch(m_.get());
    EXPECT_STREQ(m_->settings.rom_patch_path, "");

    m_->rom_patch_offered = 0;
    launcher_model_set_rom_patch(m_.get(), patch_path_.c_str());
    EXPECT_STREQ(m_->settings.rom_patch_path, "") << "not offered: nothing changes";
}

// The MSU-1 patch is a one-time offer, separate from the cached patch: its output goes into the
// ROM's own folder with .msu1 before the extension, and the model's media path then moves to the
// new file.
TEST_F(RomPatch, TheMsu1PatchIsWrittenBesideTheRomOnce) {
    const std::string msu1 = dir_.write("msu1.ips", kPatch);
    m_->msu1_patch_path = msu1.c_str();
    launcher_model_apply_msu1_patch(m_.get());
    EXPECT_FALSE(dir_.exists("game.msu1.gba")) << "only while the offer is open";
    m_->msu1_patch_prompt = 1;
    // The capture has to surround only this call, and it must be collected before another one
    // starts.
    testing::internal::CaptureStderr();
    launcher_model_apply_msu1_patch(m_.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: wrote MSU-1 patched ROM: " + dir_.file("game.msu1.gba") + "\n");
    EXPECT_EQ(dir_.read("game.msu1.gba"), patched());
    EXPECT_EQ(m_->msu1_patch_handled, 1);
    EXPECT_STREQ(m_->media_path, dir_.file("game.msu1.gba").c_str());

    auto other = model_test::gba_model();
    other->msu1_patch_prompt = 1;
    // Declining also marks the offer as handled, just as accepting does, but leaves no prompt
    // open.
    launcher_model_skip_msu1_patch(other.get());
    EXPECT_EQ(other->msu1_patch_prompt, 0);
    EXPECT_EQ(other->msu1_patch_handled, 1);
}

}  // namespace
