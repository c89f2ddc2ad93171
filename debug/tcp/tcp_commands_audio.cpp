// The sound chip's rings and state, the sound engine, and the execution core's traces.
#include <algorithm>
#include <cinttypes>
#include <vector>

#include "debug/tcp/tcp_commands.h"
#include "gba/audio/gba_m4a.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/runtime_irq.h"
#include "runtime/core/runtime_trace.h"
#include "runtime/diagnostics/runtime_fingerprint.h"
#include "runtime/runtime_arm.h"

namespace kelvarune::debug::tcp {

namespace {

// Turns one request line into one JSON reply about sound or execution history. Guest state is
// touched only inside a with_guest callback, which reports whether it ran. The sound commands go
// through with_bus, which hands a builder the bus and publishes the finished text. The trace and
// log commands instead size a buffer from the request, let the callback fill and shrink it, and
// format the copied rows afterwards. Requested row counts pass through count_of and a CountRule,
// which bounds how much a client can make the server allocate.
constexpr uint64_t kCaptureHeld = gba::GbaAudio::kCaptureSize;
constexpr uint32_t kTraceHeld = gba::GbaAudio::kTraceSize;

// The keys are tried in order and a null slot is skipped. The fallback applies when none of them
// is in the request, and the result is then capped at most, fallback included.
struct CountRule {
    const char* keys[3];
    uint64_t fallback;
    uint64_t most;
};

// The key order decides when a request carries several names: with max 100 and count 9000 this
// rule gives 100. A lone count of 20000 is cut to 16384.
constexpr CountRule kAudioSamples{{"max", "count", "samples"}, 4096, 16384};
constexpr CountRule kAudioCap{{"count", "max", nullptr}, 8192, kCaptureHeld};
constexpr CountRule kAudioTrace{{"max", "count", nullptr}, 128, kTraceHeld};
constexpr CountRule kRuntimeTrace{{"max", "count", nullptr}, 128, 4096};
constexpr CountRule kCycAnchor{{"hits", "count", "max"}, 256, 65536};
constexpr CountRule kIrqCap{{"count", "max", nullptr}, 256, 65536};
constexpr CountRule kMmioCap{{"count", "max", nullptr}, 4096, 65536};

// Relies on n still holding the fallback after a key that was not found. There is no lower bound,
// so an explicit 0 is kept and leads to an empty buffer.
uint64_t count_of(std::string_view line, const CountRule& rule) {
    uint64_t n = rule.fallback;
    for (const char* key : rule.keys) {
        if (key && extract_uint(line, key, n)) break;
    }
    return std::min(n, rule.most);
}

// A restored state can leave the divisor 0; the rate then reads 0 rather than failing.
uint32_t rate_of(const gba::GbaAudio& audio) {
    // The dividend is the guest clock in cycles per second, so 512 cycles per sample gives 32768.
    // The division drops any remainder.
    const uint32_t cycles = audio.cycles_per_sample();
    return cycles ? 16777216u / cycles : 0;
}

// Writes each sample as two bytes, low byte first, whatever the host's byte order: -2 is 0xFFFE
// and goes out as FE then FF.
void append_le16(std::string& reply, const std::vector<int16_t>& values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
    }
    json_emit_hex(reply, bytes.data(), bytes.size());
}

// The text opens with a comma, so it must follow an earlier member of the object. The slots are
// printed in storage order and in full, not starting at the read index; a client needs read and
// count to tell which ones are queued.
void append_fifo_state(std::string& reply, const char* name, const gba::GbaAudio::FifoDebugState& s) {
    appendf(reply, ",\"%s\":{\"write\":%u,\"read\":%u,\"count\":%u,\"shift_word\":%u,\"bytes_remaining\":%u,\"samples\":[",
            name, s.write_index, s.read_index, s.count, s.current_word, s.bytes_left);
    for (uint32_t i = 0; i < gba::GbaAudio::kMaxSlots; ++i) appendf(reply, "%s%d", i ? "," : "", s.slots[i]);
    reply += "]}";
}

// Commands that only need the bus and build their whole reply from it on the guest's side.
void with_bus(Request& r, void (*build)(gba::GbaBus& bus, Request& r, std::string& reply)) {
    if (!r.ctx.bus) return emit_error(r.reply, "bus unavailable");
    // Built in a local and moved out only if the callback ran, so when it did not, r.reply stays
    // as with_guest left it.
    std::string reply;
    if (with_guest(r, [&] { build(*r.ctx.bus, r, reply); })) r.reply = std::move(reply);
}

void build_audio_samples(gba::GbaBus& bus, Request& r, std::string& reply) {
    std::vector<int16_t> samples(count_of(r.line, kAudioSamples));
    // The vector's length is the request's limit going in and the number of samples handed back
    // coming out, so count and data in the reply agree.
    samples.resize(bus.audio.drain_samples(samples.data(), samples.size()));
    appendf(reply, "{\"ok\":true,\"rate\":%u,\"count\":%zu,\"samples_generated\":%" PRIu64 ",\"data\":",
            rate_of(bus.audio), samples.size(), bus.audio.samples_emitted());
    append_le16(reply, samples);
    reply += "}";
}

void build_audio_cap(gba::GbaBus& bus, Request& r, std::string& reply) {
    const uint64_t count = count_of(r.line, kAudioCap);
    const uint64_t head = bus.audio.samples_emitted();
    // By default the window ends at the newest sample: with head 10000 and count 8192 it starts at
    // 1808. When fewer samples than that exist it starts at 0.
    uint64_t start = count < head ? head - count : 0;
    // An explicit start replaces the default; without the key the value above has to survive this
    // call.
    extract_uint(r.line, "start", start);
    std::vector<gba::GbaAudio::CapSample> records(count);
    uint64_t first = 0;
    records.resize(bus.audio.query_capture(start, records.size(), records.data(), &first));
    // Index of the earliest sample the ring can still hold. It stays 0 until the ring has filled
    // once, which also keeps the subtraction from wrapping.
    const uint64_t oldest = head >= kCaptureHeld ? head - kCaptureHeld : 0;
    appendf(reply,
            "{\"ok\":true,\"rate\":%u,\"count\":%zu,\"first\":%" PRIu64 ",\"head\":%" PRIu64 ",\"oldest\":%" PRIu64,
            rate_of(bus.audio), records.size(), first, head, oldest);
    static constexpr const char* kChannels[] = {"mixed", "ch1", "ch2", "ch3", "ch4", "direct_a", "direct_b"};
    // One column buffer is reused for all the channels, each sent as its own string. Index i
    // refers to the same record in each of them.
    std::vector<int16_t> channel(records.size());
    for (int c = 0; c < 7; ++c) {
        for (size_t i = 0; i < records.size(); ++i) {
            const gba::GbaAudio::CapSample& s = records[i];
            // This choice must follow the order of kChannels. Index 3, for example, is named ch3
            // and reads channel[2], while 5 and 6 are the two FIFOs.
            channel[i] = c == 0 ? s.mixed : c <= 4 ? s.channel[c - 1] : c == 5 ? s.fifo_a : s.fifo_b;
        }
        appendf(reply, ",\"%s\":", kChannels[c]);
        append_le16(reply, channel);
    }
    reply += "}";
}

void build_audio_state(gba::GbaBus& bus, Request&, std::string& reply) {
    const gba::GbaAudio& a = bus.audio;
    appendf(reply,
            "{\"ok\":true,\"rate\":%u,\"samples_generated\":%" PRIu64 ",\"soundbias\":%u,\"cycles_per_sample\":%u,"
            "\"samples_per_event\":%u,\"cycle_accumulator\":%u,\"cycles_until_event\":%u",
            rate_of(a), a.samples_emitted(), a.soundbias(), a.cycles_per_sample(), a.samples_per_event(),
            a.cycle_accumulator(), a.cycles_until_next_sample_event());
    append_fifo_state(reply, "fifo_a", a.debug_fifo_state(0));
    append_fifo_state(reply, "fifo_b", a.debug_fifo_state(1));
    // Only DMA channels 1 and 2 are listed because those are the ones the hardware can use to feed
    // the sound FIFOs.
    for (int ch = 1; ch <= 2; ++ch) {
        appendf(reply, ",\"dma%d\":{\"next_source\":%u,\"next_dest\":%u,\"runs\":%" PRIu64 ",\"words\":%" PRIu64 "}",
                ch, bus.io.dma_source[ch], bus.io.dma_dest[ch], bus.io.dma_runs[ch], bus.io.dma_units[ch]);
    }
    reply += "}";
}

void build_audio_trace(gba::GbaBus& bus, Request& r, std::string& reply) {
    const uint32_t held = bus.audio.debug_trace_count();
    // Capping at the held number as well keeps held - count below from wrapping.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(count_of(r.line, kAudioTrace), held));
    appendf(reply, "{\"ok\":true,\"enabled\":%s,\"entries\":[",
            gba::GbaAudio::debug_fifo_trace_enabled() ? "true" : "false");
    for (uint32_t i = 0; i < count; ++i) {
        // Picks the last count indices: with 200 entries held and 128 wanted, it reads 72 to 199.
        const gba::GbaAudio::FifoTraceEntry e = bus.audio.debug_trace_entry(held - count + i);
        appendf(reply,
                "%s{\"base\":%" PRIu64 ",\"fifo\":%u,\"until\":%u,\"start\":%u,\"slots\":%u,\"count\":%u,"
                "\"remaining\":%u,\"sample\":%d}",
                i ? "," : "", e.base, e.fifo, e.cycles_left, e.first_slot, e.slots, e.words_queued, e.bytes_left,
                e.sample);
    }
    reply += "]}";
}

void build_m4a_dump(gba::GbaBus& bus, Request&, std::string& reply) { gba::mp2k_dump_live(bus, reply); }

void build_m4a_detect(gba::GbaBus& bus, Request&, std::string& reply) {
    reply = "{\"ok\":true,\"sigs\":[";
    // Without a ROM pointer the scan is skipped and the reply is a successful one with an empty
    // sigs list.
    const std::vector<gba::Mp2kSig> sigs =
        bus.rom ? gba::mp2k_detect(bus.rom, static_cast<size_t>(bus.rom_size)) : std::vector<gba::Mp2kSig>{};
    for (size_t i = 0; i < sigs.size(); ++i) {
        appendf(reply, "%s{\"sound_main_off\":%" PRIu64 ",\"sound_main_ram\":%u}", i ? "," : "", sigs[i].rom_offset,
                sigs[i].info_word);
    }
    reply += "]}";
}

// Writes one complete object without a separator; the caller puts the commas between entries.
void append_trace_entry(std::string& reply, const RuntimeTraceEntry& e) {
    appendf(reply,
            "{\"seq\":%u,\"cycles\":%" PRIu64 ",\"kind\":%u,\"pc\":%u,\"cpsr\":%u,\"addr\":%u,\"value\":%u,"
            "\"aux\":%u,\"r0\":%u,\"r1\":%u,\"r2\":%u,\"r3\":%u,\"r4\":%u,\"r5\":%u,\"r12\":%u,\"r13\":%u,"
            "\"r14\":%u}",
            e.seq, e.cycles, e.kind, e.pc, e.cpsr, e.address, e.value, e.aux, e.r0_r5[0], e.r0_r5[1], e.r0_r5[2],
            e.r0_r5[3], e.r0_r5[4], e.r0_r5[5], e.r12, e.r13, e.r14);
}

}  // namespace

