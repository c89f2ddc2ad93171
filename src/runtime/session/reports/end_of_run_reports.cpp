/*
 * Writes the files that a finished run leaves behind. The game code is reduced to a tag that names
 * the two self-heal reports, while the optional logs and the memory image are written only when an
 * environment variable gives their path. Status lines go to standard output, which is flushed
 * last.
 */
#include "runtime/session/reports/end_of_run_reports.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/selfheal/miss_report.h"

namespace kelvarune {

namespace {

// A runtime log saved when its variable is present; `name` leads its status line.
struct LogReport {
    const char* variable;
    const char* name;
    // The returned number is printed as the record count.
    uint32_t (*save)(const char* path);
};

// Rows are saved in this order; a further log with the same save signature needs only a row here.
constexpr LogReport kLogReports[] = {
    {"KELVARUNE_FP_SAVE", "fp_ring", runtime_fp_save_file},
    {"KELVARUNE_IRQ_LOG", "irq_log", runtime_irq_log_save_file},
    {"KELVARUNE_SWI_LOG", "swi_log", runtime_swi_log_save_file},
};

// Presence decides, so a variable set to an empty text still replaces the fallback.
std::string path_or(const char* variable, const std::string& fallback) {
    const char* v = std::getenv(variable);
    return v ? std::string(v) : fallback;
}

void write_iwram_dump(const gba::GbaBus& bus) {
    const char* path = std::getenv("KELVARUNE_IWRAM_DUMP");
    if (!path) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bus.iwram), sizeof bus.iwram);
    // Closing flushes the buffered bytes, so the failure test must come after it to catch a late
    // write error.
    out.close();
    if (out.fail()) {
        std::fprintf(stderr, "[kelvarune:runtime] could not write IWRAM dump \"%s\"\n", path);
        return;
    }
    std::printf("iwram_dump_saved path=\"%s\" bytes=32768\n", path);
}

}  // namespace

std::string report_game_tag(const std::string& game_code) {
    std::string tag;
    for (const char c : game_code) {
        // The cast matters because isalnum is undefined for negative char values. A code such as
        // "AB-1" becomes "AB1", which can go into a file name.
        if (std::isalnum(static_cast<unsigned char>(c))) tag.push_back(c);
    }
    return tag.empty() ? "unknown" : tag;
}

std::string miss_report_name(const std::string& tag) { return "recomp_master_misses_" + tag + ".toml.frag"; }

std::string coverage_report_name(const std::string& tag) { return "recomp_coverage_" + tag + ".json"; }

void write_end_of_run_reports(const gba::RomHeader& header, const gba::GbaBus& bus) {
    const std::string tag = report_game_tag(header.game_code);
    self_heal_write_report(path_or("KELVARUNE_MISS_FRAG", miss_report_name(tag)).c_str());
    self_heal_write_coverage_json(path_or("KELVARUNE_COVERAGE_JSON", coverage_report_name(tag)).c_str());
    for (const LogReport& log : kLogReports) {
        const char* path = std::getenv(log.variable);
        if (!path) continue;
        // The save runs while the arguments are evaluated, so the file is written before its
        // status line is printed.
        std::printf("%s_saved path=\"%s\" records=%u\n", log.name, path, log.save(path));
    }
    write_iwram_dump(bus);
    std::fflush(stdout);
}

}  // namespace kelvarune
