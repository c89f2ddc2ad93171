// The text and file helpers the model's groups share.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/durable_file.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"

namespace {

// Closes the handle on each way out of a function, early returns included; a failed fopen leaves
// it null and nothing is closed.
struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

// Folds ASCII letters only, so the result doesn't depend on the C locale and the bytes of UTF-8
// sequences pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

}  // namespace

// Finds the size by seeking to the end, then reads in one call. A failure leaves the vector empty;
// an empty file gives true with no bytes.
bool lm_read_whole_file(const char* path, std::vector<uint8_t>* data) {
    data->clear();
    File file{path ? std::fopen(path, "rb") : nullptr};
    if (!file.f || std::fseek(file.f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.f);
    if (size < 0 || std::fseek(file.f, 0, SEEK_SET) != 0) return false;
    data->resize(static_cast<size_t>(size));
    if (std::fread(data->data(), 1, data->size(), file.f) != data->size()) {
        data->clear();
        return false;
    }
    return true;
}

// Writes "<path>.tmp" first and asks for the swap only once that succeeded, so a failed write
// leaves the existing file untouched.
bool lm_write_user_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    const std::string tmp = path + ".tmp";
    if (kelvarune::debug::write_file_synced(tmp, bytes.data(), bytes.size()) != kelvarune::debug::WriteResult::kOk) {
        if (error) *error = "cannot write " + tmp;
        return false;
    }
    return kelvarune::debug::commit_replacement(tmp, path, error);
}

extern "C" {

int lps_streq_ci(const char* a, const char* b) {
    if (!a || !b) return 0;
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b)) return 0;
    }
    // Both texts must end together: "rom" against "rom.cfg" stops at the end of the first and
    // gives 0.
    return *a == *b ? 1 : 0;
}

int lm_same_cache_name(const char* a, const char* b) {
    if (!a || !b || !*a || !*b) return 0;
    return lps_streq_ci(file_name_part(a), file_name_part(b));
}

size_t safe_copy(char* out, size_t size, const char* text) {
    if (!out || size == 0) return 0;
    launcher_text_set(out, size, text);
    return std::strlen(out);
}

size_t lm_path_stem(const char* path, char* out, size_t size) {
    if (!out || size == 0) return 0;
    const char* name = file_name_part(path ? path : "");
    const char* dot = std::strrchr(name, '.');
    // A leading dot starts no extension: ".cfg" stays whole, while "Game.v1.CUE" becomes
    // "game.v1".
    const size_t whole = dot && dot != name ? static_cast<size_t>(dot - name) : std::strlen(name);
    const size_t n = std::min({whole, size - 1, size_t{127}});
    for (size_t i = 0; i < n; ++i) out[i] = lower(name[i]);
    out[n] = '\0';
    return n;
}

int lm_copy_file(const char* source, const char* target) {
    File in{source ? std::fopen(source, "rb") : nullptr};
    if (!in.f || !target) return 0;
    File out{std::fopen(target, "wb")};
    if (!out.f) return 0;
    char block[8192];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in.f)) > 0) {
        if (std::fwrite(block, 1, n, out.f) != n) return 0;
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    return std::ferror(in.f) ? 0 : 1;
}

}  // extern "C"
