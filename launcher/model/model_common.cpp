/*
 * Shields the model operations from null models, empty lists and paths that don't open, and
 * formats their label text into buffers the callers own.
 */
#include "launcher/model/model_common.h"

#include <cstdio>

namespace launcher_model_detail {

const LauncherModel& read(const LauncherModel* m) {
    // One constant instance shared by all callers, so the returned reference stays valid after the
    // call.
    static const LauncherModel kNeutral{};
    return m ? *m : kNeutral;
}

const char* clamped_entry(const char* const* list, int32_t count, int32_t index) {
    if (!list || count <= 0) return nullptr;
    return list[clamp(index, 0, count - 1)];
}

bool opens_for_reading(const char* path) {
    if (!has_text(path)) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

const char* vformat(char* buffer, size_t size, const char* format, va_list args) {
    // Text that doesn't fit is cut and still ends in a zero.
    std::vsnprintf(buffer, size, format, args);
    return buffer;
}

}  // namespace launcher_model_detail
