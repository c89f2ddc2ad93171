/*
 * The table of mod operations the launcher reaches mods through. The launcher is shared with
 * other console ports and knows nothing of this program's mod runtime: it sees plain function
 * pointers and fixed-size records of NUL-terminated texts. C-compatible; the layout is checked
 * below because both sides are built apart.
 */
#ifndef KELVARUNE_MODS_MOD_PROVIDER_H
#define KELVARUNE_MODS_MOD_PROVIDER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// One macro serves both languages: C++ spells the check static_assert, C11 spells it
// _Static_assert. A failed check stops the build.
#define KV_PROVIDER_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define KV_PROVIDER_ASSERT(cond, text) _Static_assert(cond, text)
#endif

// Both arrays count their terminating NUL, so the text holds at most 63 bytes and the url 255.
typedef struct RecompLauncherCModAuthorLink {
    char text[64]; /* the part of the author text shown as a link */
    char url[256];
} RecompLauncherCModAuthorLink;

// The texts are stored inside the record, so it holds no pointers and nothing in it needs freeing.
// The layout is a contract: a field added, moved or resized shifts those after it, and the
// launcher's copy has to change at the same time.
typedef struct RecompLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    // Eight fixed places, of which author_link_count tells how many are used. The provider in
    // mod_provider.cpp fills none and leaves the count at 0.
    RecompLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char license[64];
    char source_label[128];
    char source_url[256];
    // Ready-made display text, such as "Enabled" or "Needs attention"; code should test the flags
    // below instead.
    char status[256];
    // 1 if at least one feature of the package is on. Flags are int32_t rather than bool, so their
    // width is fixed in C and C++ alike.
    int32_t enabled;
    int32_t option_count;
    int32_t removable;
    int32_t needs_attention;
} RecompLauncherCModPackage;

// One row of a flat list over the selected packages, which is why it carries its owner's id,
// version, name and author.
typedef struct RecompLauncherCModFeature {
    char id[96];
    // The feature calls take this together with id; the pair names the feature.
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char package_author[96];
    RecompLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char source_label[128];
    char source_url[256];
    char group[96];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    // The provider in mod_provider.cpp does not write this field or the two after it, so they
    // arrive as 0 and its features count as normal.
    int32_t camera_controls;
    int32_t concealed;
    int32_t stability; /* 0 normal, 1 experimental, 2 developer */
} RecompLauncherCModFeature;

// One shape serves all three types: the current and default values travel as text whatever the
// type, and only the limits and step are numbers.
typedef struct RecompLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];
    char default_value[128];
    int32_t type; /* 0 boolean, 1 choice, 2 integer */
    // The 64-bit fields need 8-byte alignment. type ends at 1092, so four bytes of padding follow
    // it and minimum starts at 1096.
    int64_t minimum;
    int64_t maximum;
    int64_t step;
    // The choices are not part of the record; feature_choice_get fetches them one by one with
    // indices 0 to choice_count - 1.
    int32_t choice_count;
    int32_t read_only;
} RecompLauncherCModOption;

// value is as long as RecompLauncherCModOption::value, so a choice that fits here fits there too.
typedef struct RecompLauncherCModChoice {
    char value[128];
    char label[128];
} RecompLauncherCModChoice;

// selected and inactive are not opposites: the selected version is also inactive while none of its
// features is enabled.
typedef struct RecompLauncherCModVersion {
    char version[32];
    int32_t selected;
    int32_t inactive;
} RecompLauncherCModVersion;

// The other_ ids name a second package and feature that the finding concerns; they are empty if
// the diagnostic holds none.
typedef struct RecompLauncherCModDiagnostic {
    uint32_t severity;
    char key[192];
    char message[512];
    char other_package_id[96];
    char other_feature_id[96];
} RecompLauncherCModDiagnostic;

// Describes a file a feature asks for, together with the path chosen for it. path has 1024 bytes
// including the NUL, while display is a separate, shorter text.
typedef struct RecompLauncherCModResource {
    char id[96];
    char name[128];
    char description[512];
    char path[1024];
    char display[512];
    int32_t required;
    int32_t attention;
    char kind[64];
    char extensions[128];   /* the file picker's patterns, comma-separated ("*.bin,*.dat"); empty: any file */
    char filter_label[128]; /* the picker's name for them; empty: none */
    int32_t accepted;       /* the path passed the provider's check */
} RecompLauncherCModResource;

/* Slot 30: two 32-bit words in one pointer-sized slot. */
typedef struct RecompLauncherCModProviderFlags {
    // The provider in mod_provider.cpp sets both words to 0.
    int32_t hide_developer_features;
    uint32_t mod_preparation_offered;
} RecompLauncherCModProviderFlags;

