// A blank PlayStation memory card: 16 blocks of 64 frames of 128 bytes, block 0 holding the header,
// the directory and the broken-sector list.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/durable_file.h"
#include "launcher/tools/rom_tools.h"

namespace {

constexpr size_t kFrame = 128;
constexpr size_t kCardBytes = 16 * 64 * kFrame;
constexpr size_t kDirectoryFrames = 15;   // frames 1-15
constexpr size_t kBrokenListFrames = 20;  // frames 16-35
constexpr size_t kWriteTestFrame = 63;

uint8_t* frame(std::vector<uint8_t>& card, size_t index) { return card.data() + index * kFrame; }

// Frame bytes 0-126 as given, the rest of them zero, and byte 127 their XOR.
void put_frame(uint8_t* f, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    std::fill(f, f + kFrame, 0);
    for (const auto& [at, value] : bytes) f[at] = value;
    uint8_t check = 0;
    for (size_t i = 0; i + 1 < kFrame; ++i) check ^= f[i];
    f[kFrame - 1] = check;
}

std::vector<uint8_t> blank_card() {
    std::vector<uint8_t> card(kCardBytes, 0xFF);
    put_frame(frame(card, 0), {{0, 'M'}, {1, 'C'}});
    for (size_t i = 1; i <= kDirectoryFrames; ++i) put_frame(frame(card, i), {{0, 0xA0}, {8, 0xFF}, {9, 0xFF}});
    for (size_t i = 1; i <= kBrokenListFrames; ++i) {
        put_frame(frame(card, kDirectoryFrames + i),
                  {{0, 0xFF}, {1, 0xFF}, {2, 0xFF}, {3, 0xFF}, {8, 0xFF}, {9, 0xFF}});
    }
    std::fill(frame(card, 1 + kDirectoryFrames + kBrokenListFrames), frame(card, kWriteTestFrame), 0);
    std::copy(frame(card, 0), frame(card, 1), frame(card, kWriteTestFrame));
    return card;
}

}  // namespace

// A card holds the user's saves, so the new image replaces the old one only once it is whole on
// disk; a failed write leaves the previous card as it was.
extern "C" int larkspan_memcard_format_file(const char* path) {
    if (!path || !*path) return -1;
    // Only a file is replaced; a folder or device of that name is no card to format.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return -1;
    std::vector<uint8_t> card;
    try {
        card = blank_card();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    namespace debug = kelvarune::debug;
    const std::string target = path;
    const std::string tmp = target + ".tmp";
    if (debug::write_file_synced(tmp, card.data(), card.size()) != debug::WriteResult::kOk) return -1;
    if (debug::commit_replacement(tmp, target, nullptr)) return 0;
    std::remove(tmp.c_str());
    return -1;
}
