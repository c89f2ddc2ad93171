/*
 * Keeps the newest interrupt entries and software interrupts in two rings of fixed size and writes
 * either one out as CSV. Recording stamps a row with g_runtime_cycles and appends it. Saving and
 * copying read rows back through count() and recent(), oldest first, and leave the ring as it was.
 */
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/zeroed_array.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/cpu/runtime_irq.h"

using kelvarune::g_machine;

namespace {

constexpr uint32_t kLogRows = 131072;

// A ring allocated zeroed on first use; a failed allocation leaves it empty for good.
template <typename Row> class LogRing {
public:
    void append(const Row& row) {
        if (__builtin_expect(rows_.size() == 0, 0) && !allocate()) return;
        // Once count_ has reached kLogRows, the slot at write_ holds the oldest row, and this
        // overwrites it.
        rows_[write_] = row;
        write_ = (write_ + 1) % kLogRows;
        if (count_ < kLogRows) ++count_;
    }

    uint32_t count() const { return count_; }

    // The i-th oldest of the newest n rows.
    const Row& recent(uint32_t n, uint32_t i) const { return rows_[(write_ + kLogRows - n + i) % kLogRows]; }

private:
    // Out of line: inlined, the allocation call makes every append save and restore registers,
    // which is most of what recording an interrupt costs.
    [[gnu::noinline, gnu::cold]] bool allocate() {
        // rows_ stays at size 0 after a failure, so without failed_ each later append would try
        // the allocation again.
        if (!failed_) rows_ = gba::ZeroedArray<Row>(kLogRows, std::nothrow);
        failed_ = rows_.size() == 0;
        return !failed_;
    }

    gba::ZeroedArray<Row> rows_{0, std::nothrow};
    // The next slot to fill. After 5 appends it is 5, and recent(3, 0) reads (5 + 131072 - 3 + 0)
    // % 131072 = 2, the oldest of slots 2, 3 and 4; n must not exceed count_.
    uint32_t write_ = 0;
    uint32_t count_ = 0;
    bool failed_ = false;
};

LogRing<RuntimeIrqLogEntry> g_irq_log;
LogRing<RuntimeSwiLogEntry> g_swi_log;

bool swi_log_on() {
    // The environment is read on the first call only, so a later change to the variable has no
    // effect.
    static const bool on = std::getenv("KELVARUNE_SWI_LOG") != nullptr;
    return on;
}

void write_irq_row(std::FILE* f, uint32_t seq, const RuntimeIrqLogEntry& e) {
    std::fprintf(f, "%u,%llu,0x%04x,0x%08x,0x%08x,%u\n", seq, static_cast<unsigned long long>(e.cycles), e.source,
                 e.ret, e.cpsr, e.from_halt);
}

void write_swi_row(std::FILE* f, uint32_t seq, const RuntimeSwiLogEntry& e) {
    std::fprintf(f, "%u,%llu,%u,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x\n", seq,
                 static_cast<unsigned long long>(e.cycles), e.imm, e.ret, e.r0, e.r1, e.r2, e.lr, e.flags);
}

template <typename Row>
uint32_t save_log(const LogRing<Row>& log, const char* path, const char* header,
                  void (*write_row)(std::FILE*, uint32_t, const Row&)) {
    const uint32_t n = log.count();
    // An empty log returns before fopen, so an earlier file at that path is not truncated.
    if (!path || n == 0) return 0;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return 0;
    std::fputs(header, f);
    // seq is the position in this file, counted from 0, so it does not identify a row across two
    // saves once the ring has wrapped.
    for (uint32_t i = 0; i < n; ++i) write_row(f, i, log.recent(n, i));
    const bool ok = !std::ferror(f);
    // fclose flushes the last buffered rows, so its result counts as much as the ferror seen
    // before it.
    return std::fclose(f) == 0 && ok ? n : 0;
}

}  // namespace

extern "C" {

void runtime_irq_log_record(uint32_t source, uint32_t ret, uint32_t cpsr) {
    g_irq_log.append({g_runtime_cycles, source, ret, cpsr, g_machine.timing.irq_from_halt});
}

uint32_t runtime_irq_log_count() { return g_irq_log.count(); }

uint32_t runtime_irq_log_copy_recent(RuntimeIrqLogEntry* out, uint32_t n) {
    if (!out || n == 0) return 0;
    const uint32_t copied = n < g_irq_log.count() ? n : g_irq_log.count();
    for (uint32_t i = 0; i < copied; ++i) out[i] = g_irq_log.recent(copied, i);
    return copied;
}

uint32_t runtime_irq_log_save_file(const char* path) {
    return save_log(g_irq_log, path, "seq,cycles,src,ret,cpsr,from_halt\n", write_irq_row);
}

void runtime_swi_log_record(uint32_t imm, uint32_t ret, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t lr,
                            uint32_t flags) {
    if (swi_log_on()) g_swi_log.append({g_runtime_cycles, imm, ret, r0, r1, r2, lr, flags});
}

uint32_t runtime_swi_log_save_file(const char* path) {
    return save_log(g_swi_log, path, "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n", write_swi_row);
}

}  // extern "C"