/* Every operation takes the user pointer first. */
typedef struct RecompLauncherCModProvider {
    // Handed back unchanged as the first argument of each operation, so a provider can find its
    // own data without globals. It may be null.
    void* user;
    int (*package_count)(void* user);
    // Indices run from 0 to package_count - 1. Returns 1 when the record was filled, 0 for a null
    // record or an index out of range. Select or install can change the list, so count again
    // afterwards.
    int (*package_get)(void* user, int index, RecompLauncherCModPackage* out);
    // Package-level options. The provider in mod_provider.cpp returns 0 here and for choice_get,
    // and serves options through the feature calls below.
    int (*option_get)(void* user, const char* package_id, int index, RecompLauncherCModOption* out);
    int (*choice_get)(void* user, const char* package_id, const char* option_id, int index,
                      RecompLauncherCModChoice* out);
    int (*version_count)(void* user, const char* package_id);
    int (*version_get)(void* user, const char* package_id, int index, RecompLauncherCModVersion* out);
    int (*install)(void* user, const char* archive_path);
    int (*remove)(void* user, const char* package_id, const char* version);
    // Acts on all features of the package's selected version at once; feature_enable changes a
    // single one.
    int (*enable)(void* user, const char* package_id, int enabled);
    // Returns 0 and sets the error text if that version of the package is not there.
    int (*select)(void* user, const char* package_id, const char* version);
    int (*set_option)(void* user, const char* package_id, const char* option_id, const char* value);
    // On 0 the reason is read through error. The provider in mod_provider.cpp takes a null
    // rom_path as an empty one.
    int (*commit)(void* user, const char* rom_path);
    // The text belongs to the provider and can change with the next call that succeeds or refuses,
    // so copy it to keep it.
    const char* (*error)(void* user);
    // Counts features across all selected packages, so feature_get takes one running index and not
    // one per package.
    int (*feature_count)(void* user);
    int (*feature_get)(void* user, int index, RecompLauncherCModFeature* out);
    int (*feature_option_get)(void* user, const char* package_id, const char* feature_id, int index,
                              RecompLauncherCModOption* out);
    int (*feature_choice_get)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                              int index, RecompLauncherCModChoice* out);
    int (*feature_enable)(void* user, const char* package_id, const char* feature_id, int enabled);
    // The value is text for each option type. The provider checks it against the option first and
    // keeps the old value if it does not pass.
    int (*feature_set_option)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                              const char* value);
    // Needs both ids: a null one gives 0, not the total for the package.
    int (*diagnostic_count)(void* user, const char* package_id, const char* feature_id);
    int (*diagnostic_get)(void* user, const char* package_id, const char* feature_id, int index,
                          RecompLauncherCModDiagnostic* out);
    // Includes the dot, as in ".gbamod".
    const char* archive_extension;
    const char* archive_label;
    // Operations from here to catalogue_diagnostic_get may be null, as they are in
    // mod_provider.cpp, so a caller tests the slot before calling through it.
    int (*netplay_apply)(void* user, const char* rom_path); /* 1: the lobby's mods are applied */
    int (*feature_resource_count)(void* user, const char* package_id, const char* feature_id);
    int (*feature_resource_get)(void* user, const char* package_id, const char* feature_id, int index,
                                RecompLauncherCModResource* out);
    /* An empty path clears the selection. */
    int (*feature_resource_set)(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                                const char* path);
    // Takes no package or feature id, unlike diagnostic_count, so these findings are not tied to
    // one feature by the call.
    int (*catalogue_diagnostic_count)(void* user);
    int (*catalogue_diagnostic_get)(void* user, int index, RecompLauncherCModDiagnostic* out);
    // Held by value between the pointers. Its 8 bytes keep prepare at 31 * 8 = 248.
    RecompLauncherCModProviderFlags flags;
    // May be null, like preparation_stamp after it; mod_provider.cpp offers neither.
    int (*prepare)(void* user, const char* rom_path, const char* prepared_rom_path, int flag);
    const char* (*preparation_stamp)(void* user);
} RecompLauncherCModProvider;