void cmd_audio_samples(Request& r) { with_bus(r, build_audio_samples); }
void cmd_audio_cap(Request& r) { with_bus(r, build_audio_cap); }
void cmd_audio_state(Request& r) { with_bus(r, build_audio_state); }
void cmd_audio_trace(Request& r) { with_bus(r, build_audio_trace); }
void cmd_m4a_dump(Request& r) { with_bus(r, build_m4a_dump); }
void cmd_m4a_detect(Request& r) { with_bus(r, build_m4a_detect); }

void cmd_runtime_trace(Request& r) {
    if (!r.ctx.runtime_trace) return emit_error(r.reply, "runtime trace unavailable");
    std::vector<RuntimeTraceEntry> entries(count_of(r.line, kRuntimeTrace), RuntimeTraceEntry{});
    std::string reply;
    // The enabled flag is read in the same callback as the copy, so it describes the moment the
    // entries were taken. The rows are private copies by then and are formatted after the
    // callback.
    const bool run = with_guest(r, [&] {
        entries.resize(r.ctx.runtime_trace(entries.data(), static_cast<uint32_t>(entries.size())));
        appendf(reply, "{\"ok\":true,\"enabled\":%s,\"count\":%zu,\"entries\":[",
                g_runtime_trace_enabled ? "true" : "false", entries.size());
    });
    if (!run) return;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) reply += ",";
        append_trace_entry(reply, entries[i]);
    }
    r.reply = reply + "]}";
}

