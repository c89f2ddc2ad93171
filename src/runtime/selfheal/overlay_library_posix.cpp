#include <dlfcn.h>
#include <unistd.h>

#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

void* library_open(const std::string& path, std::string* error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = why ? why : "unknown error";
    }
    return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

void library_close(void* library) { dlclose(library); }

void remove_file(const std::string& path) { unlink(path.c_str()); }

}  // namespace kelvarune
