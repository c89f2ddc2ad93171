/*
 * Keeps the newest instruction records in a fixed ring and writes them out as a binary file or
 * CSV. runtime_fp_append hands the caller the slot at the write position to fill, and the savers
 * and the PC query read back through recent, oldest first. All of them share g_fp, whose storage
 * appears at the first append; until then the savers and the query return 0.
 */
#include "runtime/diagnostics/runtime_fingerprint.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using kelvarune::kFingerprintRecordBytes;
using kelvarune::kFingerprintRingSize;

// The ring comes from calloc, so it must be released with free, not delete.
struct FreeDeleter {
    void operator()(RuntimeInsnFingerprint* p) const { std::free(p); }
};

// 640 MiB: allocated only when fingerprinting is first used, and zeroed by the system's pages.
struct FingerprintRing {
    std::unique_ptr<RuntimeInsnFingerprint, FreeDeleter> records;
    // The next slot to fill; once the ring is full this is also the oldest record.
    uint64_t write = 0;
    uint64_t count = 0;
};

FingerprintRing g_fp;

bool ensure_ring() {
    if (g_fp.records) return true;
    void* p = std::calloc(kFingerprintRingSize, sizeof(RuntimeInsnFingerprint));
    // A failed allocation leaves records null, so the next append tries again.
    g_fp.records.reset(static_cast<RuntimeInsnFingerprint*>(p));
    return g_fp.records != nullptr;
}

// The i-th oldest of the newest n records.
const RuntimeInsnFingerprint& recent(uint64_t n, uint64_t i) {
    // Adding the ring size first keeps the difference from going below zero: with write = 2, n = 5
    // and i = 0 it gives slot 8388605, and i = 3 wraps to slot 0.
    return g_fp.records.get()[(g_fp.write + kFingerprintRingSize - n + i) % kFingerprintRingSize];
}

// Least significant byte first by shifting, so the file is the same whatever the host's byte
// order.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    put_u32(out, static_cast<uint32_t>(v));
    put_u32(out, static_cast<uint32_t>(v >> 32));
}

// 8 + 4 + 4 + 16 * 4 = 80 bytes, which must stay equal to the kFingerprintRecordBytes written in
// the header.
void put_record(std::vector<uint8_t>& out, const RuntimeInsnFingerprint& f) {
    put_u64(out, f.cycles);
    put_u32(out, f.r15);
    put_u32(out, f.cpsr);
    for (uint32_t v : f.r) put_u32(out, v);
}

bool flush(std::FILE* f, std::vector<uint8_t>& buf) {
    const bool ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
    buf.clear();
    return ok;
}

bool write_gfp1(std::FILE* f) {
    constexpr uint64_t kChunk = 4096;
    std::vector<uint8_t> buf;
    buf.reserve(kChunk * kFingerprintRecordBytes);
    // The header is 4 + 4 + 8 = 16 bytes: the tag, the record size and the record count.
    buf.push_back('G');
    buf.push_back('F');
    buf.push_back('P');
    buf.push_back('1');
    put_u32(buf, kFingerprintRecordBytes);
    put_u64(buf, g_fp.count);
    for (uint64_t i = 0; i < g_fp.count; ++i) {
        put_record(buf, recent(g_fp.count, i));
        if (buf.size() >= kChunk * kFingerprintRecordBytes && !flush(f, buf)) return false;
    }
    return flush(f, buf);
}

// A file that could not be written whole is removed rather than left truncated.
bool finish(std::FILE* f, const char* path, bool ok) {
    // fclose stands first so that the file is closed even when ok is already false; its result
    // counts because buffered bytes may fail only at the close.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path);
    return ok;
}

void write_csv_row(std::FILE* f, uint32_t index, const RuntimeInsnFingerprint& r) {
    std::fprintf(f, "%u,%llu,0x%08X,0x%08X", index, static_cast<unsigned long long>(r.cycles), r.r15, r.cpsr);
    for (uint32_t v : r.r) std::fprintf(f, ",0x%08X", v);
    std::fputc('\n', f);
}

}  // namespace

extern "C" {

RuntimeInsnFingerprint* runtime_fp_append() {
    if (!ensure_ring()) return nullptr;
    RuntimeInsnFingerprint* f = g_fp.records.get() + g_fp.write;
    g_fp.write = (g_fp.write + 1) % kFingerprintRingSize;
    // The slot counts as valid before the caller has filled it.
    if (g_fp.count < kFingerprintRingSize) ++g_fp.count;
    return f;
}

// Only the positions go back to zero; the storage stays allocated for the next append.
void runtime_fp_reset() {
    g_fp.write = 0;
    g_fp.count = 0;
}

uint64_t runtime_fp_count() { return g_fp.count; }

uint32_t runtime_fp_save_file(const char* path) {
    if (!path || !g_fp.records || g_fp.count == 0) return 0;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    return finish(f, path, write_gfp1(f)) ? static_cast<uint32_t>(g_fp.count) : 0;
}

uint32_t runtime_fp_save_tail_csv(const char* path, uint32_t n) {
    if (!path || !g_fp.records || g_fp.count == 0) return 0;
    const uint64_t rows = (n == 0 || n > g_fp.count) ? g_fp.count : n;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return 0;
    std::fputs("idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n", f);
    for (uint64_t i = 0; i < rows; ++i) write_csv_row(f, static_cast<uint32_t>(i), recent(rows, i));
    // Single row writes are not checked, as the stream's error flag stays set after any failure.
    return finish(f, path, std::ferror(f) == 0) ? static_cast<uint32_t>(rows) : 0;
}

uint32_t runtime_fp_query_pc(uint32_t pc, uint32_t n, uint64_t* out) {
    if (!out || !g_fp.records) return 0;
    uint32_t found = 0;
    // The scan stops at n matches, so with more than n the oldest are the ones returned.
    for (uint64_t i = 0; i < g_fp.count && found < n; ++i) {
        const RuntimeInsnFingerprint& r = recent(g_fp.count, i);
        if (r.r15 == pc) out[found++] = r.cycles;
    }
    return found;
}

}  // extern "C"
