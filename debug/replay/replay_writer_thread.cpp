// The writer thread: turns the ring's records into a segment's text file, its .state file and
// the sidecar files beside them.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/regular_file.h"
#include "debug/replay/replay_file.h"
#include "debug/replay/replay_writer_impl.h"

namespace kelvarune::debug {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFileBufferSize = 64 * 1024;
constexpr size_t kCopyChunk = 8192;
// The producer sends no wake-up signal, so an idle thread looks at the ring again after this
// pause.
constexpr auto kIdlePoll = std::chrono::milliseconds(2);
constexpr auto kFlushInterval = std::chrono::milliseconds(100);

// Lets tests make the disk fall behind: a pause before each frame record.
long writer_delay_us() {
    // Text without a leading number gives 0, and frame sleeps only for a positive value.
    const char* v = std::getenv("KELVARUNE_DIAGNOSTICS_TEST_WRITER_DELAY_US");
    return v ? std::strtol(v, nullptr, 10) : 0;
}

// A short count is a failure. Zero bytes succeed, which lets write_span pass an empty second
// piece.
bool write_all(std::FILE* f, const void* data, size_t size) { return std::fwrite(data, 1, size, f) == size; }

bool write_span(std::FILE* f, const RingSpan& s) {
    return write_all(f, s.first, s.first_size) && write_all(f, s.second, s.second_size);
}

// A payload that wraps around the ring hashes like a contiguous one, because update ignores where
// its input is split.
uint64_t hash_span(const RingSpan& s) {
    ReplayHash h;
    h.update(s.first, s.first_size);
    h.update(s.second, s.second_size);
    return h.finish();
}

// Closing writes out buffered bytes, so a full disk may show up only here. The pointer is cleared
// even on failure, since the stream may not be used after fclose.
bool close_file(std::FILE*& f) {
    if (!f) return true;
    const bool ok = std::fclose(f) == 0;
    f = nullptr;
    return ok;
}

bool write_text_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = create_replay_file(path);
    if (!f) return false;
    const bool written = write_all(f, bytes.data(), bytes.size());
    // The close comes first so that the file is closed even when the write failed.
    return close_file(f) && written;
}

// Reads the strings and counts of a begin payload; false once it runs short.
class PayloadReader {
public:
    // Borrows the bytes, so the vector must outlive the reader.
    explicit PayloadReader(const std::vector<uint8_t>& bytes) : p_(bytes.data()), left_(bytes.size()) {}

