/*
 * Finds one user-supplied file, checks its size and digests, and returns its bytes in a result
 * that says whether it was accepted. resolve_asset works through its candidates in order, and each
 * one it reads goes through load_and_validate, so the acceptance rules do not depend on where the
 * path came from. A path accepted from the caller or the dialog is stored as one line of text
 * beside the anchor, where a later run finds it. That small file is the state that outlives a
 * call; the rest travels in AssetResult.
 */
#include "host/asset_picker.h"

#include "base/crc32.h"
#include "base/sha1.h"
#include "host/dialogs.h"
#include "base/file_read.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kelvarune {
namespace {

namespace fs = std::filesystem;

// sizeof keeps the final NUL, so the copy ends with the empty string that closes the list.
constexpr char kAllFilesFilter[] = "All Files\0*.*\0";
constexpr char kProceedNote[] = "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";
constexpr char kPickAgainNote[] = "\n\nPlease pick a different file.";

std::string name_of(const AssetSpec& spec) { return spec.display_name ? spec.display_name : ""; }

// Eight digits and the closing NUL fill the nine bytes exactly: 0x1A2B becomes "00001A2B".
std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Without an expected digest there is nothing to test and the answer is true. Lengths are compared
// first, so the loop can index both strings by the same i.
bool sha1_matches(const std::string& actual, const char* expected) {
    if (!expected || !*expected) return true;
    if (std::strlen(expected) != actual.size()) return false;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The casts matter because std::tolower is undefined for a negative char other than EOF.
        const auto e = static_cast<unsigned char>(expected[i]);
        if (std::tolower(e) != std::tolower(static_cast<unsigned char>(actual[i]))) return false;
    }
    return true;
}

// Both tests must pass, and a test with no expected value passes by itself, so a spec that names
// neither digest accepts any bytes of the right size.
bool digests_match(const AssetResult& r, const AssetSpec& spec) {
    return sha1_matches(r.sha1, spec.expected_sha1) && (spec.expected_crc32 == 0 || spec.expected_crc32 == r.crc32);
}

std::string mismatch_report(const AssetResult& r, const AssetSpec& spec) {
    std::string text = name_of(spec) + " hash mismatch:\n  SHA-1 got " + r.sha1;
    if (spec.expected_sha1 && *spec.expected_sha1) text += std::string("\n        expected ") + spec.expected_sha1;
    text += "\n  CRC32 got " + hex8(r.crc32);
    if (spec.expected_crc32 != 0) text += "\n        expected " + hex8(spec.expected_crc32);
    return text;
}

std::string size_mismatch(const AssetSpec& spec, uint64_t size) {
    return name_of(spec) + " size mismatch: got " + std::to_string(size) + " bytes, expected " +
           std::to_string(spec.expected_size) + " bytes.";
}

// The result starts with ok false and gains it only at the end, so the early returns are
// rejections. A digest mismatch that rejects still leaves the bytes and both digests in the
// result.
AssetResult load_and_validate(const std::string& path, const AssetSpec& spec) {
    AssetResult r;
    r.path = path;
    // A file of the wrong size is refused before it is read: it may be huge. An empty one reads
    // as a failed read, as before.
    std::error_code ec;
    // The error_code form does not throw. When the size cannot be found out, the read below goes
    // ahead and reports what is wrong.
    const uintmax_t on_disk = fs::file_size(path, ec);
    if (!ec && on_disk != 0 && spec.expected_size != 0 && on_disk != spec.expected_size) {
        r.error = size_mismatch(spec, on_disk);
        return r;
    }
    std::string read_error;
    r.bytes = read_file(path, &read_error);
    if (!read_error.empty()) {
        r.error = read_error;
        return r;
    }
    if (r.bytes.empty()) {
        r.error = "read failed: " + path;
        return r;
    }
    // Tested again on the bytes really read, since the earlier test is passed over when file_size
    // fails, and the file can change between the two steps.
    if (spec.expected_size != 0 && r.bytes.size() != spec.expected_size) {
        r.error = size_mismatch(spec, r.bytes.size());
        return r;
    }
    r.sha1 = gba::sha1(r.bytes.data(), r.bytes.size()).hex();
    r.crc32 = gba::crc32(r.bytes.data(), r.bytes.size());
    if (digests_match(r, spec)) {
        r.ok = true;
        return r;
    }
    if (spec.require_match) {
        r.error = mismatch_report(r, spec);
    } else {
        r.warning = mismatch_report(r, spec) + kProceedNote;
        r.ok = true;
    }
    return r;
}

// Tests existence alone: a directory passes too, and is left to the checks that follow.
bool entry_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !ec;
}

// A bare name such as "game" has no parent part, so the current folder is used. When the absolute
// form cannot be made, the parent as given still serves.
fs::path anchor_dir(const std::string& anchor) {
    const fs::path given(anchor);
    if (anchor.empty() || !given.has_parent_path()) return ".";
    std::error_code ec;
    const fs::path absolute = fs::absolute(given, ec);
    return ec ? given.parent_path() : absolute.parent_path();
}

