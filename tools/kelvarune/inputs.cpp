/*
 * Loads and checks what a translation needs, stopping at the first fault. The configuration comes
 * first because it names the ROM and the expected digests; the translation lists, the ROM and the
 * BIOS follow. Results gather in a local Inputs that is moved to the caller only when every check
 * has passed, so a failure leaves the caller's object as it was.
 */
#include "tools/kelvarune/inputs.h"

#include "base/crc32.h"
#include "base/sha1.h"
#include "base/file_read.h"
#include "runtime/config/game_config.h"

namespace kvtool {
namespace {

constexpr size_t kBiosSize = 16384;
// A ROM holds at least the cartridge header and fits the cartridge space the translated code
// addresses.
constexpr size_t kRomHeaderSize = 192;
constexpr size_t kCartridgeSpace = 32u << 20;

bool fail(std::string* error, const std::string& text) {
    if (error) *error = "kelvarune: " + text;
    return false;
}

std::string sha1_hex(const std::vector<uint8_t>& bytes) { return gba::sha1(bytes.data(), bytes.size()).hex(); }

// Both limits are themselves allowed: 192 bytes and exactly 32 MiB pass.
bool rom_size_fits(const std::string& path, size_t size, std::string* error) {
    const std::string prefix = "ROM " + path + " is " + std::to_string(size) + " bytes, ";
    if (size < kRomHeaderSize) return fail(error, prefix + "shorter than the 192-byte cartridge header");
    if (size > kCartridgeSpace) return fail(error, prefix + "larger than the 32 MiB cartridge space");
    return true;
}

}  // namespace

bool load_inputs(const std::string& config_path, const std::string& bios_path, Inputs* out, std::string* error) {
    kelvarune::Args args;
    // This has to come before the file is applied; clearing afterwards would drop the digest the
    // file gives.
    args.bios_sha1.clear();  // only a digest the file gives is checked
    std::string why;
    if (!kelvarune::apply_toml_file(config_path, args, nullptr, &why)) return fail(error, why);
    if (args.rom_path.empty()) return fail(error, config_path + " has no [rom] path");
    if (args.rom_sha1.empty()) return fail(error, config_path + " has no [rom] sha1");
    Inputs in;
    if (!read_translation_lists(config_path, &in.lists, &why)) return fail(error, why);
    if (!kelvarune::read_file(args.rom_path, in.rom, why)) return fail(error, why);
    // rom_size_fits reports through fail() itself, so wrapping its message again would double the
    // "kelvarune: " prefix.
    if (!rom_size_fits(args.rom_path, in.rom.size(), error)) return false;
    in.rom_sha1 = sha1_hex(in.rom);
    if (in.rom_sha1 != args.rom_sha1)
        return fail(error, "ROM digest mismatch: " + args.rom_path + " has sha1 " + in.rom_sha1 + " but " + config_path +
                               " expects " + args.rom_sha1);
    in.rom_crc32 = gba::crc32(in.rom.data(), in.rom.size());
    if (!kelvarune::read_file(bios_path, in.bios, why)) return fail(error, why);
    if (in.bios.size() != kBiosSize)
        return fail(error, "BIOS " + bios_path + " is " + std::to_string(in.bios.size()) + " bytes, not 16384");
    // An empty digest means the file gave none, and the size is then the only check on the BIOS.
    if (!args.bios_sha1.empty() && sha1_hex(in.bios) != args.bios_sha1)
        return fail(error, "BIOS digest mismatch: " + bios_path + " has sha1 " + sha1_hex(in.bios) + " but " +
                               config_path + " expects " + args.bios_sha1);
    *out = std::move(in);
    return true;
}

}  // namespace kvtool
