// Building the launcher model when the window opens: this program's configuration gives the model
// kept in golden/model_init_gba.txt; settings out of range are repaired, the profile decides the
// players, and the initial media falls back along the remembered paths.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

#include "base/sha1.h"
#include "launcher/gba_launcher_config.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"
#include "launcher/seam/launcher_seam.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"

namespace {

// --- The dump: name=value per field ---

std::string value(const char* text) { return text ? text : "(null)"; }
// Unary plus promotes narrow types such as char, bool or int8_t to int before printing, so an
// int8_t of 65 comes out as 65 and not as the letter A. The enable_if keeps pointers out of this
// overload.
template <class T> std::enable_if_t<std::is_arithmetic_v<T>, std::string> value(T v) {
    std::ostringstream out;
    out << +v;
    return out.str();
}
// Addresses differ from run to run, so a pointer or callback enters the dump just as set or null;
// that keeps the golden text stable. Character data still prints as text, because overload
// resolution prefers the non-template const char* version when both match equally well.
template <class T> std::string value(T* p) { return p ? "set" : "null"; }

// The # operator turns the member name into the key, so name and value cannot drift apart. The
// macro expects a stream called out and a model called m in the function that uses it.
#define KV_FIELD(f) out << #f "=" << value(m.f) << "\n";
// Same as KV_FIELD, but for the settings copy inside the model, with a prefix so that its names
// cannot collide with the model's own. An element such as assist_key[0] works too, since the whole
// argument is turned into text.
#define KV_SETTING(f) out << "settings." #f "=" << value(m.settings.f) << "\n";

// The order of the rows is the order of lines in the golden file, so adding, moving or renaming a
// field here means updating that file as well. Counts and scalars print their values; tables and
// callbacks print their presence, and some tables get their entries from the loops further down.
void dump_configuration(std::ostream& out, const LauncherModel& m) {
    KV_FIELD(title) KV_FIELD(subtitle) KV_FIELD(system_label) KV_FIELD(rom_cache_file) KV_FIELD(media_noun)
    KV_FIELD(boxart_path) KV_FIELD(bios_name) KV_FIELD(widescreen_offered) KV_FIELD(msu1_offered)
    KV_FIELD(sram_offered) KV_FIELD(sram_path) KV_FIELD(solar_offered) KV_FIELD(integer_scale_offered)
    KV_FIELD(hdpack_offered) KV_FIELD(zapper_offered) KV_FIELD(pad_types_offered) KV_FIELD(pad_types_from_profile)
    KV_FIELD(tpak_offered) KV_FIELD(window_size_offered) KV_FIELD(renderer_offered) KV_FIELD(resolution_offered)
    KV_FIELD(texture_filter_offered) KV_FIELD(fmv_filter_offered) KV_FIELD(screen_kinds_offered)
    KV_FIELD(scanlines_offered) KV_FIELD(interp_fps_offered) KV_FIELD(rewind_offered) KV_FIELD(vsync_offered)
    KV_FIELD(bios_used) KV_FIELD(deadzone_offered) KV_FIELD(adaptive_view_offered) KV_FIELD(assist_offered)
    KV_FIELD(virtual_stylus_offered) KV_FIELD(bindings_in_settings) KV_FIELD(bindings_hidden)
    KV_FIELD(mouse_offered) KV_FIELD(gyro_offered) KV_FIELD(sharp_filter_offered) KV_FIELD(affine_filter_offered)
    KV_FIELD(frame_blend_offered) KV_FIELD(run_ahead_offered) KV_FIELD(shader_offered)
    KV_FIELD(render_pipeline_offered) KV_FIELD(rom_patch_offered) KV_FIELD(setup_mode) KV_FIELD(setup_needs_sources)
    KV_FIELD(toolchain_step) KV_FIELD(host_persists_media) KV_FIELD(resume_mode) KV_FIELD(player_count)
    KV_FIELD(default_pad_mode) KV_FIELD(aspect_mask) KV_FIELD(pak_port_limit) KV_FIELD(fast_forward_min)
    KV_FIELD(fast_forward_max) KV_FIELD(assist_binding_count) KV_FIELD(assist_pad_selector)
    KV_FIELD(quality_preset_mask) KV_FIELD(quality_detected) KV_FIELD(password_file_min_size)
    KV_FIELD(password_record_offset) KV_FIELD(netplay_view_count) KV_FIELD(renderer_labels) KV_FIELD(renderer_ids)
    KV_FIELD(renderer_count) KV_FIELD(renderer_note) KV_FIELD(internal_resolution_labels)
    KV_FIELD(internal_resolution_values) KV_FIELD(internal_resolution_count) KV_FIELD(internal_resolution_note)
    KV_FIELD(texture_filter_labels) KV_FIELD(texture_filter_values) KV_FIELD(texture_filter_count)
    KV_FIELD(language_names) KV_FIELD(language_count) KV_FIELD(view_mode_labels) KV_FIELD(view_mode_count)
    KV_FIELD(display_layout_names) KV_FIELD(display_layout_count) KV_FIELD(assist_binding_names)
    KV_FIELD(netplay_view_names) KV_FIELD(expected_crc32) KV_FIELD(expected_crc32_set) KV_FIELD(expected_sha256)
    KV_FIELD(expected_sha256_count) KV_FIELD(expected_sha1_count) KV_FIELD(disc_list) KV_FIELD(disc_count)
    for (int i = 0; i < m.expected_sha1_count; ++i) out << "expected_sha1[" << i << "]=" << m.expected_sha1[i] << "\n";
    // The name table itself may be null when the count is 0; the loop then does not run, so the
    // pointer is not followed.
    for (int i = 0; i < m.assist_binding_count; ++i) out << "assist_binding_names[" << i << "]=" << m.assist_binding_names[i] << "\n";
    // The default keys and pads are arrays of fixed size inside the model, so all
    // kLauncherAssistBindings slots are written, even those beyond assist_binding_count. That also
    // catches slots the initialisation leaves unwritten.
    for (int i = 0; i < kLauncherAssistBindings; ++i) {
        out << "assist_default_keys[" << i << "]=" << m.assist_default_keys[i] << "\n";
        out << "assist_default_pads[" << i << "]=" << m.assist_default_pads[i] << "\n";
    }
    // These rows are mostly callbacks and optional texts. A callback shows up as set or null,
    // which is enough to see whether the initialisation kept or dropped it.
    KV_FIELD(assist_help) KV_FIELD(password_text_path) KV_FIELD(password_record_path) KV_FIELD(msu1_patch_path)
    KV_FIELD(rom_patch_note) KV_FIELD(rom_patch_cache_dir) KV_FIELD(rom_patch_expected_sha1)
    KV_FIELD(memcard_inspect) KV_FIELD(bios_check) KV_FIELD(bios_check_media) KV_FIELD(bios_check_user)
    KV_FIELD(tpak_inspect) KV_FIELD(quality_apply) KV_FIELD(quality_detect) KV_FIELD(netplay_view_notify)
    KV_FIELD(disc_check) KV_FIELD(sbi_pair) KV_FIELD(persist_media) KV_FIELD(persist_discs) KV_FIELD(persist_user)
    KV_FIELD(prepare_disc_progress) KV_FIELD(prepare_disc) KV_FIELD(rebuild) KV_FIELD(pgo_optimize)
    KV_FIELD(fmv_timing_optimize) KV_FIELD(toolchain_install) KV_FIELD(toolchain_check)
    KV_FIELD(toolchain_version_query) KV_FIELD(bios_prepare) KV_FIELD(bios_prepare_title) KV_FIELD(bios_prepare_note)
    KV_FIELD(bios_prepare_button) KV_FIELD(prepare_status_text) KV_FIELD(disc_ready_text)
    KV_FIELD(build_status_text) KV_FIELD(build_done_text) KV_FIELD(pgo_status_text) KV_FIELD(pgo_done_text)
    KV_FIELD(fmv_status_text) KV_FIELD(fmv_done_text) KV_FIELD(bios_prepare_status_text) KV_FIELD(bios_ready_text)
    KV_FIELD(build_after_prepare) KV_FIELD(restart_after_build) KV_FIELD(netplay) KV_FIELD(mod_provider)
    KV_FIELD(identity_offered) KV_FIELD(identity_note)
}

// The settings this program's screens show; other consoles' rows stay as the caller gave them.
void dump_settings(std::ostream& out, const LauncherModel& m) {
    // These values are read from the model's copy after the repairs, not from the caller's record,
    // so the golden text shows the repaired numbers.
    KV_SETTING(window_scale) KV_SETTING(fullscreen) KV_SETTING(linear_filter) KV_SETTING(sharp_filter)
    KV_SETTING(affine_filter) KV_SETTING(widescreen) KV_SETTING(aspect_index) KV_SETTING(adaptive_view)
    KV_SETTING(screen_kind) KV_SETTING(volume) KV_SETTING(skip_launcher) KV_SETTING(gyro_sensitivity)
    KV_SETTING(bios_path) KV_SETTING(solar_zip) KV_SETTING(solar_country) KV_SETTING(solar_source)
    KV_SETTING(solar_manual_step) KV_SETTING(solar_full_sun) KV_SETTING(assist_enabled)
    KV_SETTING(fast_forward_multiplier) KV_SETTING(assist_key[0]) KV_SETTING(assist_key[1]) KV_SETTING(assist_pad[0])
    KV_SETTING(assist_pad[1]) KV_SETTING(rewind_enabled) KV_SETTING(rewind_depth) KV_SETTING(rewind_interval)
    KV_SETTING(rom_patch_enabled) KV_SETTING(rom_patch_path) KV_SETTING(rom_patch_result_path)
    KV_SETTING(rom_patch_sha1) KV_SETTING(rom_patch_crc32) KV_SETTING(disc_number) KV_SETTING(netplay_view_index)
    KV_SETTING(netplay_name) KV_SETTING(memcard_enabled[0]) KV_SETTING(memcard_enabled[1]) KV_SETTING(display_layout)
    KV_SETTING(language_index) KV_SETTING(run_ahead) KV_SETTING(frame_blend) KV_SETTING(player_source[0])
    KV_SETTING(pad_mode[0]) KV_FIELD(defaults_available) KV_FIELD(quality_baseline_valid)
}

void dump_media_and_screens(std::ostream& out, const LauncherModel& m) {
    // This part covers state that the initialisation works out for itself, such as the chosen
    // media, its hashes, the BIOS verdict and the opening view, as opposed to what it copies from
    // the configuration.
    KV_FIELD(media_chosen) KV_FIELD(media_path) KV_FIELD(patched_rom_path) KV_FIELD(patched_rom_sha1)
    KV_FIELD(rom_file_name) KV_FIELD(rom_size_text) KV_FIELD(rom_sha1_hex) KV_FIELD(rom_crc_ok) KV_FIELD(rom_sha256_ok)
    KV_FIELD(rom_sha1_ok) KV_FIELD(msu1_patch_prompt) KV_FIELD(msu1_patch_handled) KV_FIELD(disc_selected)
    KV_FIELD(disc_identity.verdict) KV_FIELD(disc_identity.serial) KV_FIELD(bios_ok) KV_FIELD(bios_info)
    KV_FIELD(bios_needs_prepare) KV_FIELD(bios_not_required) KV_FIELD(bios_rejected) KV_FIELD(bios_message)
    KV_FIELD(bios_confirm_open) KV_FIELD(bios_pending_path) KV_FIELD(bios_confirm_from_setup) KV_FIELD(bios_swap_saved)
    KV_FIELD(bios_previous_path) KV_FIELD(bios_play_prompt_open) KV_FIELD(password_text)
    out << "profile=" << value(m.profile ? m.profile->label : nullptr) << "\n";
    // The profile row above accepts a missing profile and prints (null), but the label loop below
    // follows m.profile directly, so a dump needs a model whose profile has been set.
    KV_FIELD(view) KV_FIELD(config_player) KV_FIELD(skip_confirm_open) KV_FIELD(restore_confirm_open)
    KV_FIELD(setup_active) KV_FIELD(setup_step) KV_FIELD(sources_prepared) KV_FIELD(toolchain_ready)
    KV_FIELD(toolchain_update_available) KV_FIELD(toolchain_update_skipped) KV_FIELD(toolchain_auto_download)
    KV_FIELD(toolchain_installed_version) KV_FIELD(toolchain_latest_version) KV_FIELD(toolchain_zip_path)
    KV_FIELD(error_text) KV_FIELD(job_running) KV_FIELD(job_title) KV_FIELD(job_spinner) KV_FIELD(job_progress)
    KV_FIELD(job_status) KV_FIELD(pgo_confirm_open) KV_FIELD(fmv_timing_confirm_open) KV_FIELD(console_nickname) KV_FIELD(netplay_enabled) KV_FIELD(netplay_view_open) KV_FIELD(list_requested)
    KV_FIELD(netplay_player_name) KV_FIELD(host_lobby_name) KV_FIELD(preferred_port) KV_FIELD(host_ip)
    KV_FIELD(direct_host) KV_FIELD(direct_port) KV_FIELD(input_delay) KV_FIELD(input_prediction)
    KV_FIELD(rollback_enabled) KV_FIELD(host_max_players)
    for (int block = 0; block < 4; ++block) {
        // The number of labels per block comes from the profile, so a console with fewer buttons
        // gives fewer rows and the unused tail of each block stays out of the dump.
        for (int i = 0; i < m.profile->button_count; ++i) {
            out << "bind_labels[" << block << "][" << i << "]=" << m.bind_labels[block][i] << "\n";
        }
    }
    // Hotkeys do not depend on the profile, so their count is a constant and the labels form one
    // flat list.
    for (int i = 0; i < kLauncherHotkeyCount; ++i) out << "hotkey_labels[" << i << "]=" << m.hotkey_labels[i] << "\n";
}

// The three parts share one stream and run in a fixed order, because the result is compared with
// the golden file as a single text.
std::string dump(const LauncherModel& m) {
    std::ostringstream out;
    dump_configuration(out, m);
    dump_settings(out, m);
    dump_media_and_screens(out, m);
    return out.str();
}

#undef KV_FIELD
#undef KV_SETTING

// --- Fixtures ---

std::string patterned(size_t size) {
    // The contents are the same on each run, so the hashes in the golden file stay valid without a
    // real ROM or BIOS in the tree.
    std::string bytes(size, '\0');
    // The bytes begin 3, 10, 17, and the cast keeps just the low eight bits: index 37 gives 262,
    // which is stored as 6. Since 7 is odd, the pattern runs through all 256 byte values before it
    // repeats.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// Gives the lowercase or uppercase form that the project's own SHA-1 type produces, so expected
// and computed digests are written alike.
std::string sha1_hex(const std::string& b) { return gba::sha1(b.data(), b.size()).hex(); }

// A working folder that is also "the executable's folder", so remembered paths stay inside it.
class InScratch : public testing::Test {
protected:
    // The members are built before this body runs, so the scratch folder already has its path when
    // it is handed to the launcher.
    InScratch() { lm_set_exe_dir(dir_.path().c_str()); }
    ~InScratch() override {
        // The executable folder and the BIOS digest are set outside the fixture object and would
        // outlast it, so both are reset here. Otherwise a later test in the same process would
        // inherit them. This body runs before the members are destroyed.
        lm_set_exe_dir(nullptr);
        kelvarune_seam::set_retail_bios_sha1_for_tests("");
    }
    // dir_ has to stay declared before cwd_, which is built from its path. Destruction goes the
    // other way round, so the working folder object is gone before the scratch folder object.
    kvtest::ScratchDir dir_;
    kvtest::WorkingDir cwd_{dir_.path()};
};

// The whole path is tested at once: run options go through GbaLauncherConfig into the
// configuration record, then through launcher_model_init into the model, and the dump of that
// model is compared with the golden file.
TEST_F(InScratch, ThisProgramsConfigurationGivesTheGoldenModel) {
    // The size and the byte pattern feed the size text and the digest in the dump, so changing
    // either one changes the golden file.
    const std::string rom = patterned(256 * 1024);
    dir_.write("thornvale.gba", rom);
    // A GBA BIOS is 16 KiB, hence 16384 bytes. The contents are made up, which is why their own
    // digest has to be registered as the retail one below.
    const std::string bios = patterned(16384);
    dir_.write("gba_bios.bin", bios);
    // This has to happen before the model is built, because the BIOS check runs against the
    // registered digest and its result is part of the dump.
    kelvarune_seam::set_retail_bios_sha1_for_tests(sha1_hex(bios));
    // The string is a named local because the options take a bare pointer to its characters; a
    // temporary would be gone before the configuration reads it.
    const std::string digest = sha1_hex(rom);

    // Value initialisation zeroes the options that are not set below, so the golden model shows a
    // configuration with just these features asked for.
    kelvarune::RunOptions options{};
    options.title = "Thornvale";
    options.expected_rom_sha1 = digest.c_str();
    options.region = "USA";
    options.solar_sensor = 1;
    options.assist_offered = 1;
    // The paths are relative and resolve inside the scratch folder, which the fixture has made the
    // working folder. That also keeps machine-dependent folder names out of these inputs.
    kelvarune::launcher::GbaConfigInputs inputs;
    inputs.config_path = "config.ini";
    inputs.keybinds_path = "keybinds.ini";
    inputs.rom_path = "thornvale.gba";
    const kelvarune::launcher::GbaLauncherConfig config(options, inputs);

    // Most values here are plausible, but the rewind depth of 75 and the screen kind of 9 are not
    // accepted as they stand, so the golden file also records the result of repairs.
    RecompLauncherCSettings settings{};
    settings.window_scale = 3;
    settings.volume = 100;
    settings.fast_forward_multiplier = 4;
    settings.rewind_depth = 75;
    settings.screen_kind = 9;
    launcher_text_set(settings.bios_path, "gba_bios.bin");
    auto m = std::make_unique<LauncherModel>();
    // make_unique would hand over a zeroed model, in which a forgotten field looks like a proper 0
    // or null. With the fill, such a field shows up in the dump as an odd value instead.
    std::memset(m.get(), 0x5A, sizeof *m);  // everything is written, nothing is left over
    launcher_model_init(m.get(), &settings, &config.record(), "thornvale.gba");

    // The helper answers with a description of the difference, so a failure prints what differs
    // and not just that something does.
    EXPECT_EQ(kvtest::compare_with_golden(dump(*m), "launcher/golden/model_init_gba.txt"), "");
    // With a ROM whose digest matches and a BIOS that is accepted, nothing stands in the way of
    // starting the game.
    EXPECT_EQ(launcher_model_can_launch(m.get()), 1);
}

// All three inputs may be null. The model must still be complete enough for a window to draw, so
// the test checks the fallback texts, the default profile and the states that stand for nothing
// chosen.
TEST(ModelInit, WithoutAConfigurationTheBuiltInTextsAndTwoPlayers) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_STREQ(m->subtitle, "");
    EXPECT_STREQ(m->media_noun, "ROM");
    EXPECT_STREQ(m->profile->label, "SUPER NINTENDO");
    EXPECT_EQ(m->player_count, 2);
    // In both of these fields -1 stands for none, since 0 is already a valid index.
    EXPECT_EQ(m->assist_pad_selector, -1);
    EXPECT_EQ(m->disc_selected, -1);
    EXPECT_STREQ(m->rom_file_name, "(none)");
    // Without a configuration nothing asks for a BIOS or a toolchain, so both count as satisfied
    // and do not block the launch.
    EXPECT_EQ(m->bios_ok, 1);
    EXPECT_EQ(m->toolchain_ready, 1);
    // The labels come from the default profile's key bindings, so this also shows that the binding
    // text is filled in when no settings are given.
    EXPECT_STREQ(m->bind_labels[0][11], "RShift");
    // A null model has to be tolerated as well. There is nothing to inspect afterwards; the check
    // is that the call returns.
    launcher_model_init(nullptr, nullptr, nullptr, nullptr);
}

TEST(ModelInit, TheDisplayAndAudioRowsOfTheConfigurationReachTheModel) {
    // The table is static, so it outlives the models that refer to it in this test.
    static const char* const devices[] = {"Speakers", "Headphones"};
    RecompLauncherCConfig config{};
    config.system_label = "GAME BOY ADVANCE";
    config.antialiasing_offered = 1;
    // The 2 is deliberate input for a flag: it has to arrive in the model as 1, which the sum
    // below depends on.
    config.perspective_offered = 2;
    config.skip_fmv_offered = 1;
    config.dynamic_resolution_offered = 1;
    config.spu_hq_offered = 1;
    config.aspect_experimental = 1;
    config.aspect_row_label = "Picture shape";
    config.aspect_tooltip = "tip";
    config.quality_detect_text = "a fast GPU";
    config.msu1_help = "help";
    config.audio_devices = devices;
    config.audio_device_count = 2;
    RecompLauncherCSettings settings{};
    settings.audio_freq = 32768;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &config, nullptr);
    // Six flags are added up. Five were set to 1 and perspective_offered to 2, so a plain copy
    // would give 7; the expected 6 means that every flag has been reduced to 0 or 1.
    EXPECT_EQ(m->antialiasing_offered + m->perspective_offered + m->skip_fmv_offered + m->dynamic_resolution_offered +
                  m->spu_hq_offered + m->aspect_experimental,
              6);
    EXPECT_STREQ(m->aspect_row_label, "Picture shape");
    EXPECT_STREQ(m->aspect_tooltip, "tip");
    EXPECT_STREQ(m->quality_detect_text, "a fast GPU");
    EXPECT_STREQ(m->msu1_help, "help");
    ASSERT_EQ(m->audio_device_count, 2);
    EXPECT_STREQ(m->audio_devices[1], "Headphones");
    EXPECT_EQ(m->opening_audio_freq, 32768) << "the rate the launcher opened with";

