/*
 * Answers visibility questions about mods from each feature's concealed flag and the provider's
 * hide_developer_features flag. The count and package queries walk the provider's features through
 * its callbacks, while the other two judge a single record handed in.
 */
#include "launcher/platform/launcher_mod_visibility.h"

#include <cstring>

namespace {

bool hides_developer(const RecompLauncherCModProvider* provider) {
    return provider && provider->flags.hide_developer_features != 0;
}

// Must hold before for_each_feature runs, since that calls both callbacks unchecked.
bool lists_features(const RecompLauncherCModProvider* provider) {
    return provider && provider->feature_count && provider->feature_get;
}

// Every feature the provider returns, each fetched into a cleared record.
template <typename Visit>
void for_each_feature(const RecompLauncherCModProvider* provider, Visit&& visit) {
    const int count = provider->feature_count(provider->user);
    for (int i = 0; i < count; ++i) {
        // Clearing per turn keeps fields the provider leaves unset from showing the previous
        // feature's values. An index whose fetch fails is skipped, and a visitor returning false
        // ends the walk.
        RecompLauncherCModFeature feature;
        std::memset(&feature, 0, sizeof feature);
        if (provider->feature_get(provider->user, i, &feature) && !visit(feature)) return;
    }
}

}  // namespace

extern "C" int launcher_mod_feature_concealed(const RecompLauncherCModProvider* provider,
                                              const RecompLauncherCModFeature* feature) {
    return feature && feature->concealed && hides_developer(provider) ? 1 : 0;
}

extern "C" int launcher_mod_feature_listed(const RecompLauncherCModProvider* provider,
                                           const RecompLauncherCModFeature* feature) {
    if (!feature) return 0;
    if (!feature->concealed) return 1;
    if (hides_developer(provider)) return 0;
    return feature->enabled ? 1 : 0;
}

extern "C" int launcher_mod_listed_feature_count(const RecompLauncherCModProvider* provider) {
    if (!lists_features(provider)) return 0;
    int listed = 0;
    for_each_feature(provider, [&](const RecompLauncherCModFeature& feature) {
        listed += launcher_mod_feature_listed(provider, &feature);
        return true;
    });
    return listed;
}

extern "C" int launcher_mod_package_listed(const RecompLauncherCModProvider* provider, const char* package_id) {
    // Without a hiding provider, a feature list or an id there is nothing to hide by, so the
    // package stays listed.
    if (!lists_features(provider) || !package_id || !hides_developer(provider)) return 1;
    bool has_features = false;
    bool shown = false;
    for_each_feature(provider, [&](const RecompLauncherCModFeature& feature) {
        if (std::strcmp(feature.package_id, package_id) != 0) return true;
        has_features = true;
        shown = !feature.concealed;
        // Stops at the first unconcealed feature; going on would let a later concealed one reset
        // shown to false. A package with no features leaves both flags false and is listed.
        return !shown;
    });
    return shown || !has_features ? 1 : 0;
}
