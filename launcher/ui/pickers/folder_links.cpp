/*
 * Turns stored folder text into a percent-encoded file URL and passes it to the desktop through a
 * replaceable opener. `open_folder_link` has `launcher_directory_url` check the text and the
 * directory, which ends with `launcher_directory_path_url` doing the encoding, and then calls
 * `open_url`. Failures come back as false with a reason in `error`, which callers must supply. The
 * opener pointer `s_opener` is the state these calls share.
 */
#include "launcher/ui/pickers/folder_links.h"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_misc.h>

#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace kelvarune::launcher {
namespace {

namespace fs = std::filesystem;

constexpr char kHex[] = "0123456789ABCDEF";

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool valid_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (b < 0x80) extra = 0, cp = b;
        else if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1Fu;
        else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0Fu;
        else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07u;
        else return false;
        // A sequence cut off by the end of the text is refused here, which keeps the reads of
        // `text[i + k]` below in range.
        if (i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Indexed by the number of continuation bytes: C0 AF decodes to 0x2F, below the two-byte
        // minimum of 0x80, so it is refused as overlong.
        constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool unreserved(const std::string& body, size_t i) {
    const char c = body[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') return true;
    return c == ':' && i == 1 && body.size() > 2 && body[2] == '/';  // a drive letter's colon
}

bool sdl_open_url(const char* url, std::string* error) {
    if (SDL_OpenURL(url) == 0) return true;
    const char* why = SDL_GetError();
    *error = why && *why ? why : "The system folder opener failed.";
    return false;
}

UrlOpener s_opener = sdl_open_url;

bool directory_url(const std::string& text, std::string* url, std::string* error) {
    // `launcher_directory_url` catches this and turns it into an "Invalid folder path" reason.
    if (!valid_utf8(text)) throw std::runtime_error("the folder text is not valid UTF-8");
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::u8path(text), ec);
    if (ec) return *error = ec.message(), false;
    const fs::file_status status = fs::status(absolute, ec);
    if (ec) return *error = ec.message(), false;
    if (!fs::is_directory(status)) return *error = "The selected folder does not exist.", false;
    *url = launcher_directory_path_url(absolute);
    return true;
}

}  // namespace

bool launcher_directory_url(const char* path, std::string* url, std::string* error) {
    url->clear();
    error->clear();
    if (!path || !*path) return *error = "No folder selected.", false;
    try {
        return directory_url(path, url, error);
    } catch (const std::exception& e) {
        url->clear();
        *error = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}

std::string launcher_directory_path_url(const fs::path& path) {
    const std::string raw = path.u8string();
    std::string body = path.lexically_normal().u8string();
    // Only "/" separates names here; a backslash is part of a name and is escaped like any byte.
    const bool network = raw.size() >= 2 && raw[0] == '/' && raw[1] == '/';
    // Normalising may fold a leading "//" into one slash; "//nas/share" reduced to "/nas/share"
    // gets one slash back, so the host part is kept.
    if (network && body.compare(0, 2, "//") != 0) body.insert(0, body.empty() || body[0] != '/' ? "//" : "/");
    const char* prefix = body.compare(0, 2, "//") == 0 ? "file:" : !body.empty() && body[0] == '/' ? "file://" : "file:///";
    std::string url = prefix;
    for (size_t i = 0; i < body.size(); ++i) {
        if (unreserved(body, i)) {
            url += body[i];
            continue;
        }
        // Unsigned, so bytes from 0x80 up cannot give a negative index into `kHex`; a space, 0x20,
        // becomes "%20".
        const auto b = static_cast<unsigned char>(body[i]);
        url += '%';
        url += kHex[b >> 4];
        url += kHex[b & 0xF];
    }
    return url;
}

void set_url_opener(UrlOpener opener) { s_opener = opener ? opener : sdl_open_url; }

bool open_url(const char* url, std::string* error) { return s_opener(url, error); }

bool open_folder_link(const char* path, std::string* error) {
    std::string url;
    if (!launcher_directory_url(path, &url, error)) return false;
    return open_url(url.c_str(), error);
}

}  // namespace kelvarune::launcher