    // The pointer to the device names stays set, so the count alone has to decide that the list is
    // dropped.
    config.audio_device_count = 0;  // a list without entries is no list
    // The same model is initialised a second time on purpose: the pointer and the count left by
    // the first call must be cleared, not just left alone.
    launcher_model_init(m.get(), &settings, &config, nullptr);
    EXPECT_EQ(m->audio_devices, nullptr);
    EXPECT_EQ(m->audio_device_count, 0);
}

// --- Repairs: one row per rule ---

struct Repair {
    // Also used as the suffix of the generated test name, so it has to be unique within the table
    // and made of letters, digits and underscores.
    const char* name;
    // Changes the prepared configuration before the model is built. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    void (*config)(RecompLauncherCConfig&);
    // Puts the values to be repaired into the caller's settings, after the rewind fields have been
    // given valid ones.
    void (*settings)(RecompLauncherCSettings&);
    // Picks the fields the rule is about and turns them into one text, so rows that check
    // different fields and types share a single comparison.
    std::string (*seen)(const LauncherModel&);
    // The values are in the order in which the row's seen function lists them.
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const Repair& r, std::ostream* os) { *os << r.name; }

// Lists the values with commas between them, so {1, 2} becomes 1,2. The braces forbid narrowing,
// which is why float settings are scaled and cast to int before they are passed in.
std::string join(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

// The scratch folder matters even though these rows write no files: no media path is given, so a
// remembered path lying in the real working folder could otherwise be picked up. InScratch is
// already a test class, so the parameter comes from the interface class.
class InitRepairs : public InScratch, public testing::WithParamInterface<Repair> {};

// Common values are set first and the row's changes second, so a row can override any of them and
// needs to state just what its rule is about.
TEST_P(InitRepairs, BringTheRecordIntoRange) {
    RecompLauncherCConfig config{};
    config.system_label = "SUPER NINTENDO";
    config.player_count = 2;
    GetParam().config(config);
    RecompLauncherCSettings settings{};
    // Zero would itself be out of range for these two, so they start with accepted values and rows
    // about other rules are not mixed up with a rewind repair.
    settings.rewind_depth = 50;
    settings.rewind_interval = 15;
    GetParam().settings(settings);
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &config, nullptr);
    // The left side is a std::string, so this compares text and not pointers.
    EXPECT_EQ(GetParam().seen(*m), GetParam().expected);
}

