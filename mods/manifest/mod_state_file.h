#pragma once
// state.toml: the user's selection, written back at every commit and read at initialisation.
#include <string>
#include <string_view>

#include "mods/manifest/mod_model.h"

namespace kelvarune::mods {

// Adds what `text` records to `selection`. Lines it does not understand change nothing, so a
// damaged file costs only its damaged lines.
void parse_state(std::string_view text, ById<PackageSelection>& selection);

// The runtime's selection as state.toml text. A feature of an installed package is written with
// the switch in force, which may create its selection entry.
std::string state_text(Runtime& runtime);

}  // namespace kelvarune::mods
