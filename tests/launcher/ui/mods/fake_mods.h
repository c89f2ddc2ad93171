/*
 * Answers the launcher's C table of mod callbacks from vectors held in one FakeMods object.
 * table() stores that object's address as the user pointer and each callback casts it back, so the
 * object must stay in place for as long as the table is used. Callbacks that read find a record by
 * index or id and answer 0 when there is none. Those that change something go through call()
 * first, which logs the request and may refuse it, and touch a record only after it agrees.
 * Install, remove and setting an option end there, so a test that needs their effect edits the
 * vectors itself.
 */
#pragma once
// A mod provider made of plain vectors for the mods screens' tests: packages, features, options,
// versions, findings and resources that a test fills, every call that changes something written
// down as one line, and answers a test can turn into refusals.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_provider.h"

namespace mods_test {

// N is deduced from the field, so the text is cut to fit and still ends in a zero: a field of 16
// keeps at most 15 characters.
template <size_t N> void put(char (&field)[N], const std::string& text) { std::snprintf(field, N, "%s", text.c_str()); }

struct FakePackage {
    RecompLauncherCModPackage record{};
    std::vector<std::string> versions;  // installed; record.version is the selected one
};

// add_feature leaves the three lists empty for the test to fill. Findings and resources have a
// counting callback in the table; options have only the getter, which answers 0 past the end.
struct FakeFeature {
    RecompLauncherCModFeature record{};
    std::vector<RecompLauncherCModOption> options;
    std::vector<RecompLauncherCModDiagnostic> findings;
    std::vector<RecompLauncherCModResource> resources;
};

struct FakeMods {
    std::vector<FakePackage> packages;
    std::vector<FakeFeature> features;
    std::vector<RecompLauncherCModDiagnostic> catalogue;
    std::vector<std::string> calls;       // "enable pkg/feat 0", "remove pkg 1.0", ...
    std::set<std::string> refuse;         // calls (as written down) that answer 0
    // feature_count still includes these, so a screen meets an index that is in range and yet
    // cannot be read.
    std::set<int> unfetchable_features;   // feature_get answers 0 for these indexes
    std::string error = "mods: refused";  // the error text after a refusal
    // Holds the text that the error callback returns: set by a refused call and emptied by the
    // next accepted one. Reads leave it alone.
    std::string last_error;

    // The lambdas capture nothing, which is what lets them become plain C function pointers; `u`
    // is their only way back to this object. Members not assigned here stay null or zero.
    RecompLauncherCModProvider table() {
        RecompLauncherCModProvider p{};
        p.user = this;
        p.package_count = [](void* u) { return static_cast<int>(self(u).packages.size()); };
        p.package_get = [](void* u, int i, RecompLauncherCModPackage* out) {
            const std::vector<FakePackage>& all = self(u).packages;
            if (i < 0 || i >= static_cast<int>(all.size())) return 0;
            *out = all[i].record;
            return 1;
        };
        p.version_count = [](void* u, const char* id) {
            const FakePackage* pkg = self(u).package(id);
            return pkg ? static_cast<int>(pkg->versions.size()) : 0;
        };
        p.version_get = [](void* u, const char* id, int i, RecompLauncherCModVersion* out) {
            const FakePackage* pkg = self(u).package(id);
            if (!pkg || i < 0 || i >= static_cast<int>(pkg->versions.size())) return 0;
            put(out->version, pkg->versions[i]);
            // The selected version is found by comparing text with record.version, so a successful
            // select shows up here without any change to the list.
            out->selected = pkg->versions[i] == pkg->record.version;
            return 1;
        };
        p.install = [](void* u, const char* path) { return self(u).call(std::string("install ") + path); };
        p.remove = [](void* u, const char* id, const char* version) {
            return self(u).call(std::string("remove ") + id + " " + version);
        };
        p.select = [](void* u, const char* id, const char* version) {
            FakeMods& f = self(u);
            // A refusal returns before the record changes, so the old version stays selected. The
            // id must name a package already added.
            if (!f.call(std::string("select ") + id + " " + version)) return 0;
            put(f.package(id)->record.version, version);
            return 1;
        };
        // The pointer leads into last_error itself, so the text holds only until the next logged
        // call changes it.
        p.error = [](void* u) { return self(u).last_error.c_str(); };
        p.feature_count = [](void* u) { return static_cast<int>(self(u).features.size()); };
        p.feature_get = [](void* u, int i, RecompLauncherCModFeature* out) {
            FakeMods& f = self(u);
            if (i < 0 || i >= static_cast<int>(f.features.size()) || f.unfetchable_features.count(i)) return 0;
            *out = f.features[i].record;
            return 1;
        };
        p.feature_option_get = [](void* u, const char* pkg, const char* id, int i, RecompLauncherCModOption* out) {
            FakeFeature* f = self(u).feature(pkg, id);
            return f ? nth(f->options, i, out) : 0;
        };
        p.feature_enable = [](void* u, const char* pkg, const char* id, int on) {
            FakeMods& f = self(u);
            // Switching feature "feat" of "pkg" on is logged as "enable pkg/feat 1", and that
            // whole line is what `refuse` must contain to block it.
            if (!f.call(std::string("enable ") + pkg + "/" + id + " " + std::to_string(on))) return 0;
            f.feature(pkg, id)->record.enabled = on;
            return 1;
        };
        // Only the log shows the new value; the feature's option record keeps the old one.
        p.feature_set_option = [](void* u, const char* pkg, const char* id, const char* option, const char* value) {
            return self(u).call(std::string("set ") + pkg + "/" + id + " " + option + "=" + value);
        };
        p.diagnostic_count = [](void* u, const char* pkg, const char* id) {
            FakeFeature* f = self(u).feature(pkg, id);
            return f ? static_cast<int>(f->findings.size()) : 0;
        };
        p.diagnostic_get = [](void* u, const char* pkg, const char* id, int i, RecompLauncherCModDiagnostic* out) {
            FakeFeature* f = self(u).feature(pkg, id);
            return f ? nth(f->findings, i, out) : 0;
        };
        p.archive_extension = ".gbamod";
        p.archive_label = "GBA mod package";
        p.catalogue_diagnostic_count = [](void* u) { return static_cast<int>(self(u).catalogue.size()); };
        p.catalogue_diagnostic_get = [](void* u, int i, RecompLauncherCModDiagnostic* out) {
            return nth(self(u).catalogue, i, out);
        };
        p.feature_resource_count = [](void* u, const char* pkg, const char* id) {
            FakeFeature* f = self(u).feature(pkg, id);
            return f ? static_cast<int>(f->resources.size()) : 0;
        };
        p.feature_resource_get = [](void* u, const char* pkg, const char* id, int i, RecompLauncherCModResource* out) {
            FakeFeature* f = self(u).feature(pkg, id);
            return f ? nth(f->resources, i, out) : 0;
        };
        p.feature_resource_set = [](void* u, const char* pkg, const char* id, const char* resource, const char* path) {
            FakeMods& f = self(u);
            if (!f.call(std::string("resource ") + pkg + "/" + id + " " + resource + "=" + path)) return 0;
            for (RecompLauncherCModResource& r : f.feature(pkg, id)->resources) {
                // Wrapping one side in std::string compares the text; two bare character arrays
                // would be compared by address.
                if (r.id != std::string(resource)) continue;
                put(r.path, path);
                // An empty path clears the resource and marks it as not accepted; any other text
                // counts as accepted, without a look at the disk.
                r.accepted = *path != '\0';
            }
            return 1;
        };
        return p;
    }

