/*
 * Turns a loaded ROM and BIOS into a machine that is ready to run. The steps share one
 * SessionMachine and write what they settle back into its arguments and header, where later steps
 * and reports read it, so their order matters. Whatever can refuse the session, the CPU backend
 * choice and the battery save, comes before the bus and PPU are made active. After that point the
 * CPU is reset, the BIOS is booted or skipped, and self-heal, tracing and the frame-start work are
 * attached.
 */
#include "runtime/session/reports/session_probes.h"
#include "runtime/session/start/session_boot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gba/bios/bios_hle.h"
#include "gba/audio/gba_m4a.h"
#include "gba/io/gba_io.h"
#include "gba/ppu/extended_view.h"
#include "host/exe_dir.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/cpu/runtime_bios_hle.h"
#include "base/env_switch.h"
#include "base/file_read.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/selfheal/miss_report.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/config/save_config.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/session/reports/end_of_run_reports.h"
#include "runtime/session/start/session_files.h"
#include "runtime/session/input/session_frame_start.h"
#include "runtime/config/session_view.h"
#include "runtime/session/input/session_menu.h"

namespace kelvarune {

namespace {

constexpr uint32_t kCartridgeEntry = 0x08000000;
constexpr uint32_t kResetCpsr = 0xD3;  // Supervisor, IRQ and FIQ masked, ARM
// The three stacks sit near the top of IWRAM and grow down towards one another: supervisor has
// 0x7FE0 - 0x7FA0 = 64 bytes before it meets the IRQ stack, and IRQ has 0x7FA0 - 0x7F00 = 160
// bytes before the user stack.
constexpr uint32_t kSvcStackTop = 0x03007FE0;
constexpr uint32_t kIrqStackTop = 0x03007FA0;
constexpr uint32_t kUserStackTop = 0x03007F00;
// This and the page size only feed the matrix_mapper line; the mapper itself is configured from
// the ROM.
constexpr uint64_t kMatrixAperture = 8192;
constexpr uint64_t kMatrixPageSize = 512;
constexpr uint32_t kAffineIdentityRegisters[] = {0x04000020, 0x04000026, 0x04000030, 0x04000036};  // BG2PA/PD, BG3PA/PD

// Answers false so that a failing bool step can print its reason and return in one statement.
bool fail_line(const std::string& text) {
    std::fprintf(stderr, "[kelvarune:runtime] %s\n", text.c_str());
    return false;
}

// The bus gets bare pointers into the session's start data, so the ROM buffer must not be resized
// or replaced, nor the BIOS moved, while this machine is in use.
void wire_machine(SessionMachine& m) {
    m.bus.bios = &m.start.bios;
    m.bus.rom = m.start.rom.data();
    m.bus.rom_size = m.start.rom.size();
    m.bus.io.bus = &m.bus;
    m.bus.io.ppu = &m.ppu;
}

void choose_bios_backend(SessionMachine& m) {
    // Comes first so that the environment is applied before any argument is read, starting with
    // bios_hle on the next line.
    apply_environment(m.args, !m.options.extended_view_opt_in);
    set_bios_hle_mode(m.args.bios_hle ? gba::BiosHleMode::kHle : gba::BiosHleMode::kLle);
    if (!m.args.quiet) std::printf("bios_backend=%s\n", gba::bios_hle_mode_name(gba::bios_hle_mode()));
    std::printf("scanline_backend=HLE (tile-span native-color composition)\n");
    if (!m.args.quiet) std::printf("dma_ram_backend=%s\n", gba::dma_ram_implementation());
}

// bios_skip_intro has three states: 0 plays the intro, a positive value skips it, and a negative
// one leaves the choice to the backend. With -1, a low-level BIOS plays it, while a high-level one
// skips it unless bios_hle_keep_intro is set.
bool real_intro_runs(const Args& args) {
    return args.bios_skip_intro == 0 || (args.bios_skip_intro < 0 && (!args.bios_hle || args.bios_hle_keep_intro));
}

// The recompiled backend runs whatever translation the build has, and self-heal builds the
// rest while the bridge runs it; only KELVARUNE_FORCE_INTERP chooses the interpreter.
const char* cpu_backend_name() {
    // Null stands for the recompiled backend; the caller uses the pointer both as the decision and
    // as the text to print.
    return env_switch_on("KELVARUNE_FORCE_INTERP") ? "interpreter (KELVARUNE_FORCE_INTERP)" : nullptr;
}

// Sets g_force_interp, which the slicer reads before each slice. The backend line goes to stderr
// even in a quiet run, and the strict-mode refusal is tested before the quiet return, so quiet
// never hides it.
bool choose_cpu_backend(bool quiet) {
    const char* interpreter = cpu_backend_name();
    g_force_interp = interpreter != nullptr;
    std::fprintf(stderr, "cpu_backend=%s\n", g_force_interp ? interpreter : "static-recompiled");
    if (g_force_interp && env_switch_on("KELVARUNE_STRICT_STATIC")) {
        std::fprintf(stderr, "force_interp=REJECTED strict static mode requires the generated native backend\n");
        return false;
    }
    if (quiet) return true;
    std::printf("force_interp=%s\n", g_force_interp ? "ENABLED" : "DISABLED");
    if (g_force_interp) std::printf("force-interp: main-thread instructions interpreted (recomp backend disabled)\n");
    return true;
}

bool any_margin(const gba::GbaPpu& ppu) {
    return (ppu.margin_left() | ppu.margin_right() | ppu.margin_top() | ppu.margin_bottom()) != 0;
}

// Collects the wishes of the arguments, the options and the mods into one request, and gives the
// resolved left and right margins to the PPU. The top and bottom margins are set to 0, so the view
// only ever widens here.
void set_up_view(SessionMachine& m) {
    const bool developer = env_switch_on("KELVARUNE_WS_WIP");
    ViewWidthRequest request;
    request.view_width = m.args.view_width;
    request.resize_driven = resolve_resize_driven_view(m.options, m.args);
    request.fullscreen = m.args.fullscreen != 0;
    request.developer_mode = developer;
    request.mods_decide = m.options.extended_view_opt_in != 0;
    request.mod_view_width = gba_mod_view_width();
    request.mod_adaptive = gba_mod_adaptive_view_enabled() != 0;
    request.max_view_width = m.options.max_view_width;
    request.quiet = m.args.quiet;
    const ViewWidth view = resolve_view_width(request);
    m.ppu.set_view_margins(view.left, view.right, 0, 0);
    // Read back from the PPU, so the argument holds the width in effect and no longer the one
    // asked for.
    m.args.view_width = static_cast<int32_t>(m.ppu.frame_width());
    // Published before the early return, so that a run without margins announces its plain
    // geometry too.
    gba::publish_extended_view_geometry(m.ppu.margin_left(), m.ppu.margin_right(), any_margin(m.ppu));
    if (!any_margin(m.ppu)) return;
    if (m.options.install_extended_view) m.options.install_extended_view(m.ppu.margin_left(), m.ppu.margin_right());
    // Tested again because the game's install function has run in between; if the margins are gone
    // after it, the view is not reported as on.
    if (!any_margin(m.ppu) || m.args.quiet) return;
    std::fprintf(stderr, "[kelvarune:runtime] extended view ON: requested=%dx160 effective=%ux%u margins=%u/%u; %s\n",
                 view.requested, m.ppu.frame_width(), m.ppu.frame_height(), m.ppu.margin_left(), m.ppu.margin_right(),
                 m.options.extended_view_opt_in ? "disable the game's view mod for the faithful view"
                                                : "set --view-width 240 for the faithful view");
}

// Each GPIO device is configured before it is attached. The mapper, clock and gyro get the ROM to
// configure themselves from, while the solar sensor is switched on by the game's options or by
// KELVARUNE_SOLAR.
void set_up_cartridge_devices(SessionMachine& m) {
    gba::GbaBus& bus = m.bus;
    const uint8_t* rom = m.start.rom.data();
    const uint64_t size = m.start.rom.size();
    bus.matrix.configure(rom, size);
    bus.rtc.configure(rom, size);
    bus.gpio.attach(&bus.rtc);
    bus.gyro.configure(rom, size);
    bus.gpio.attach(&bus.gyro);
    bus.solar.configure(m.options.solar_sensor != 0 || env_switch_on("KELVARUNE_SOLAR"));
    bus.gpio.attach(&bus.solar);
    if (bus.solar.active) install_solar_brightness(bus.solar, m.options.solar_brightness);
    // The audio shadow gets the result of the sound-driver detection along with direct pointers to
    // the ROM and both work RAMs, so those buffers must stay where they are.
    bus.audio.configure_shadow(gba::mp2k_detect(rom, size), rom, size, bus.ewram, sizeof bus.ewram, bus.iwram,
                               sizeof bus.iwram, m.args.audio_shadow);
    if (!m.args.quiet && bus.matrix.active) {
        std::printf("matrix_mapper=active physical_size=%zu aperture=%zu page_size=%zu\n", static_cast<size_t>(size),
                    static_cast<size_t>(kMatrixAperture), static_cast<size_t>(kMatrixPageSize));
    }
}

// How one save chip kind is sized, loaded and named in messages.
struct ChipKind {
    const char* name;     // in "failed to load %s save"
    const char* is_text;  // in "save file too large"
    // A function and not a stored number, because the chip's size is known only after it is
    // configured and may still grow when an EEPROM file is loaded.
    uint64_t (*size)(const gba::GbaSave&);
    bool (*load)(gba::GbaSave&, const uint8_t*, uint64_t);
};

// Lambdas without captures convert to plain function pointers, which lets these tables be
// constexpr. load_save_file recognises EEPROM by the address of its table, so pass the tables by
// reference and never a copy.
constexpr ChipKind kSram = {"SRAM", "SRAM is", [](const gba::GbaSave& s) { return s.sram_size; },
                            [](gba::GbaSave& s, const uint8_t* d, uint64_t n) { return s.load_sram_bytes(d, n); }};
constexpr ChipKind kEeprom = {"EEPROM", "EEPROM is", [](const gba::GbaSave& s) { return s.eeprom_size; },
                              [](gba::GbaSave& s, const uint8_t* d, uint64_t n) { return s.load_eeprom_bytes(d, n); }};
constexpr ChipKind kFlash = {"flash", "flash is", [](const gba::GbaSave& s) { return s.flash_size; },
                             [](gba::GbaSave& s, const uint8_t* d, uint64_t n) { return s.load_flash_bytes(d, n); }};

// Enables the chip of the resolved type; null when the cartridge has none.
const ChipKind* configure_chip(gba::GbaSave& save, const SaveConfiguration& config) {
    // A size of 0 means the type's usual size: Flash128 with size 0 becomes 131072 bytes, while an
    // explicit size is passed on unchanged.
    const uint64_t size = config.size;
    switch (config.type) {
        case gba::SaveType::Sram: save.configure_sram(size ? size : 32768); return &kSram;
        case gba::SaveType::Eeprom: save.configure_eeprom(size ? size : gba::GbaSave::kEepromStorage); return &kEeprom;
        case gba::SaveType::Flash64: save.configure_flash(size ? size : 65536); return &kFlash;
        case gba::SaveType::Flash128: save.configure_flash(size ? size : 131072); return &kFlash;
        case gba::SaveType::Unknown: break;
    }
    return nullptr;
}

bool save_file_present(const std::string& path) {
    // With an error code, exists() answers false instead of throwing, so a path that cannot be
    // examined counts as absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Why the battery save could not be written at the end of the run, found before it starts; empty
// when it can be.
std::string absolute_text(const std::filesystem::path& path) {
    std::error_code ec;
    // Falls back to the path as given when it cannot be made absolute. The normalising is purely
    // textual and folds dot parts, so "/a/b/../g.sav" prints as "/a/g.sav".
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return (ec ? path : full).lexically_normal().string();
}

std::string working_folder() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

// A player who starts the program from another folder learns where its files go.
void print_file_places(const SessionMachine& m) {
    // Must run after the battery save is set up, since that is where an empty save_path receives
    // its default. The path is still empty here when the cartridge has no save chip and none was
    // given, and then "none" is printed.
    const std::string tag = report_game_tag(m.start.header.game_code);
    const char* program = m.start.program_path.empty() ? nullptr : m.start.program_path.c_str();
    const std::string save = m.args.save_path.empty() ? "none" : "\"" + absolute_text(m.args.save_path) + "\"";
    std::fprintf(stderr,
                 "[kelvarune:runtime] files working_folder=\"%s\" cache=\"%s/\" coverage=\"%s\" misses=\"%s\" "
                 "program_folder=\"%s\" save=%s\n",
                 working_folder().c_str(), kSelfHealCacheFolder, coverage_report_name(tag).c_str(),
                 miss_report_name(tag).c_str(), absolute_text(executable_dir(program)).c_str(), save.c_str());
    std::fflush(stderr);
}

// Answers the reason as the end of a sentence, or an empty string when nothing stands in the way.
// It only inspects the path and creates nothing. For "a/b/g.sav" where "a" is a regular file, the
// walk finds no "a/b", then meets "a" and reports it.
std::string unusable_save_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return "it is a folder";
    if (fs::exists(status) && !fs::is_regular_file(status)) return "it is not a regular file";
    if (fs::exists(status)) return {};
    // The writer creates missing folders, which it cannot below anything that is not a folder.
    for (fs::path up = fs::path(path).parent_path(); !up.empty(); up = up.parent_path()) {
        const fs::file_status s = fs::status(up, ec);
        // The nearest existing ancestor decides: if it is a folder, the missing ones can be made
        // below it.
        if (fs::is_directory(s)) return {};
        if (fs::exists(s)) return "its folder cannot be made, as " + up.string() + " is not a folder";
        // The parent of a root is the root itself, so without this the loop would never end.
        if (up == up.parent_path()) break;
    }
    // A relative path whose folders are all missing ends here, and its folders would be made in
    // the working folder.
    return {};
}

bool load_save_file(SessionMachine& m, const ChipKind& kind) {
    Args& args = m.args;
    // The default is stored in the arguments, not in a local, so that later users of save_path see
    // the same file.
    if (args.save_path.empty()) args.save_path = default_save_path(args.rom_path);
    if (const std::string why = unusable_save_path(args.save_path); !why.empty()) {
        return fail_line("cannot use save file " + args.save_path + ": " + why);
    }
    // No file yet is the normal first run: the chip stays as configured and start-up goes on.
    if (!save_file_present(args.save_path)) return true;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file(args.save_path, bytes, error)) return fail_line(error);
    gba::GbaSave& save = m.bus.save;
    // A full-size EEPROM file tells a smaller configured chip what the cartridge really holds.
    if (&kind == &kEeprom && bytes.size() == gba::GbaSave::kEepromStorage && save.eeprom_size < bytes.size()) {
        save.configure_eeprom(gba::GbaSave::kEepromStorage);
    }
    // Asked for only after the possible EEPROM growth above, or a full-size file would be measured
    // against the smaller chip and refused.
    const uint64_t chip_size = kind.size(save);
    // A longer file is refused, never cut: 131072 bytes do not go into a 65536-byte flash. A
    // shorter one is passed on, and the chip's own loader decides whether to take it.
    if (bytes.size() > chip_size) {
        std::fprintf(stderr, "[kelvarune:runtime] save file too large: %s (%zu bytes, %s %zu bytes)\n",
                     args.save_path.c_str(), bytes.size(), kind.is_text, static_cast<size_t>(chip_size));
        return false;
    }
    if (!kind.load(save, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "[kelvarune:runtime] failed to load %s save %s\n", kind.name, args.save_path.c_str());
        return false;
    }
    if (!args.quiet) {
        std::printf("save_loaded path=\"%s\" size=%zu/%zu\n", args.save_path.c_str(), bytes.size(),
                    static_cast<size_t>(chip_size));
    }
    return true;
}

void print_save_config(const SaveConfiguration& config, const gba::RomHeader& header) {
    // Stays silent when the ROM's signature decided the type; the line is there to show that
    // something else did, next to what was detected.
    if (config.source == SaveTypeSource::RomSignature) return;
    std::printf("save_config source=%s type=%s size=%zu (detected=%s signature=\"%s\" @ 0x%06X)\n",
                save_type_source_name(config.source), gba::save_type_name(config.type),
                static_cast<size_t>(config.size), gba::save_type_name(header.save_type), header.save_signature.c_str(),
                header.save_signature_offset);
}

// Resolves the save type from the detected type, the arguments and KELVARUNE_SAVE_TYPE, then
// configures the chip before the file is read, since the file is checked against the chip's size.
bool set_up_battery_save(SessionMachine& m) {
    gba::RomHeader& header = m.start.header;
    SaveConfiguration config;
    std::string error;
    if (!resolve_save_configuration(header.save_type, m.args.save_type, m.args.save_size,
                                    std::getenv("KELVARUNE_SAVE_TYPE"), &config, &error)) {
        return fail_line(error);
    }
    // Has to come before the next assignment, which overwrites the detected type that this line
    // prints.
    print_save_config(config, header);
    header.save_type = config.type;
    m.args.save_size = config.size;
    const ChipKind* kind = configure_chip(m.bus.save, config);
    // A cartridge without a save chip succeeds here without any file being looked at.
    return !kind || load_save_file(m, *kind);
}

// Calls such as bus_write_u16 name no bus, so the active one must be set before the boot steps use
// them. The CPU reset follows runtime_init and clears all of g_cpu, so no register value set
// earlier survives.
void activate_machine(SessionMachine& m) {
    set_active_bus(&m.bus);
    set_active_ppu(&m.ppu);
    runtime_init(&m.bus);
    runtime_trace_reset();
    reset_guest_cpu();
    self_heal_reset();
}

// The console's BIOS leaves backgrounds 2 and 3 unscaled (PA = PD = 1.0); without that a bitmap
// mode samples one pixel for the whole screen.
void set_unscaled_affine_backgrounds() {
    // These registers are signed 8.8 fixed point, so 0x100 is 1.0: one step on the screen moves
    // one pixel in the background.
    for (const uint32_t reg : kAffineIdentityRegisters) bus_write_u16(reg, 0x100);
}

// The intro runs unless skipping was asked for, or high-level BIOS calls leave it out by default.
void boot_bios(SessionMachine& m) {
    const Args& args = m.args;
    const bool hle = args.bios_hle;
    const bool real_intro = real_intro_runs(args);
    const bool resuming = !args.load_state.empty();
    // When the real intro runs, nothing is done here: the CPU stays at address 0, where the reset
    // left it, and executes the BIOS from there. A run that is to load a state gets no boot skip
    // either.
    if (!real_intro && !resuming) {
        gba::bios_hle_boot_skip(kCartridgeEntry, bios_hle_context());
        // The skipped BIOS code never ran to leave its last fetched value behind, so the latch is
        // set by hand.
        m.bus.bios_latch = gba::GbaBus::kBiosLatchAfterBoot;
        set_unscaled_affine_backgrounds();
    }
    if (args.quiet || resuming) return;
    std::printf("bios_boot=%s (%s)\n", hle ? "HLE" : "LLE", real_intro ? "real intro" : "intro skipped");
}

// Registers each writable memory area under its guest base address, and only when the environment
// has turned the trace on.
void set_up_write_trace(SessionMachine& m) {
    m.trace.open_from_env();
    if (!m.trace.enabled()) return;
    gba::GbaBus& bus = m.bus;
    m.trace.add_region(0x02000000, bus.ewram, sizeof bus.ewram);
    m.trace.add_region(0x03000000, bus.iwram, sizeof bus.iwram);
    m.trace.add_region(0x04000000, bus.io.regs, sizeof bus.io.regs);
    m.trace.add_region(0x05000000, bus.palette, sizeof bus.palette);
    m.trace.add_region(0x06000000, bus.vram, sizeof bus.vram);
    m.trace.add_region(0x07000000, bus.oam, sizeof bus.oam);
}

}  // namespace

