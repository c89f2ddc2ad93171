/*
 * Answers the launcher's mod provider table from plain vectors in memory. The callbacks get back
 * to their FakeLobbyMods through the table's user pointer, so the test and the screens work on the
 * same data and a change by either is seen by the other at once. Features and resources are copied
 * out by index, while the two calls that change something are logged before they take effect. The
 * record therefore has to outlive the table and must not move. The free functions at the end build
 * entries for the vectors and for a mod plan.
 */
#pragma once
// A mod provider for the lobby's tests: features with their resources, kept in one state record
// the test sets and reads; feature switches are logged as "enable package/feature on".
#include <cstdio>
#include <string>
#include <vector>

#include "mods/mod_provider.h"

namespace netplay_test {

// resource() fills this by position, so the order of the fields matters.
struct FakeResource {
    std::string package, feature, id, label;
    int required = 1;
    std::string path;  // empty: not picked yet
    int flagged = 0;   // the provider did not accept the path
    int accepted = 0;  // the provider's own verdict on the path
};

// feature() fills this by position too; a new field in the middle would shift the values after it.
struct FakeFeature {
    std::string package, id, name, package_name, version;
    int enabled = 0;
    int needs_attention = 0;
    std::string status;
};

struct FakeLobbyMods {
    std::vector<FakeFeature> features;
    std::vector<FakeResource> resources;
    // At 0 the switch is refused: the call is still logged, but no feature changes.
    int enable_result = 1;
    // Returned whenever the error is asked for, whether or not a call has failed.
    std::string error = "mods: that feature cannot be switched here";
    std::vector<std::string> calls;

    static FakeLobbyMods& of(void* user) { return *static_cast<FakeLobbyMods*>(user); }

    // Keeps the order of `resources`, so an index counts only the feature's own entries: with
    // resources of features a, b, a, index 1 of a is the third record. The pointers hold only
    // until the vector changes.
    std::vector<const FakeResource*> of_feature(const char* package, const char* feature) const {
        std::vector<const FakeResource*> out;
        for (const auto& r : resources) {
            if (r.package == package && r.feature == feature) out.push_back(&r);
        }
        return out;
    }

    RecompLauncherCModProvider table() {
        // Entries not assigned below stay null.
        RecompLauncherCModProvider t{};
        t.user = this;
        t.error = [](void* u) { return of(u).error.c_str(); };
        t.feature_count = [](void* u) { return static_cast<int>(of(u).features.size()); };
        t.feature_get = [](void* u, int i, RecompLauncherCModFeature* out) {
            const auto& list = of(u).features;
            // A bad index returns 0 and leaves `out` untouched.
            if (i < 0 || i >= static_cast<int>(list.size())) return 0;
            const FakeFeature& f = list[static_cast<size_t>(i)];
            // snprintf cuts a text that is too long for the field and still ends it with a zero.
            std::snprintf(out->id, sizeof out->id, "%s", f.id.c_str());
            std::snprintf(out->package_id, sizeof out->package_id, "%s", f.package.c_str());
            std::snprintf(out->name, sizeof out->name, "%s", f.name.c_str());
            std::snprintf(out->package_name, sizeof out->package_name, "%s", f.package_name.c_str());
            std::snprintf(out->package_version, sizeof out->package_version, "%s", f.version.c_str());
            std::snprintf(out->status, sizeof out->status, "%s", f.status.c_str());
            out->enabled = f.enabled;
            out->needs_attention = f.needs_attention;
            return 1;
        };
        t.feature_enable = [](void* u, const char* package, const char* feature, int on) {
            auto& f = of(u);
            f.calls.push_back(std::string("enable ") + package + "/" + feature + (on ? " on" : " off"));
            if (!f.enable_result) return 0;
            for (auto& x : f.features) {
                // A name that matches nothing changes nothing, and the call still returns 1.
                if (x.package == package && x.id == feature) x.enabled = on;
            }
            return 1;
        };
        t.feature_resource_count = [](void* u, const char* package, const char* feature) {
            return static_cast<int>(of(u).of_feature(package, feature).size());
        };
        t.feature_resource_get = [](void* u, const char* package, const char* feature, int i,
                                    RecompLauncherCModResource* out) {
            const auto list = of(u).of_feature(package, feature);
            if (i < 0 || i >= static_cast<int>(list.size())) return 0;
            const FakeResource& r = *list[static_cast<size_t>(i)];
            std::snprintf(out->id, sizeof out->id, "%s", r.id.c_str());
            std::snprintf(out->name, sizeof out->name, "%s", r.label.c_str());
            std::snprintf(out->path, sizeof out->path, "%s", r.path.c_str());
            out->required = r.required;
            out->attention = r.flagged;
            out->accepted = r.accepted;
            return 1;
        };
        t.feature_resource_set = [](void* u, const char* package, const char* feature, const char* id,
                                    const char* path) {
            auto& f = of(u);
            f.calls.push_back(std::string("resource ") + package + "/" + feature + "/" + id + " " + path);
            for (auto& r : f.resources) {
                if (r.package == package && r.feature == feature && r.id == id) {
                    r.path = path;
                    // Any path that is not empty is accepted and an empty one takes the acceptance
                    // back. `flagged` stays as it was, so a test that wants a rejected path sets
                    // the fields itself.
                    r.accepted = *path != '\0';
                }
            }
            return 1;
        };
        return t;
    }
};

inline FakeFeature feature(const char* package, const char* id, const char* name, const char* package_name,
                           const char* version) {
    // A new feature starts switched off, without attention and with an empty status.
    return {package, id, name, package_name, version, 0, 0, ""};
}

inline FakeResource resource(const char* package, const char* feature, const char* id, const char* label,
                             int required = 1, const char* path = "", int flagged = 0) {
    // The verdict follows from the other arguments: a path with `flagged` 0 gives 1, the same path
    // with `flagged` 1 gives 0, and an empty path gives 0.
    return {package, feature, id, label, required, path, flagged, *path && !flagged};
}

inline ModPlanEntry plan_entry(const char* package, const char* name, const char* features, int installed = 1) {
    ModPlanEntry e{};
    std::snprintf(e.package_id, sizeof e.package_id, "%s", package);
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.features, sizeof e.features, "%s", features);
    // The version is always "1.0"; a test that needs another one overwrites it in the returned
    // entry.
    std::snprintf(e.version, sizeof e.version, "%s", "1.0");
    e.installed = installed;
    return e;
}

}  // namespace netplay_test