// none and same are the do-nothing halves for rows that change just the settings or just the
// configuration.
void none(RecompLauncherCConfig&) {}
void same(RecompLauncherCSettings&) {}

// The third entry has a path but comes after one without, so it must not be reachable: the list is
// cut to a single disc.
const RecompLauncherCDisc kDiscsSecondEmpty[] = {{0, nullptr, "/d/1.cue"}, {0, nullptr, ""}, {0, nullptr, "/d/3.cue"}};
// Here the missing path is a null pointer and comes first. Cutting at that point leaves no discs,
// so the whole list is dropped, even though the second entry has a path.
const RecompLauncherCDisc kDiscsFirstEmpty[] = {{0, nullptr, nullptr}, {0, nullptr, "/d/2.cue"}};
const RecompLauncherCDisc kTwoDiscs[] = {{0, nullptr, "/d/1.cue"}, {0, nullptr, "/d/2.cue"}};
// The gaps between the values are needed: a setting of 4 lies between two entries and matches none
// of them.
const int32_t kFilterValues[] = {2, 5, 9};
const char* const kFilterLabels[] = {"a", "b", "c"};
const char* const kViewModes[] = {"Native", "Wide", "Ultra"};
// Marks block 3 alone as used, so the mask in the model should be 1 << 3, which is 8. A nonzero
// return value reports success.
int inspect_card(const char*, RecompLauncherCMemcardInfo* out) {
    out->formatted = 1;
    out->block_used[3] = 1;
    return 1;
}
// Returns the path it was called with as the cartridge title, so the row can see in the model
// which path reached the inspector. snprintf cuts a path that is too long for the title field.
int inspect_cartridge(const char* rom, const char*, RecompLauncherCTpakInfo* out) {
    std::snprintf(out->title, sizeof out->title, "%s", rom);
    return 1;
}
// The check callback takes no arguments, so the wanted answer has to be passed through a global.
// Each row that relies on it sets it in its own configuration step and so does not depend on the
// order of the rows.
int32_t g_toolchain_ok = 0;
int toolchain_check() { return g_toolchain_ok; }
// Reports an installed version that differs from the latest one, which is what makes the model
// offer an update.
int version_query(char* installed, int, char* latest, int) {
    std::strcpy(installed, "1.0");
    std::strcpy(latest, "1.1");
    return 1;
}

