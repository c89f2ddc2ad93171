// The one-line path files and the two paths game.toml may name.
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/durable_file.h"
#include "launcher/seam/launcher_seam.h"
#include "launcher/seam/seam_text.h"

namespace kelvarune_seam {

namespace {

namespace fs = std::filesystem;

// The text between the first and the last double quote of `rest`; false unless both exist.
bool quoted(std::string_view rest, std::string* value) {
    const size_t open = rest.find('"');
    const size_t close = rest.rfind('"');
    if (open == std::string_view::npos || close == open) return false;
    *value = std::string(rest.substr(open + 1, close - open - 1));
    return true;
}

// The first quoted value of `key` in `[section]`; lines with an unquoted value do not count.
bool find_quoted_value(const std::vector<std::string>& lines, std::string_view section, std::string_view key,
                       std::string* value) {
    std::string current;
    for (const std::string& raw : lines) {
        const size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#' || raw[first] == ';') continue;
        const std::string_view line = std::string_view(raw).substr(first);
        if (line.front() == '[') {
            const size_t close = line.find(']');
            if (close != std::string_view::npos) current = std::string(line.substr(1, close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (current != section || eq == std::string_view::npos) continue;
        if (text::trim_blanks(line.substr(0, eq)) != key) continue;
        if (quoted(line.substr(eq + 1), value)) return true;
    }
    return false;
}

}  // namespace

std::string toml_text_value(const std::string& toml_path, const char* section, const char* key) {
    std::vector<std::string> lines;
    std::string value;
    if (!section || !key || !text::read_lines(toml_path, &lines)) return {};
    return find_quoted_value(lines, section, key, &value) ? value : std::string();
}

std::string toml_path_value(const std::string& toml_path, const char* section, const char* key) {
    const std::string value = toml_text_value(toml_path, section, key);
    // An empty quoted value names no file (joined, it would name the folder itself).
    if (value.empty()) return {};
    const fs::path named(value);
    if (named.is_absolute()) return value;
    const fs::path joined = fs::path(toml_path).parent_path() / named;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(joined, ec);
    return ec ? joined.string() : canonical.string();
}

std::string read_single_line(const std::string& path) {
    std::vector<std::string> lines;
    if (!text::read_lines(path, &lines) || lines.empty()) return {};
    std::string line = lines.front();
    while (!line.empty() && (text::is_blank(line.back()) || line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

void write_single_line(const std::string& path, const std::string& text) {
    if (text.empty()) return;
    kelvarune::debug::replace_file_contents(path, text + '\n', nullptr);
}

}  // namespace kelvarune_seam