    bool u32(uint32_t& out) {
        if (left_ < 4) return false;
        out = static_cast<uint32_t>(p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<uint32_t>(p_[3]) << 24);
        p_ += 4;
        left_ -= 4;
        return true;
    }
    bool string(std::string& out) {
        uint32_t size = 0;
        if (!u32(size) || left_ < size) return false;
        out.assign(reinterpret_cast<const char*>(p_), size);
        p_ += size;
        left_ -= size;
        return true;
    }
    bool sidecars(uint32_t count, std::vector<ReplayWriter::Sidecar>& out) {
        out.resize(count);
        for (ReplayWriter::Sidecar& s : out)
            if (!string(s.first) || !string(s.second)) return false;
        return true;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

struct BeginRecord {
    std::string path;
    std::string header;
    uint32_t late_at = kNoLateOffset;
    std::vector<ReplayWriter::Sidecar> copies;
    std::vector<ReplayWriter::Sidecar> texts;
};

// Reads the fields in the order ReplayWriter::begin packs them. The final check keeps late_at
// within the header, which write_header relies on when it subtracts the offset from the header's
// size.
bool parse_begin(const std::vector<uint8_t>& payload, BeginRecord& out) {
    PayloadReader r(payload);
    uint32_t copies = 0, texts = 0;
    return r.string(out.path) && r.string(out.header) && r.u32(out.late_at) && r.u32(copies) && r.u32(texts) &&
           r.sidecars(copies, out.copies) && r.sidecars(texts, out.texts) &&
           (out.late_at == kNoLateOffset || out.late_at <= out.header.size());
}

// The files of the current segment and what the thread remembers about them.
class SegmentFiles {
public:
    SegmentFiles(const uint8_t* ring, long delay_us, const ReplayWriter::LateValue& late_value)
        : ring_(ring),
          delay_us_(delay_us),
          late_value_(late_value),
          text_buffer_(kFileBufferSize),
          state_buffer_(kFileBufferSize) {}
    SegmentFiles(const SegmentFiles&) = delete;
    SegmentFiles& operator=(const SegmentFiles&) = delete;

    // False on any failure; the thread then stops.
    bool handle(const ReplayRecordHeader& h, uint64_t payload_pos) {
        // A line, snapshot or frame with no segment open returns false, as does an unknown kind,
        // and that stops the whole writer and not just this record.
        switch (h.kind) {
            case kRecordBegin: return begin(ring_bytes(payload_pos, h.length));
            case kRecordSnapshot: return snapshot(ring_span(ring_, payload_pos, h.length), h.checkpoint_kind);
            case kRecordLine: return text_ && write_span(text_, ring_span(ring_, payload_pos, h.length));
            case kRecordFrame: return frame(h, payload_pos);
            case kRecordRemove: return remove(ring_bytes(payload_pos, h.length));
            case kRecordEnd: return close();
            default: return false;
        }
    }
    bool text_open() const { return text_ != nullptr; }
    // The checkpoint bytes go out before the text, so an S line written by this flush follows the
    // data it names.
    bool flush() {
        return (!state_ || std::fflush(state_) == 0) && (!text_ || std::fflush(text_) == 0);
    }
    // The .state file first, then the text file; both are closed either way.
    bool close() {
        const bool state_closed = close_file(state_);
        return close_file(text_) && state_closed;
    }

private:
    std::vector<uint8_t> ring_bytes(uint64_t pos, uint64_t size) const {
        std::vector<uint8_t> out(size);
        ring_read(ring_, pos, out.data(), size);
        return out;
    }

    bool open_buffered(const std::string& path, std::FILE*& f, std::vector<char>& buffer) {
        f = create_replay_file(path);
        // The buffer must be set before any other use of the stream, and the stream uses it until
        // closed. That is why both buffers are members and not locals.
        return f && std::setvbuf(f, buffer.data(), _IOFBF, buffer.size()) == 0;
    }

    // Closes a segment still open, then resets what belongs to one segment: hashes and checkpoint
    // offset. Without the reset, a part marked unchanged could repeat a hash from the previous
    // segment. Files opened before a failure stay open here and are closed at the end of run.
    bool begin(const std::vector<uint8_t>& payload) {
        if (!close()) return false;
        std::fill(std::begin(hashes_), std::end(hashes_), 0);
        BeginRecord r;
        if (!parse_begin(payload, r)) return false;
        if (!open_buffered(r.path, text_, text_buffer_) || !open_buffered(r.path + ".state", state_, state_buffer_))
            return false;
        if (!write_header(r)) return false;
        for (const ReplayWriter::Sidecar& c : r.copies)
            if (!ReplayWriter::Impl::copy_optional(c.first, c.second)) return false;
        for (const ReplayWriter::Sidecar& t : r.texts)
            if (!write_text_file(t.second, t.first)) return false;
        state_offset_ = 0;
        return true;
    }

    bool write_header(const BeginRecord& r) {
        if (r.late_at == kNoLateOffset) return write_all(text_, r.header.data(), r.header.size());
        // The optional records that the value was computed, even if it came out empty, so later
        // segments reuse it. The call runs on this thread, and records pile up in the ring
        // meanwhile.
        if (!late_text_) late_text_ = late_value_ ? late_value_() : std::string();
        return write_all(text_, r.header.data(), r.late_at) && write_all(text_, late_text_->data(), late_text_->size()) &&
               write_all(text_, r.header.data() + r.late_at, r.header.size() - r.late_at);
    }

    // The S line gives offset, size, hash and kind. Offsets count within one .state file: after a
    // first checkpoint of 1000 bytes at 0, the next is listed at 1000.
    bool snapshot(const RingSpan& payload, uint8_t kind) {
        if (!text_ || !state_ || !write_span(state_, payload)) return false;
        const uint64_t size = payload.first_size + payload.second_size;
        if (std::fprintf(text_, "S %llu %llu %016llx %c\n", static_cast<unsigned long long>(state_offset_),
                         static_cast<unsigned long long>(size),
                         static_cast<unsigned long long>(hash_span(payload)), static_cast<char>(kind)) < 0)
            return false;
        state_offset_ += size;
        return true;
    }

    // Only changed parts have bytes in the ring, so the position moves on for those alone. With
    // mask 2 and sizes 16, 0 and 8, part 0 is read at pos, part 1 prints its stored hash and part
    // 2 is read at pos + 16. The producer limits part_count to the size of hashes_.
    bool frame(const ReplayRecordHeader& h, uint64_t pos) {
        if (delay_us_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay_us_));
        if (!text_ || std::fprintf(text_, "H %llu", static_cast<unsigned long long>(h.frame)) < 0) return false;
        for (uint32_t i = 0; i < h.part_count; ++i) {
            if ((h.unchanged_mask >> i & 1u) == 0) {
                hashes_[i] = hash_span(ring_span(ring_, pos, h.part_sizes[i]));
                pos = (pos + h.part_sizes[i]) & kReplayRingMask;
            }
            if (std::fprintf(text_, " %016llx", static_cast<unsigned long long>(hashes_[i])) < 0) return false;
        }
        return std::fputc('\n', text_) != EOF;
    }

    bool remove(const std::vector<uint8_t>& name) {
        std::error_code ec;
        // A missing file leaves the error code clear, so only a real failure to delete returns
        // false.
        std::filesystem::remove(std::string(name.begin(), name.end()), ec);
        return !ec;
    }

    const uint8_t* ring_;
    const long delay_us_;
    const ReplayWriter::LateValue& late_value_;
    std::optional<std::string> late_text_;
    std::vector<char> text_buffer_;
    std::vector<char> state_buffer_;
    std::FILE* text_ = nullptr;
    std::FILE* state_ = nullptr;
    uint64_t state_offset_ = 0;
    uint64_t hashes_[kReplayMaxParts] = {};
};

}  // namespace