    // The last version listed becomes the selected one, so the list must not be empty. It is read
    // before the list is moved into the package.
    FakePackage& add_package(const std::string& id, const std::string& name, std::vector<std::string> versions) {
        FakePackage pkg;
        put(pkg.record.id, id);
        put(pkg.record.name, name);
        put(pkg.record.version, versions.back());
        pkg.record.removable = 1;
        pkg.versions = std::move(versions);
        packages.push_back(pkg);
        // The reference points into the vector, so another add_package may leave it dangling.
        // Finish with one package before adding the next.
        return packages.back();
    }
    // Does not check that the package exists, so features can be listed without one. The returned
    // reference holds only until the next add_feature.
    FakeFeature& add_feature(const std::string& package, const std::string& id, const std::string& name,
                             const std::string& group = "", bool enabled = false) {
        FakeFeature f;
        put(f.record.package_id, package);
        put(f.record.package_name, "Pack " + package);
        put(f.record.package_version, "1.0");
        put(f.record.id, id);
        put(f.record.name, name);
        put(f.record.group, group);
        f.record.enabled = enabled;
        features.push_back(f);
        return features.back();
    }

private:
    static FakeMods& self(void* u) { return *static_cast<FakeMods*>(u); }
    // Record `i` of `rows` into `out`: 1, or 0 out of range.
    template <class T> static int nth(const std::vector<T>& rows, int i, T* out) {
        if (i < 0 || i >= static_cast<int>(rows.size())) return 0;
        *out = rows[i];
        return 1;
    }
    FakePackage* package(const char* id) {
        for (FakePackage& p : packages) {
            if (p.record.id == std::string(id)) return &p;
        }
        return nullptr;
    }
    // Both ids must match, because two packages may each have a feature with the same id.
    FakeFeature* feature(const char* pkg, const char* id) {
        for (FakeFeature& f : features) {
            if (f.record.package_id == std::string(pkg) && f.record.id == std::string(id)) return &f;
        }
        return nullptr;
    }
    // The line is logged before the refusal is checked, so `calls` also shows attempts that
    // failed. With "enable pkg/feat 0" in `refuse`, switching the feature off answers 0 while
    // switching it on still works.
    int call(const std::string& line) {
        calls.push_back(line);
        if (refuse.count(line)) {
            last_error = error;
            return 0;
        }
        last_error.clear();
        return 1;
    }
};

}  // namespace mods_test
