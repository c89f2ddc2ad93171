// The seam's two sections of config.ini. Other owners keep their own sections in the same file
// (key bindings, touch, diagnostics), so a rewrite keeps every line that is not the seam's.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "base/durable_file.h"
#include "base/text_parse.h"
#include "launcher/seam/launcher_seam.h"
#include "launcher/seam/seam_text.h"

namespace kelvarune_seam {

namespace {

using kelvarune::starts_with;
using text::trim_blanks;
using KeyValue = std::function<void(std::string_view key, std::string_view value)>;

// Headers are compared with their brackets and in exact case, and the same constants are used for
// reading and writing.
constexpr std::string_view kLauncherHeader = "[Launcher]";
constexpr std::string_view kSolarHeader = "[Solar]";

// Each key line of the section, in file order; false when the file could not be read.
bool read_section(const std::string& path, std::string_view header, const KeyValue& take) {
    // Nothing is taken before the whole file has been read, so a false result means the caller's
    // record is untouched.
    std::vector<std::string> lines;
    if (!text::read_lines(path, &lines)) return false;
    bool inside = false;
    for (const std::string& raw : lines) {
        const std::string_view line = text::trim_line(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            // Text after the closing bracket does not matter, and every other header ends the
            // section. If the section occurs twice, both are read and the later value of a key
            // wins.
            inside = starts_with(line, header);
            continue;
        }
        const size_t eq = line.find('=');
        if (!inside || eq == std::string_view::npos) continue;
        // Only the first '=' separates, so "zip = a=b" gives the key "zip" and the value "a=b".
        take(trim_blanks(line.substr(0, eq)), trim_blanks(line.substr(eq + 1)));
    }
    return true;
}

// A missing file starts empty; one that exists but cannot be read is not rewritten, or its other
// sections would be lost.
bool existing_lines(const std::string& path, std::vector<std::string>* lines) {
    if (text::read_lines(path, lines)) return true;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone counts as existing
    // and is left alone. Any error other than "not found" also ends in false.
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

struct SplitFile {
    std::vector<std::string> kept;    // every line outside the section
    std::vector<std::string> inside;  // the section's lines, headers left out
};

// Lines before the first header count as outside and are kept. All sections with this header are
// taken out, so a file that held two of them ends up with one after the save.
SplitFile split_off_section(std::vector<std::string> lines, std::string_view header) {
    SplitFile split;
    bool inside = false;
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[') {
            // The header line itself is dropped, because write_with_section puts a new one in its
            // place.
            inside = starts_with(std::string_view(line).substr(first), header);
            if (inside) continue;
        }
        (inside ? split.inside : split.kept).push_back(std::move(line));
    }
    while (!split.kept.empty() && split.kept.back().empty()) split.kept.pop_back();
    return split;
}

// The kept lines, a blank line when there were any, then the section, replacing the file whole.
void write_with_section(const std::string& path, const std::vector<std::string>& kept, std::string_view header,
                        const std::vector<std::string>& body) {
    std::string out;
    for (const std::string& line : kept) out += line + '\n';
    // The split removed empty lines from the end of the kept part, so this one blank line does not
    // add up over repeated saves.
    if (!kept.empty()) out += '\n';
    out.append(header.data(), header.size()) += '\n';
    for (const std::string& line : body) out += line + '\n';
    kelvarune::debug::replace_file_contents(path, out, nullptr);
}

std::string key_line(std::string_view key, const std::string& value) {
    return std::string(key) + " = " + value;
}

// --- Launcher -------------------------------------------------------------------------------

enum class Kind { kInt, kScreen, kGyro, kPatchPath };

// One row per key serves both directions: take_launcher_value looks up the name, seam_config_save
// walks the table. A new int32_t setting needs only a row here. For kGyro and kPatchPath the field
// is null, since their members have other types, and it must not be followed.
struct LauncherKey {
    const char* name;
    Kind kind;
    int32_t SeamConfig::*field;  // kInt and kScreen
};

// In the order the writer puts them.
constexpr LauncherKey kLauncherKeys[] = {
    {"scale", Kind::kInt, &SeamConfig::scale},
    {"fullscreen", Kind::kInt, &SeamConfig::fullscreen},
    {"linear_filter", Kind::kInt, &SeamConfig::linear_filter},
    {"sharp_filter", Kind::kInt, &SeamConfig::sharp_filter},
    {"affine_filter", Kind::kInt, &SeamConfig::affine_filter},
    {"screen", Kind::kScreen, &SeamConfig::screen},
    {"volume", Kind::kInt, &SeamConfig::volume},
    {"skip_launcher", Kind::kInt, &SeamConfig::skip_launcher},
    {"widescreen", Kind::kInt, &SeamConfig::widescreen},
    {"aspect_index", Kind::kInt, &SeamConfig::aspect_index},
    {"adaptive_view", Kind::kInt, &SeamConfig::adaptive_view},
    {"netplay_view", Kind::kInt, &SeamConfig::netplay_view},
    {"gyro_sensitivity", Kind::kGyro, nullptr},
    {"assist_tools", Kind::kInt, &SeamConfig::assist_tools},
    {"assist_fast_forward_multiplier", Kind::kInt, &SeamConfig::assist_fast_forward_multiplier},
    {"assist_rewind_key", Kind::kInt, &SeamConfig::assist_rewind_key},
    {"assist_fast_key", Kind::kInt, &SeamConfig::assist_fast_key},
    {"assist_rewind_pad", Kind::kInt, &SeamConfig::assist_rewind_pad},
    {"assist_fast_pad", Kind::kInt, &SeamConfig::assist_fast_pad},
    {"rom_patch_enabled", Kind::kInt, &SeamConfig::rom_patch_enabled},
    {"rom_patch_path", Kind::kPatchPath, nullptr},
};

// The file stores the token, not the number, so "backlit" gives 3. An unknown token gives 0, the
// same as "raw".
int32_t screen_index(std::string_view token) {
    for (int32_t i = 0; i < kScreenTokenCount; ++i) {
        if (token == kScreenTokens[i]) return i;
    }
    return 0;
}

void take_launcher_value(SeamConfig* c, std::string_view key, std::string_view value) {
    for (const LauncherKey& k : kLauncherKeys) {
        if (key != k.name) continue;
        switch (k.kind) {
            case Kind::kInt: c->*k.field = text::leading_int(value); break;
            case Kind::kScreen: c->*k.field = screen_index(value); break;
            case Kind::kGyro: c->gyro_sensitivity = text::leading_float(value); break;
            case Kind::kPatchPath: c->rom_patch_path = std::string(value); break;
        }
        // Names in the table are unique, so the search stops at the first match. A key that
        // matches no row is ignored.
        return;
    }
}

// Runs after all keys have been taken. Some values move to the nearest limit and some fall back: a
// scale of 12 becomes 8, but a fullscreen of 7 becomes 0, because the modes have no order in which
// 2 would be the closest.
void normalise(SeamConfig* c) {
    c->scale = std::clamp(c->scale, 1, 8);
    if (c->fullscreen < 0 || c->fullscreen > 2) c->fullscreen = 0;
    if (c->screen < 0 || c->screen >= kScreenTokenCount) c->screen = 0;
    c->volume = std::clamp(c->volume, 0, 100);
    c->gyro_sensitivity = std::clamp(c->gyro_sensitivity, 0.25f, 4.0f);
    c->assist_tools = std::clamp(c->assist_tools, -1, 1);
    // A patch counts as enabled only with a path. This cannot be decided while reading, as
    // rom_patch_enabled is written ahead of rom_patch_path. Any other nonzero value becomes 1.
    c->rom_patch_enabled = c->rom_patch_enabled != 0 && !c->rom_patch_path.empty() ? 1 : 0;
}

std::string launcher_value(const SeamConfig& c, const LauncherKey& k) {
    switch (k.kind) {
        case Kind::kInt: return std::to_string(c.*k.field);
        case Kind::kScreen: {
            const int32_t screen = c.*k.field;
            // Saving does not normalise the record, so the index is checked before it reaches the
            // token array.
            return kScreenTokens[screen >= 0 && screen < kScreenTokenCount ? screen : 0];
        }
        case Kind::kGyro: {
            char number[32];
            // "%g" drops trailing zeros and keeps up to six significant digits: 1.0 is written as
            // "1", 1.25 as "1.25".
            std::snprintf(number, sizeof number, "%g", static_cast<double>(c.gyro_sensitivity));
            return number;
        }
        case Kind::kPatchPath: return c.rom_patch_path;
    }
    return {};
}

// --- Solar ----------------------------------------------------------------------------------

constexpr std::string_view kSolarKeys[] = {"zip", "country", "source", "manual_step", "full_sun"};

void take_solar_value(SeamSolar* s, std::string_view key, std::string_view value) {
    if (key == "zip") s->zip = std::string(value);
    if (key == "country") s->country = std::string(value);
    // Only the exact word "manual" selects 1; every other text, an empty one included, means live.
    if (key == "source") s->source = value == "manual" ? 1 : 0;
    if (key == "manual_step") s->manual_step = text::leading_int(value);
    if (key == "full_sun") s->full_sun = text::leading_int(value);
}

// Key lines of the old section that are not the seam's own stay, after its keys.
std::vector<std::string> solar_extras(const std::vector<std::string>& inside) {
    std::vector<std::string> extras;
    for (const std::string& line : inside) {
        const size_t eq = line.find('=');
        // Blank lines and lines without '=' are dropped. A commented-out line such as "# zip = x"
        // stays, because its key reads "# zip", which is not in the list.
        if (trim_blanks(line).empty() || eq == std::string::npos) continue;
        const std::string_view key = trim_blanks(std::string_view(line).substr(0, eq));
        if (std::find(std::begin(kSolarKeys), std::end(kSolarKeys), key) == std::end(kSolarKeys)) {
            extras.push_back(line);
        }
    }
    return extras;
}

}  // namespace

void seam_config_load(const std::string& path, SeamConfig* config) {
    if (!config) return;
    const auto take = [config](std::string_view key, std::string_view value) {
        take_launcher_value(config, key, value);
    };
    // Without a readable file the record stays exactly as the caller filled it, with no range
    // check either.
    if (read_section(path, kLauncherHeader, take)) normalise(config);
}

void seam_solar_load(const std::string& path, SeamSolar* solar) {
    if (!solar) return;
    // Keys absent from the section keep the values already in the record, so defaults have to be
    // set before the call.
    read_section(path, kSolarHeader, [solar](std::string_view key, std::string_view value) {
        take_solar_value(solar, key, value);
    });
}

// The file is read anew for each save, so changes that other owners made to their sections since
// the load are carried over.
void seam_config_save(const std::string& path, const SeamConfig& config) {
    std::vector<std::string> lines;
    if (!existing_lines(path, &lines)) return;
    const SplitFile split = split_off_section(std::move(lines), kLauncherHeader);
    std::vector<std::string> body;
    // The section is built from the table alone. Unlike the Solar section, comments and unknown
    // keys that stood in it are not carried over.
    for (const LauncherKey& k : kLauncherKeys) body.push_back(key_line(k.name, launcher_value(config, k)));
    write_with_section(path, split.kept, kLauncherHeader, body);
}

void seam_solar_save(const std::string& path, const SeamSolar& solar) {
    std::vector<std::string> lines;
    if (!existing_lines(path, &lines)) return;
    const SplitFile split = split_off_section(std::move(lines), kSolarHeader);
    // These keys must match kSolarKeys. One missing there would have its old line kept as an extra
    // after the new one, and on the next load the later, stale line would win.
    std::vector<std::string> body = {
        key_line("zip", solar.zip),
        key_line("country", solar.country),
        key_line("source", solar.source != 0 ? "manual" : "live"),
        key_line("manual_step", std::to_string(solar.manual_step)),
        key_line("full_sun", std::to_string(solar.full_sun)),
    };
    const std::vector<std::string> extras = solar_extras(split.inside);
    // The extras keep their order and their original spacing, since whole lines are copied.
    body.insert(body.end(), extras.begin(), extras.end());
    write_with_section(path, split.kept, kSolarHeader, body);
}

}  // namespace kelvarune_seam