// A source that is no regular file (a FIFO would block this thread and the shutdown that waits
// for it) fails the copy like an unreadable one.
bool ReplayWriter::Impl::copy_optional(const std::string& source, const std::string& target) {
    RegularFile in;
    const RegularFile::Open opened = in.open(source);
    // errno is read straight after the open, before another call can change it. Only a missing
    // source counts as success, and then no target is created.
    if (opened == RegularFile::Open::kFailed) return errno == ENOENT;
    if (opened != RegularFile::Open::kOk) return false;
    std::FILE* out = create_replay_file(target);
    if (!out) return false;
    uint8_t chunk[kCopyChunk];
    bool copied = true;
    // Copies the size reported by the opened file; a read that fails ends the loop and fails the
    // copy.
    for (uint64_t left = in.size(); copied && left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof chunk));
        copied = in.read(chunk, n) && write_all(out, chunk, n);
        left -= n;
    }
    return close_file(out) && copied;
}

// Takes one record at a time until the ring is empty after a stop request, or until a file
// operation fails. After a failure the remaining records stay unwritten, and the status makes
// further pushes return false.
void ReplayWriter::Impl::run() {
    SegmentFiles files(ring.data(), writer_delay_us(), late_value);
    Clock::time_point last_flush = Clock::now();
    bool unflushed = false;
    for (;;) {
        // Relaxed is enough, because this thread is the only one that stores read_pos.
        const uint64_t pos = read_pos.load(std::memory_order_relaxed);
        if (pos == published_pos.load(std::memory_order_acquire)) {
            // The producer stores `stopping` after its last record, so a second look is final.
            if (stopping.load(std::memory_order_acquire) && pos == published_pos.load(std::memory_order_acquire)) break;
            std::this_thread::sleep_for(kIdlePoll);
        } else {
            uint8_t bytes[kReplayHeaderSize];
            ring_read(ring.data(), pos, bytes, kReplayHeaderSize);
            const ReplayRecordHeader h = decode_record_header(bytes);
            if (!files.handle(h, (pos + kReplayHeaderSize) & kReplayRingMask)) {
                fail(kStatusFileFailed);
                break;
            }
            // Advances only after handle has finished with the record, since snapshots, lines and
            // frames are read in place. The release store then hands the space back to the
            // producer, which may overwrite it at once.
            read_pos.store((pos + kReplayHeaderSize + h.length) & kReplayRingMask, std::memory_order_release);
            unflushed = unflushed || files.text_open();
        }
        // Checked on idle rounds too, so the last lines reach the file even when no further record
        // arrives.
        if (unflushed && Clock::now() - last_flush >= kFlushInterval) {
            if (!files.flush()) {
                fail(kStatusFileFailed);
                break;
            }
            unflushed = false;
            last_flush = Clock::now();
        }
    }
    // Reached after a failure as well. If an earlier failure was stored, fail leaves it in place.
    if (!files.close()) fail(kStatusFileFailed);
}

}  // namespace kelvarune::debug
