// The launcher's BIOS verdict and the user's choice of a BIOS, and the questions that enable Play,
// the setup wizard's Finish and the BIOS regeneration. Sidecar files land in a scratch folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/sha1.h"
#include "launcher/gba_launcher_config.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/seam/launcher_seam.h"
#include "model_fixture.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using model_test::gba_model;

// A host check that judges by the file name: "good" passes, "prep" is genuine but needs
// preparing, "bad" is refused with a reason and "mute" without one; "norun" does not run.
int check_by_name(const char* path, RecompLauncherCBiosVerify* out) {
    // The words are looked for one after another and do not exclude each other. The search
    // respects letter case, so "/BIOS/Good.bin" matches none of them and out stays as the caller
    // prepared it: not ok and without a message.
    const std::string p = path;
    // Returning 0 means that the check itself did not run, which differs from refusing the file.
    // The model then shows its own failure text, and a request asks the user instead of rejecting.
    if (p.find("norun") != std::string::npos) return 0;
    const auto say = [out](const char* text) { std::snprintf(out->message, sizeof out->message, "%s", text); };
    // Only the message is set and ok stays 0, so clearing the path under this check leaves the
    // BIOS unverified.
    if (p.empty()) say("choose a BIOS");
    if (p.find("good") != std::string::npos) out->ok = 1, say("good image");
    // No message comes with this verdict, so the text seen after a request for such a file is the
    // model's own.
    if (p.find("prep") != std::string::npos) out->ok = 1, out->needs_prepare = 1;
    if (p.find("bad") != std::string::npos) say("bad image");
    if (p.find("info") != std::string::npos) out->ok = 1, out->info = 1;
    if (p.find("free") != std::string::npos) out->not_required = 1;
    return 1;
}

class InScratch : public testing::Test {
protected:
    // Runs after the members are built, so exe_ already has its folder.
    InScratch() { lm_set_exe_dir(exe_.path().c_str()); }
    ~InScratch() override {
        // The executable folder and the BIOS digest are held outside the fixture, so both are
        // reset here and the next test does not inherit them.
        lm_set_exe_dir(nullptr);
        kelvarune_seam::set_retail_bios_sha1_for_tests("");
    }
    kvtest::ScratchDir work_;
    kvtest::ScratchDir exe_;
    // Declared last on purpose: it is built after work_, whose path it takes, and destroyed before
    // work_ is. Relative sidecar names such as bios.cfg therefore land in work_ during the test.
    kvtest::WorkingDir cwd_{work_.path()};
};

// Check, current path and wizard flag describe the model before the request. The fields after the
// requested path are what the request has to leave behind.
struct Request {
    const char* name;
    RecompLauncherCBiosCheck check;
    const char* current;
    uint8_t setup_active;
    const char* requested;
    // Afterwards:
    const char* bios_path;
    uint8_t ok;
    const char* message;
    uint8_t rejected;
    uint8_t confirm_open;
    const char* pending;
    uint8_t swap_saved;
    const char* previous;
    const char* bios_cfg;  // "-": not written by the request
};

void PrintTo(const Request& r, std::ostream* os) { *os << r.name; }

// InScratch already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BiosRequest : public InScratch, public testing::WithParamInterface<Request> {};

TEST_P(BiosRequest, AcceptsRefusesOrHoldsTheChoice) {
    const Request& r = GetParam();
    auto m = gba_model();
    // The check and the wizard flag come before the starting path, because setting the path runs
    // the check at once. The case same_path_does_nothing relies on that: its "bad image" comes
    // from the setup and not from the request.
    m->bios_check = r.check;
    m->setup_active = r.setup_active;
    launcher_model_set_bios_path(m.get(), r.current);
    // A marker written after the starting path is set, so whatever replaces it comes from the
    // request alone.
    work_.write("bios.cfg", "-");
    launcher_model_request_bios_path(m.get(), r.requested);
    EXPECT_STREQ(m->settings.bios_path, r.bios_path);
    EXPECT_EQ(m->bios_ok, r.ok);
    EXPECT_STREQ(m->bios_message, r.message);
    EXPECT_EQ(m->bios_rejected, r.rejected);
    EXPECT_EQ(m->bios_confirm_open, r.confirm_open);
    EXPECT_STREQ(m->bios_pending_path, r.pending);
    EXPECT_EQ(m->bios_swap_saved, r.swap_saved);
    EXPECT_STREQ(m->bios_previous_path, r.previous);
    // Tells three outcomes apart: the marker is still there, the file holds the new path and a
    // newline, or the file is gone.
    EXPECT_EQ(work_.exists("bios.cfg") ? work_.read("bios.cfg") : "(deleted)", r.bios_cfg);
}

