/*
 * Gives tests a temporary folder and a temporary working directory, both undone by destructors.
 * Setup failures throw, while the destructors use error codes and ignore failures, because an
 * exception leaving a destructor would end the process.
 */
#include "support/files/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kvtest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "kvtest-XXXXXX").string();
    // mkdtemp creates the folder and replaces the X's inside `pattern`, so the final name is known
    // only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
    const std::string full = file(name);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool ScratchDir::exists(const std::string& name) const {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::exists(symlink_status(fs::path(file(name)), ec));
}

// The working folder belongs to the whole process, so nested objects must end in reverse order to
// restore the right one.
WorkingDir::WorkingDir(const std::string& folder) : previous_(fs::current_path().string()) {
    fs::current_path(folder);
}

WorkingDir::~WorkingDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

}  // namespace kvtest
