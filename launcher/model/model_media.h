#pragma once
// What the media operations share between the chosen ROM and the discs of a set.
#include "launcher/launcher_model.h"

namespace launcher_model_detail {

// Ends in ".sbi" in any letter case: a subchannel file for a disc, not media.
bool is_sbi_path(const char* path);

// Hands the SBI file to the host with the disc it belongs to; true with the paired media path.
// Without a disc or without host support the reason goes into error_text.
bool pair_sbi(LauncherModel* m, const char* disc_path, const char* sbi_path, char (&paired)[kLauncherPathSize]);

}  // namespace launcher_model_detail

namespace launcher_model_detail {

// Media is chosen and its file could be measured.
bool media_readable(const LauncherModel& m);

// The disc check verified the media, with or without warnings.
bool disc_accepted(const LauncherModel& m);
// The disc check did not recognise the media or failed it.
bool disc_refused(const LauncherModel& m);

// Every digest kind the configuration lists matched; true when it lists none.
bool digests_matched(const LauncherModel& m);
bool digests_configured(const LauncherModel& m);

}  // namespace launcher_model_detail
