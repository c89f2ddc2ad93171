#pragma once
// The diagnostic recorder's settings and the identity of the build it records.
#include <string>

namespace kelvarune {

// `replay_capture` of section [Diagnostics] in an INI file: false only for "0"; `fallback` when
// the file cannot be read or does not say.
bool diagnostic_replay_setting(const std::string& ini_path, bool fallback);

// The replay hash of the running executable's bytes as 16 hex digits, "unknown" when it cannot
// be read; computed once per process.
std::string diagnostic_executable_hash();
// The same for any file; null or unreadable reads "unknown".
std::string diagnostic_file_hash(const char* path);

// The 12-hex-digit source revision this build was made from.
const char* diagnostic_engine_revision();

}  // namespace kelvarune
