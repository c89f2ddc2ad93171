/*
 * Reports how much guest code had to be bridged by the interpreter because dispatch found no
 * function for it. Each report starts with read_coverage, which gathers the misses in g_machine
 * and the overlay counters into one Coverage, and the formatting functions then work from that.
 * self_heal_write_report prints a summary and proposes config entries in a TOML fragment, while
 * the JSON functions give the same data to tools. Both kinds of file go through write_whole_file.
 * The program identity must be set beforehand to appear in either.
 */
#include "runtime/selfheal/miss_report.h"

#include <cstdio>
#include <vector>

#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/selfheal/overlay_loader.h"
#include "runtime/selfheal/self_heal_cluster.h"
#include "runtime/diagnostics/symbol_lookup.h"

using kelvarune::g_machine;

namespace kelvarune {

// Empty until self_heal_set_program_identity runs. The TOML fragment shows an empty text as
// "(unknown)", the JSON as an empty string.
std::string g_prog_title;
std::string g_prog_code;
std::string g_prog_sha1;

namespace {

constexpr uint32_t kClusterGap = 128;
constexpr uint64_t kCandidateRows = 3;

struct Counters {
    uint64_t healed = 0;
    uint64_t native_calls = 0;
    uint64_t inflight = 0;
    uint64_t failed = 0;
};

// The miss log in address order, grouped, with the self-heal counters beside it.
struct Coverage {
    Counters counters;
    std::vector<SelfHealMiss> rows;
    std::vector<SelfHealCluster> clusters;
    std::vector<bool> in_candidate;  // per row
    size_t candidates = 0;