// Each row holds one rule: a name, the change to the configuration, the change to the settings,
// the fields to look at and the expected text. The comma operator joins several assignments into
// one expression. Some rules come in pairs, one with the feature offered and one without, since
// several settings are left as they are when their screen row is not offered.
INSTANTIATE_TEST_SUITE_P(
    Launcher, InitRepairs,
    testing::Values(
        Repair{"gba_has_one_player",
               [](RecompLauncherCConfig& c) { launcher_profile_apply(&c), c.player_count = 4; }, same,
               [](const LauncherModel& m) { return join({m.player_count, m.host_max_players}); }, "1,2"},
        Repair{"no_player_count_means_two", [](RecompLauncherCConfig& c) { c.player_count = 0; }, same,
               [](const LauncherModel& m) { return join({m.player_count}); }, "2"},
        Repair{"disc_list_ends_at_an_entry_without_path",
               [](RecompLauncherCConfig& c) { c.disc_list = kDiscsSecondEmpty, c.disc_count = 3; },
               [](RecompLauncherCSettings& s) { s.disc_number = 3; },
               [](const LauncherModel& m) { return join({m.disc_count, m.disc_selected}); }, "1,0"},
        Repair{"disc_list_dropped_without_a_first_path",
               [](RecompLauncherCConfig& c) { c.disc_list = kDiscsFirstEmpty, c.disc_count = 2; }, same,
               [](const LauncherModel& m) { return join({m.disc_count, m.disc_selected, m.disc_list != nullptr}); },
               "0,-1,0"},
        Repair{"disc_number_selects_a_disc",
               [](RecompLauncherCConfig& c) { c.disc_list = kTwoDiscs, c.disc_count = 2; },
               [](RecompLauncherCSettings& s) { s.disc_number = 9; },
               [](const LauncherModel& m) { return join({m.disc_selected}); }, "1"},
        Repair{"rewind_kept_or_repaired", none,
               [](RecompLauncherCSettings& s) { s.rewind_interval = 30, s.rewind_depth = 75; },
               [](const LauncherModel& m) { return join({m.settings.rewind_interval, m.settings.rewind_depth}); },
               "30,50"},
        Repair{"rewind_interval_13", none, [](RecompLauncherCSettings& s) { s.rewind_interval = 13; },
               [](const LauncherModel& m) { return join({m.settings.rewind_interval}); }, "15"},
        Repair{"window_width_offered", [](RecompLauncherCConfig& c) { c.window_size_offered = 1; },
               [](RecompLauncherCSettings& s) { s.window_width = 1000; },
               [](const LauncherModel& m) { return join({m.settings.window_width}); }, "960"},
        Repair{"window_width_not_offered", none, [](RecompLauncherCSettings& s) { s.window_width = 1000; },
               [](const LauncherModel& m) { return join({m.settings.window_width}); }, "1000"},
        Repair{"mouse_first_use", [](RecompLauncherCConfig& c) { c.mouse_offered = 1; }, same,
               [](const LauncherModel& m) {
                   // The settings start at zero, so this shows the first-use defaults: mouse as
                   // the source of player one, enabled, sensitivity 0.06 shown as 6, vertical
                   // inversion on, and buttons 0 and 2 bound with the third left unbound at -1.
                   const RecompLauncherCSettings& s = m.settings;
                   return join({s.player_source[0], s.mouse_enabled, int(s.mouse_sensitivity * 100), s.mouse_invert_x,
                                s.mouse_invert_y, s.mouse_bind[0], s.mouse_bind[1], s.mouse_bind[2]});
               },
               "1,1,6,0,1,0,2,-1"},
        Repair{"mouse_sensitivity_clamped", [](RecompLauncherCConfig& c) { c.mouse_offered = 1; },
               [](RecompLauncherCSettings& s) { s.mouse_sensitivity = 0.9f, s.player_source[0] = 2; },
               [](const LauncherModel& m) {
                   // A sensitivity of 0.9 is cut to the upper limit of 0.5, shown as 50. The
                   // player source of 2 survives, so the mouse default of the row above replaces
                   // an unset source but not a chosen one.
                   return join({int(m.settings.mouse_sensitivity * 100), m.settings.player_source[0]});
               },
               "50,2"},
        Repair{"rom_patch_without_path_cleared", [](RecompLauncherCConfig& c) { c.rom_patch_offered = 1; },
               [](RecompLauncherCSettings& s) { s.rom_patch_enabled = 1, s.rom_patch_sha1[0] = 'x'; },
               [](const LauncherModel& m) {
                   // The patch cannot stay enabled without a path, and the digest remembered for
                   // it is cleared together with the flag.
                   return join({m.settings.rom_patch_enabled, m.settings.rom_patch_sha1[0]});
               },
               "0,0"},
        Repair{"rom_patch_not_offered_kept", none,
               [](RecompLauncherCSettings& s) { s.rom_patch_enabled = 1, s.rom_patch_result_path[0] = 'x'; },
               [](const LauncherModel& m) {
                   // When patching is not offered the user's flag is kept, but the result path is
                   // emptied all the same, so its first character reads as 0.
                   return join({m.settings.rom_patch_enabled, m.settings.rom_patch_result_path[0]});
               },
               "1,0"},
        Repair{"fast_forward_range",
               [](RecompLauncherCConfig& c) { c.fast_forward_min = 0, c.fast_forward_max = 1; },
               [](RecompLauncherCSettings& s) { s.fast_forward_multiplier = 50; },
               [](const LauncherModel& m) {
                   // The minimum is raised from 0 to 2, and the maximum of 1 is then raised so
                   // that it does not lie below it. That leaves a range of one value, and the
                   // multiplier of 50 is cut to 2.
                   return join({m.fast_forward_min, m.fast_forward_max, m.settings.fast_forward_multiplier});
               },
               "2,2,2"},
        Repair{"fast_forward_below_one_is_the_minimum",
               [](RecompLauncherCConfig& c) { c.fast_forward_min = 3, c.fast_forward_max = 8; },
               [](RecompLauncherCSettings& s) { s.fast_forward_multiplier = 0; },
               [](const LauncherModel& m) { return join({m.settings.fast_forward_multiplier}); }, "3"},
        Repair{"assist_selector_and_defaults",
               [](RecompLauncherCConfig& c) {
                   // The configuration counts the selector from 1 and the model from 0, so 2
                   // becomes 1 here. The value -1 in the model, as in the next row, means that
                   // there is no selector.
                   c.assist_binding_count = 2, c.assist_pad_selector = 2;
                   // These are the same default tables this program uses for its real
                   // configuration, so the numbers expected below change when those tables do.
                   c.assist_default_keys = kelvarune::launcher::kAssistDefaultKeys;
                   c.assist_default_pads = kelvarune::launcher::kAssistDefaultPads;
               },
               [](RecompLauncherCSettings& s) { s.assist_key[1] = 44; },
               [](const LauncherModel& m) {
                   // Key 0 was unset and takes the default 30, while key 1 keeps the user's 44.
                   // The last value shows that the default for key 1 is still remembered as 31, so
                   // restoring defaults does not depend on what the user has chosen.
                   const RecompLauncherCSettings& s = m.settings;
                   return join({m.assist_pad_selector, s.assist_key[0], s.assist_key[1], s.assist_pad[0],
                                m.assist_default_keys[1]});
               },
               "1,30,44,109,31"},
        Repair{"assist_selector_out_of_range", [](RecompLauncherCConfig& c) { c.assist_pad_selector = 3; },
               [](RecompLauncherCSettings& s) { s.assist_key[0] = 7; },
               [](const LauncherModel& m) { return join({m.assist_pad_selector, m.assist_default_keys[0]}); },
               "-1,7"},
        Repair{"sharp_filter_only_without_linear", [](RecompLauncherCConfig& c) { c.sharp_filter_offered = 1; },
               [](RecompLauncherCSettings& s) { s.linear_filter = 5, s.sharp_filter = 1; },
               [](const LauncherModel& m) { return join({m.settings.linear_filter, m.settings.sharp_filter}); },
               "1,0"},
        Repair{"aspect_21_9_allowed", [](RecompLauncherCConfig& c) { c.aspect_mask = 6; },
               [](RecompLauncherCSettings& s) { s.aspect_index = 5; },
               [](const LauncherModel& m) { return join({m.settings.aspect_index}); }, "2"},
        Repair{"aspect_falls_to_16_9", [](RecompLauncherCConfig& c) { c.aspect_mask = 2; },
               [](RecompLauncherCSettings& s) { s.aspect_index = 2; },
               [](const LauncherModel& m) { return join({m.settings.aspect_index}); }, "1"},
        Repair{"aspect_falls_to_native", [](RecompLauncherCConfig& c) { c.aspect_mask = 4; },
               [](RecompLauncherCSettings& s) { s.aspect_index = 1; },
               [](const LauncherModel& m) { return join({m.settings.aspect_index}); }, "0"},
        Repair{"aspect_by_view_modes", [](RecompLauncherCConfig& c) { c.view_mode_labels = kViewModes, c.view_mode_count = 3; },
               [](RecompLauncherCSettings& s) { s.aspect_index = 7; },
               [](const LauncherModel& m) { return join({m.settings.aspect_index}); }, "2"},
        Repair{"texture_filter_snapped",
               [](RecompLauncherCConfig& c) {
                   // The setting of 4 is not in the list 2, 5, 9. It becomes 2, although 5 is
                   // nearer, so this is not rounding to the closest entry.
                   c.texture_filter_offered = 1, c.texture_filter_values = kFilterValues;
                   c.texture_filter_labels = kFilterLabels, c.texture_filter_count = 3;
               },
               [](RecompLauncherCSettings& s) { s.texture_filter = 4; },
               [](const LauncherModel& m) { return join({m.settings.texture_filter}); }, "2"},
        Repair{"texture_filter_list_without_labels_is_no_list",
               [](RecompLauncherCConfig& c) {
                   // Values without labels cannot be shown, so the list counts as absent and its
                   // length becomes 0. The setting of 4 is then held to the built-in range and
                   // ends as 1, not as one of the listed values.
                   c.texture_filter_offered = 1, c.texture_filter_values = kFilterValues, c.texture_filter_count = 3;
               },
               [](RecompLauncherCSettings& s) { s.texture_filter = 4; },
               [](const LauncherModel& m) { return join({m.settings.texture_filter, m.texture_filter_count}); },
               "1,0"},
        Repair{"screen_kind_by_profile", [](RecompLauncherCConfig& c) { launcher_profile_apply(&c); },
               [](RecompLauncherCSettings& s) { s.screen_kind = 9; },
               [](const LauncherModel& m) { return join({m.settings.screen_kind}); }, "4"},
        Repair{"deadzone_in_fives_for_two_players", [](RecompLauncherCConfig& c) { c.deadzone_offered = 1; },
               [](RecompLauncherCSettings& s) { s.deadzone[0] = 23, s.deadzone[1] = 90; },
               [](const LauncherModel& m) { return join({m.settings.deadzone[0], m.settings.deadzone[1]}); }, "20,20"},
        Repair{"gyro_default_and_clamp", [](RecompLauncherCConfig& c) { c.gyro_offered = 1; },
               [](RecompLauncherCSettings& s) { s.gyro_sensitivity = -1; },
               [](const LauncherModel& m) { return join({int(m.settings.gyro_sensitivity * 100)}); }, "100"},
        Repair{"interp_and_vsync",
               [](RecompLauncherCConfig& c) { c.interp_fps_offered = c.vsync_offered = c.fmv_filter_offered = 1; },
               [](RecompLauncherCSettings& s) { s.interp_fps = 100, s.vsync = 0, s.fmv_filter = 0; },
               [](const LauncherModel& m) {
                   // A frame rate of 100 is not accepted and falls to 0, while the zeros for vsync
                   // and the FMV filter are replaced by their defaults, 1 and 4.
                   return join({m.settings.interp_fps, m.settings.vsync, m.settings.fmv_filter});
               },
               "0,1,4"},
        Repair{"memory_cards_and_adaptive_view", none,
               [](RecompLauncherCSettings& s) { s.memcard_enabled[0] = -1, s.adaptive_view = 1; },
               [](const LauncherModel& m) {
                   // For a memory card 0 means not decided yet and turns into 1, while -1 is an
                   // explicit no and turns into 0. Adaptive view is switched off because this
                   // configuration does not offer it.
                   return join({m.settings.memcard_enabled[0], m.settings.memcard_enabled[1], m.settings.adaptive_view});
               },
               "0,1,0"},
        Repair{"lobby_title_from_the_name", none,
               [](RecompLauncherCSettings& s) { std::strcpy(s.netplay_name, "Ann"), s.netplay_launch[5] = 1; },
               [](const LauncherModel& m) {
                   // The launch text was given a character at index 5 with nothing before it.
                   // Reading 0 there shows that the field is cleared beyond its first byte and
                   // that no old launch request survives.
                   return std::string(m.host_lobby_name) + "|" + m.netplay_player_name + "|" +
                          std::to_string(m.settings.netplay_launch[5]);
               },
               "Ann's Lobby|Ann|0"},
        Repair{"pad_types_from_the_default", [](RecompLauncherCConfig& c) { c.pad_types_offered = 1, c.default_pad_mode = 7; },
               [](RecompLauncherCSettings& s) { s.pad_mode[3] = 1; },
               [](const LauncherModel& m) { return join({m.settings.pad_mode[0], m.settings.pad_mode[3]}); }, "2,2"},
        Repair{"pad_types_without_a_profile_list",
               [](RecompLauncherCConfig& c) { c.pad_types_offered = c.pad_types_from_profile = 1; },
               [](RecompLauncherCSettings& s) { s.player_source[1] = 1; },
               [](const LauncherModel& m) { return join({m.settings.pad_mode[0], m.settings.pad_mode[1]}); }, "1,2"},
        Repair{"memory_cards_with_a_path_are_inspected", [](RecompLauncherCConfig& c) { c.memcard_inspect = inspect_card; },
               [](RecompLauncherCSettings& s) { std::strcpy(s.memcard_path[1], "/cards/b.mcr"); },
               [](const LauncherModel& m) {
                   // Slot 0 has no path, so the inspector is not called for it. Slot 1 is
                   // inspected, and its used block 3 arrives as mask 8.
                   return join({m.memcard_inspected[0], m.memcard_inspected[1], m.memcard_formatted[1],
                                m.memcard_used_mask[1]});
               },
               "0,1,1,8"},
        Repair{"transfer_paks_of_the_ports_are_inspected",
               [](RecompLauncherCConfig& c) {
                   // Four players are needed for the row to mean anything, because the path is set
                   // for the fourth port, index 3.
                   c.system_label = "NINTENDO 64", c.player_count = 4, c.tpak_inspect = inspect_cartridge;
               },
               [](RecompLauncherCSettings& s) { std::strcpy(s.tpak_rom_path[3], "/gb/red.gb"); },
               [](const LauncherModel& m) {
                   // Port 0 has no path and stays without valid information; the title of port 3
                   // proves that the inspector received that port's own path.
                   return join({m.tpak_info_valid[0], m.tpak_info_valid[3]}) + "|" + m.tpak_info[3].title;
               },
               "0,1|/gb/red.gb"},
        Repair{"setup_opens_without_media",
               [](RecompLauncherCConfig& c) { c.setup_mode = 1, c.bios_used = 0; }, same,
               [](const LauncherModel& m) { return join({m.setup_active, m.setup_step, m.toolchain_ready}); },
               "1,1,1"},
        Repair{"toolchain_missing_shows_the_hint",
               [](RecompLauncherCConfig& c) {
                   // The global is set here and not taken as it is, because another row may have
                   // left it at 1.
                   g_toolchain_ok = 0;
                   c.setup_mode = c.toolchain_step = 1, c.toolchain_check = toolchain_check;
                   c.toolchain_hint = "install it";
               },
               same,
               [](const LauncherModel& m) {
                   // Setup opens at step 0, the toolchain step, and the hint is shown as the job
                   // status so that the user learns what to do first.
                   return join({m.setup_active, m.setup_step, m.toolchain_ready}) + "|" + m.job_status;
               },
               "1,0,0|install it"},
        Repair{"toolchain_update_offered",
               [](RecompLauncherCConfig& c) {
                   // The toolchain is present this time, so the version query alone decides
                   // whether its step still needs attention.
                   g_toolchain_ok = 1;
                   c.setup_mode = c.toolchain_step = 1, c.toolchain_check = toolchain_check;
                   c.toolchain_version_query = version_query;
               },
               same,
               [](const LauncherModel& m) {
                   // The toolchain is ready, yet setup stays at step 0, because the versions 1.0
                   // and 1.1 differ and the update is offered there. Without an update the step
                   // would have nothing to show.
                   return join({m.setup_step, m.toolchain_ready, m.toolchain_update_available}) + "|" +
                          m.toolchain_installed_version + "|" + m.toolchain_latest_version;
               },
               "0,1,1|1.0|1.1"},
        Repair{"toolchain_callbacks_dropped_without_setup_mode",
               [](RecompLauncherCConfig& c) { c.toolchain_step = 1, c.toolchain_check = toolchain_check; }, same,
               [](const LauncherModel& m) {
                   // Without setup mode the check callback is removed from the model, so nothing
                   // can call it later, and the step starts at 1, past the toolchain page.
                   return join({m.toolchain_check != nullptr, m.setup_step, m.toolchain_ready});
               },
               "0,1,0"}),
    [](const testing::TestParamInfo<Repair>& info) { return std::string(info.param.name); });

