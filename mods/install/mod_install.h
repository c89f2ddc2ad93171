#pragma once
// Installing a .gbamod archive as a package version under the mods folder, and removing one.
#include <string>

#include "mods/manifest/mod_model.h"

namespace kelvarune::mods {

// The whole archive is checked before anything is written; it is unpacked into a staging folder
// of its own that becomes root/packages/<id>/<version> by one rename, and the new version is put
// in force. False leaves the message in `last_error` and nothing under packages changed.
bool install_package(Runtime& runtime, const std::string& archive_path);

// Refused while the version is in force with a feature enabled.
bool remove_package(Runtime& runtime, const std::string& id, const std::string& version);

// The launcher's install and remove slots on the process's runtime: 1 or 0, the message left in
// `last_error`. The user pointer is not used.
int provider_install(void* user, const char* path);
int provider_remove(void* user, const char* id, const char* version);

}  // namespace kelvarune::mods
