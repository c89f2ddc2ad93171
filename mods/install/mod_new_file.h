#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace kelvarune::mods {

// Writes the bytes as a new plain file with the default permissions. An entry of that name is
// removed first (a link itself, never what it points to), and the file is created only if
// nothing took its place, so the bytes can never land behind a link.
bool write_new_file(const std::filesystem::path& path, const uint8_t* data, size_t size);

}  // namespace kelvarune::mods
