#pragma once
#include <cstdint>
#include <string>

namespace gba {
class GbaSave;
}

namespace kelvarune {

// Writes the save chip's bytes to the battery-save file once the game has stopped changing them
// for a while, and on demand (background, terminate, shutdown).
class BatterySaveWriter {
public:
    enum Result : int { kNothing = 0, kWritten = 1, kFailed = 2 };

    // An empty `save_path` means the session keeps no save file.
    BatterySaveWriter(gba::GbaSave& save, std::string save_path, bool quiet);

    // Through `save_path` + ".tmp", so the save file is either the old one or the new one whole.
    Result flush();
    // The timing rule, once per frame: 60 unchanged frames, or 600 frames into a dirty period.
    void check(uint64_t frame);

    const std::string& save_path() const { return save_path_; }

private:
    bool back_up_before_shrinking(uint64_t new_size);
    void write_now(uint64_t frame);

    gba::GbaSave& save_;
    std::string save_path_;
    bool quiet_;
    bool dirty_seen_ = false;
    uint64_t first_dirty_frame_ = 0;
    uint64_t last_change_frame_ = 0;
    uint64_t last_counter_ = 0;
};

}  // namespace kelvarune
