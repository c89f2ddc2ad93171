/*
 * Decides when the emulated save chip goes to disk and replaces the save file without exposing a
 * half-written one. The per-frame check watches the chip's dirty flag and generation counter, and
 * calls flush after a quiet spell or a long dirty period. flush can also be called directly; it
 * backs up a larger old file, writes a temporary and commits it over the save.
 */
#include "runtime/session/saves/battery_save.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/durable_file.h"
#include "gba/cart/gba_save.h"

namespace kelvarune {

namespace {

namespace fs = std::filesystem;

// A game that keeps writing is still saved this often; one that stopped, this soon after.
constexpr uint64_t kQuietFrames = 59;
// Both limits are compared with >, so 59 and 599 mean the 60th and 600th frame.
constexpr uint64_t kLongestDirtyFrames = 599;

// The bytes of the first enabled chip kind; false when no kind is enabled.
bool chip_bytes(const gba::GbaSave& save, std::vector<uint8_t>& out) {
    // The order settles which chip is saved if more than one is enabled: SRAM, then flash, then
    // EEPROM.
    if (save.sram_enabled) {
        out = save.sram_bytes();
    } else if (save.flash_enabled) {
        out = save.flash_bytes();
    } else if (save.eeprom_enabled) {
        out = save.eeprom_bytes();
    } else {
        return false;
    }
    return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    switch (debug::write_file_synced(path, bytes.data(), bytes.size())) {
        case debug::WriteResult::kOk: return true;
        case debug::WriteResult::kOpenFailed: error = "could not open save file for write " + path; break;
        case debug::WriteResult::kWriteFailed:
        case debug::WriteResult::kSyncFailed: error = "could not write save file " + path; break;
    }
    return false;
}

bool make_parent_folder(const std::string& path, std::string& error) {
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has no parent, so there is no folder to create.
    if (parent.empty()) return true;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (!ec) return true;
    error = "could not create save directory " + parent.string() + ": " + ec.message();
    return false;
}

}  // namespace

BatterySaveWriter::BatterySaveWriter(gba::GbaSave& save, std::string save_path, bool quiet)
    : save_(save), save_path_(std::move(save_path)), quiet_(quiet) {}

// The oldest larger save is kept once, so a game that shrinks its save by mistake loses nothing.
bool BatterySaveWriter::back_up_before_shrinking(uint64_t new_size) {
    std::error_code ec;
    const uintmax_t old_size = fs::file_size(save_path_, ec);
    // An error here usually means there is no save yet, and then nothing can be lost.
    if (ec || new_size >= old_size) return true;
    const std::string backup = save_path_ + ".prev-size.bak";
    const fs::file_status status = fs::status(backup, ec);
    // An existing backup is never overwritten. If 131072 bytes shrink to 32768 the old file is
    // copied; a later shrink leaves that copy alone.
    if (!ec && fs::exists(status)) return true;
    fs::copy_file(save_path_, backup, fs::copy_options::none, ec);
    if (!ec) return true;
    std::fprintf(stderr, "[kelvarune:runtime] save not written: could not back up %s before shrinking it (%s)\n",
                 save_path_.c_str(), ec.message().c_str());
    // Returning false makes flush give up, so the larger save stays in place.
    return false;
}

BatterySaveWriter::Result BatterySaveWriter::flush() {
    std::vector<uint8_t> bytes;
    if (save_path_.empty() || !save_.dirty || !chip_bytes(save_, bytes)) return kNothing;
    if (!back_up_before_shrinking(bytes.size())) return kFailed;
    const std::string tmp = save_path_ + ".tmp";
    std::string error;
    if (!make_parent_folder(tmp, error) || !write_whole_file(tmp, bytes, error)) {
        std::fprintf(stderr, "[kelvarune:runtime] %s\n", error.c_str());
        return kFailed;
    }
    if (!debug::commit_replacement(tmp, save_path_, &error)) {
        std::fprintf(stderr, "[kelvarune:runtime] save %s\n", error.c_str());
        return kFailed;
    }
    // Cleared only after the commit. Each failure above leaves the flag set, so the data is still
    // due and a later check tries again.
    save_.dirty = false;
    if (!quiet_) {
        std::printf("save_flushed path=\"%s\" size=%zu\n", save_path_.c_str(), bytes.size());
        std::fflush(stdout);
    }
    return kWritten;
}

void BatterySaveWriter::write_now(uint64_t frame) {
    flush();
    // Both marks move even when flush failed, which spaces the retries 60 quiet frames apart
    // instead of one per frame.
    last_change_frame_ = first_dirty_frame_ = frame;
}

// Frame numbers must not run backwards, as the differences are unsigned. If dirt is first seen at
// frame 100 and the last change at 130, the save falls at 190; if changes never pause, it falls at
// 700.
void BatterySaveWriter::check(uint64_t frame) {
    if (!save_.dirty) {
        dirty_seen_ = false;
        return;
    }
    const uint64_t generation = save_.generation;
    if (!dirty_seen_) {
        dirty_seen_ = true;
        first_dirty_frame_ = last_change_frame_ = frame;
        last_counter_ = generation;
    } else if (generation == last_counter_ && frame - last_change_frame_ > kQuietFrames) {
        write_now(frame);
        return;
    } else if (generation != last_counter_) {
        // A new generation restarts the quiet count but not the dirty period, so the longer limit
        // still applies.
        last_counter_ = generation;
        last_change_frame_ = frame;
    }
    if (frame - first_dirty_frame_ > kLongestDirtyFrames) write_now(frame);
}

}  // namespace kelvarune
