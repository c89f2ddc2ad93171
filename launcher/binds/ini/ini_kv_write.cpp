/*
 * Sets one key in an ini file by reading the whole file into lines, changing or adding one entry
 * and writing all the lines back. launcher_ini_kv_write handles the file and builds the entry;
 * put_entry picks the place, using the small line tests above it. Those tests skip leading blanks,
 * so indented headers and keys are found too.
 */
#include "launcher/binds/ini/ini_kv_write.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/binds/ini/ini_text.h"

namespace {

using kelvarune::binds::equal_nocase;
using kelvarune::binds::Existing;
using kelvarune::binds::kBlanks;
using Lines = std::vector<std::string>;

// The line buffers the file format was made with: 768 bytes for an entry, 96 for a header.
constexpr size_t kMaxEntry = 767;
// Both brackets count: a section name of up to 93 characters keeps its closing ']'.
constexpr size_t kMaxHeader = 95;

std::string_view skip_blanks(std::string_view s) { return kelvarune::binds::strip(s, kBlanks, ""); }

char first_significant(std::string_view line) {
    line = skip_blanks(line);
    return line.empty() ? '\0' : line.front();
}

bool is_header(const std::string& line) { return first_significant(line) == '['; }

// Text after the first ']' of a header is not part of its name.
bool header_named(const std::string& line, std::string_view section) {
    if (!is_header(line)) return false;
    return equal_nocase(kelvarune::binds::section_name(skip_blanks(line)), section);
}

// The key as a whole word: "Pause" does not match "PauseDimmed = P".
bool key_then_equals(std::string_view s, std::string_view key) {
    if (s.size() < key.size() || !equal_nocase(s.substr(0, key.size()), key)) return false;
    s = skip_blanks(s.substr(key.size()));
    return !s.empty() && s.front() == '=';
}

bool live_key(const std::string& line, std::string_view key) {
    return first_significant(line) != '#' && key_then_equals(skip_blanks(line), key);
}

// One '#' is skipped, so "# Turbo = Tab" matches Turbo and "## Turbo = Tab" does not. A live line
// is accepted too, but put_entry has tried live_key over the section by then.
bool commented_key(const std::string& line, std::string_view key) {
    std::string_view s = skip_blanks(line);
    if (!s.empty() && s.front() == '#') s = skip_blanks(s.substr(1));
    return key_then_equals(s, key);
}

std::string cut(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

void put_entry(Lines& lines, std::string_view section, std::string_view key, const std::string& header,
               const std::string& entry) {
    if (lines.empty()) {
        lines = {header, entry};
        return;
    }
    const auto head =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return header_named(l, section); });
    if (head == lines.end()) {
        // A blank line sets the new section apart unless the file already ends with one.
        if (!lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.push_back(entry);
        return;
    }
    const auto body = head + 1;
    const auto body_end = std::find_if(body, lines.end(), is_header);
    // The whole section is searched for a live line before a commented one may be used, so a
    // commented sample above the live entry stays a comment.
    for (bool (*match)(const std::string&, std::string_view) : {live_key, commented_key}) {
        const auto hit = std::find_if(body, body_end, [&](const std::string& l) { return match(l, key); });
        if (hit != body_end) {
            *hit = entry;
            return;
        }
    }
    // Blank lines closing the section stay between the new line and the next header.
    auto after = body_end;
    while (after != body && first_significant(*(after - 1)) == '\0') --after;
    // With "[KeyMap]", "Pause = P", "" and "[Other]", a new line goes in at position 2, before the
    // blank one.
    lines.insert(after, entry);
}

}  // namespace

void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !section || !key) return;
    std::string text;
    const Existing existing = kelvarune::binds::read_existing(path, text);
    // Writing now would replace a file whose contents were never read; a missing file goes on to
    // the write.
    if (existing == Existing::kUntouchable) return;
    Lines lines = kelvarune::binds::text_lines(text);
    const std::string entry = cut(std::string(key) + " = " + (value ? value : ""), kMaxEntry);
    put_entry(lines, section, key, cut("[" + std::string(section) + "]", kMaxHeader), entry);
    kelvarune::binds::write_replacing(path, kelvarune::binds::joined_lines(lines));
}
