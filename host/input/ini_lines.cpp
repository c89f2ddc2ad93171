/*
 * Reads settings files line by line and passes the key and value pairs of the requested sections
 * to a callback. Each line is trimmed, checked for length, then taken as a header that switches
 * reading on or off, or as an entry.
 */
#include "host/input/ini_lines.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace kelvarune::input {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kTrailing = " \t\r\n";

std::string_view trim(std::string_view s, std::string_view lead, std::string_view trail) {
    const size_t first = s.find_first_not_of(lead);
    if (first == std::string_view::npos) return {};
    s.remove_prefix(first);
    const size_t last = s.find_last_not_of(trail);
    // A line holding just a CR passes the lead test, since CR is not in kBlanks, and becomes empty
    // here.
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

void warn(const std::string& path, int line, const char* why) {
    std::fprintf(stderr, "host_input: %s:%d: %s; line skipped\n", path.c_str(), line, why);
    std::fflush(stderr);
}

bool wanted(std::string_view section, std::initializer_list<std::string_view> sections) {
    for (std::string_view s : sections) {
        if (ini_equal_nocase(s, section)) return true;
    }
    return false;
}

}  // namespace

bool ini_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool read_ini_sections(const std::string& path, std::initializer_list<std::string_view> sections,
                       const std::function<void(const IniEntry&)>& on_entry) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string raw;
    std::string section;
    bool reading = false;
    for (int n = 1; std::getline(in, raw); ++n) {
        const std::string_view line = trim(raw, kBlanks, kTrailing);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // The raw line is measured, leading blanks included. It cannot be empty here, since its
        // trimmed form is not, so back() is valid. Comment lines were skipped above and may be
        // longer.
        if (raw.size() - (raw.back() == '\r' ? 1 : 0) > kIniMaxLine) {
            warn(path, n, "line too long");
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string_view::npos) {
                // Its lines belong to no section the reader knows, not to the one before it.
                warn(path, n, "section header without ']'");
                reading = false;
                continue;
            }
            // Copied, because the next getline overwrites the buffer that line points into, while
            // later entries still need the name.
            section.assign(line.substr(1, close - 1));
            reading = wanted(section, sections);
            continue;
        }
        // Precedes the '=' checks, so lines in sections nobody asked for cause no warning about
        // them.
        if (!reading) continue;
        const size_t eq = line.find('=');
        const std::string_view key = eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq), "", kBlanks);
        if (eq == std::string_view::npos || key.empty()) {
            warn(path, n, eq == std::string_view::npos ? "no '=' in line" : "empty key");
            continue;
        }
        // Splits at the first '=', so "key=a=b" yields the value "a=b"; an empty value is passed
        // on. The views point into section and raw, so a callback must copy what it wants to keep.
        on_entry({section, key, trim(line.substr(eq + 1), kBlanks, kBlanks), n});
    }
    return true;
}

}  // namespace kelvarune::input
