/*
 * Holds the text handling under the binding files: reading and replacing a whole file, cutting it
 * into lines and picking names and values out of a line. Functions that return views point into
 * the caller's text, which must outlive them; text_lines copies instead, so its lines can be
 * edited and then joined again.
 */
#include "launcher/binds/ini/ini_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/durable_file.h"
#include "base/regular_file.h"

namespace kelvarune::binds {

Existing read_existing(const std::string& path, std::string& text) {
    if (read_regular_text(path, text) == ReadResult::kOk) return Existing::kRead;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // something at the path. A lookup that fails for another reason does not give not_found and
    // ends as kUntouchable.
    const bool missing = std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
    return missing ? Existing::kMissing : Existing::kUntouchable;
}

bool write_replacing(const std::string& path, const std::string& text) {
    return debug::replace_file_contents(path, text, nullptr);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> line_pieces(std::string_view text, size_t buffer) {
    // One byte of the buffer goes to the terminator: with 256, a line of 600 characters gives
    // pieces of 255, 255 and 90. A buffer of 1 would make the pieces empty and the loop endless.
    const size_t kPiece = buffer - 1;
    std::vector<std::string_view> pieces;
    for (std::string_view line : split_lines(text)) {
        // The loop below yields nothing for an empty line, so it is kept here.
        if (line.empty()) pieces.push_back(line);
        for (size_t at = 0; at < line.size(); at += kPiece) pieces.push_back(line.substr(at, kPiece));
    }
    return pieces;
}

std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(text)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out.append(line).push_back('\n');
    return out;
}

bool sets_key(std::string_view line, std::string_view key) {
    line = strip(line, kBlanks, "");
    if (line.substr(0, key.size()) != key) return false;
    line = strip(line.substr(key.size()), kBlanks, "");
    return !line.empty() && line.front() == '=';
}

std::string_view strip(std::string_view s, std::string_view lead, std::string_view trail) {
    const size_t first = s.find_first_not_of(lead);
    if (first == std::string_view::npos) return {};
    s.remove_prefix(first);
    // When everything left is in `trail`, npos + 1 wraps to 0 and the result is empty. An empty
    // set trims nothing.
    return s.substr(0, s.find_last_not_of(trail) + 1);
}

std::string_view section_name(std::string_view header) {
    header.remove_prefix(1);
    return header.substr(0, header.find(']'));
}

bool split_entry(std::string_view line, std::string_view* key, std::string_view* value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = line.substr(0, eq);
    *value = line.substr(eq + 1);
    return true;
}

int index_of(std::string_view name, const char* const* names, int count) {
    for (int i = 0; i < count; ++i) {
        if (name == names[i]) return i;
    }
    return -1;
}

bool scan_int(std::string_view text, int32_t& out) {
    int v = 0;
    // sscanf needs a terminated string, which a view does not promise. On failure `out` keeps its
    // value.
    if (std::sscanf(std::string(text).c_str(), "%d", &v) != 1) return false;
    out = v;
    return true;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for most negative values, which a plain char can hold.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace kelvarune::binds
