/*
 * Hashes replay data and queues records for the writer thread. Each recording call describes its
 * payload as pieces; push copies a header and those pieces into the ring and only then publishes
 * the new position, so the thread sees whole records and the caller's buffers are free again on
 * return. A full ring refuses one record but lets later ones in, while an invalid write or a file
 * failure ends all pushing. Part of the producer's state is plain data, so pushes, status queries
 * and shutdown belong on one thread.
 */
#include "debug/replay/replay_writer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "debug/replay/replay_writer_impl.h"

namespace kelvarune::debug {

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;

// The count must be 1 to 63, because 0 would shift right by the full 64 bits, which is undefined.
// The callers here use 31 and 11.
constexpr uint64_t rotl(uint64_t v, unsigned n) { return (v << n) | (v >> (64 - n)); }

// Byte 0 becomes the lowest byte on any host, which keeps the hashes in replay files independent
// of the machine's byte order.
uint64_t load_word(const uint8_t* p) {
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}

uint64_t word_step(uint64_t acc, uint64_t w) { return rotl(acc + w * kP2, 31) * kP1; }

}  // namespace

// Full 8-byte words go into acc and up to 7 leftover bytes wait in tail, so word borders depend on
// the stream and not on the calls. After 3 bytes, an update of 10 uses 5 to complete a word and
// leaves 5 in tail, with total at 13.
void ReplayHash::update(const void* data, uint64_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    total += size;
    if (tail_len != 0) {
        while (tail_len < 8 && size > 0) {
            tail[tail_len++] = *p++;
            --size;
        }
        // The input ended before the word was full; going on would hash a partial word.
        if (tail_len < 8) return;
        acc = word_step(acc, load_word(tail));
        tail_len = 0;
    }
    for (; size >= 8; p += 8, size -= 8) acc = word_step(acc, load_word(p));
    if (size != 0) std::memcpy(tail, p, size);  // an empty region may have no address
    tail_len = static_cast<uint32_t>(size);
}

