#include "tools/kelvarune/inputs.h"

#include "base/crc32.h"
#include "base/sha1.h"
#include "base/file_read.h"
#include "runtime/config/game_config.h"

namespace kvtool {
namespace {

constexpr size_t kBiosSize = 16384;

bool fail(std::string* error, const std::string& text) {
    if (error) *error = "kelvarune: " + text;
    return false;
}

std::string sha1_hex(const std::vector<uint8_t>& bytes) { return gba::sha1(bytes.data(), bytes.size()).hex(); }

}  // namespace

bool load_inputs(const std::string& config_path, const std::string& bios_path, Inputs* out, std::string* error) {
    kelvarune::Args args;
    args.bios_sha1.clear();  // only a digest the file gives is checked
    std::string why;
    if (!kelvarune::apply_toml_file(config_path, args, nullptr, &why)) return fail(error, why);
    if (args.rom_path.empty()) return fail(error, config_path + " has no [rom] path");
    if (args.rom_sha1.empty()) return fail(error, config_path + " has no [rom] sha1");
    Inputs in;
    if (!read_translation_lists(config_path, &in.lists, &why)) return fail(error, why);
    if (!kelvarune::read_file(args.rom_path, in.rom, why)) return fail(error, why);
    in.rom_sha1 = sha1_hex(in.rom);
    if (in.rom_sha1 != args.rom_sha1)
        return fail(error, "ROM digest mismatch: " + args.rom_path + " has sha1 " + in.rom_sha1 + " but " + config_path +
                               " expects " + args.rom_sha1);
    in.rom_crc32 = gba::crc32(in.rom.data(), in.rom.size());
    if (!kelvarune::read_file(bios_path, in.bios, why)) return fail(error, why);
    if (in.bios.size() != kBiosSize)
        return fail(error, "BIOS " + bios_path + " is " + std::to_string(in.bios.size()) + " bytes, not 16384");
    if (!args.bios_sha1.empty() && sha1_hex(in.bios) != args.bios_sha1)
        return fail(error, "BIOS digest mismatch: " + bios_path + " has sha1 " + sha1_hex(in.bios) + " but " +
                               config_path + " expects " + args.bios_sha1);
    *out = std::move(in);
    return true;
}

}  // namespace kvtool
