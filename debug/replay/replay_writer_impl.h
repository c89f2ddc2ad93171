#pragma once
// The writer's ring and record layout, shared by the producer side (replay_writer.cpp) and the
// writer thread (replay_writer_thread.cpp).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "base/zeroed_array.h"
#include "debug/replay/replay_writer.h"

namespace kelvarune::debug {

inline constexpr uint64_t kReplayRingSize = 0x2000000;
inline constexpr uint64_t kReplayRingMask = kReplayRingSize - 1;
inline constexpr uint64_t kReplayHeaderSize = 136;
inline constexpr unsigned kReplayMaxParts = 12;

enum ReplayRecordKind : uint32_t {
    kRecordBegin = 1,
    kRecordSnapshot = 2,
    kRecordLine = 3,
    kRecordFrame = 4,
    kRecordRemove = 5,
    kRecordEnd = 6,
};

// A begin record's late-value offset when its header has none.
inline constexpr uint32_t kNoLateOffset = 0xFFFFFFFFu;

enum ReplayStatus : uint32_t { kStatusOk = 0, kStatusQueueFull = 1, kStatusInvalid = 2, kStatusFileFailed = 3 };

// The 136-byte record header, kept in the ring little-endian field by field.
struct ReplayRecordHeader {
    uint32_t kind = 0;
    uint32_t part_count = 0;
    uint64_t length = 0;
    uint64_t frame = 0;
    uint8_t checkpoint_kind = 0;
    uint64_t part_sizes[kReplayMaxParts] = {};
    uint32_t unchanged_mask = 0;
};

void encode_record_header(const ReplayRecordHeader& header, uint8_t out[kReplayHeaderSize]);
ReplayRecordHeader decode_record_header(const uint8_t in[kReplayHeaderSize]);

// A range of the ring as its one or two contiguous pieces; `second` never is null.
struct RingSpan {
    const uint8_t* first;
    uint64_t first_size;
    const uint8_t* second;
    uint64_t second_size;
};
RingSpan ring_span(const uint8_t* ring, uint64_t pos, uint64_t size);
void ring_read(const uint8_t* ring, uint64_t pos, void* out, uint64_t size);

// One piece of a record's payload as the producer hands it over.
struct ReplayPiece {
    const void* data;
    uint64_t size;
};

struct ReplayWriter::Impl {
    gba::ZeroedArray<uint8_t> ring{kReplayRingSize};
    std::atomic<uint64_t> read_pos{0};       // written by the thread only
    std::atomic<uint64_t> published_pos{0};  // written by the producer only
    std::atomic<uint32_t> status{kStatusOk};
    bool queue_full = false;
    std::atomic<bool> stopping{false};
    uint64_t write_pos = 0;
    std::thread thread;
    bool joined = false;
    LateValue late_value;  // read by the thread only

    // The first failure wins; later ones leave it.
    void fail(uint32_t code);
    bool push(ReplayRecordHeader header, const ReplayPiece* pieces, unsigned count);
    uint64_t free_bytes() const;
    void run();
    static bool copy_optional(const std::string& source, const std::string& target);
};

}  // namespace kelvarune::debug
