/*
 * Supplies both ends of the configuration tests: a launch description to start from and a text
 * dump to compare at the end. The tests pass run_options through default_args to get the lowest
 * layer of settings, then let files, command line and environment change it. Comparing two
 * dump_args strings checks the listed fields at once, including those a test expects to stay at
 * their defaults.
 */
#pragma once
#include <sstream>
#include <string>

#include "runtime/config/session_args.h"

// A launch description zero-filled like main's, with the fields the options are seeded from.
inline kelvarune::RunOptions run_options(const char* title, const char* rom_sha1, uint32_t rom_crc32) {
    kelvarune::RunOptions options{};
    options.title = title;
    options.expected_rom_sha1 = rom_sha1;
    options.expected_rom_crc32 = rom_crc32;
    return options;
}

// Every field of the options record as one line each, so a mismatch reads like a diff.
inline std::string dump_args(const kelvarune::Args& a) {
    // The stream keeps its default format, so bools print as 0 or 1 and floating-point values with
    // six significant digits.
    std::ostringstream s;
    // An unset save_type prints as "none", which keeps it apart from a set type whose number is 0.
    // A field added to Args has to be added here too, or the comparisons will not notice it.
    s << "config_path=" << a.config_path << "\nshort_name=" << a.short_name << "\nbios_path=" << a.bios_path
      << "\nbios_sha1=" << a.bios_sha1 << "\nbios_crc32=" << a.bios_crc32 << "\nrom_path=" << a.rom_path
      << "\nrom_sha1=" << a.rom_sha1 << "\nrom_crc32=" << a.rom_crc32 << "\nsave_path=" << a.save_path
      << "\nstate_dir=" << a.state_dir << "\nsave_type="
      << (a.save_type ? std::to_string(static_cast<uint32_t>(*a.save_type)) : std::string("none"))
      << "\nsave_size=" << a.save_size << "\nsteps=" << a.steps << "\nframes=" << a.frames << "\nscale=" << a.scale
      << "\ntcp_port=" << a.tcp_port << "\nsteps_given=" << a.steps_given << "\nframes_given=" << a.frames_given
      << "\nwindow_chosen=" << a.window_chosen << "\nquiet=" << a.quiet << "\nwindow=" << a.window
      << "\nuncapped=" << a.uncapped << "\ndump_bmp=" << a.dump_bmp << "\ndump_png=" << a.dump_png
      << "\nload_state=" << a.load_state << "\nreplay_diagnostic=" << a.replay_diagnostic << "\nscreen=" << a.screen
      << "\nfullscreen=" << a.fullscreen << "\nvolume=" << a.volume << "\nlinear_filter=" << a.linear_filter
      << "\nsharp_filter=" << a.sharp_filter << "\naffine_filter=" << a.affine_filter
      << "\ngyro_sensitivity=" << a.gyro_sensitivity << "\naudio_shadow=" << a.audio_shadow
      << "\nbios_hle=" << a.bios_hle << "\nbios_hle_keep_intro=" << a.bios_hle_keep_intro
      << "\nbios_skip_intro=" << a.bios_skip_intro << "\nview_width=" << a.view_width
      << "\nresize_view=" << a.resize_view << "\ntouch_emulation=" << a.touch_emulation
      << "\nview_density=" << a.view_density << "\nview_zoom=" << a.view_zoom
      << "\ntcp_observe_port=" << a.tcp_observe_port << "\n";
    return s.str();
}
