// Sets the title and header complement of a guest image so that it passes the cartridge check.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gbafix image.gba [title]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // A file that could not be opened reads as empty and also ends here, before anything is
    // written.
    if (image.size() < 0xC0) {
        std::fprintf(stderr, "gbafix: %s is shorter than a cartridge header\n", argv[1]);
        return 1;
    }
    if (argc > 2) {
        // Zeros pad a title under 12 bytes; a longer one is cut.
        std::memset(&image[0xA0], 0, 12);
        std::memcpy(&image[0xA0], argv[2], std::min<size_t>(12, std::strlen(argv[2])));
        for (int i = 0; i < 12; ++i)
            if (image[0xA0 + i] >= 'a' && image[0xA0 + i] <= 'z') image[0xA0 + i] -= 32;
    }
    // Summed after the title is set, since the title lies in this range.
    unsigned sum = 0;
    for (int i = 0xA0; i <= 0xBC; ++i) sum += image[i];
    // Makes the summed bytes, this byte and 0x19 add up to 0 modulo 256: a sum of 0x100 gives
    // 0xE7.
    image[0xBD] = static_cast<unsigned char>(-(sum + 0x19));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return out ? 0 : 1;
}
