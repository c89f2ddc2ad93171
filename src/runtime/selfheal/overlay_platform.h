#pragma once
// What self-heal needs of the operating system: shared libraries, compiler processes and the
// ownership checks of the cache. Each part lives in its own platform file.
#include <string>
#include <vector>

namespace kelvarune {

// Opens a shared library, resolving every symbol now; null with the loader's message on failure.
void* library_open(const std::string& path, std::string* error);
void* library_symbol(void* library, const char* name);
void library_close(void* library);
// Why the file at `path` is a shared library cut short ("" when it is whole, or is no library of
// this system's format at all, which the loader then names): what another process was still
// writing, or a build that stopped early, must never be mapped.
std::string library_cut_short_reason(const std::string& path);
// Deletes a file; errors are ignored.
void remove_file(const std::string& path);

// What run_process answers for a compiler stopped by abandon_compilers (or not started after it).
inline constexpr int kProcessStopped = -2;

// Runs argv[0] (a path, or a bare name looked up on PATH) with the given arguments, no shell,
// standard input from the null device and both output streams into a new log file. Answers the
// exit code, -1 when the program cannot be started, or kProcessStopped.
int run_process(const std::vector<std::string>& argv, const std::string& log_path);
// This process's id, which keeps the working files of its builds apart from other processes'.
long current_process_id();
// Kills every compiler run_process is waiting for, with all the processes it started, now and
// later in this process.
void abandon_compilers();

// Folder of the running executable, or "".
std::string exe_dir();

// Why the library at `path` must not be loaded ("" when it may be): it, or a folder above it up
// to the first one the user does not own, is a symbolic link, belongs to another user or can be
// written by others (a world-writable folder with the sticky bit is accepted, as nobody else can
// replace what the user put there).
std::string untrusted_path_reason(const std::string& path);

}  // namespace kelvarune
