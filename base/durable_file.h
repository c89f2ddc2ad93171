#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarune::debug {

// The steps of a durable write, in order. A crash after any of them leaves the target either
// as it was or holding the new bytes whole.
enum class WriteStep { kOpened, kHalfWritten, kWritten, kSynced, kClosed, kReplaced };

// Observes every step; tests stop a process here to show that no step loses the old copy.
using WriteStepHook = void (*)(WriteStep step);
extern WriteStepHook g_write_step_hook;

enum class WriteResult { kOk, kOpenFailed, kWriteFailed, kSyncFailed };

// Writes `path`, a temporary copy, whole into a file of its own and flushes it to the storage
// device before closing it. A stale copy left there is removed first, never written through. A
// failed write or flush removes the partial file.
WriteResult write_file_synced(const std::string& path, const uint8_t* data, size_t size);

// replace_file_preserving, then the rename made durable too (a failure to sync the folder is
// ignored: the data is in place either way).
bool commit_replacement(const std::string& tmp_path, const std::string& target, std::string* error);

// The whole safe replace of a small file: `size` bytes written synced to `path` + ".tmp", then
// committed over `path`. A crash at any point leaves `path` as it was or holding the new bytes.
// A link is followed to the file it names; a folder or other non-regular file there is refused.
bool replace_file_contents(const std::string& path, const uint8_t* data, size_t size, std::string* error);
inline bool replace_file_contents(const std::string& path, std::string_view text, std::string* error) {
    return replace_file_contents(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

void sync_parent_folder(const std::string& path);
void note_write_step(WriteStep step);

}  // namespace kelvarune::debug
