// kelvarune --bios <path> --config <game.toml> [--units N] <output folder>
// Translates the ROM that game.toml names and the BIOS into the game module's translation units.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/kelvarune/inputs.h"
#include "tools/kelvarune/translation.h"
#include "tools/kelvarune/units.h"

namespace {

constexpr uint32_t kDefaultUnits = 32;
constexpr uint32_t kMaxUnits = 999;

struct Command {
    std::string bios;
    std::string config;
    std::string output;
    uint32_t units = kDefaultUnits;
};

// Accepts a whole decimal number from 1 to 999 and leaves *out alone otherwise. "12x" fails
// because end stops at the x, and "-1" fails because strtoul wraps it to a value far above the
// limit.
bool parse_units(const char* text, uint32_t* out) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > kMaxUnits) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

// Options and the output folder may come in any order, and a repeated option keeps its last value.
// The returns use the comma operator: the message is assigned first, then false is returned.
bool parse(int argc, char** argv, Command* c, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--bios") == 0 && has_value) {
            c->bios = argv[++i];
        } else if (std::strcmp(argv[i], "--config") == 0 && has_value) {
            c->config = argv[++i];
        } else if (std::strcmp(argv[i], "--units") == 0 && has_value) {
            if (!parse_units(argv[++i], &c->units)) return *error = "--units takes 1 to 999", false;
        } else if (argv[i][0] == '-' || !c->output.empty()) {
            // An option given last without its value also ends up here, as do unknown options and
            // a second output folder.
            return *error = std::string("unexpected argument ") + argv[i], false;
        } else {
            c->output = argv[i];
        }
    }
    if (c->bios.empty() || c->config.empty() || c->output.empty()) return *error = "missing argument", false;
    return true;
}

size_t row_count(const kvtool::CodeImage& image) { return kvtool::dispatch_rows(image).size(); }

// Runs the stages in order and returns the exit status, 1 when a stage fails. The ROM and BIOS
// bytes are moved into the code images, so in.rom and in.bios must not be read afterwards; the
// digest, checksum and lists stay usable.
int translate(const Command& c) {
    kvtool::Inputs in;
    std::string error;
    if (!kvtool::load_inputs(c.config, c.bios, &in, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    kvtool::CodeImage game;
    if (!kvtool::find_game_functions(std::move(in.rom), in.lists, &game, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Notes do not stop the run: they tell of routines in code copies that got no template. They
    // go to stderr, which leaves stdout to the summary line.
    for (const std::string& note : game.notes) std::fprintf(stderr, "kelvarune: note: %s\n", note.c_str());
    const kvtool::CodeImage bios = kvtool::find_bios_functions(std::move(in.bios));
    kvtool::Units units;
    try {
        // Arguments the generator refuses arrive as an exception, unlike the other stages, which
        // return false and fill in error.
        units = kvtool::generate_units(game, bios, {in.rom_sha1, in.rom_crc32}, c.units);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!kvtool::write_units(c.output, units, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf(
        "kelvarune: functions=%zu rows=%zu templates=%zu bios_functions=%zu bios_rows=%zu units=%u rom_sha1=%s\n",
        game.functions.size(), row_count(game), game.templates.size(), bios.functions.size(), row_count(bios), c.units,
        in.rom_sha1.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Command c;
    std::string error;
    if (!parse(argc, argv, &c, &error)) {
        std::fprintf(stderr, "kelvarune: %s\nusage: kelvarune --bios <path> --config <game.toml> [--units N] <output folder>\n",
                     error.c_str());
        // Status 2 marks a wrong command line, apart from the 1 of a failed translation.
        return 2;
    }
    return translate(c);
}
