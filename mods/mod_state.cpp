/*
 * Keeps one binary file per mod slot, guarded by a CRC and bound to an identity text. Writing
 * turns the key into file names, builds the whole image in memory, flushes it to a temporary file
 * and then renames it into place, with the previous file kept as backup. Reading checks the
 * current file and turns to the backup only if the current one is unusable. Both directions derive
 * their names through slot_files, so a key always leads to the same three files in a given folder.
 */
#include "mods/mod_state.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/crc32.h"
#include "base/durable_file.h"
#include "base/fail.h"
#include "base/regular_file.h"
#include "base/snapshot.h"

namespace kelvarune::debug {

namespace {

namespace fs = std::filesystem;

// The header holds the magic at bytes 0-7, the version at 8, the identity length at 12, the
// payload length at 16 and the CRC at 20. The identity starts at byte 24 and the payload follows
// it directly. file_image and valid_image must keep to the same order.
constexpr char kMagic[8] = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderSize = 24;
constexpr size_t kCrcOffset = 20;
// The largest image a write can produce: 24 + 256 + 16777216 = 16777496 bytes. The reader passes
// it on as its size limit.
constexpr uint64_t kMaxFileSize = kHeaderSize + kMaxModSlotIdentity + kMaxModSlotPayload;

// Plain ranges keep these tests independent of the C locale and valid for negative char values.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "C:" or "C:name" is a drive's current folder on Windows; refused everywhere so every build finds the same files.
bool drive_relative(const std::string& folder) {
    if (folder.size() < 2 || !ascii_letter(folder[0]) || folder[1] != ':') return false;
    // "C:" and "C:saves" are refused, while "C:/saves" and "C:\saves" name a full path and pass.
    return folder.size() == 2 || (folder[2] != '\\' && folder[2] != '/');
}

struct SlotFiles {
    fs::path current;
    fs::path backup;
    fs::path temp;
};

// Folder saves and key Slot_1 give saves/slot_1.mods, saves/slot_1.bak and saves/slot_1.tmp. All
// three share one folder, so the renames in publish do not move data between file systems.
bool slot_files(const std::string& folder, const std::string& key, SlotFiles* files, std::string* error) {
    std::string canonical;
    if (!canonical_mod_slot_key(key, &canonical, error)) return false;
    if (drive_relative(folder)) return fail(error, "mod state: drive-relative sidecar directory rejected");
    const fs::path base = fs::path(folder) / canonical;
    *files = {fs::path(base).concat(".mods"), fs::path(base).concat(".bak"), fs::path(base).concat(".tmp")};
    return true;
}

// Lowest byte first, whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
void store_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The CRC covers the whole file with its own field taken as zero; the field is put back after.
uint32_t image_crc(std::vector<uint8_t>& image) {
    // The image must hold at least the 24 header bytes, which both callers make sure of.
    uint8_t stored[4];
    std::memcpy(stored, image.data() + kCrcOffset, 4);
    std::memset(image.data() + kCrcOffset, 0, 4);
    const uint32_t crc = gba::crc32(image.data(), image.size());
    std::memcpy(image.data() + kCrcOffset, stored, 4);
    return crc;
}

// The lengths fit the 32-bit fields because write_mod_state_slot checks both limits before it
// calls this.
std::vector<uint8_t> file_image(const std::string& identity, const std::vector<uint8_t>& payload) {
    SnapshotWriter w;
    w.data.reserve(kHeaderSize + identity.size() + payload.size());
    w.bytes(kMagic, sizeof kMagic);
    w.u32(kFormatVersion);
    w.u32(static_cast<uint32_t>(identity.size()));
    w.u32(static_cast<uint32_t>(payload.size()));
    // Holds the place of the CRC, which can be computed only once the identity and payload are in.
    w.u32(0);
    w.bytes(identity.data(), identity.size());
    w.bytes(payload.data(), payload.size());
    store_u32(w.data.data() + kCrcOffset, image_crc(w.data));
    // A member is not moved implicitly on return; without the move the whole image would be
    // copied.
    return std::move(w.data);
}

bool write_temp(const fs::path& temp, const std::vector<uint8_t>& image, std::string* error) {
    switch (write_file_synced(temp.string(), image.data(), image.size())) {
        case WriteResult::kOk: return true;
        case WriteResult::kOpenFailed:
        case WriteResult::kWriteFailed: return fail(error, "mod state: temporary sidecar write failed");
        case WriteResult::kSyncFailed: return fail(error, "mod state: temporary sidecar flush failed");
    }
    return false;
}

// The previous generation becomes the backup before the new file takes its name, so a crash in
// between leaves the backup for the reader.
bool publish(const SlotFiles& files, std::string* error) {
    std::error_code ec;
    // symlink_status looks at the name itself, so even a link with a lost target is moved aside.
    if (fs::exists(fs::symlink_status(files.current, ec))) {
        fs::remove(files.backup, ec);
        // The rename sets `ec` anew, so the outcome of the removal above, such as a backup that
        // did not exist, does not count.
        fs::rename(files.current, files.backup, ec);
        if (ec) {
            fs::remove(files.temp, ec);
            return fail(error, "mod state: cannot make sidecar backup");
        }
    }
    fs::rename(files.temp, files.current, ec);
    if (ec) return fail(error, "mod state: atomic sidecar replacement failed (backup retained)");
    // The renames are changes to the folder, which the earlier flush of the file's contents does
    // not cover.
    sync_parent_folder(files.current.string());
    return true;
}

// A missing file and a damaged one both send the reader on to the backup.
enum class SlotFile { kLoaded, kUnusable, kOtherIdentity };

// Checks go from cheap to costly, and each makes the next one possible: the header must be there
// before it is read, and the lengths must be right before the CRC runs over the whole file.
// `image` is not const because image_crc clears the CRC field for a moment.
bool valid_image(std::vector<uint8_t>& image, uint32_t* identity_length_out) {
    if (image.size() < kHeaderSize) return false;
    SnapshotReader r(image.data(), image.size());
    char magic[sizeof kMagic];
    r.bytes(magic, sizeof magic);
    const uint32_t version = r.u32();
    const uint32_t identity_length = r.u32();
    const uint32_t payload_length = r.u32();
    const uint32_t crc = r.u32();
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0 || version != kFormatVersion) return false;
    if (identity_length > kMaxModSlotIdentity || payload_length > kMaxModSlotPayload) return false;
    // Neither missing nor extra bytes are accepted: identity 5 and payload 100 need exactly 129
    // bytes. The 64-bit sum cannot wrap where size_t has 32 bits.
    if (image.size() != kHeaderSize + uint64_t{identity_length} + payload_length) return false;
    if (image_crc(image) != crc) return false;
    *identity_length_out = identity_length;
    return true;
}

SlotFile read_slot_file(const fs::path& path, const std::string& identity, std::vector<uint8_t>* payload) {
    std::vector<uint8_t> image;
    uint32_t identity_length = 0;
    if (read_regular_file(path.string(), kMaxFileSize, image) != ReadResult::kOk) return SlotFile::kUnusable;
    if (!valid_image(image, &identity_length)) return SlotFile::kUnusable;
    const uint8_t* stored_identity = image.data() + kHeaderSize;
    // Comparing the lengths first keeps memcmp inside the stored identity and rejects a text that
    // is only a prefix of the other.
    if (identity_length != identity.size() || std::memcmp(stored_identity, identity.data(), identity.size()) != 0) {
        return SlotFile::kOtherIdentity;
    }
    payload->assign(image.begin() + kHeaderSize + identity_length, image.end());
    return SlotFile::kLoaded;
}

}  // namespace

