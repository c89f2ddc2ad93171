#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvarune::input {

// One key = value line of a section the caller reads.
struct IniEntry {
    std::string_view section;  // as written in the header
    std::string_view key;      // trailing blanks removed
    std::string_view value;    // leading and trailing blanks removed
    int line = 0;              // from 1
};

inline constexpr size_t kIniMaxLine = 511;

bool ini_equal_nocase(std::string_view a, std::string_view b);

// Reads the user-edited settings file at `path` and hands every entry of the named sections
// (compared without regard to case) to `on_entry`, in file order. Blank lines and lines starting
// with '#' or ';' are skipped. A malformed line (a header without ']', a line of a read section
// without '=' or with an empty key, a line longer than kIniMaxLine) is skipped with one warning
// on standard error that names the file and the line; the lines after a broken header are not read.
// A line ending in CR LF is measured without the CR. False when the file cannot be opened.
bool read_ini_sections(const std::string& path, std::initializer_list<std::string_view> sections,
                       const std::function<void(const IniEntry&)>& on_entry);

}  // namespace kelvarune::input
