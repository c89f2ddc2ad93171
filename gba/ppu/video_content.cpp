#include "gba/ppu/video_content.h"

#include <algorithm>
#include <cstring>

namespace gba {

namespace {

// Compared and copied a block at a time, so that a small change copies little.
constexpr size_t kBlockBytes = 2048;
constexpr uint32_t kMaxBackoff = 7;

}  // namespace

uint64_t VideoContent::settle_after_writes(const uint8_t* memory, bool compare, uint64_t& next_version) {
    settled_ = true;
    if (compare && !compared_ && skip_frames_ == 0) {
        compared_ = true;
        compare_with_copy(memory, next_version);
    } else {
        version_ = next_version++;
        // The first number is the copy's too, so that the first compare can come back to it.
        if (copy_.empty()) take_copy(memory, version_);
    }
    return version_;
}

void VideoContent::compare_with_copy(const uint8_t* memory, uint64_t& next_version) {
    if (copy_.empty()) {
        version_ = next_version++;
        take_copy(memory, version_);
        return;
    }
    bool changed = false;
    for (size_t at = 0; at < bytes_; at += kBlockBytes) {
        const size_t n = std::min(kBlockBytes, bytes_ - at);
        if (std::memcmp(copy_.data() + at, memory + at, n) == 0) continue;
        std::memcpy(copy_.data() + at, memory + at, n);
        changed = true;
    }
    if (changed) copy_version_ = next_version++;
    version_ = copy_version_;
    backoff_ = changed ? std::min(2 * backoff_ + 1, kMaxBackoff) : 0;
    skip_frames_ = backoff_;
}

void VideoContent::take_copy(const uint8_t* memory, uint64_t version) {
    copy_.assign(memory, memory + bytes_);
    copy_version_ = version;
}

void VideoContent::forget() {
    copy_.clear();
    copy_version_ = 0;
    version_ = 0;
    settled_ = false;
    compared_ = false;
    skip_frames_ = 0;
    backoff_ = 0;
}

}  // namespace gba
