#pragma once
#include <string>

#include "gba/bus/gba_bus.h"
#include "gba/cart/gba_rom_header.h"

namespace kelvarune {

// The letters and digits of the ROM's game code, which name the reports; "unknown" when none.
std::string report_game_tag(const std::string& game_code);

// The names the two reports that every run writes take in the working folder, for a game tag.
std::string miss_report_name(const std::string& tag);
std::string coverage_report_name(const std::string& tag);

// The last step before the runtime goes: self-heal's miss proposal and coverage document always
// (KELVARUNE_MISS_FRAG and KELVARUNE_COVERAGE_JSON override their names), and the fingerprint
// ring, the IRQ and SWI logs and an IWRAM image each when its variable names a path. Failures are
// reported and change nothing else.
void write_end_of_run_reports(const gba::RomHeader& header, const gba::GbaBus& bus);

}  // namespace kelvarune
