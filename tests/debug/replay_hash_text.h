#pragma once
// A replay hash as the writer prints it in S and H lines.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "debug/replay/replay_writer.h"

inline std::string replay_hash_text(const std::string& bytes) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, kelvarune::debug::replay_hash(bytes.data(), bytes.size()));
    return text;
}
