/*
 * Applies a patch held in memory to a source image and builds the result in a separate vector,
 * which is copied to a malloc buffer only once the whole patch has been accepted. The header picks
 * the engine: IPS records overwrite pieces of a copy of the source, while BPS actions build the
 * target from front to back and are framed by checksums. A failure at any step returns 0 and
 * leaves the caller's output arguments as they were.
 */
#include "launcher/patch/rom_patch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/crc32.h"

namespace {

enum Format { kUnknown = 0, kIps = 1, kIps32 = 2, kBps = 3 };

constexpr size_t kIpsHeader = 5;
constexpr size_t kEmptySourceCapacity = 4096;
constexpr size_t kBpsFooter = 12;
// The 4-byte marker, three numbers of at least one byte each and the 12-byte footer: 4 + 3 + 12 =
// 19.
constexpr size_t kBpsMinPatch = 19;
// Nine groups of 7 bits cover 63 bits, so a 64-bit value can need a tenth byte.
constexpr int kBpsNumberBytes = 10;

bool starts_with(const uint8_t* data, size_t size, const char* text) {
    const size_t n = std::strlen(text);
    return size >= n && std::memcmp(data, text, n) == 0;
}

uint32_t read_le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

uint32_t read_be(const uint8_t* p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Hands the bytes over in a buffer of malloc's, as the callers free it.
int hand_over(const std::vector<uint8_t>& bytes, uint8_t** out, size_t* out_size) {
    // malloc(0) may return null, which would look like a failure, so an empty result still gets
    // one byte.
    auto* buffer = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!buffer) return 0;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *out = buffer;
    *out_size = bytes.size();
    return 1;
}

bool arguments_ok(const uint8_t* source, size_t source_size, const uint8_t* patch, uint8_t** out, size_t* out_size) {
    return out && out_size && patch && (source || source_size == 0);
}

struct IpsLayout {
    size_t offset_bytes;
    const char* end_marker;
};

// One record at `at`; false for a record cut short or one writing past the output cap.
bool ips_record(const uint8_t* patch, size_t size, size_t& at, size_t offset_bytes, std::vector<uint8_t>& output) {
    // The caller has made sure that the offset bytes are there; the later fields are checked here
    // as they are reached.
    const uint64_t offset = read_be(patch + at, offset_bytes);
    at += offset_bytes;
    if (size - at < 2) return false;
    uint64_t length = read_be(patch + at, 2);
    at += 2;
    const uint8_t* data = patch + at;
    bool run = false;
    uint8_t fill = 0;
    // A zero length marks a run: a 2-byte count and one fill byte follow. With a 3-byte offset, 00
    // 00 10 00 00 00 08 FF sets bytes 16 to 23 to FF.
    if (length == 0) {
        if (size - at < 3) return false;
        length = read_be(patch + at, 2);
        fill = patch[at + 2];
        at += 3;
        run = true;
    } else {
        if (size - at < length) return false;
        at += length;
    }
    // The sum is made in 64 bits, so a 4-byte offset near its maximum cannot wrap below the cap.
    const uint64_t end = offset + length;
    if (end > kRomPatchMaxOutput) return false;
    // A record may start beyond the current end; the gap before it is filled with zeros.
    if (end > output.size()) output.resize(end, 0);
    if (run) {
        std::memset(output.data() + offset, fill, length);
    } else if (length) {
        std::memcpy(output.data() + offset, data, length);
    }
    return true;
}

// The BPS reader: numbers, literal bytes and the position, always before the footer.
class BpsStream {
public:
    // Needs a size of at least 16, so that the start position 4 is not past the footer; bps_apply
    // asks for 19.
    BpsStream(const uint8_t* patch, size_t size) : patch_(patch), end_(size - kBpsFooter) {}

