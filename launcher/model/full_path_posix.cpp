// The absolute form of a path, as the launcher's Windows host names it with GetFullPathNameA:
// joined with the working folder and tidied, without following links.
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/launcher_model_persist.h"
#include "launcher/launcher_text.h"

extern "C" size_t lm_full_path(const char* path, char* out, size_t size) {
    if (!path || !*path) return 0;
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec || full.empty()) return 0;
    if (full.size() < size) launcher_text_set(out, size, full.c_str());
    return full.size();
}