constexpr char kNotInBuild[] =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

// A passing file is stored and written to bios.cfg, and a refused one leaves path and verdict
// alone and raises the rejected flag. A file that needs preparing depends on the wizard flag.
// Outside the wizard it waits in the pending path with the confirmation open, and the old BIOS
// stays. Inside, it becomes the current path at once and the old one moves to the previous path.
// Neither touches bios.cfg, so a choice that is not final is not remembered.
INSTANTIATE_TEST_SUITE_P(
    Launcher, BiosRequest,
    testing::Values(
        Request{"accepted", check_by_name, "", 0, "/bios/good.bin", "/bios/good.bin", 1, "good image", 0, 0, "", 0, "",
                "/bios/good.bin\n"},
        Request{"same_path_does_nothing", check_by_name, "/bios/bad.bin", 0, "/bios/bad.bin", "/bios/bad.bin", 0,
                "bad image", 0, 0, "", 0, "", "-"},
        // File names on this platform differ by letter case.
        Request{"other_case_is_another_file", check_by_name, "/bios/good.bin", 0, "/BIOS/Good.bin", "/bios/good.bin",
                1, "That file is not a usable BIOS.", 1, 0, "", 0, "", "-"},
        Request{"refused_keeps_the_old_bios", check_by_name, "/bios/good.bin", 0, "/bios/bad.bin", "/bios/good.bin", 1,
                "bad image", 1, 0, "", 0, "", "-"},
        Request{"refused_without_reason", check_by_name, "/bios/good.bin", 0, "/bios/mute.bin", "/bios/good.bin", 1,
                "That file is not a usable BIOS.", 1, 0, "", 0, "", "-"},
        Request{"check_did_not_run_asks", check_by_name, "/bios/good.bin", 0, "/bios/norun.bin", "/bios/good.bin", 1,
                "BIOS verification failed.", 0, 1, "/bios/norun.bin", 0, "", "-"},
        Request{"needs_prepare_asks", check_by_name, "/bios/good.bin", 0, "/bios/prep.bin", "/bios/good.bin", 1,
                kNotInBuild, 0, 1, "/bios/prep.bin", 0, "", "-"},
        Request{"needs_prepare_tried_in_the_wizard", check_by_name, "/bios/good.bin", 1, "/bios/prep.bin",
                "/bios/prep.bin", 1, kNotInBuild, 0, 0, "/bios/prep.bin", 1, "/bios/good.bin", "-"},
        Request{"empty_clears", check_by_name, "/bios/good.bin", 0, "", "", 0, "choose a BIOS", 0, 0, "", 0, "",
                "(deleted)"},
        Request{"without_check_a_path_is_taken", nullptr, "", 0, "/bios/absent.bin", "/bios/absent.bin", 0,
                "BIOS file not found.", 0, 0, "", 0, "", "/bios/absent.bin\n"},
        Request{"without_check_empty_is_openbios", nullptr, "/bios/absent.bin", 0, nullptr, "", 1, "Using OpenBIOS.",
                0, 0, "", 0, "", "(deleted)"}),
    [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

TEST_F(InScratch, ARelativeChoiceIsStoredAbsolute) {
    auto m = gba_model();
    m->bios_check = check_by_name;
    // The working directory is work_, so the relative name is joined to that folder. The joined
    // path still contains "good" and passes the check.
    launcher_model_request_bios_path(m.get(), "good.bin");
    EXPECT_EQ(m->settings.bios_path, work_.path() + "/good.bin");
    // A path whose absolute form would not fit the host's buffer is kept as given.
    const std::string long_name = std::string(300, 'x') + "good.bin";
    // The name still ends in good.bin, so the check accepts it and the outcome depends on the
    // path's length alone.
    launcher_model_request_bios_path(m.get(), long_name.c_str());
    EXPECT_EQ(m->settings.bios_path, long_name);
}

TEST_F(InScratch, ATrialInTheWizardIsForgottenBySettingAPath) {
    auto m = gba_model();
    m->bios_check = check_by_name;
    // With the wizard active, files that need preparing are tried at once and not held for
    // confirmation.
    m->setup_active = 1;
    launcher_model_set_bios_path(m.get(), "/bios/good.bin");
    launcher_model_request_bios_path(m.get(), "/bios/prep.bin");
    launcher_model_request_bios_path(m.get(), "/bios/prep2.bin");
    EXPECT_STREQ(m->bios_previous_path, "/bios/good.bin");  // the first BIOS, not the first trial
    // Setting a path directly ends the trial even though it names the same BIOS that was saved:
    // the flag, the previous path and the pending path are all cleared.
    launcher_model_set_bios_path(m.get(), "/bios/good.bin");
    EXPECT_EQ(m->bios_swap_saved, 0);
    EXPECT_STREQ(m->bios_previous_path, "");
    EXPECT_STREQ(m->bios_pending_path, "");
}

TEST_F(InScratch, CancellingTheConfirmationRechecksAndMayReopenTheWizard) {
    auto m = gba_model();
    m->bios_check = check_by_name;
    launcher_model_set_bios_path(m.get(), "/bios/good.bin");
    // Outside the wizard this opens the confirmation and leaves good.bin as the stored path.
    launcher_model_request_bios_path(m.get(), "/bios/prep.bin");
    ASSERT_EQ(m->bios_confirm_open, 1);
    // Marks the confirmation as opened from the wizard. Cancelling reads the mark to set
    // setup_active again and then clears it, so a later cancel does not reopen the wizard.
    m->bios_confirm_from_setup = 1;
    launcher_model_bios_confirm_cancel(m.get());
    EXPECT_EQ(m->bios_confirm_open, 0);
    EXPECT_STREQ(m->bios_pending_path, "");
    EXPECT_EQ(m->setup_active, 1);
    EXPECT_EQ(m->bios_confirm_from_setup, 0);
    // The request had replaced this text by its own notice, so its return shows that the stored
    // path was checked again.
    EXPECT_STREQ(m->bios_message, "good image");
}

// The name is followed by the model's inputs, then by the verdict fields expected after one
// refresh.
struct Status {
    const char* name;
    uint8_t bios_used;
    RecompLauncherCBiosCheck check;
    const char* path;
    const char* bios_name;
    // Afterwards:
    uint8_t ok;
    uint8_t info;
    uint8_t needs_prepare;
    uint8_t not_required;
    const char* message;
};

void PrintTo(const Status& s, std::ostream* os) { *os << s.name; }

class BiosStatus : public testing::TestWithParam<Status> {};

TEST_P(BiosStatus, FollowsTheCheck) {
    const Status& s = GetParam();
    auto m = gba_model();
    m->bios_used = s.bios_used;
    m->bios_check = s.check;
    m->bios_name = s.bios_name;
    // Written straight into the settings and not through launcher_model_set_bios_path, so the
    // refresh below is what produces the verdict.
    launcher_text_set(m->settings.bios_path, s.path);
    // Starts raised to show that a refresh clears an earlier refusal.
    m->bios_rejected = 1;
    launcher_model_refresh_bios_status(m.get());
    EXPECT_EQ(m->bios_ok, s.ok);
    EXPECT_EQ(m->bios_info, s.info);
    EXPECT_EQ(m->bios_needs_prepare, s.needs_prepare);
    EXPECT_EQ(m->bios_not_required, s.not_required);
    EXPECT_STREQ(m->bios_message, s.message);
    EXPECT_EQ(m->bios_rejected, 0);
}

// A console without a BIOS counts as ok even with bad.bin selected, and a file that is not
// required is raised to ok although the check left ok at 0. With no path, needs_prepare is dropped
// even if the check reports it. The text "Using OpenBIOS." then fills an empty message unless a
// BIOS name is configured. The lambdas return the 1 they assign, which also says that the check
// ran.
INSTANTIATE_TEST_SUITE_P(
    Launcher, BiosStatus,
    testing::Values(Status{"no_bios_used", 0, check_by_name, "/bios/bad.bin", nullptr, 1, 0, 0, 0, ""},
                    Status{"did_not_run", 1, check_by_name, "/bios/norun.bin", nullptr, 0, 0, 0, 0,
                           "BIOS verification failed."},
                    Status{"info_word", 1, check_by_name, "/bios/info.bin", nullptr, 1, 1, 0, 0, ""},
                    Status{"not_required_counts_as_ok", 1, check_by_name, "/bios/free.bin", nullptr, 1, 0, 0, 1, ""},
                    Status{"needs_prepare", 1, check_by_name, "/bios/prep.bin", nullptr, 1, 0, 1, 0, ""},
                    Status{"no_path_never_needs_prepare", 1,
                           [](const char*, RecompLauncherCBiosVerify* out) { return out->ok = out->needs_prepare = 1; },
                           "", nullptr, 1, 0, 0, 0, "Using OpenBIOS."},
                    Status{"no_path_named_bios_keeps_silence", 1,
                           [](const char*, RecompLauncherCBiosVerify* out) { return out->ok = 1; }, "", "SCPH1001", 1,
                           0, 0, 0, ""},
                    Status{"gba_check_without_path", 1, kelvarune_seam::verify_retail_gba_bios, "", nullptr, 0, 0, 0,
                           0, "Retail Game Boy Advance BIOS required (16 KB)."}),
    [](const testing::TestParamInfo<Status>& info) { return std::string(info.param.name); });

// The check is a plain function pointer and cannot capture, so what it received is recorded here.
std::string g_media_seen;
int media_check(void* user, const char* bios, const char* media, RecompLauncherCBiosVerify* out) {
    // Joins user pointer, BIOS path and media path with bars, so one comparison covers the three
    // arguments and their order.
    g_media_seen = std::string(static_cast<const char*>(user)) + "|" + bios + "|" + media;
    out->ok = 1;
    return 1;
}

TEST(BiosStatusMedia, TheMediaAwareCheckIsPreferredAndRerunWithTheMedia) {
    auto m = gba_model();
    // Set as well and bound to refuse bad.bin, so the ok of 1 below proves that the media-aware
    // check was used in its place.
    m->bios_check = check_by_name;
    m->bios_check_media = media_check;
    static char user[] = "host";
    m->bios_check_user = user;
    launcher_text_set(m->settings.bios_path, "/bios/bad.bin");
    launcher_model_refresh_bios_status(m.get());
    // Nothing follows the last bar because no media has been chosen yet.
    EXPECT_EQ(g_media_seen, "host|/bios/bad.bin|");
    EXPECT_EQ(m->bios_ok, 1);
    // Choosing a ROM runs the BIOS check again, since its verdict may depend on the media.
    launcher_model_set_rom(m.get(), "/roms/game.gba");
    EXPECT_EQ(g_media_seen, "host|/bios/bad.bin|/roms/game.gba");
}

// --- Play ---

constexpr size_t kBiosSize = 16384;

// This program's launcher on a guest program of the project, with its digest given as the
// expected one and a synthetic BIOS standing in for the retail image.
class Play : public InScratch {
protected:
    void SetUp() override {
        const std::vector<uint8_t> rom = kvtest::read_bytes(rom_path_);
        if (rom.empty()) GTEST_SKIP() << "guest program missing: " << rom_path_;
        // Computed from the file itself, so the expected digest stays right when the guest program
        // is rebuilt.
        digest_ = gba::sha1(rom.data(), rom.size()).hex();
        const std::string bios(kBiosSize, '\x5B');
        // Makes the check accept exactly these 16384 bytes. It has to happen before open(), whose
        // model verifies the BIOS while it is initialised; the InScratch destructor undoes it.
        kelvarune_seam::set_retail_bios_sha1_for_tests(gba::sha1(bios.data(), bios.size()).hex());
        launcher_text_set(settings_.bios_path, work_.write("gba_bios.bin", bios).c_str());
    }

    // Every call builds a new model from the same settings and ROM, so two models in one test
    // differ only in the digest they expect.
    std::unique_ptr<LauncherModel> open(const char* expected_digest) {
        kelvarune::RunOptions options{};
        options.title = "Thornvale";
        options.expected_rom_sha1 = expected_digest;
        options.region = "USA";
        const kelvarune::launcher::GbaLauncherConfig config(options, {});
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), &settings_, &config.record(), rom_path_.c_str());
        return m;
    }

    const std::string rom_path_ = kvtest::guest("bios_calls");
    std::string digest_;
    RecompLauncherCSettings settings_{};
};

