#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The small text rules the seam's files share.
namespace kelvarune_seam::text {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s);
// From the first character that is not a blank or tab to the last that is not one or a line end.
std::string_view trim_line(std::string_view s);

// The file's lines without their line feeds; false when it cannot be read.
bool read_lines(const std::string& path, std::vector<std::string>* lines);

// The leading decimal number of a value ("3x" reads 3), 0 when there is none; saturates.
int32_t leading_int(std::string_view s);
float leading_float(std::string_view s);

}  // namespace kelvarune_seam::text
