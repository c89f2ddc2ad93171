#pragma once
// The staging folders installs unpack into: directly in the mods root, named ".staging-" and the
// system clock's count in decimal. An install holds a lock on its folder for as long as it runs,
// and the lock goes with the process, so a folder whose lock is free was left by one that died.
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvarune::mods {

// ".staging-" followed by one or more decimal digits, and nothing else.
bool staging_name(std::string_view name);

// The staging folder of one install: made by a single mkdir that fails when the name is taken,
// locked while this lives, and removed with everything in it unless it was published.
class StagingFolder {
public:
    StagingFolder() = default;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    bool create(const std::filesystem::path& root, std::string* error);
    const std::filesystem::path& path() const { return path_; }
    void published();

private:
    std::filesystem::path path_;
    int lock_ = -1;
};

// Removes the staging folders in `root` that no running install holds. Only real folders of the
// staging name are touched: a link of that name stays, and nothing inside is followed.
void remove_stale_staging(const std::filesystem::path& root);

// The folder at `path` opened and locked, without following a link; -1 when it is no folder or
// another holder has it. release_folder drops the lock.
int hold_folder(const std::filesystem::path& path);
void release_folder(int held);

}  // namespace kelvarune::mods