void reset_guest_cpu() {
    // Clearing everything also puts R15 at 0, the reset vector, so this must come before the stack
    // pointers are set.
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.r[13] = kSvcStackTop;
    // 0xD3 is 1101 0011 in binary: bits 7 and 6 mask IRQ and FIQ, bit 5 clear selects ARM, and the
    // low five bits, 0x13, are supervisor mode.
    g_cpu.cpsr = kResetCpsr;
    g_cpu.r13_bank[bank_index(kModeUser)] = kUserStackTop;
    g_cpu.r13_bank[bank_index(kModeIrq)] = kIrqStackTop;
    // Supervisor is the current mode, so its stack top stands both in R13 and in its bank, and the
    // two agree from the start.
    g_cpu.r13_bank[bank_index(kModeSupervisor)] = kSvcStackTop;
}

// An empty result means the session goes on; a value is the exit code to end with.
std::optional<int> boot_machine(SessionMachine& m) {
    wire_machine(m);
    choose_bios_backend(m);
    if (!choose_cpu_backend(m.args.quiet)) return 1;
    set_up_view(m);
    set_up_cartridge_devices(m);
    if (!set_up_battery_save(m)) return 1;
    activate_machine(m);
    boot_bios(m);
    const gba::RomHeader& header = m.start.header;
    self_heal_set_program_identity(header.title.c_str(), header.game_code.c_str(), m.start.rom_sha1.c_str());
    overlay_loader_init(kSelfHealCacheFolder, m.start.rom_sha1, &m.start.bios);
    print_file_places(m);
    arm_developer_probes();
    set_up_write_trace(m);
    install_frame_start(m);
    return std::nullopt;
}

}  // namespace kelvarune
