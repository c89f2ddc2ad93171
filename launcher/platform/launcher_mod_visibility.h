#pragma once
#include "mods/mod_provider.h"

// Which mod features and packages the launcher's mod screens show: a provider that hides developer
// features keeps the concealed ones out of sight, except that an enabled one stays listed so the
// user can still switch it off.
extern "C" {

int launcher_mod_feature_concealed(const RecompLauncherCModProvider* provider, const RecompLauncherCModFeature* feature);
int launcher_mod_feature_listed(const RecompLauncherCModProvider* provider, const RecompLauncherCModFeature* feature);
int launcher_mod_listed_feature_count(const RecompLauncherCModProvider* provider);
// 0 only when the package has features and every one of them is concealed.
int launcher_mod_package_listed(const RecompLauncherCModProvider* provider, const char* package_id);

}