TEST_F(Play, NeedsTheExpectedRomAndAVerifiedBios) {
    auto m = open(digest_.c_str());
    EXPECT_EQ(m->rom_sha1_ok, 1);
    EXPECT_EQ(m->bios_ok, 1);
    EXPECT_STREQ(m->bios_message, "Retail Game Boy Advance BIOS verified (16 KB).");
    EXPECT_EQ(launcher_model_can_launch(m.get()), 1);

    // A well-formed digest that is not the ROM's. The BIOS setup is the same as before, so the ROM
    // alone turns Play off.
    auto other = open("0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(other->rom_sha1_ok, 0);
    EXPECT_EQ(launcher_model_can_launch(other.get()), 0);
}

TEST_F(Play, ClearingTheBiosDisablesPlay) {
    auto m = open(digest_.c_str());
    // Unlike a model without a check, this one has no OpenBIOS fallback for an empty path: the GBA
    // check reports the BIOS as required.
    launcher_model_request_bios_path(m.get(), "");
    EXPECT_STREQ(m->bios_message, "Retail Game Boy Advance BIOS required (16 KB).");
    EXPECT_EQ(launcher_model_bios_missing(m.get()), 1);
    EXPECT_EQ(launcher_model_can_launch(m.get()), 0);
}

TEST_F(Play, ABiosThatFailsTheCheckIsRefused) {
    auto m = open(digest_.c_str());
    // The size is right and only the contents differ, so the refusal has to come from the digest.
    const std::string other = work_.write("other.bin", std::string(kBiosSize, '\x11'));
    launcher_model_request_bios_path(m.get(), other.c_str());
    EXPECT_EQ(m->bios_rejected, 1);
    EXPECT_EQ(m->settings.bios_path, work_.path() + "/gba_bios.bin");
    // rfind with start 0 matches only at the beginning, which makes this a prefix test; the rest
    // of the message is left open.
    EXPECT_EQ(std::string(m->bios_message).rfind("BIOS SHA-1 mismatch: got ", 0), 0u) << m->bios_message;
    // The refused file never replaced the verified one, so Play stays available.
    EXPECT_EQ(launcher_model_can_launch(m.get()), 1);
}

// change is a plain function pointer, which the lambdas below convert to because they capture
// nothing.
struct Gate {
    const char* name;
    void (*change)(LauncherModel&);
    int can_launch;
};

void PrintTo(const Gate& g, std::ostream* os) { *os << g.name; }

class PlayGate : public Play, public testing::WithParamInterface<Gate> {};

TEST_P(PlayGate, EveryConditionHolds) {
    // The model starts ready to launch, so a 0 in a case comes from the change it makes.
    auto m = open(digest_.c_str());
    GetParam().change(*m);
    EXPECT_EQ(launcher_model_can_launch(m.get()), GetParam().can_launch);
}

// An enabled patch blocks Play until a path is set. An expected CRC-32 has to match in addition to
// the SHA-1, so the correct digest alone does not help. A disc profile ignores the SHA-1 result
// and goes by the disc verdict: 2 passes although rom_sha1_ok is 0, and 3 is refused although
// rom_sha1_ok is still 1.
INSTANTIATE_TEST_SUITE_P(
    Launcher, PlayGate,
    testing::Values(
        Gate{"ready", [](LauncherModel&) {}, 1},
        Gate{"job_running", [](LauncherModel& m) { m.job_running = 1; }, 0},
        Gate{"no_media", [](LauncherModel& m) { launcher_model_set_rom(&m, ""); }, 0},
        Gate{"unreadable_media", [](LauncherModel& m) { launcher_model_set_rom(&m, "/roms/gone.gba"); }, 0},
        Gate{"bios_not_verified", [](LauncherModel& m) { m.bios_ok = 0; }, 0},
        Gate{"bios_unused", [](LauncherModel& m) { m.bios_ok = 0, m.bios_used = 0; }, 1},
        Gate{"patch_enabled_without_path",
             [](LauncherModel& m) { m.rom_patch_offered = m.settings.rom_patch_enabled = 1; }, 0},
        Gate{"patch_enabled_with_path",
             [](LauncherModel& m) {
                 m.rom_patch_offered = m.settings.rom_patch_enabled = 1;
                 launcher_text_set(m.settings.rom_patch_path, "/p.ips");
             },
             1},
        Gate{"crc_also_expected_and_missed", [](LauncherModel& m) { m.expected_crc32_set = 1; }, 0},
        Gate{"disc_profile_judges_the_verdict",
             [](LauncherModel& m) { m.profile = &kSystemProfilePsx, m.rom_sha1_ok = 0, m.disc_identity.verdict = 2; },
             1},
        Gate{"disc_profile_refused",
             [](LauncherModel& m) { m.profile = &kSystemProfilePsx, m.disc_identity.verdict = 3; }, 0}),
    [](const testing::TestParamInfo<Gate>& info) { return std::string(info.param.name); });

// blocks is 1 when the prompt has to take the place of Play.
struct Blocks {
    const char* name;
    void (*change)(LauncherModel&);
    int blocks;
};

void PrintTo(const Blocks& b, std::ostream* os) { *os << b.name; }

class BlocksPlay : public testing::TestWithParam<Blocks> {};

// The Play-time prompt replaces Play only for readable media and a chosen BIOS that cannot serve.
TEST_P(BlocksPlay, OnlyForAChosenBiosThatCannotServe) {
    auto m = gba_model();
    m->media_chosen = 1;
    // The size text doubles as the sign of readable media; the unreadable case sets it to "--".
    launcher_text_set(m->rom_size_text, "1.00 MB (8 Mbit)");
    launcher_text_set(m->settings.bios_path, "/bios/x.bin");
    GetParam().change(*m);
    EXPECT_EQ(launcher_model_bios_blocks_play(m.get()), GetParam().blocks);
}

// A verified BIOS still blocks while it needs preparing. Without a path there is no chosen BIOS to
// complain about, and a configured BIOS name also suppresses the prompt. On a disc profile the
// size text is not enough: with the verdict still unset the prompt stays away, and with verdict 1
// it appears.
INSTANTIATE_TEST_SUITE_P(
    Launcher, BlocksPlay,
    testing::Values(Blocks{"unverified", [](LauncherModel&) {}, 1},
                    Blocks{"verified", [](LauncherModel& m) { m.bios_ok = 1; }, 0},
                    Blocks{"needs_prepare", [](LauncherModel& m) { m.bios_ok = m.bios_needs_prepare = 1; }, 1},
                    Blocks{"named_bios", [](LauncherModel& m) { m.bios_name = "SCPH1001"; }, 0},
                    Blocks{"no_bios_path", [](LauncherModel& m) { m.settings.bios_path[0] = '\0'; }, 0},
                    Blocks{"unreadable_media", [](LauncherModel& m) { launcher_text_set(m.rom_size_text, "--"); }, 0},
                    Blocks{"job_running", [](LauncherModel& m) { m.job_running = 1; }, 0},
                    Blocks{"bios_unused", [](LauncherModel& m) { m.bios_used = 0; }, 0},
                    Blocks{"disc_not_verified", [](LauncherModel& m) { m.profile = &kSystemProfilePsx; }, 0},
                    Blocks{"disc_verified",
                           [](LauncherModel& m) { m.profile = &kSystemProfilePsx, m.disc_identity.verdict = 1; }, 1}),
    [](const testing::TestParamInfo<Blocks>& info) { return std::string(info.param.name); });

TEST_F(InScratch, ThePlayPromptCanSwitchToOpenBios) {
    auto m = gba_model();
    launcher_model_set_bios_path(m.get(), "/bios/absent.bin");
    launcher_model_bios_play_prompt(m.get());
    EXPECT_EQ(m->bios_play_prompt_open, 1);
    // Closes the prompt and clears the path, and the verdict is taken again: the message already
    // speaks of OpenBIOS without a separate refresh.
    launcher_model_bios_play_use_openbios(m.get());
    EXPECT_EQ(m->bios_play_prompt_open, 0);
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_STREQ(m->bios_message, "Using OpenBIOS.");
}

// --- Setup wizard ---

int prepare_disc(const char*, char*, char*) { return 1; }
// Does no work of its own; the cases below depend on whether the model has such a callback.
int prepare_bios(const char*, char*, RecompLauncherCJobProgress, void*) { return 1; }

// Finishing and regenerating the BIOS are separate questions with different conditions, so each
// case states both answers.
struct Setup {
    const char* name;
    void (*change)(LauncherModel&);
    int can_finish;
    const char* regen_blocker;  // null: none
};

void PrintTo(const Setup& s, std::ostream* os) { *os << s.name; }

class SetupGate : public InScratch, public testing::WithParamInterface<Setup> {};

// A disc console's wizard with its one disc verified and a BIOS that still needs preparing.
TEST_P(SetupGate, FinishAndRegeneration) {
    auto m = gba_model();
    m->profile = &kSystemProfilePsx;
    m->setup_mode = m->setup_active = 1;
    m->prepare_disc = prepare_disc;
    m->media_chosen = 1;
    launcher_text_set(m->media_path, "/discs/game.cue");
    launcher_text_set(m->rom_size_text, "0.10 MB (0 Mbit)");
    // Together with the lines around it this makes a state where Finish is allowed and
    // regeneration has no blocker, so each case shows the effect of its own change.
    m->disc_identity.verdict = 1;
    m->bios_ok = m->bios_needs_prepare = 1;
    launcher_text_set(m->settings.bios_path, "/bios/prep.bin");
    // A text to watch: a successful finish clears it and a refused one has to leave it alone.
    launcher_text_set(m->job_status, "status");
    GetParam().change(*m);
    EXPECT_EQ(launcher_model_can_finish_setup(m.get()), GetParam().can_finish);
    const char* blocker = launcher_model_setup_bios_regen_blocker(m.get());
    // Null means that regeneration may start; both sides turn it into "(none)" so that a mismatch
    // prints readable text.
    EXPECT_STREQ(blocker ? blocker : "(none)", GetParam().regen_blocker ? GetParam().regen_blocker : "(none)");
    // Called after the two questions because it changes the model. Its result has to agree with
    // launcher_model_can_finish_setup, and the wizard closes only when it succeeds.
    EXPECT_EQ(launcher_model_finish_setup(m.get()), GetParam().can_finish);
    EXPECT_EQ(m->setup_active, GetParam().can_finish ? 0 : 1);
    EXPECT_STREQ(m->job_status, GetParam().can_finish ? "" : "status");
}

// The two answers often part ways. Without the generate callback, or with chosen media that cannot
// be read, the wizard can finish while regeneration is blocked. An unusable BIOS or sources not
// yet prepared stop Finish and leave regeneration free. A running job, missing media and a refused
// disc stop both. A BIOS that needs no preparing reports no blocker either, so null does not mean
// that there is work to do.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SetupGate,
    testing::Values(
        Setup{"ready", [](LauncherModel&) {}, 1, nullptr},
        Setup{"job_running", [](LauncherModel& m) { m.job_running = 1; }, 0, "Wait for the current job to finish"},
        Setup{"bios_prepare_offered", [](LauncherModel& m) { m.bios_prepare = prepare_bios, m.job_running = 0; }, 1,
              nullptr},
        Setup{"no_generate", [](LauncherModel& m) { m.prepare_disc = nullptr; }, 1,
              "Generate is unavailable (project/SDK not found)"},
        Setup{"no_media",
              [](LauncherModel& m) { m.media_chosen = 0, launcher_text_set(m.rom_size_text, "--"); }, 0,
              "Select a disc image first"},
        Setup{"unreadable_media", [](LauncherModel& m) { launcher_text_set(m.rom_size_text, "--"); }, 1,
              "Select a disc image first"},
        Setup{"disc_refused", [](LauncherModel& m) { m.disc_identity.verdict = 3; }, 0, "Disc image not accepted"},
        Setup{"bios_unusable", [](LauncherModel& m) { m.bios_ok = 0; }, 0, nullptr},
        Setup{"sources_needed", [](LauncherModel& m) { m.setup_needs_sources = 1; }, 0, nullptr},
        Setup{"sources_prepared", [](LauncherModel& m) { m.setup_needs_sources = m.sources_prepared = 1; }, 1,
              nullptr},
        Setup{"netplay_needs_a_netplay_disc", [](LauncherModel& m) { m.netplay_enabled = 1; }, 0, nullptr},
        Setup{"bios_ready_needs_no_regeneration", [](LauncherModel& m) { m.bios_needs_prepare = 0; }, 1, nullptr}),
    [](const testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

TEST(SetupTexts, TheConfigurationsTextsElseTheBuiltInOnes) {
    auto m = gba_model();
    EXPECT_STREQ(launcher_model_bios_prepare_title(m.get()), "Prepare this BIOS");
    // A null model is accepted and gives the built-in text.
    EXPECT_STREQ(launcher_model_bios_prepare_button(nullptr), "Prepare BIOS");
    m->bios_prepare_title = "Compile";
    // An empty text counts as not configured, so the button falls back while the title set above
    // it is used.
    m->bios_prepare_button = "";
    EXPECT_STREQ(launcher_model_bios_prepare_title(m.get()), "Compile");
    EXPECT_STREQ(launcher_model_bios_prepare_button(m.get()), "Prepare BIOS");
    EXPECT_EQ(launcher_model_setup_media_confirm_only(m.get()), 0);
    m->setup_mode = 1;
    m->prepare_disc = prepare_disc;
    // Needs setup mode and the disc callback; the same question gave 0 before both were set, and
    // gives 0 again once sources are needed.
    EXPECT_EQ(launcher_model_setup_media_confirm_only(m.get()), 1);
    m->setup_needs_sources = 1;
    EXPECT_EQ(launcher_model_setup_media_confirm_only(m.get()), 0);
}

// can_advance is the answer expected after change has been applied to a model whose toolchain step
// is on.
struct Toolchain {
    const char* name;
    void (*change)(LauncherModel&);
    int can_advance;
};

void PrintTo(const Toolchain& t, std::ostream* os) { *os << t.name; }

class ToolchainGate : public testing::TestWithParam<Toolchain> {};

TEST_P(ToolchainGate, AdvancesWithAToolchainOrASourceForOne) {
    auto m = gba_model();
    // Turns the step on. Without it the model may always advance, as the case no_step shows even
    // with a job running.
    m->toolchain_step = 1;
    GetParam().change(*m);
    EXPECT_EQ(launcher_model_can_advance_toolchain(m.get()), GetParam().can_advance);
}

// With the step on, a ready toolchain, a chosen zip or the automatic download is enough by itself.
// A running job blocks even a ready toolchain, and so does an offered update until it is skipped.
INSTANTIATE_TEST_SUITE_P(
    Launcher, ToolchainGate,
    testing::Values(
        Toolchain{"no_step", [](LauncherModel& m) { m.toolchain_step = 0, m.job_running = 1; }, 1},
        Toolchain{"nothing_yet", [](LauncherModel&) {}, 0},
        Toolchain{"download", [](LauncherModel& m) { m.toolchain_auto_download = 1; }, 1},
        Toolchain{"zip", [](LauncherModel& m) { launcher_text_set(m.toolchain_zip_path, "/t.zip"); }, 1},
        Toolchain{"ready", [](LauncherModel& m) { m.toolchain_ready = 1; }, 1},
        Toolchain{"job_running", [](LauncherModel& m) { m.toolchain_ready = m.job_running = 1; }, 0},
        Toolchain{"update_pending", [](LauncherModel& m) { m.toolchain_ready = m.toolchain_update_available = 1; }, 0},
        Toolchain{"update_skipped",
                  [](LauncherModel& m) {
                      // Both flags are set before the skip, because skipping does nothing while no
                      // update is offered.
                      m.toolchain_ready = m.toolchain_update_available = 1;
                      launcher_model_skip_toolchain_update(&m);
                  },
                  1}),
    [](const testing::TestParamInfo<Toolchain>& info) { return std::string(info.param.name); });

TEST(ToolchainSkip, KeepsTheCurrentToolchainOnlyWhenAnUpdateIsOffered) {
    auto m = gba_model();
    m->toolchain_step = m->toolchain_ready = 1;
    // Left over from an earlier failure, to show that an accepted skip clears it.
    launcher_text_set(m->error_text, "old");
    // No update is offered yet, so this call must not record a skip that would silence a later
    // offer.
    launcher_model_skip_toolchain_update(m.get());
    EXPECT_EQ(m->toolchain_update_skipped, 0);
    m->toolchain_update_available = 1;
    launcher_model_skip_toolchain_update(m.get());
    EXPECT_EQ(m->toolchain_update_skipped, 1);
    // An accepted skip also moves the wizard on to its next step, so the caller does not have to
    // advance it.
    EXPECT_EQ(m->setup_step, 1);
    EXPECT_STREQ(m->job_status, "Keeping current toolchain \u2014 continue with BIOS and disc.");
    EXPECT_STREQ(m->error_text, "");
}

}  // namespace