    // Each byte carries 7 bits, lowest group first, and a set high bit ends the number. Every byte
    // that does not end it also adds the next group's unit: 48 80 gives 72, then 72 + 128 = 200,
    // and the last group adds 0. Overflow, or reaching the footer first, fails.
    bool number(uint64_t& value) {
        uint64_t data = 0;
        uint64_t shift = 1;
        for (int i = 0; i < kBpsNumberBytes && at_ < end_; ++i) {
            const uint8_t x = patch_[at_++];
            const uint64_t part = uint64_t{x & 0x7Fu};
            if (part && shift > UINT64_MAX / part) return false;
            if (data > UINT64_MAX - part * shift) return false;
            data += part * shift;
            if (x & 0x80) {
                value = data;
                return true;
            }
            if (shift > (UINT64_MAX >> 7)) return false;
            shift <<= 7;
            if (data > UINT64_MAX - shift) return false;
            data += shift;
        }
        return false;
    }
    bool skip(uint64_t n) {
        // The position never passes the end, so this subtraction cannot wrap, as at_ + n could for
        // a huge n.
        if (n > end_ - at_) return false;
        at_ += n;
        return true;
    }
    const uint8_t* here() const { return patch_ + at_; }
    bool at_footer() const { return at_ == end_; }

private:
    const uint8_t* patch_;
    size_t end_;
    size_t at_ = 4;  // after "BPS1"
};

// A running pointer moved by a signed offset: low bit the sign, the rest the magnitude.
bool move_relative(uint64_t& pointer, uint64_t encoded) {
    const uint64_t magnitude = encoded >> 1;
    if (encoded & 1) {
        if (magnitude > pointer) return false;
        pointer -= magnitude;
    } else {
        if (magnitude > (INT64_MAX - pointer)) return false;
        pointer += magnitude;
    }
    return true;
}

// The state carried from one action to the next. `written` is where the next output byte goes, and
// each copy pointer stays where the last copy of its kind ended, so offsets are relative to that.
// The target must keep its size during the run.
struct BpsRun {
    const uint8_t* source;
    uint64_t source_size;
    std::vector<uint8_t>& target;
    uint64_t written = 0;
    uint64_t source_pointer = 0;
    uint64_t target_pointer = 0;
};

bool bps_action(BpsStream& in, BpsRun& run) {
    uint64_t data = 0;
    if (!in.number(data)) return false;
    // The low two bits choose the action and the rest is the length less one: 13 is a target read
    // (13 & 3 = 1) of 13 / 4 + 1 = 4 bytes.
    const uint64_t length = (data >> 2) + 1;
    if (length > run.target.size() - run.written) return false;
    uint8_t* out = run.target.data() + run.written;
    switch (data & 3) {
        case 0:  // source read
            // This action reads the source at the output's own position. The first test keeps the
            // subtraction from wrapping once the output is longer than the source.
            if (run.written > run.source_size || length > run.source_size - run.written) return false;
            std::memcpy(out, run.source + run.written, length);
            break;
        case 1:  // target read
            if (!in.skip(length)) return false;
            // The skip has already checked the range and moved on, so the literal bytes lie just
            // behind the position.
            std::memcpy(out, in.here() - length, length);
            break;
        case 2: {  // source copy
            uint64_t offset = 0;
            if (!in.number(offset) || !move_relative(run.source_pointer, offset)) return false;
            if (run.source_pointer > run.source_size || length > run.source_size - run.source_pointer) return false;
            std::memcpy(out, run.source + run.source_pointer, length);
            run.source_pointer += length;
            break;
        }
        default: {  // target copy, byte by byte: an overlapping forward copy repeats bytes
            uint64_t offset = 0;
            if (!in.number(offset) || !move_relative(run.target_pointer, offset)) return false;
            for (uint64_t i = 0; i < length; ++i) {
                // Only bytes already written may be read, and that limit grows with each byte.
                // With one byte A written and the pointer at 0, a length of 4 yields four more
                // A's; memcpy would not allow this overlap.
                if (run.target_pointer >= run.written + i) return false;
                out[i] = run.target[run.target_pointer++];
            }
        }
    }
    run.written += length;
    return true;
}

}  // namespace

int ips_detect_format(const uint8_t* data, size_t size) {
    if (!data || size < 4) return kUnknown;
    if (size > 4 && starts_with(data, size, "PATCH")) return kIps;
    if (size > 4 && starts_with(data, size, "IPS32")) return kIps32;
    return starts_with(data, size, "BPS1") ? kBps : kUnknown;
}

int ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              size_t* out_size) {
    if (!arguments_ok(source, source_size, patch, out, out_size) || patch_size <= 4) return 0;
    const int format = ips_detect_format(patch, patch_size);
    if (format != kIps && format != kIps32) return 0;
    const IpsLayout layout = format == kIps ? IpsLayout{3, "EOF"} : IpsLayout{4, "EEOF"};
    // Room for the header and an end marker: at least 8 bytes for IPS and 9 for IPS32.
    if (patch_size < kIpsHeader + layout.offset_bytes || source_size > kRomPatchMaxOutput) return 0;
    std::vector<uint8_t> output;
    output.reserve(source_size ? source_size : kEmptySourceCapacity);
    output.assign(source, source + source_size);
    const size_t marker = std::strlen(layout.end_marker);
    size_t at = kIpsHeader;
    while (patch_size - at >= layout.offset_bytes) {
        // The marker is as wide as an offset, so it must be tested before the record is read:
        // "EOF" would otherwise be taken as offset 0x454F46. A patch that ends without a marker is
        // accepted too.
        if (patch_size - at >= marker && std::memcmp(patch + at, layout.end_marker, marker) == 0) break;
        if (!ips_record(patch, patch_size, at, layout.offset_bytes, output)) return 0;
    }
    return hand_over(output, out, out_size);
}

int bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              size_t* out_size) {
    if (!arguments_ok(source, source_size, patch, out, out_size) || patch_size < kBpsMinPatch) return 0;
    if (!starts_with(patch, patch_size, "BPS1")) return 0;
    const uint8_t* footer = patch + patch_size - kBpsFooter;
    // The patch's own checksum covers all but its last four bytes and is tested first, so a
    // damaged patch is refused before its numbers are read.
    if (gba::crc32(patch, patch_size - 4) != read_le32(footer + 8)) return 0;
    if (gba::crc32(source, source_size) != read_le32(footer)) return 0;
    BpsStream in(patch, patch_size);
    uint64_t declared_source = 0, target_size = 0, metadata = 0;
    if (!in.number(declared_source) || !in.number(target_size) || !in.number(metadata)) return 0;
    // The target size is capped before it is used to allocate memory.
    if (declared_source != source_size || target_size > kRomPatchMaxOutput || !in.skip(metadata)) return 0;
    // An empty target gets one spare byte so that data() points at storage; the resize below drops
    // it.
    std::vector<uint8_t> target(target_size ? target_size : 1);
    BpsRun run{source, source_size, target};
    while (run.written < target_size) {
        if (!bps_action(in, run)) return 0;
    }
    // Both must hold: no patch bytes left over before the footer, and a target that matches its
    // checksum.
    if (!in.at_footer() || gba::crc32(target.data(), target_size) != read_le32(footer + 4)) return 0;
    target.resize(target_size);
    return hand_over(target, out, out_size);
}

int rom_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                    uint8_t** out, size_t* out_size) {
    // A null patch is detected as unknown and then refused by the argument check in ips_apply.
    if (ips_detect_format(patch, patch_size) == kBps) {
        return bps_apply(source, source_size, patch, patch_size, out, out_size);
    }
    return ips_apply(source, source_size, patch, patch_size, out, out_size);
}
