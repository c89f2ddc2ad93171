#pragma once
// The replay recorder's hash of fingerprints, checkpoints and the executable, and the writer that
// turns the recorder's records into segment files on a thread of its own. Playback computes the
// same hashes, so the algorithm is part of the replay file format.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvarune::debug {

// A streaming 64-bit hash: any split of the input across update calls gives the same value.
struct ReplayHash {
    uint64_t acc = 0x9E3779B185EBCA87ull;
    uint64_t total = 0;
    uint8_t tail[8] = {};
    uint32_t tail_len = 0;

    void update(const void* data, uint64_t size);
    uint64_t finish() const;
};

uint64_t replay_hash(const void* data, uint64_t size);

// A fixed ring between the thread that runs guest slices (the only producer) and a writer thread
// (the only consumer). Pushes never wait for the disk: with no room they fail at once, and the
// caller decides what the gap costs. Failures are sticky; the first one stays.
class ReplayWriter {
public:
    struct Part {
        const void* data = nullptr;
        uint64_t size = 0;
        bool unchanged = false;  // equal to the same part of the segment's previous frame record
    };
    struct Sidecar {
        std::string first;
        std::string second;
    };

    // The ring without a thread: records are queued but never written.
    ReplayWriter();
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    // A header value too slow to compute on the producer's thread, such as the hash of a large
    // file: the writer thread computes it once, before it writes the first header that asks for it.
    using LateValue = std::function<std::string()>;
    static constexpr size_t kNoLateValue = static_cast<size_t>(-1);

    // The ring and its writer thread; null when the thread cannot be started.
    static std::unique_ptr<ReplayWriter> create(LateValue late_value = {});

    // Starts a segment whose text file is `path`: `header` goes first into it, with the late value
    // inserted at byte `late_at` unless that is kNoLateValue; each of `copies` copies file `first`
    // to file `second` (a missing `first` is skipped), each of `texts` writes the bytes of `first`
    // into a new file `second`.
    bool begin(const std::string& path, const std::string& header, const std::vector<Sidecar>& copies,
               const std::vector<Sidecar>& texts, size_t late_at = kNoLateValue);
    // A checkpoint of kind `kind`, appended to the .state file and named by an S line.
    bool snapshot(const void* data, uint64_t size, char kind);
    // A finished line (the caller supplies the newline).
    bool line(const std::string& text);
    // An H line: the frame number and one hash per part, at most 12 parts.
    bool frame(uint64_t frame, const Part* parts, unsigned count);
    // Deletes the file `path` (a missing one counts as deleted).
    bool remove(const std::string& path);
    // Closes the current segment's files.
    bool end();

    // 0 ok, 1 the last push found the ring full, 2 an invalid or oversized write, 3 a file failed.
    int status() const;
    const char* error() const;
    uint64_t free_bytes() const;
    // Writes out everything queued, closes the files and joins the thread; the failure, if any.
    const char* shutdown();

    struct Impl;  // the ring and the thread; replay_writer_impl.h

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvarune::debug
