#pragma once
// What must hold for the archive decoder on any input: whatever it accepts, zlib decodes to the
// same bytes. Shared by the libFuzzer target and the bounded random-input test; a violation
// aborts, so both harnesses report it as a crash.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/install/mod_inflate.h"
#include "mods/zlib_raw.h"

namespace kvtest {

// zlib refuses some streams that RFC 1951 allows and the decoder takes: incomplete codes, and
// literal/length or distance counts past the symbols that can be used.
inline bool zlib_is_stricter(const std::string& message) {
    static const char* const kStricter[] = {"invalid code lengths set", "invalid literal/lengths set",
                                            "invalid distances set", "too many length or distance symbols"};
    for (const char* m : kStricter) {
        if (message == m) return true;
    }
    return false;
}

inline void inflate_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "inflate fuzz: %s\n", what);
    std::abort();
}

inline void check_inflate_input(const uint8_t* stream, size_t size, size_t declared) {
    std::vector<uint8_t> ours;
    if (!kelvarune::mods::inflate_raw(stream, size, declared, ours)) return;
    inflate_check(ours.size() == declared, "accepted output of another size");
    std::vector<uint8_t> reference;
    std::string message;
    if (kvtest::zlib_inflate(stream, size, declared, reference, &message)) {
        inflate_check(reference == ours, "accepted bytes zlib decodes differently");
    } else {
        inflate_check(zlib_is_stricter(message), "accepted a stream zlib finds broken");
    }
}

}  // namespace kvtest