// --- The initial media ---

struct Fallback {
    // Becomes the test name, so the rules for Repair names apply here too.
    const char* name;
    const char* cache_file;  // the configuration's
    // May be null, empty or the name of a file that does not exist; the rows cover all three.
    const char* given;
    // Entries are separated by semicolons, so a file's content cannot contain one. A line break is
    // allowed and ends the path in the .cfg files.
    const char* files;  // "name=content;..." written first
    // The path as it is written in the argument or in the .cfg file, without its line break and
    // not turned into an absolute one.
    const char* chosen;
};

// Keeps failure messages readable, as for Repair.
void PrintTo(const Fallback& f, std::ostream* os) { *os << f.name; }

class MediaFallback : public InScratch, public testing::WithParamInterface<Fallback> {};

// Writes the row's files into the scratch folder, builds a model without settings and looks at the
// media path it settled on.
TEST_P(MediaFallback, TheGivenPathElseTheRememberedOnes) {
    const Fallback& f = GetParam();
    std::string files = f.files;
    // For rom.cfg=b.gba, a line break, then ;b.gba=y the first semicolon is at 14, so the first
    // entry covers 0 to 13 and the next begins at 15. The last entry ends at the size of 22, which
    // moves the position to 23 and stops the loop.
    for (size_t at = 0; at < files.size();) {
        // find gives npos when no semicolon follows; taking the smaller value turns that into the
        // end of the text, so the last entry needs no separator.
        const size_t end = std::min(files.find(';', at), files.size());
        const std::string entry = files.substr(at, end - at);
        // The first equals sign divides the name from the content, so a later one would belong to
        // the content. Each entry needs one.
        const size_t eq = entry.find('=');
        dir_.write(entry.substr(0, eq), entry.substr(eq + 1));
        at = end + 1;
    }
    RecompLauncherCConfig config{};
    // The profile is applied first and the row's cache file second, so the row has the last word
    // on rom_cache_file, including a null one.
    launcher_profile_apply(&config);
    config.rom_cache_file = f.cache_file;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &config, f.given);
    // The paths are relative, which works because the fixture made the scratch folder both the
    // working folder and the executable's folder.
    EXPECT_STREQ(m->media_path, f.chosen);
}

