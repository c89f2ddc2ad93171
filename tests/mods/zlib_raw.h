#pragma once
// zlib's raw DEFLATE, the reference the program's own decoder is checked and timed against.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// A raw stream (no zlib header) of `input`; `strategy` Z_FIXED forces fixed-code blocks.
inline std::vector<uint8_t> zlib_deflate(const std::vector<uint8_t>& input, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    std::vector<uint8_t> out(deflateBound(&z, input.size()));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's verdict on a raw stream: true with the bytes when it reached the end of the final block
// within `limit` output bytes; otherwise `message` holds zlib's reason.
inline bool zlib_inflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out,
                         std::string* message = nullptr) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(limit + 1, 0);  // one spare byte, so output past the limit shows
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    if (message) *message = z.msg ? z.msg : "";
    inflateEnd(&z);
    return result == Z_STREAM_END && out.size() <= limit;
}

}  // namespace kvtest
