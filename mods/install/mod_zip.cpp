/*
 * Reads a ZIP image from its back: the end record gives the place of the central directory, each
 * record there becomes an Entry with a checked name, and an Entry later leads through its local
 * header to its bytes. read_index comes first, as the other steps take its entries, though they
 * still check the local header and the payload against the image. The Entry is all that passes
 * between the calls.
 */
#include "mods/install/mod_zip.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/crc32.h"
#include "base/fail.h"
#include "mods/install/mod_inflate.h"

namespace kelvarune::mods {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint64_t kEndBytes = 22;
constexpr uint64_t kCentralBytes = 46;
constexpr uint64_t kLocalBytes = 30;
constexpr uint64_t kMaxComment = 65535;
constexpr uint64_t kMaxEntries = 4096;
constexpr size_t kMaxNameBytes = 512;
constexpr uint16_t kEncrypted = 1;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

// Every offset and length is 64-bit, so no sum of 32-bit fields can wrap past the image.
struct Image {
    const uint8_t* data;
    uint64_t size;

    // Testing at <= size first keeps size - at from wrapping: with size 100, at 90 leaves room for
    // n up to 10. u16 and u32 check nothing themselves, so their callers bound the offset first.
    bool fits(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
    uint16_t u16(uint64_t at) const { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }
    // The high half is widened before the shift, as a u16 promoted to int could shift into the
    // sign bit.
    uint32_t u32(uint64_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }
};

// The record nearest the end wins, as a comment may itself hold the signature.
bool find_end(const Image& in, uint64_t& at) {
    // The comment length is a 16-bit field, so an image of 100000 bytes is searched from 99978
    // down to 34443. read_index has made sure of 22 bytes, without which the first position would
    // wrap.
    const uint64_t lowest = in.size > kEndBytes + kMaxComment ? in.size - kEndBytes - kMaxComment : 0;
    for (uint64_t pos = in.size - kEndBytes;; --pos) {
        if (in.u32(pos) == kEndSignature) {
            at = pos;
            return true;
        }
        // Tested before the step down, as pos is unsigned and would wrap below 0.
        if (pos == lowest) return false;
    }
}

bool read_entry(const Image& in, uint64_t& pos, Entry& entry, std::string* error) {
    if (!in.fits(pos, kCentralBytes) || in.u32(pos) != kCentralSignature) {
        return fail(error, "ZIP entry record is invalid");
    }
    if (in.u16(pos + 8) & kEncrypted) return fail(error, "encrypted ZIP entries are not supported");
    entry.method = in.u16(pos + 10);
    if (entry.method != kStored && entry.method != kDeflated) {
        return fail(error, "ZIP compression method is not supported");
    }
    const uint64_t name_bytes = in.u16(pos + 28);
    // Name, extra field and comment follow the fixed 46 bytes, and all three are skipped to reach
    // the next record: a 13-byte name alone moves pos by 59.
    const uint64_t variable = name_bytes + in.u16(pos + 30) + in.u16(pos + 32);
    if (!in.fits(pos + kCentralBytes, variable)) return fail(error, "ZIP entry name is truncated");
    const std::string shown =
        slashed_name({reinterpret_cast<const char*>(in.data + pos + kCentralBytes), static_cast<size_t>(name_bytes)});
    // A name stored as "maps\" is shown as "maps/" and becomes the directory "maps"; a lone "/"
    // leaves an empty name, which safe_entry_name refuses.
    entry.directory = !shown.empty() && shown.back() == '/';
    entry.name = shown.substr(0, shown.size() - (entry.directory ? 1 : 0));
    if (!safe_entry_name(entry.name)) return fail(error, "unsafe ZIP path: " + shown);
    entry.crc32 = in.u32(pos + 16);
    entry.compressed_size = in.u32(pos + 20);
    entry.uncompressed_size = in.u32(pos + 24);
    entry.local_header_offset = in.u32(pos + 42);
    pos += kCentralBytes + variable;
    return true;
}

// Two entries of one cleaned name would unpack over each other, the later one silently winning.
bool read_directory(const Image& in, uint64_t pos, uint64_t count, std::vector<Entry>& entries, std::string* error) {
    uint64_t expanded = 0;
    std::unordered_set<std::string> names;
    for (uint64_t i = 0; i < count; ++i) {
        Entry entry;
        if (!read_entry(in, pos, entry, error)) return false;
        // Cleaned names are compared, so a file "a" and a directory "a/" clash too.
        if (!names.insert(entry.name).second) return fail(error, "archive names one path twice: " + entry.name);
        // Summed from the directory alone, so an oversized archive is refused before anything is
        // inflated. 4096 sizes of 32 bits cannot wrap the 64-bit sum.
        expanded += entry.uncompressed_size;
        if (expanded > kMaxArchiveBytes) return fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(entry));
    }
    return true;
}

bool component_safe(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

}  // namespace

std::string slashed_name(std::string_view stored) {
    std::string name(stored);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool safe_entry_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '/') return false;
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed; they
    // pass.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(name.begin(), name.end(), control)) return false;
    const bool letter = (name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z';
    if (name.size() >= 2 && letter && name[1] == ':') return false;
    for (size_t start = 0;;) {
        const size_t slash = name.find('/', start);
        // On the last component slash is npos and the length is merely huge, which substr cuts to
        // what is left. "a/../b" fails at its second part, while "a..b" passes.
        if (!component_safe(name.substr(start, slash - start))) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool read_index(const uint8_t* data, size_t size, std::vector<Entry>& entries, std::string* error) {
    const Image in{data, size};
    if (in.size < kEndBytes) return fail(error, "not a ZIP archive");
    uint64_t end = 0;
    if (!find_end(in, end)) return fail(error, "ZIP end record is missing");
    const uint64_t count = in.u16(end + 10);
    const uint64_t directory_size = in.u32(end + 12);
    const uint64_t directory_offset = in.u32(end + 16);
    if (count > kMaxEntries || !in.fits(directory_offset, directory_size)) {
        return fail(error, "ZIP central directory is invalid");
    }
    std::vector<Entry> found;
    if (!read_directory(in, directory_offset, count, found, error)) return false;
    const auto root_manifest = [](const Entry& e) { return !e.directory && e.name == "manifest.toml"; };
    if (std::none_of(found.begin(), found.end(), root_manifest)) return fail(error, "archive has no root manifest.toml");
    entries = std::move(found);
    return true;
}

bool entry_payload(const uint8_t* data, size_t size, const Entry& entry, const uint8_t** payload, std::string* error) {
    const Image in{data, size};
    const uint64_t header = entry.local_header_offset;
    if (!in.fits(header, kLocalBytes) || in.u32(header) != kLocalSignature) {
        return fail(error, "ZIP local entry is invalid");
    }
    // The two lengths are read from the local header, since its extra field may differ from the
    // central one: a header at 0 with a name of 13 and an extra field of 4 puts the payload at 47.
    const uint64_t start = header + kLocalBytes + in.u16(header + 26) + in.u16(header + 28);
    if (!in.fits(start, entry.compressed_size)) return fail(error, "ZIP entry payload is invalid");
    *payload = data + start;
    return true;
}

bool extract_entry(const uint8_t* data, size_t size, const Entry& entry, std::vector<uint8_t>& out,
                   std::string* error) {
    const uint8_t* payload = nullptr;
    if (!entry_payload(data, size, entry, &payload, error)) return false;
    if (entry.method == kStored) {
        if (entry.compressed_size != entry.uncompressed_size) {
            return fail(error, "stored ZIP entry has inconsistent size");
        }
        out.assign(payload, payload + entry.compressed_size);
    } else if (!inflate_raw(payload, entry.compressed_size, entry.uncompressed_size, out)) {
        return fail(error, "cannot inflate ZIP entry: " + entry.name);
    }
    // Runs on the unpacked bytes for both methods. On a mismatch out is already filled, so its
    // content counts only when this function returns true.
    if (gba::crc32(out.data(), out.size()) != entry.crc32) return fail(error, "ZIP entry checksum failed: " + entry.name);
    return true;
}

}  // namespace kelvarune::mods