void cmd_cyc_anchor(Request& r) {
    uint64_t pc = 0;
    if (!extract_uint(r.line, "pc", pc)) return emit_error(r.reply, "missing pc");
    std::vector<uint64_t> stamps(count_of(r.line, kCycAnchor));
    uint64_t recorded = 0;
    uint32_t armed = 0;
    if (!with_guest(r, [&] {
            stamps.resize(runtime_fp_query_pc(static_cast<uint32_t>(pc), static_cast<uint32_t>(stamps.size()),
                                              stamps.data()));
            recorded = runtime_fp_count();
            // Reported beside the stamps so that a client seeing an empty list can tell whether
            // instruction tracing was on at the time.
            armed = g_runtime_insn_trace ? 1 : 0;
        })) {
        return;
    }
    appendf(r.reply, "{\"ok\":true,\"pc\":%" PRIu64 ",\"armed\":%u,\"fp_count\":%u,\"count\":%zu,\"cyc\":[", pc, armed,
            static_cast<uint32_t>(recorded), stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) appendf(r.reply, "%s%" PRIu64, i ? "," : "", stamps[i]);
    r.reply += "]}";
}

void cmd_irq_cap(Request& r) {
    std::vector<RuntimeIrqLogEntry> rows(count_of(r.line, kIrqCap), RuntimeIrqLogEntry{});
    uint32_t total = 0;
    if (!with_guest(r, [&] {
            // The buffer length tells the log how many rows fit, and its answer trims the vector.
            // The total comes from a separate call and can be larger than the number of rows sent.
            rows.resize(runtime_irq_log_copy_recent(rows.data(), static_cast<uint32_t>(rows.size())));
            total = runtime_irq_log_count();
        })) {
        return;
    }
    appendf(r.reply, "{\"ok\":true,\"total\":%u,\"count\":%zu,\"entries\":[", total, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const RuntimeIrqLogEntry& e = rows[i];
        appendf(r.reply, "%s{\"cycle\":%" PRIu64 ",\"src\":%u,\"ret\":%u,\"cpsr\":%u,\"from_halt\":%u}", i ? "," : "",
                e.cycles, e.source, e.ret, e.cpsr, e.from_halt);
    }
    r.reply += "]}";
}

