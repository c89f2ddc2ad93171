/*
 * Loads recorded instruction traces and compares them by index, with no attempt to realign after a
 * difference. A file is checked in full before its records are parsed into structs. Comparison and
 * report both go through the same list of fields, so a record counted as different has at least
 * one starred row. Only the first difference is shown in full; later ones are just counted.
 */
#include "support/machine/fingerprint_diff.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/fail.h"
#include "support/files/paths.h"

namespace kvtest {

using kelvarune::fail;

namespace {

// Assembles the value byte by byte, so neither host byte order nor alignment of p matters. The
// casts come before the shifts because a byte promoted to int could overflow when shifted by 24.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// Layout: cycles at 0, r15 at 8, cpsr at 12, then sixteen registers from 16, which ends at 16 + 4
// * 16 = 80 bytes. The caller guarantees that p has that many.
RuntimeInsnFingerprint parse_record(const uint8_t* p) {
    RuntimeInsnFingerprint f{};
    f.cycles = le64(p);
    f.r15 = le32(p + 8);
    f.cpsr = le32(p + 12);
    for (int i = 0; i < 16; ++i) f.r[i] = le32(p + 16 + 4 * i);
    return f;
}

// One field of the side-by-side view.
struct Field {
    const char* name;
    uint64_t a;
    uint64_t b;
};

// The one place that decides what is compared. The pc row comes from the record's own r15 field
// and the r15 row from r[15], which are stored separately and can differ on their own. Without
// cycles, that row is missing from the report too.
std::vector<Field> fields(const RuntimeInsnFingerprint& a, const RuntimeInsnFingerprint& b, bool cycles) {
    static constexpr const char* kReg[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                             "r8", "r9", "r10", "r11", "r12", "sp", "lr", "r15"};
    std::vector<Field> out;
    if (cycles) out.push_back({"cycles", a.cycles, b.cycles});
    out.push_back({"pc", a.r15, b.r15});
    out.push_back({"cpsr", a.cpsr, b.cpsr});
    for (int i = 0; i < 16; ++i) out.push_back({kReg[i], a.r[i], b.r[i]});
    return out;
}

bool same(const RuntimeInsnFingerprint& a, const RuntimeInsnFingerprint& b, bool cycles) {
    for (const Field& f : fields(a, b, cycles))
        if (f.a != f.b) return false;
    return true;
}

// Formats side a only; for side b the caller passes a Field with b in both places. Cycles print in
// decimal, the rest in hex.
std::string field_value(const Field& f) {
    char text[24];
    if (std::strcmp(f.name, "cycles") == 0)
        std::snprintf(text, sizeof text, "%" PRIu64, f.a);
    else
        std::snprintf(text, sizeof text, "0x%08" PRIX64, f.a);
    return text;
}

std::string side_by_side(uint64_t index, const RuntimeInsnFingerprint& a, const RuntimeInsnFingerprint& b,
                         bool cycles) {
    char line[160];
    std::snprintf(line, sizeof line, "first difference at record %" PRIu64 " (pc a=0x%08X b=0x%08X)\n", index, a.r15,
                  b.r15);
    std::string out = line;
    out += "   field  run a       run b\n";
    for (const Field& f : fields(a, b, cycles)) {
        const std::string va = field_value(f);
        const std::string vb = field_value({f.name, f.b, f.b});
        std::snprintf(line, sizeof line, " %c %-6s %-11s %s\n", f.a != f.b ? '*' : ' ', f.name, va.c_str(), vb.c_str());
        out += line;
    }
    return out;
}

}  // namespace

bool read_gfp1(const std::string& path, std::vector<RuntimeInsnFingerprint>* out, std::string* error) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    if (bytes.size() < kelvarune::kFingerprintHeaderBytes) return fail(error, "gfp1: short header in " + path);
    if (std::memcmp(bytes.data(), "GFP1", 4) != 0) return fail(error, "gfp1: bad magic in " + path);
    if (le32(bytes.data() + 4) != kelvarune::kFingerprintRecordBytes)
        return fail(error, "gfp1: record size is not 80 in " + path);
    const uint64_t count = le64(bytes.data() + 8);
    const uint64_t body = bytes.size() - kelvarune::kFingerprintHeaderBytes;
    // Divides the body instead of multiplying count, which comes from the file and could overflow.
    // A body of 240 bytes needs a count of exactly 3.
    if (body % kelvarune::kFingerprintRecordBytes != 0 || body / kelvarune::kFingerprintRecordBytes != count)
        return fail(error, "gfp1: record count does not match the length of " + path);
    // Reached only after every check, so a rejected file leaves the caller's vector as it was.
    out->clear();
    for (uint64_t i = 0; i < count; ++i)
        out->push_back(parse_record(bytes.data() + kelvarune::kFingerprintHeaderBytes +
                                    i * kelvarune::kFingerprintRecordBytes));
    return true;
}

FingerprintDiff diff_fingerprints(const std::vector<RuntimeInsnFingerprint>& a,
                                  const std::vector<RuntimeInsnFingerprint>& b, FingerprintDiffOptions options) {
    FingerprintDiff d;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (same(a[i], b[i], options.compare_cycles)) continue;
        if (d.differences++ == 0) {
            d.first = i;
            d.report = side_by_side(i, a[i], b[i], options.compare_cycles);
        }
    }
    const size_t longer = std::max(a.size(), b.size());
    if (longer > common) {
        // With no differing record in the shared part, the first difference is the first surplus
        // index. For 5 records against 3 with record 1 different, first stays 1 and differences
        // becomes 1 + 2 = 3.
        if (d.differences == 0) d.first = common;
        d.differences += longer - common;
        d.report += "run a has " + std::to_string(a.size()) + " records, run b " + std::to_string(b.size()) + "\n";
    }
    return d;
}

FingerprintDiff diff_fingerprint_files(const std::string& a, const std::string& b, FingerprintDiffOptions options) {
    std::vector<RuntimeInsnFingerprint> ra;
    std::vector<RuntimeInsnFingerprint> rb;
    std::string error;
    // If a fails, b is not read, so the error names the first bad file.
    if (!read_gfp1(a, &ra, &error) || !read_gfp1(b, &rb, &error)) {
        FingerprintDiff d;
        d.differences = 1;
        d.report = error;
        return d;
    }
    return diff_fingerprints(ra, rb, options);
}

}  // namespace kvtest