// The rows follow the search order: the given path, the configuration's own cache file, rom.cfg,
// then disc.cfg. A cache file that is empty or names a missing file passes the search on. If
// nothing is found the given path stays, so the user can still see what was asked for. The media
// files hold a single character, because here it just matters whether they can be opened.
INSTANTIATE_TEST_SUITE_P(
    Launcher, MediaFallback,
    testing::Values(
        Fallback{"given_opens", nullptr, "a.gba", "a.gba=x;rom.cfg=b.gba\n;b.gba=y", "a.gba"},
        Fallback{"given_missing_takes_rom_cfg", nullptr, "gone.gba", "rom.cfg=b.gba\n;b.gba=y", "b.gba"},
        Fallback{"own_cache_file_first", "game.cfg", "gone.gba", "game.cfg=c.gba\n;c.gba=z;rom.cfg=b.gba\n;b.gba=y",
                 "c.gba"},
        Fallback{"own_cache_empty_then_rom_cfg", "game.cfg", nullptr, "game.cfg=\n;rom.cfg=b.gba\n;b.gba=y", "b.gba"},
        Fallback{"rom_cfg_names_a_missing_file_then_disc_cfg", nullptr, "", "rom.cfg=gone.gba\n;disc.cfg=d.cue\n;d.cue=w",
                 "d.cue"},
        // A cache file called ROM.CFG elsewhere is rom.cfg: it is not read a second time.
        Fallback{"cache_named_rom_cfg_in_other_case", "sub/ROM.CFG", "gone.gba",
                 "rom.cfg=b.gba\n;b.gba=y;disc.cfg=d.cue\n;d.cue=w", "d.cue"},
        Fallback{"nothing_remembered_keeps_the_given_path", nullptr, "gone.gba", "rom.cfg=missing.gba\n", "gone.gba"}),
    [](const testing::TestParamInfo<Fallback>& info) { return std::string(info.param.name); });

