#pragma once
// The headers that overlay sources compile against, built into the program as they were when it
// was built, so that self-heal needs no source tree: written into the cache before a compile.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvarune {

struct OverlayHeaderFile {
    const char* path;  // below the source tree's root, whose layout the headers' includes rely on
    std::string_view text;
};

// Generated at build time (cmake/EmbedOverlayHeaders.cmake).
const OverlayHeaderFile* overlay_header_files(size_t* count);

// Writes every header below `folder` (files that already hold the same text are left alone) and
// answers in `include_dir` the folder to name with -I. Fails when a header cannot be written, or
// when another user could change it before the compiler reads it.
bool write_overlay_headers(const std::string& folder, std::string* include_dir, std::string* error);

}  // namespace kelvarune