void cmd_mmio_cap(Request& r) {
    const uint64_t count = count_of(r.line, kMmioCap);
    std::vector<gba::MmioCapEntry> rows(count);
    uint64_t total = 0, oldest = 0, first = 0;
    bool enabled = false;
    if (!with_guest(r, [&] {
            total = gba::gba_mmio_cap_total();
            oldest = gba::gba_mmio_cap_oldest();
            enabled = gba::gba_mmio_cap_enabled();
            // Worked out inside the callback so that it matches the total and oldest just read.
            // With total 10000 and count 4096 it starts at 5904; when count covers the whole total
            // it starts at the oldest entry.
            uint64_t start = count < total ? total - count : oldest;
            extract_uint(r.line, "start", start);
            // The query reports through first where the returned rows begin, and that value goes
            // to the client instead of the requested start.
            rows.resize(gba::gba_mmio_cap_query(start, count, rows.data(), first));
        })) {
        return;
    }
    appendf(r.reply,
            "{\"ok\":true,\"enabled\":%s,\"total\":%" PRIu64 ",\"oldest\":%" PRIu64 ",\"first\":%" PRIu64
            ",\"count\":%zu,\"entries\":[",
            enabled ? "true" : "false", total, oldest, first, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const gba::MmioCapEntry& e = rows[i];
        appendf(r.reply, "%s{\"cycle\":%" PRIu64 ",\"addr\":%u,\"value\":%u,\"size\":%u,\"pc\":%u}", i ? "," : "",
                e.cycles, e.address, e.value, e.size, e.pc);
    }
    r.reply += "]}";
}

}  // namespace kelvarune::debug::tcp