// Empty when the spec keeps no remembered path.
std::string cache_path(const AssetSpec& spec, const std::string& anchor) {
    if (!spec.remember_choice || !spec.remember_file || !*spec.remember_file) return {};
    return (anchor_dir(anchor) / spec.remember_file).string();
}

// A missing or unreadable file leaves the line empty, which the caller sees as nothing remembered.
// The trailing \r is stripped because a file with CRLF ends keeps it where text mode does not
// translate line ends.
std::string read_cache(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// Rewritten in place like the launcher's own copies; a failure only costs the shortcut.
void write_cache(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::out | std::ios::trunc);
    if (out) out << text << '\n';
}

// The filter is a list of strings closed by an empty one, so it has to be walked entry by entry
// and its NULs kept. For "A\0*.a\0\0" the loop appends 2, 4 and 1 bytes, then stops. A list
// without the closing empty string would be read past its end.
std::string copy_filter(const char* filter) {
    if (!filter) return std::string(kAllFilesFilter, sizeof kAllFilesFilter);
    std::string copy;
    for (const char* entry = filter;; entry += std::strlen(entry) + 1) {
        copy.append(entry, std::strlen(entry) + 1);
        if (!*entry) return copy;
    }
}

// Leaves the loop in two ways: an accepted file or a cancelled dialog. A rejected file is
// explained in a box and the dialog opens again.
AssetResult ask_user(const AssetSpec& spec, const std::string& cache) {
    const std::string filter = copy_filter(spec.dialog_filter);
    for (;;) {
        std::string chosen;
        if (!open_file_dialog(filter, spec.dialog_title, &chosen) || chosen.empty()) {
            AssetResult cancelled;
            cancelled.error = name_of(spec) + ": no file selected (dialog cancelled).";
            return cancelled;
        }
        AssetResult r = load_and_validate(chosen, spec);
        if (r.ok) {
            if (!r.warning.empty()) message_box(r.warning, name_of(spec), MessageIcon::warning);
            // A file accepted with a warning is remembered as well. On a later run it comes back
            // through the remembered route, where the warning stays in the result and no box is
            // shown here.
            if (!cache.empty()) write_cache(cache, chosen);
            return r;
        }
        message_box(r.error + kPickAgainNote, name_of(spec), MessageIcon::error);
    }
}

AssetResult refused_given(AssetResult given) {
    given.error = "a given path that cannot be used ends a run that shows no dialog (" + given.error + ")";
    return given;
}

// Builds a fresh result, so no path, bytes or digests of a failed candidate reach the caller, just
// the text about it.
AssetResult no_dialog(const AssetSpec& spec, const std::string& tried) {
    AssetResult r;
    r.error = name_of(spec) + ": no file could be used, and no dialog can be shown to pick one.";
    if (!tried.empty()) r.error += " Last tried: " + tried;
    return r;
}

}  // namespace

AssetResult resolve_asset(const std::string& given_path, const AssetSpec& spec, const std::string& anchor_path,
                          const ResolveRules& rules) {
    // An empty cache path switches off both reading and writing of the remembered choice.
    const std::string cache = cache_path(spec, anchor_path);
    std::string tried;  // what was wrong with the last candidate
    if (!given_path.empty()) {
        AssetResult r = validate_asset_path(given_path, spec);
        if (r.ok) {
            if (!cache.empty()) write_cache(cache, given_path);
            return r;
        }
        if (!rules.may_ask) {
            if (rules.given_failed) rules.given_failed(r);
            return refused_given(r);
        }
        // Told once: by the caller's note when it takes one, else in the final message.
        if (rules.given_failed) {
            rules.given_failed(r);
        } else {
            tried = given_path + ": " + r.error;
        }
    }
    if (!cache.empty()) {
        const std::string remembered = read_cache(cache);
        if (entry_exists(remembered)) {
            AssetResult r = load_and_validate(remembered, spec);
            // Nothing is written here, as the file already holds this path.
            if (r.ok) return r;
            tried = remembered + ": " + r.error;
        }
    }
    // Checked after the remembered file, so that a run without dialogs can still succeed with it
    // when no path was given.
    if (!rules.may_ask || !file_dialog_available()) return no_dialog(spec, tried);
    return ask_user(spec, cache);
}

AssetResult validate_asset_path(const std::string& path, const AssetSpec& spec) {
    AssetResult r;
    if (path.empty()) {
        r.error = name_of(spec) + ": no file selected.";
        return r;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // fs::status follows symbolic links, so a link to a regular file passes, while a folder or a
    // pipe is turned away before it is opened.
    if (ec || !fs::is_regular_file(status)) {
        r.path = path;
        r.error = name_of(spec) + ": file is missing or is not a regular file.";
        return r;
    }
    return load_and_validate(path, spec);
}

}  // namespace kelvarune
