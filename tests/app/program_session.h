#pragma once
#include <string>
#include <vector>

#include "support/files/paths.h"
#include "support/session/run_program.h"
#include "support/files/scratch_dir.h"

namespace apptest {

inline const std::string kUsage = "ThornvaleRecomp [--bios <path>] [--rom <path>] [game.toml]\n";
inline const std::string kModsUnavailable = "[kelvarune:runtime] mods unavailable: ";

inline std::string replacement_bios() { return kvtest::testrom("cult-of-gba-bios/bios.bin"); }
inline std::string sram_rom() { return kvtest::testrom("jsmolka-gba-tests/save/sram.gba"); }
inline std::string arm_rom() { return kvtest::testrom("jsmolka-gba-tests/arm/arm.gba"); }

// Digests worked out with sha1sum, independently of the program's own SHA-1.
inline const std::string kBiosSha1 = "2e41f9d30ecdf1c4540edf89ac16f49bf327edb7";
inline const std::string kSramRomSha1 = "4fc95dc85cb68fdbc04c6689c9d62329582a1856";
inline const std::string kArmRomSha1 = "753d7f40f50735bf13faab215cf9268f76cf9065";

// The program run from a scratch folder that is also its working folder. Element 0 names a file in
// that folder, so the remembered-path files it writes stay there.
class ProgramSession {
public:
    kvtest::ProgramRun run(const std::vector<std::string>& args) const {
        kvtest::ProgramCall call;
        call.program = KV_PROGRAM;
        call.args = {dir.file("ThornvaleRecomp")};
        call.args.insert(call.args.end(), args.begin(), args.end());
        call.work_dir = dir.path();
        return kvtest::run_program(call);
    }

    kvtest::ScratchDir dir;
};

// Standard error without a note that the mods beside the program are unusable (a broken package
// there), which precedes the BIOS step.
inline std::string without_mods_note(const std::string& err) {
    if (err.rfind(kModsUnavailable, 0) != 0) return err;
    const size_t end = err.find('\n');
    return end == std::string::npos ? std::string() : err.substr(end + 1);
}

// The line that begins with `key` and a blank, or "" when there is none.
inline std::string line_starting(const std::string& text, const std::string& key) {
    for (const std::string& line : kvtest::lines_of(text)) {
        if (line.rfind(key + " ", 0) == 0) return line;
    }
    return {};
}

}  // namespace apptest
