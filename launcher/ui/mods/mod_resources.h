#pragma once
// Files and folders a mod feature needs from the user: the "Files" section of the feature detail,
// one pick handed to the provider's check, and the walk through a newly enabled feature's required
// resources that have no path yet.
#include <functional>
#include <string>
#include <vector>

#include "host/menu/launcher_theme.h"
#include "mods/mod_provider.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The picked path (null when cancelled) and whether the provider accepted it.
using ModResourcePicked = std::function<void(const char* path, bool accepted)>;

// Whether the resource is chosen with a folder picker ("directory" or "folder", exactly).
bool mod_resource_is_folder(const RecompLauncherCModResource& resource);

// The file picker's patterns: the record's text split at every comma, empty pieces dropped, the
// rest exactly as written.
std::vector<std::string> mod_resource_patterns(const RecompLauncherCModResource& resource);

// The colour of the resource's status: accent once the provider accepted it, warning while it is
// required, flagged or holds a path the provider does not accept, muted otherwise.
const LauncherColor& mod_resource_status_colour(const RecompLauncherCModResource& resource, const LauncherTheme& theme);

// Asks for the resource's file or folder; the choice goes to the provider's resource setter.
// The completion runs before this returns for a desktop picker, on a later frame for the
// built-in browser.
void pick_mod_feature_resource(LauncherModel* model, const char* package_id, const char* feature_id,
                               const RecompLauncherCModResource& resource, ModResourcePicked picked = {});

// One picker after another for the required resources without a path, from index `first`; a
// cancel or a refused path ends the walk.
void prompt_missing_mod_resources(LauncherModel* model, const char* package_id, const char* feature_id, int first);

// The "Files" section for the feature shown in the detail; nothing when it has no resources.
void draw_mod_feature_files(LauncherModel* model, const RecompLauncherCModFeature& feature,
                            const LauncherTheme& theme);

}  // namespace kelvarune::launcher