// The browser opens only when netplay is enabled, a start is requested and a service is attached;
// the second half removes the service and keeps the other two.
TEST(ModelInitNetplay, AStartRequestOpensTheBrowserOnceWithAService) {
    // All callbacks in this service are null, so the initialisation must get by without any of
    // them. A service that is attached but answers nothing is still a service.
    static const RecompLauncherCNetplayCallbacks kService{};
    // A lambda used as a function pointer cannot capture, so the counter has to be static for the
    // callback to reach it.
    static int notices = 0;
    RecompLauncherCConfig config{};
    config.netplay_start = config.netplay_enabled = 1;
    config.netplay = &kService;
    // Adding up open * 10 + view records the arguments and the number of calls in one number: one
    // call with open 1 and view 3 gives 13, and a second one would give 26.
    config.netplay_view_notify = [](int open, int view) { notices += open * 10 + view; };
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &config, nullptr);
    EXPECT_EQ(m->view, 3);
    EXPECT_EQ(m->netplay_view_open, 1);
    EXPECT_EQ(m->list_requested, 1);
    EXPECT_EQ(notices, 13);
    // Now the start request has no service behind it, so the same model must go back to view 0 and
    // netplay is reported as disabled, although the configuration still enables it.
    config.netplay = nullptr;
    launcher_model_init(m.get(), nullptr, &config, nullptr);
    EXPECT_EQ(m->view, 0);
    EXPECT_EQ(m->netplay_enabled, 0);
}

}  // namespace

