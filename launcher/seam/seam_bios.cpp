#include <string>

#include "base/utf8_text.h"
#include "gba/bios/gba_bios.h"
#include "launcher/seam/launcher_seam.h"

namespace kelvarune_seam {

namespace {

std::string s_test_bios_sha1;
std::string s_game_bios_sha1;
std::string s_game_bios_source;

const std::string& expected_bios_sha1() {
    static const std::string retail = gba::kRetailBiosSha1;
    if (!s_test_bios_sha1.empty()) return s_test_bios_sha1;
    return s_game_bios_sha1.empty() ? retail : s_game_bios_sha1;
}

// A test's image stands in for the retail one, so it is named as that.
std::string expected_bios_source() {
    return s_test_bios_sha1.empty() && !s_game_bios_sha1.empty() ? s_game_bios_source : "the retail BIOS";
}

}  // namespace

void set_retail_bios_sha1_for_tests(const std::string& sha1) { s_test_bios_sha1 = sha1; }

void set_game_bios_sha1(const std::string& sha1, const std::string& source) {
    s_game_bios_sha1 = sha1;
    s_game_bios_source = source;
}

// Never asks for preparation and never calls the BIOS unnecessary: those words are for other
// consoles' hosts.
int verify_retail_gba_bios(const char* path, RecompLauncherCBiosVerify* out) {
    if (!out) return 0;
    *out = RecompLauncherCBiosVerify{};
    if (!path || !*path) {
        kelvarune::copy_text(out->message, "Retail Game Boy Advance BIOS required (16 KB).");
        return 1;
    }
    gba::GbaBios bios;
    std::string error;
    if (bios.load_from_file(path, expected_bios_sha1(), &error)) {
        out->ok = 1;
        kelvarune::copy_text(out->message, "Retail Game Boy Advance BIOS verified (16 KB).");
    } else {
        // A digest was taken only of an image of the right size: say which one it was held against.
        if (!bios.sha1_hex.empty()) error += " (" + expected_bios_source() + ")";
        kelvarune::copy_text(out->message, error.empty() ? "Invalid Game Boy Advance BIOS." : error);
    }
    return 1;
}

}  // namespace kelvarune_seam
