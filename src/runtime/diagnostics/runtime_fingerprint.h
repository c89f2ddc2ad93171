#pragma once
// The ring of per-instruction register fingerprints. Translated code and the interpreter call
// runtime_insn_fp (runtime_arm.h) before each instruction while g_runtime_insn_trace is set, and
// the core fills a record of this ring from the guest registers; two runs of the same program can
// then be compared record by record from their "GFP1" files.
#include <cstdint>

namespace kelvarune {

constexpr uint64_t kFingerprintRingSize = 8388608;
constexpr uint32_t kFingerprintRecordBytes = 80;
constexpr uint32_t kFingerprintHeaderBytes = 16;

}  // namespace kelvarune

struct RuntimeInsnFingerprint {
    uint64_t cycles;
    uint32_t r15;
    uint32_t cpsr;
    uint32_t r[16];
};

extern "C" {

// The record to fill for the next instruction, over the oldest one once the ring is full; null
// when the ring cannot be allocated.
RuntimeInsnFingerprint* runtime_fp_append();
// Empties the ring; after a state load or a replay jump the old records describe another past.
void runtime_fp_reset();
uint64_t runtime_fp_count();
// The "GFP1" file, oldest record first. 0, and no file, when there is nothing to write or the
// file cannot be written.
uint32_t runtime_fp_save_file(const char* path);
// The last n records (0 = all) as CSV; the rows written.
uint32_t runtime_fp_save_tail_csv(const char* path, uint32_t n);
// Cycle stamps of up to n records at pc, oldest first; the number found.
uint32_t runtime_fp_query_pc(uint32_t pc, uint32_t n, uint64_t* out);

}  // extern "C"