// 64 + 256 = 320 with no padding, as both fields are byte arrays. The package and feature records
// hold eight of these, so a change here moves their later fields as well.
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModAuthorLink) == 320, "author link record");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModAuthorLink, url) == 64, "author link url");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, version) == 96, "package version");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, name) == 128, "package name");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, author) == 256, "package author");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, author_links) == 352, "package author links");
// 352 + 8 * 320 = 2912. Each text before and after has a length divisible by 4, so the 32-bit
// fields need no padding.
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, author_link_count) == 2912, "package link count");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, description) == 2916, "package description");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, license) == 3428, "package license");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, source_label) == 3492, "package source label");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, source_url) == 3620, "package source url");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, status) == 3876, "package status");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, enabled) == 4132, "package enabled");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, option_count) == 4136, "package option count");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, removable) == 4140, "package removable");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModPackage, needs_attention) == 4144, "package needs attention");
// The last flag starts at 4144 and takes 4 bytes. The size matters as well as the offsets, since
// the caller supplies the storage that the provider clears and fills.
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModPackage) == 4148, "package record");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, package_id) == 96, "feature package id");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, package_version) == 192, "feature package version");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, package_name) == 224, "feature package name");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, name) == 352, "feature name");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, package_author) == 480, "feature package author");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, author_links) == 576, "feature author links");
// 576 + 8 * 320 = 3136, the same sum as in the package record but from a later start.
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, author_link_count) == 3136, "feature link count");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, description) == 3140, "feature description");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, source_label) == 3652, "feature source label");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, source_url) == 3780, "feature source url");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, group) == 4036, "feature group");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, status) == 4132, "feature status");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, enabled) == 4388, "feature enabled");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, option_count) == 4392, "feature option count");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, needs_attention) == 4396, "feature needs attention");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, camera_controls) == 4400, "feature camera controls");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, concealed) == 4404, "feature concealed");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModFeature, stability) == 4408, "feature stability");
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModFeature) == 4412, "feature record");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, label) == 96, "option label");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, description) == 224, "option description");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, group) == 736, "option group");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, value) == 832, "option value");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, default_value) == 960, "option default");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, type) == 1088, "option type");
// 1096 and not 1092: this check holds the four padding bytes after type in place.
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, minimum) == 1096, "option minimum");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, maximum) == 1104, "option maximum");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, step) == 1112, "option step");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, choice_count) == 1120, "option choice count");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModOption, read_only) == 1124, "option read-only");
// 1124 + 4 = 1128, which is 141 * 8, so no padding is added at the end.
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModOption) == 1128, "option record");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModChoice, label) == 128, "choice label");
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModChoice) == 256, "choice record");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModVersion, selected) == 32, "version selected");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModVersion, inactive) == 36, "version inactive");
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModVersion) == 40, "version record");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModDiagnostic, key) == 4, "diagnostic key");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModDiagnostic, message) == 196, "diagnostic message");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModDiagnostic, other_package_id) == 708, "diagnostic other package");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModDiagnostic, other_feature_id) == 804, "diagnostic other feature");
// 804 + 96 = 900. The 4-byte severity comes first, which is why the texts start at 4.
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModDiagnostic) == 900, "diagnostic record");

KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, name) == 96, "resource name");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, description) == 224, "resource description");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, path) == 736, "resource path");
// 736 + 1024 = 1760; a longer path would move each field from here on.
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, display) == 1760, "resource display");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, required) == 2272, "resource required");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, attention) == 2276, "resource attention");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, kind) == 2280, "resource kind");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, extensions) == 2344, "resource extensions");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, filter_label) == 2472, "resource filter label");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModResource, accepted) == 2600, "resource accepted");
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModResource) == 2604, "resource record");

/* One pointer-sized word per slot; the flags fill one slot on the 64-bit targets. */
KV_PROVIDER_ASSERT(sizeof(void*) == 8, "the provider's slots are 64-bit words");
// Two 4-byte words make exactly one slot; a third would push prepare and preparation_stamp out of
// place.
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModProviderFlags) == 8, "provider flags slot");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, package_count) == 1 * 8, "slot 1");
// A slot added or dropped among 2 to 6 moves install off byte 56 and fails here. Two function
// pointers swapped between checked slots keep these offsets, so their order has to be watched by
// hand.
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, install) == 7 * 8, "slot 7");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, error) == 13 * 8, "slot 13");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, feature_count) == 14 * 8, "slot 14");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, diagnostic_get) == 21 * 8, "slot 21");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, archive_extension) == 22 * 8, "slot 22");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, archive_label) == 23 * 8, "slot 23");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, netplay_apply) == 24 * 8, "slot 24");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, catalogue_diagnostic_get) == 29 * 8, "slot 29");
// 30 * 8 = 240: the user pointer is slot 0, so a slot's number is also the count of slots before
// it.
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, flags) == 30 * 8, "slot 30");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, prepare) == 31 * 8, "slot 31");
KV_PROVIDER_ASSERT(offsetof(RecompLauncherCModProvider, preparation_stamp) == 32 * 8, "slot 32");
// Slots 0 to 32 make 33 words, 264 bytes. A new slot at the end changes this total even though the
// earlier offsets stay.
KV_PROVIDER_ASSERT(sizeof(RecompLauncherCModProvider) == 33 * 8, "provider table");

#undef KV_PROVIDER_ASSERT

/* The provider table when the mod runtime is initialised, else null. */
const RecompLauncherCModProvider* gba_mod_runtime_launcher_provider_c(void);

#ifdef __cplusplus
}

namespace kelvarune {

// The static table, whatever the runtime's state.
const RecompLauncherCModProvider* mod_runtime_launcher_provider();

}  // namespace kelvarune
#endif

#endif
