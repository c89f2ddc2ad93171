#pragma once
// Folders shown in the system's file manager: a stored folder path (UTF-8) turned into a file URL
// for the platform's URL opener, or into a reason why it cannot be.
#include <filesystem>
#include <string>

namespace kelvarune::launcher {

// True with `url` set and `error` empty when `path` names an existing folder; false with `url`
// empty and a readable `error` otherwise. Never throws.
bool launcher_directory_url(const char* path, std::string* url, std::string* error);

// The file URL of `path` as written, normalised lexically; the file system is not consulted.
std::string launcher_directory_path_url(const std::filesystem::path& path);

// Hands a URL to the desktop; false with the opener's own reason.
using UrlOpener = bool (*)(const char* url, std::string* error);
// Tests put a recorder here; null restores SDL's opener.
void set_url_opener(UrlOpener opener);

// Any URL (a web page, a folder's file URL) to the opener: false with the opener's reason.
bool open_url(const char* url, std::string* error);

// The folder's URL to the opener: false with launcher_directory_url's reason or the opener's.
bool open_folder_link(const char* path, std::string* error);

}  // namespace kelvarune::launcher
