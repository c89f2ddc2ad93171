#pragma once
#include <string>

namespace kvtest {

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` to `name` (relative to the folder) and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The file's bytes, or "" when it cannot be read.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// The process works in `folder` while this lives, for code that writes beside the working folder;
// the previous working folder comes back at the end.
class WorkingDir {
public:
    explicit WorkingDir(const std::string& folder);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::string previous_;
};

}  // namespace kvtest
