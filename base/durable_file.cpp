/*
 * Replaces a file so that the old contents survive until the new ones are complete. The target is
 * resolved through links and checked, the bytes go to a temporary file beside it and are synced,
 * and the old permissions are copied before the rename. Each stage is reported to an optional hook
 * in between.
 */
#include "base/durable_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/durable_file_platform.h"
#include "base/file_replace.h"

namespace kelvarune::debug {

WriteStepHook g_write_step_hook = nullptr;

void note_write_step(WriteStep step) {
    if (g_write_step_hook) g_write_step_hook(step);
}

namespace {

bool write_part(std::FILE* f, const uint8_t* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

// A link is replaced at the file it names, so the user's link stays; anything there that is not
// a regular file (a folder, a FIFO, a device) is left alone rather than moved aside.
bool replaceable_target(const std::string& path, std::string& target, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // canonical() needs the named file to exist, so a dangling link ends in the error below.
        const fs::path named = fs::canonical(path, ec);
        if (ec) {
            if (error) *error = "cannot follow the link " + path + " (" + ec.message() + ")";
            return false;
        }
        target = named.string();
    }
    const fs::file_type type = fs::status(target, ec).type();
    // A missing target is accepted so that a first save can create it. A status that cannot be
    // read gives neither type and is refused.
    if (type == fs::file_type::regular || type == fs::file_type::not_found) return true;
    if (error) *error = "cannot replace " + target + ": not a regular file";
    return false;
}

// A file the user made private stays private once replaced.
void keep_permissions(const std::string& target, const std::string& tmp) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::is_regular_file(old)) fs::permissions(tmp, old.permissions(), ec);
}

}  // namespace

WriteResult write_file_synced(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = create_fresh(path);
    if (!f) return WriteResult::kOpenFailed;
    note_write_step(WriteStep::kOpened);
    // Two writes give the hook a point with a partial file: 5 bytes go out as 2 and 3, 1 byte as 0
    // and 1.
    const size_t half = size / 2;
    bool written = write_part(f, data, half);
    note_write_step(WriteStep::kHalfWritten);
    written = written && write_part(f, data + half, size - half);
    note_write_step(WriteStep::kWritten);
    // Empties the stdio buffer first, because sync_file reaches only what the descriptor has
    // received.
    written = written && std::fflush(f) == 0;
    const bool synced = written && sync_file(f);
    note_write_step(WriteStep::kSynced);
    // Closed even after a failed write, so the stream is released before the partial file is
    // removed.
    const bool closed = std::fclose(f) == 0;
    note_write_step(WriteStep::kClosed);
    if (written && synced && closed) return WriteResult::kOk;
    std::remove(path.c_str());
    // kSyncFailed means that only the flush to the device failed; a failed write or close gives
    // kWriteFailed.
    return written && closed ? WriteResult::kSyncFailed : WriteResult::kWriteFailed;
}

bool commit_replacement(const std::string& tmp_path, const std::string& target, std::string* error) {
    if (!replace_file_preserving(tmp_path, target, error)) return false;
    sync_parent_folder(target);
    note_write_step(WriteStep::kReplaced);
    return true;
}

bool replace_file_contents(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
    std::string target;
    if (!replaceable_target(path, target, error)) return false;
    // Built from the resolved target, so for a link the temporary file lands beside the file it
    // names.
    const std::string tmp = target + ".tmp";
    if (write_file_synced(tmp, data, size) != WriteResult::kOk) {
        if (error) *error = "cannot write " + tmp;
        return false;
    }
    // Has to come before the rename, which takes away the old file and its mode.
    keep_permissions(target, tmp);
    return commit_replacement(tmp, target, error);
}

}  // namespace kelvarune::debug
