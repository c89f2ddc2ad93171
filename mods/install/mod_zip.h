#pragma once
// The archive index of a .gbamod file held whole in memory: the end record, the central
// directory, the entry names and their path rule, and one entry's bytes. Nothing here touches
// the disk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarune::mods {

// An archive file is read whole, and the entries may expand to at most the same in total.
constexpr uint64_t kMaxArchiveBytes = uint64_t{256} << 20;

struct Entry {
    std::string name;  // cleaned: '/' separators, no trailing '/'
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool directory = false;
};

// The name once its backslashes are '/', trailing '/' kept, as the refusal shows it.
std::string slashed_name(std::string_view stored);

// 1-512 bytes, no control byte, not starting with '/' or a drive letter and ':', and no
// component that is empty, "." or "..", so every name stays inside the folder it unpacks to.
bool safe_entry_name(std::string_view name);

// The central directory in order, every entry accepted, no cleaned name given twice and a root
// manifest.toml among them; `entries` is filled only on success.
bool read_index(const uint8_t* data, size_t size, std::vector<Entry>& entries, std::string* error);

// Where the compressed bytes of a file entry of `read_index` start, past its local header; the
// entry's compressed size of them lie inside the image.
bool entry_payload(const uint8_t* data, size_t size, const Entry& entry, const uint8_t** payload, std::string* error);

// The bytes of one file entry of `read_index`, checked against its CRC-32.
bool extract_entry(const uint8_t* data, size_t size, const Entry& entry, std::vector<uint8_t>& out,
                   std::string* error);

}  // namespace kelvarune::mods
