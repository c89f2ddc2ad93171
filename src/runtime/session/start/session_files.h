#pragma once
#include <string>

namespace kelvarune {

// Self-heal's compiled functions, in the working folder.
inline constexpr char kSelfHealCacheFolder[] = "recomp_cache";

// Files kept beside the ROM: the battery save and the marker of a waiting suspend state.
std::string default_save_path(const std::string& rom_path);
std::string suspend_marker_path(const std::string& rom_path);
std::string suspend_state_path(const std::string& rom_path);
// In `state_dir` as "state<slot>" when one is set, else beside the ROM as ".state<slot>".
std::string state_slot_path(const std::string& state_dir, const std::string& rom_path, int slot);
// A missing marker, or any error, is ignored.
void clear_suspend_marker(const std::string& rom_path);

}  // namespace kelvarune
