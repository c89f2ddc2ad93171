#pragma once
// Encoders for the BIOS's compressed and filtered formats, written from the format alone, so
// that the decompressors can be checked by round trips. Every payload starts with the header
// word: type in bits 4-7, parameter in bits 0-3, unpacked size in bits 8-31.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// Greedy longest match in a 4 KiB window. Video memory decoders read back through halfwords, so
// a stream meant for them must never copy from the byte just produced: min_distance 2.
Bytes lz77_encode(const Bytes& data, uint32_t min_distance = 1);

// Runs of three or more equal bytes become repeat blocks, the rest literal blocks.
Bytes rl_encode(const Bytes& data);

// unit_bytes 1 or 2. The stream always covers whole halfwords, since the VRAM and 16-bit forms
// read them whole: odd 8-bit data gets a closing zero difference, odd 16-bit data a zero high
// byte; the header keeps data.size().
Bytes diff_encode(const Bytes& data, uint32_t unit_bytes);

// width 4 or 8. The data is padded with zero bytes to whole words, as the decoder writes words;
// the header keeps data.size(). Returns empty when the tree does not fit the format (a child
// more than 63 pairs ahead), which only very skewed alphabets of many symbols reach.
Bytes huffman_encode(const Bytes& data, uint32_t width);

// Test data with runs, short words and repeats near and far, the same for the same seed.
Bytes compressible_data(size_t size, uint32_t seed);

}  // namespace kvtest