namespace {

// An attached service gives the remembered name, the lobby address, the room size and whether
// rollback suits that size; a name the settings already hold wins.
TEST(ModelInitNetplay, AnAttachedServiceFillsTheNameAddressRoomSizeAndRollback) {
    // The service is not const, because one of its callbacks is removed further down while the
    // model is still in use.
    RecompLauncherCNetplayCallbacks service{};
    service.saved_player_name = [](void*) { return "Bea"; };
    service.current_lobby_url = [](void*) { return "lobby.example.org:443"; };
    // The two cases give clearly different numbers: a LAN room holds 2, an online room for four
    // players would hold 14, which is more than the launcher accepts.
    service.service_seat_limit = [](void*, int lan, int players) { return lan ? 2 : players + 10; };
    // Says no to rollback for exactly 8 seats, so the answer reveals which room size the model
    // asked about.
    service.rollback_default = [](void*, int seats) { return seats == 8 ? 0 : 1; };
    RecompLauncherCConfig config{};
    config.netplay_enabled = 1;
    config.netplay = &service;
    config.player_count = 4;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &config, nullptr);
    EXPECT_STREQ(m->settings.netplay_name, "Bea");
    EXPECT_STREQ(m->netplay_player_name, "Bea");
    // The lobby title is built from the name the service remembered, so that name has to be
    // settled before the title is made.
    EXPECT_STREQ(m->host_lobby_name, "Bea's Lobby");
    EXPECT_STREQ(m->netplay_service_text, "lobby.example.org:443");
    // The service allows 4 + 10 = 14 seats and the model limits that to 8.
    EXPECT_EQ(m->host_max_players, 8);
    // Rollback is off because the question was put with the limited size of 8; asked with 14, the
    // callback would have said yes.
    EXPECT_EQ(m->rollback_enabled, 0);
    EXPECT_EQ(m->selected_lobby, -1);
    // The argument 1 asks for a LAN room, so the service's answer of 2 is passed on. It is asked
    // again at each call and not remembered from the initialisation.
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 1), 2);
    // The change takes effect without a new initialisation, so the model reads the callbacks
    // through the caller's pointer. The service therefore has to live as long as the model is
    // used. With no limit to ask for, the room size falls back to the player count.
    service.service_seat_limit = nullptr;
    EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 0), m->player_count);

    RecompLauncherCSettings settings{};
    // The service would still answer Bea, so keeping Cy shows that the remembered name just fills
    // an empty setting.
    std::strcpy(settings.netplay_name, "Cy");
    launcher_model_init(m.get(), &settings, &config, nullptr);
    EXPECT_STREQ(m->settings.netplay_name, "Cy");
}

}  // namespace
