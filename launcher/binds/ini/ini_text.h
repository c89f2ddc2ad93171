#pragma once
// What the binding files' readers and writers share: whole-file reading and safe replacing,
// line splitting and the comparisons of their names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarune::binds {

inline constexpr std::string_view kBlanks = " \t";

enum class Existing { kRead, kMissing, kUntouchable };

// The whole file as text. kMissing only when nothing is at the path: a file that is there but
// cannot be read (no permission, a folder, a FIFO, an I/O error) must not be taken for a fresh
// start and overwritten.
Existing read_existing(const std::string& path, std::string& text);

// Replaces the file by `text`, without newline translation, through a synced temporary file and
// a rename, so a crash leaves the old or the new file whole; false when that cannot be done.
bool write_replacing(const std::string& path, const std::string& text);

// The pieces between '\n's; a final '\n' ends the last piece rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines as a reader with a line buffer of `buffer` bytes sees them: a longer line comes as
// pieces of `buffer` - 1 characters, each taken for a line of its own.
std::vector<std::string_view> line_pieces(std::string_view text, size_t buffer = 256);

// A file's lines as its in-place writers keep them: split at '\n', one '\r' before each dropped.
std::vector<std::string> text_lines(std::string_view text);
// The lines, each ended by '\n'.
std::string joined_lines(const std::vector<std::string>& lines);
// Whether `line`, past its leading blanks, sets `key`: the key exactly, blanks, then '='.
bool sets_key(std::string_view line, std::string_view key);

// `s` without its leading characters of `lead` and its trailing ones of `trail`.
std::string_view strip(std::string_view s, std::string_view lead, std::string_view trail);

bool equal_nocase(std::string_view a, std::string_view b);

// The name a header line "[name]" gives its section: from after the '[' to the first ']' or the
// end of the line. `header` starts with the '['.
std::string_view section_name(std::string_view header);
// A "key = value" line cut at its first '=', neither side trimmed; false when it has none.
bool split_entry(std::string_view line, std::string_view* key, std::string_view* value);

// The position of `name` among `count` names, compared exactly; -1 when it is none of them.
int index_of(std::string_view name, const char* const* names, int count);
template <size_t N>
int index_of(std::string_view name, const char* const (&names)[N]) {
    return index_of(name, names, static_cast<int>(N));
}

// A decimal integer as scanf's %d takes it: blanks, a sign, digits, whatever follows ignored.
bool scan_int(std::string_view text, int32_t& out);

}  // namespace kelvarune::binds
