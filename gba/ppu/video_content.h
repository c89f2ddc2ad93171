#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gba {

// A number for what one video memory holds, so that a line drawn from it can tell whether it
// still holds that: equal numbers mean equal bytes. Numbers come from one counter the caller
// keeps, so none is ever given to two contents. After writes the number is worked out once,
// when a line asks for it: by comparing the bytes with a copy of one numbered content, so that
// a rewrite of the same bytes (a game copying its unchanged OAM every frame) keeps its number,
// or, where the caller asks for no compare or one was made this frame already, by taking a new
// number. A memory that keeps changing is compared on fewer frames, down to one in eight, until
// a compare finds it as it was.
class VideoContent {
public:
    explicit VideoContent(size_t bytes) : bytes_(bytes) {}

    void written() { settled_ = false; }
    // Whether the memory is known, with no writes since, to hold other than `version`.
    bool known_other_than(uint64_t version) const { return settled_ && version_ != version; }
    void begin_frame() {
        compared_ = false;
        skip_frames_ -= skip_frames_ != 0;
    }
    uint64_t settle(const uint8_t* memory, bool compare, uint64_t& next_version) {
        return settled_ ? version_ : settle_after_writes(memory, compare, next_version);
    }
    // Nothing known: the next number is a new one.
    void forget();

private:
    uint64_t settle_after_writes(const uint8_t* memory, bool compare, uint64_t& next_version);
    void compare_with_copy(const uint8_t* memory, uint64_t& next_version);
    void take_copy(const uint8_t* memory, uint64_t version);

    size_t bytes_;
    std::vector<uint8_t> copy_;  // empty until the first compare
    uint64_t copy_version_ = 0;
    uint64_t version_ = 0;
    bool settled_ = false;
    bool compared_ = false;
    uint32_t skip_frames_ = 0;  // frames left before the next compare
    uint32_t backoff_ = 0;      // frames skipped after the last compare that found a change
};

}  // namespace gba