// Works on a local value and leaves the state alone, so updates may continue afterwards.
uint64_t ReplayHash::finish() const {
    uint64_t h = (total * kP1) ^ acc;
    for (uint32_t i = 0; i < tail_len; ++i) h = rotl(h ^ (tail[i] * kP3), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

uint64_t replay_hash(const void* data, uint64_t size) {
    ReplayHash h;
    h.update(data, size);
    return h.finish();
}

namespace {

// A record, header included, may fill the ring up to the one byte that always stays free.
constexpr uint64_t kMaxRecord = kReplayRingMask;

constexpr const char* kInvalidText = "invalid or oversized replay write";
constexpr const char* kFileFailedText = "replay file write failed";
constexpr const char* kQueueFullText = "replay disk writer fell behind; bounded queue full";

template <class T> void put_le(uint8_t* out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

template <class T> T get_le(const uint8_t* in) {
    T v = 0;
    for (size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | in[i]);
    return v;
}

// Splits the copy where the ring ends: 30 bytes written 10 bytes before the end go as 10 there and
// 20 at the start. The position must lie below the ring size.
void ring_write(uint8_t* ring, uint64_t pos, const void* data, uint64_t size) {
    if (size == 0) return;  // an empty part may come without data
    const uint64_t first = std::min(size, kReplayRingSize - pos);
    std::memcpy(ring + pos, data, first);
    std::memcpy(ring, static_cast<const uint8_t*>(data) + first, size - first);
}

void append_u32(std::string& out, uint32_t v) {
    uint8_t bytes[4];
    put_le(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void append_string(std::string& out, const std::string& s) {
    append_u32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

void append_sidecars(std::string& out, const std::vector<ReplayWriter::Sidecar>& list) {
    for (const ReplayWriter::Sidecar& s : list) {
        append_string(out, s.first);
        append_string(out, s.second);
    }
}

// The text of a failure status, or null.
const char* failure_text(uint32_t status) {
    if (status == kStatusInvalid) return kInvalidText;
    if (status == kStatusFileFailed) return kFileFailedText;
    return nullptr;
}

}  // namespace

// The twelve part sizes fill bytes 32 to 127. Bytes 25 to 31 and 132 to 135 belong to no field and
// stay zero. decode_record_header repeats these offsets, so both must change together.
void encode_record_header(const ReplayRecordHeader& h, uint8_t out[kReplayHeaderSize]) {
    std::memset(out, 0, kReplayHeaderSize);
    put_le(out + 0, h.kind);
    put_le(out + 4, h.part_count);
    put_le(out + 8, h.length);
    put_le(out + 16, h.frame);
    out[24] = h.checkpoint_kind;
    for (unsigned i = 0; i < kReplayMaxParts; ++i) put_le(out + 32 + 8 * i, h.part_sizes[i]);
    put_le(out + 128, h.unchanged_mask);
}

ReplayRecordHeader decode_record_header(const uint8_t in[kReplayHeaderSize]) {
    ReplayRecordHeader h;
    h.kind = get_le<uint32_t>(in + 0);
    h.part_count = get_le<uint32_t>(in + 4);
    h.length = get_le<uint64_t>(in + 8);
    h.frame = get_le<uint64_t>(in + 16);
    h.checkpoint_kind = in[24];
    for (unsigned i = 0; i < kReplayMaxParts; ++i) h.part_sizes[i] = get_le<uint64_t>(in + 32 + 8 * i);
    h.unchanged_mask = get_le<uint32_t>(in + 128);
    return h;
}

RingSpan ring_span(const uint8_t* ring, uint64_t pos, uint64_t size) {
    const uint64_t first = std::min(size, kReplayRingSize - pos);
    return {ring + pos, first, ring, size - first};
}

void ring_read(const uint8_t* ring, uint64_t pos, void* out, uint64_t size) {
    if (size == 0) return;  // `out` may be an empty buffer's null
    const RingSpan s = ring_span(ring, pos, size);
    std::memcpy(out, s.first, s.first_size);
    std::memcpy(static_cast<uint8_t*>(out) + s.first_size, s.second, s.second_size);
}

// Both threads may call this. The exchange succeeds only while the status is still ok.
void ReplayWriter::Impl::fail(uint32_t code) {
    uint32_t expected = kStatusOk;
    status.compare_exchange_strong(expected, code, std::memory_order_acq_rel);
}

// Equal positions mean an empty ring, so one byte must stay free to tell full from empty. With
// read_pos 100 and write_pos 40 there are 59 bytes free; with equal positions there are 33554431.
uint64_t ReplayWriter::Impl::free_bytes() const {
    return (read_pos.load(std::memory_order_acquire) - write_pos - 1) & kReplayRingMask;
}

bool ReplayWriter::Impl::push(ReplayRecordHeader header, const ReplayPiece* pieces, unsigned count) {
    if (stopping.load(std::memory_order_relaxed)) return false;
    if (status.load(std::memory_order_acquire) != kStatusOk) return false;
    uint64_t needed = kReplayHeaderSize;
    for (unsigned i = 0; i < count; ++i) {
        // The sum so far never exceeds kMaxRecord, so this subtraction cannot wrap, and a huge
        // size is caught before it could overflow the addition below.
        const bool oversized = pieces[i].size > kMaxRecord - needed;
        if (oversized || (!pieces[i].data && pieces[i].size != 0)) {
            fail(kStatusInvalid);
            return false;
        }
        needed += pieces[i].size;
    }
    if (free_bytes() < needed) {
        // Only this flag is set and the shared status stays ok, so a later push can succeed and
        // clear it.
        queue_full = true;
        return false;
    }
    header.length = needed - kReplayHeaderSize;
    uint8_t bytes[kReplayHeaderSize];
    encode_record_header(header, bytes);
    uint8_t* base = ring.data();
    ring_write(base, write_pos, bytes, kReplayHeaderSize);
    uint64_t pos = (write_pos + kReplayHeaderSize) & kReplayRingMask;
    for (unsigned i = 0; i < count; ++i) {
        ring_write(base, pos, pieces[i].data, pieces[i].size);
        pos = (pos + pieces[i].size) & kReplayRingMask;
    }
    write_pos = pos;
    queue_full = false;
    // This store must follow the last ring_write. Its release pairs with the thread's acquire
    // load, which makes the record's bytes visible along with the position.
    published_pos.store(pos, std::memory_order_release);
    return true;
}

ReplayWriter::ReplayWriter() : impl_(std::make_unique<Impl>()) {}

ReplayWriter::~ReplayWriter() { shutdown(); }

std::unique_ptr<ReplayWriter> ReplayWriter::create(LateValue late_value) {
    std::unique_ptr<ReplayWriter> writer(new ReplayWriter());
    Impl* impl = writer->impl_.get();
    // Set before the thread starts, because the thread reads it without any lock.
    impl->late_value = std::move(late_value);
    try {
        impl->thread = std::thread(&Impl::run, impl);
    } catch (const std::system_error&) {
        return nullptr;
    }
    return writer;
}

bool ReplayWriter::begin(const std::string& path, const std::string& header, const std::vector<Sidecar>& copies,
                         const std::vector<Sidecar>& texts, size_t late_at) {
    if (late_at != kNoLateValue && late_at > header.size()) {
        impl_->fail(kStatusInvalid);
        return false;
    }
    // The payload is path, header, late offset, both counts, then the copies and the texts, each
    // string led by its 32-bit length. parse_begin reads it in this order.
    std::string payload;
    append_string(payload, path);
    append_string(payload, header);
    append_u32(payload, late_at == kNoLateValue ? kNoLateOffset : static_cast<uint32_t>(late_at));
    append_u32(payload, static_cast<uint32_t>(copies.size()));
    append_u32(payload, static_cast<uint32_t>(texts.size()));
    append_sidecars(payload, copies);
    append_sidecars(payload, texts);
    ReplayRecordHeader h;
    h.kind = kRecordBegin;
    const ReplayPiece piece{payload.data(), payload.size()};
    return impl_->push(h, &piece, 1);
}

bool ReplayWriter::snapshot(const void* data, uint64_t size, char kind) {
    ReplayRecordHeader h;
    h.kind = kRecordSnapshot;
    h.checkpoint_kind = static_cast<uint8_t>(kind);
    const ReplayPiece piece{data, size};
    return impl_->push(h, &piece, 1);
}

bool ReplayWriter::line(const std::string& text) {
    ReplayRecordHeader h;
    h.kind = kRecordLine;
    const ReplayPiece piece{text.data(), text.size()};
    return impl_->push(h, &piece, 1);
}

// Unchanged parts send only a mask bit, no bytes and a size of zero. With three parts and the
// second unchanged, the mask is 2 and the payload holds parts 0 and 2 back to back; the thread
// repeats the earlier hash for part 1.
bool ReplayWriter::frame(uint64_t frame, const Part* parts, unsigned count) {
    if (count > kReplayMaxParts || (!parts && count != 0)) {
        impl_->fail(kStatusInvalid);
        return false;
    }
    ReplayRecordHeader h;
    h.kind = kRecordFrame;
    h.part_count = count;
    h.frame = frame;
    ReplayPiece pieces[kReplayMaxParts];
    unsigned changed = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (parts[i].unchanged) {
            h.unchanged_mask |= 1u << i;
            continue;
        }
        h.part_sizes[i] = parts[i].size;
        pieces[changed++] = {parts[i].data, parts[i].size};
    }
    return impl_->push(h, pieces, changed);
}

bool ReplayWriter::remove(const std::string& path) {
    ReplayRecordHeader h;
    h.kind = kRecordRemove;
    const ReplayPiece piece{path.data(), path.size()};
    return impl_->push(h, &piece, 1);
}

bool ReplayWriter::end() {
    ReplayRecordHeader h;
    h.kind = kRecordEnd;
    return impl_->push(h, nullptr, 0);
}

// A stored failure outranks a full ring, which is reported only until a push succeeds.
int ReplayWriter::status() const {
    const uint32_t s = impl_->status.load(std::memory_order_acquire);
    if (s != kStatusOk) return static_cast<int>(s);
    return impl_->queue_full ? kStatusQueueFull : kStatusOk;
}

const char* ReplayWriter::error() const {
    const char* failed = failure_text(impl_->status.load(std::memory_order_acquire));
    if (failed) return failed;
    return impl_->queue_full ? kQueueFullText : nullptr;
}

uint64_t ReplayWriter::free_bytes() const { return impl_->free_bytes(); }

// May be called again, as the destructor does after an explicit call; the thread is joined once.
// Without a thread there is nothing to join, and records still queued stay unwritten.
const char* ReplayWriter::shutdown() {
    if (!impl_->joined) {
        impl_->stopping.store(true, std::memory_order_release);
        if (impl_->thread.joinable()) impl_->thread.join();
        impl_->joined = true;
    }
    return failure_text(impl_->status.load(std::memory_order_acquire));
}

}  // namespace kelvarune::debug