// Keys that differ only in case share a slot, so "Save-A" and "save-a" name the same files even on
// a case-sensitive file system. Dots and path separators are refused, which keeps the name inside
// the given folder.
bool canonical_mod_slot_key(const std::string& key, std::string* canonical, std::string* error) {
    if (!canonical || key.empty() || key.size() > kMaxModSlotKey) return fail(error, "mod state: invalid slot key");
    std::string lowered;
    for (const char c : key) {
        if (!ascii_letter(c) && !ascii_digit(c) && c != '-' && c != '_') {
            return fail(error, "mod state: slot key contains unsafe characters");
        }
        lowered += ascii_lower(c);
    }
    if (lowered[0] == '-' || lowered[0] == '_') return fail(error, "mod state: slot key must start alphanumeric");
    *canonical = std::move(lowered);
    return true;
}

bool write_mod_state_slot(const std::string& folder, const std::string& key, const std::string& identity,
                          const std::vector<uint8_t>& payload, std::string* error) {
    SlotFiles files;
    if (!slot_files(folder, key, &files, error)) return false;
    // Checked before anything is created on disk, so an oversized request leaves the slot as it
    // was.
    if (identity.size() > kMaxModSlotIdentity || payload.size() > kMaxModSlotPayload) {
        return fail(error, "mod state: sidecar identity or payload too large");
    }
    std::error_code ec;
    fs::create_directories(fs::path(folder), ec);
    if (ec) return fail(error, "mod state: cannot create sidecar directory");
    // publish runs only after the temporary file was fully written and flushed; otherwise the
    // current file and its backup are not touched.
    return write_temp(files.temp, file_image(identity, payload), error) && publish(files, error);
}

bool read_mod_state_slot(const std::string& folder, const std::string& key, const std::string& identity,
                         std::vector<uint8_t>* payload, std::string* error) {
    if (!payload) return fail(error, "mod state: null payload output");
    SlotFiles files;
    if (!slot_files(folder, key, &files, error)) return false;
    switch (read_slot_file(files.current, identity, payload)) {
        case SlotFile::kLoaded: return true;
        // Ends the read here: an intact file of another identity is no damage, so the backup is
        // not tried.
        case SlotFile::kOtherIdentity: return fail(error, "mod state: sidecar identity mismatch");
        case SlotFile::kUnusable: break;
    }
    // Loading from the backup renames nothing; the current file stays as it is until the next
    // write.
    switch (read_slot_file(files.backup, identity, payload)) {
        case SlotFile::kLoaded: return true;
        case SlotFile::kOtherIdentity: return fail(error, "mod state: backup identity mismatch");
        case SlotFile::kUnusable: break;
    }
    return fail(error, "mod state: no valid sidecar slot");
}

}  // namespace kelvarune::debug