    // Having no misses is not enough: interpreted instructions or a healed function also show that
    // the translated code did not cover everything.
    bool fully_static() const { return rows.empty() && g_machine.bridge.interp_insns == 0 && counters.healed == 0; }
};

Coverage read_coverage() {
    Coverage c;
    overlay_counters(&c.counters.healed, &c.counters.native_calls, &c.counters.inflight, &c.counters.failed);
    // The rows must be complete before clustering, because clusters and in_candidate refer to them
    // by index.
    for (const auto& [pc, rec] : g_machine.misses) c.rows.push_back({pc, rec.thumb, rec.count});
    c.clusters = self_heal_cluster_misses(c.rows, kClusterGap, kCandidateRows);
    c.in_candidate.assign(c.rows.size(), false);
    for (const SelfHealCluster& cl : c.clusters) {
        if (!cl.flagged) continue;
        ++c.candidates;
        // begin and end form a half-open range of row indexes: begin = 2 and end = 5 marks rows 2,
        // 3 and 4.
        for (uint64_t i = cl.begin; i < cl.end; ++i) c.in_candidate[i] = true;
    }
    return c;
}

const char* mode_name(uint8_t thumb) { return thumb ? "thumb" : "arm"; }
// The result may point into s, so s must outlive its use; the callers pass the identity globals.
const char* or_unknown(const std::string& s) { return s.empty() ? "(unknown)" : s.c_str(); }
// uint64_t is unsigned long on some platforms, while %llu needs unsigned long long, hence the cast
// at each such argument.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// Formats twice: the first call only measures, the second fills a string of exactly that size.
// Arguments go through C varargs, so pass a const char* and never a std::string. A formatting
// error gives an empty string.
template <typename... Args> std::string format(const char* fmt, Args... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    // The extra byte is the string's own terminator, which snprintf overwrites with the same zero.
    // Without it the last character would be cut off.
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

// ---- summary -----------------------------------------------------------------------------

void print_bridged_rows(const Coverage& c) {
    for (const SelfHealMiss& row : c.rows) {
        uint32_t offset = 0;
        // Only the name is used, so a PC in the middle of a function is shown as "near" it,
        // without the offset.
        const char* name = gba_symbol_lookup(row.pc, &offset);
        const bool healed = overlay_query(row.pc, row.thumb != 0, nullptr);
        std::printf("    bridged 0x%08X (%s) x%llu%s%s%s\n", row.pc, mode_name(row.thumb), ull(row.bridged),
                    healed ? " [HEALED->native]" : "", name ? " near " : "", name ? name : "");
    }
}

void print_summary(const Coverage& c, const char* path) {
    std::printf(
        "self_heal_coverage=NOT_STATIC dispatch_misses=%zu interpreted_insns=%llu healed_native=%llu "
        "native_calls=%llu inflight=%llu failed=%llu\n",
        c.rows.size(), ull(g_machine.bridge.interp_insns), ull(c.counters.healed), ull(c.counters.native_calls),
        ull(c.counters.inflight), ull(c.counters.failed));
    // Runs can get here without any row, for example when only healed functions are counted; then
    // just the totals line is printed.
    if (!c.rows.empty()) {
        std::printf(
            "  (the interpreter bridged %zu distinct PC(s) this session; see %s for [[extra_func]] / [[jump_table]] "
            "proposals — human-review + merge, never auto-merged)\n",
            c.rows.size(), path ? path : "(none)");
        if (!g_machine.rom_code_copies.empty())
            std::printf("  %zu bridged RAM routine(s) equal a ROM range — a [[code_copy]] is proposed for each.\n",
                        g_machine.rom_code_copies.size());
        if (c.candidates != 0)
            std::printf(
                "  %zu jump-table candidate region(s) flagged — prefer a sized [[jump_table]] over the per-PC "
                "[[extra_func]] runs.\n",
                c.candidates);
    }
    print_bridged_rows(c);
}

// ---- TOML proposal ---------------------------------------------------------------------

constexpr const char* kFragmentHeader[] = {
    "# recomp_master_misses.toml.frag — AUTO-GENERATED proposal.",
    "# These guest PCs were reached by runtime_dispatch with no generated",
    "# function and were bridged through the interpreter this session.",
    "# A HUMAN reviews these and merges the genuine ones into the binary's",
    "# config; this file is NEVER auto-merged (PRINCIPLES.md \"Never",
    "# auto-write game.toml\").",
    "#",
    "# Proposal shapes:",
    "#   [[extra_func]]  — a standalone missed function entry.",
    "#   [[jump_table]]  — flagged in a comment when a tight run of",
    "#       consecutive same-mode misses looks like a computed-jump",
    "#       switch's case targets. Sizing the table covers the whole",
    "#       switch in ONE entry; prefer it over the per-case [[extra_func]].",
    "# BIOS PCs (< 0x4000) belong in bios/gba_bios.toml; cart PCs in the",
    "# game's game.toml.",
};

std::string candidate_comment(const Coverage& c, const SelfHealCluster& cl) {
    const size_t rows = static_cast<size_t>(cl.end - cl.begin);
    // end is exclusive, so the last address comes from row end - 1, and the cluster must hold at
    // least one row. Misses at 0x08001000, 0x08001008 and 0x08001010 give a count of 3 and the
    // range [0x08001000, 0x08001010]. The mode is taken from the first row for the whole cluster.
    return format(
        "# ── JUMP-TABLE CANDIDATE: %zu consecutive %s misses in [0x%08X, 0x%08X] ──\n"
        "# Likely the case targets of a computed-jump switch the finder\n"
        "# could not size. PREFER one sized [[jump_table]] over the %zu\n"
        "# [[extra_func]] below: find the abs32 table base (the\n"
        "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
        "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> format=\"abs32\" entries_mode=\"auto\"`.\n",
        rows, mode_name(c.rows[cl.begin].thumb), c.rows[cl.begin].pc, c.rows[cl.end - 1].pc, rows);
}

// A copy listed in game.toml is translated where the game runs it, and makes the RAM addresses
// among the [[extra_func]] proposals valid.
std::string code_copy_text(const RomCodeCopy& copy) {
    return format(
        "# ── RAM CODE COPIED FROM ROM: %u bytes at 0x%08X equal the ROM at 0x%08X ──\n"
        "[[code_copy]]\ndest = 0x%08X\nsource = 0x%08X\nlength = %u\nmode = \"%s\"\nnote = \"proposed from "
        "self-heal miss-log; bridged RAM code equal to the ROM\"\n\n",
        copy.length, copy.dest, copy.source, copy.dest, copy.source, copy.length, mode_name(copy.thumb));
}

// Builds the proposal in a fixed order: header, identity, code copies, then the clusters with
// their rows. Flagged clusters still list every row as [[extra_func]], with a note pointing to the
// jump table, so the reviewer can choose either form.
std::string fragment_text(const Coverage& c) {
    std::string out;
    for (const char* line : kFragmentHeader) out += std::string(line) + "\n";
    out += format("#\n# game:  %s\n# code:  %s\n# sha1:  %s\n\n", or_unknown(g_prog_title), or_unknown(g_prog_code),
                  or_unknown(g_prog_sha1));
    for (const auto& [dest, copy] : g_machine.rom_code_copies) out += code_copy_text(copy);
    for (const SelfHealCluster& cl : c.clusters) {
        if (cl.flagged) out += candidate_comment(c, cl);
        for (uint64_t i = cl.begin; i < cl.end; ++i) {
            const SelfHealMiss& row = c.rows[i];
            out += format(
                "[[extra_func]]\naddr = 0x%08X\nmode = \"%s\"\nnote = \"proposed from self-heal miss-log; bridged "
                "x%llu%s\"\n\n",
                row.pc, mode_name(row.thumb), ull(row.bridged),
                cl.flagged ? "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])" : "");
        }
    }
    return out;
}

enum class WriteResult { kWritten, kOpenFailed, kWriteFailed };

// Written beside the target and moved over it, so a failed write leaves no half file behind.
WriteResult write_whole_file(const char* path, const std::string& text) {
    // The temporary file sits in the same directory as the target, so the rename stays within one
    // file system.
    const std::string tmp = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return WriteResult::kOpenFailed;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so the file is closed even after a short write, and because buffered data
    // may fail to reach the disk only then. The rename runs only if both succeeded.
    if (std::fclose(f) != 0 || !written || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return WriteResult::kWriteFailed;
    }
    return WriteResult::kWritten;
}

void report_write_failure(WriteResult r, const char* path, const char* what) {
    // kWritten matches neither test, so callers can pass each result on without checking it.
    if (r == WriteResult::kOpenFailed) std::fprintf(stderr, "self_heal: could not open %s for the %s\n", path, what);
    if (r == WriteResult::kWriteFailed) std::fprintf(stderr, "self_heal: could not write %s for the %s\n", path, what);
}

// ---- JSON --------------------------------------------------------------------------------

// Identity texts come from the ROM header and the command line; quotes, backslashes and
// control bytes in them are escaped so that the document stays JSON.
std::string json_text(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\')
            out += std::string("\\") + ch;
        else if (u < 0x20)
            out += format("\\u%04x", u);
        else
            out += ch;
    }
    return out;
}

const char* json_bool(bool b) { return b ? "true" : "false"; }

// Leaves the misses array and the outer object open; self_heal_misses_json adds the rows and the
// closing "]}".
std::string json_head(const Coverage& c) {
    return "{\"ok\":true,\"program\":\"" + json_text(g_prog_title) + "\",\"code\":\"" + json_text(g_prog_code) +
           "\",\"sha1\":\"" + json_text(g_prog_sha1) + "\"" +
           format(",\"coverage\":\"%s\",\"enabled\":%s,\"distinct_misses\":%zu,\"interpreted_insns\":%llu,"
                  "\"healed_native\":%llu,\"native_calls\":%llu,\"inflight\":%llu,\"failed\":%llu,"
                  "\"jump_table_candidate_regions\":%zu,\"misses\":[",
                  c.fully_static() ? "FULLY_STATIC" : "NOT_STATIC", json_bool(overlay_was_enabled()), c.rows.size(),
                  ull(g_machine.bridge.interp_insns), ull(c.counters.healed), ull(c.counters.native_calls),
                  ull(c.counters.inflight), ull(c.counters.failed), c.candidates);
}

std::string json_row(const Coverage& c, size_t i) {
    const SelfHealMiss& row = c.rows[i];
    uint64_t calls = 0;
    // calls is reported only for a healed row; otherwise the JSON shows 0, whatever the query left
    // in it.
    const bool healed = overlay_query(row.pc, row.thumb != 0, &calls);
    return format(
        "%s{\"pc\":\"0x%08X\",\"mode\":\"%s\",\"bridged\":%llu,\"healed\":%s,\"native_calls\":%llu,"
        "\"jump_table_candidate\":%s}",
        i == 0 ? "" : ",", row.pc, mode_name(row.thumb), ull(row.bridged), json_bool(healed), ull(healed ? calls : 0),
        json_bool(c.in_candidate[i]));
}

}  // namespace

// Clears the miss log, the code copies and the interpreter's instruction count. The overlay
// counters and the program identity are not touched, so a healed count that remains still makes
// the next report NOT_STATIC.
void self_heal_reset() {
    g_machine.misses.clear();
    g_machine.rom_code_copies.clear();
    g_machine.bridge.interp_insns = 0;
}

void self_heal_set_program_identity(const char* title, const char* code, const char* sha1) {
    // The texts are copied, so the caller's buffers may go away afterwards; null becomes an empty
    // string.
    g_prog_title = title ? title : "";
    g_prog_code = code ? code : "";
    g_prog_sha1 = sha1 ? sha1 : "";
}

bool self_heal_any_misses() { return !g_machine.misses.empty(); }
uint32_t self_heal_distinct_misses() { return static_cast<uint32_t>(g_machine.misses.size()); }
uint64_t self_heal_interpreted_insns() { return g_machine.bridge.interp_insns; }

void self_heal_write_report(const char* path) {
    const Coverage c = read_coverage();
    // Returns before path is used, so a fragment from an earlier run stays in place.
    if (c.fully_static()) {
        std::printf("self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
        std::fflush(stdout);
        return;
    }
    print_summary(c, path);
    std::fflush(stdout);
    // Without rows there is nothing to propose, even if the summary says NOT_STATIC. A null path
    // asks for the summary alone.
    if (c.rows.empty() || !path) return;
    report_write_failure(write_whole_file(path, fragment_text(c)), path, "miss proposal");
}

std::string self_heal_misses_json() {
    const Coverage c = read_coverage();
    std::string out = json_head(c);
    for (size_t i = 0; i < c.rows.size(); ++i) out += json_row(c, i);
    return out + "]}";
}

// Unlike the TOML fragment, this file is written for a fully static run too, with an empty misses
// array. A null path returns false without a message; other failures are also reported on stderr.
bool self_heal_write_coverage_json(const char* path) {
    if (!path) return false;
    const WriteResult r = write_whole_file(path, self_heal_misses_json() + "\n");
    report_write_failure(r, path, "coverage summary");
    return r == WriteResult::kWritten;
}

}  // namespace kelvarune
