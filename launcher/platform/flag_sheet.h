#pragma once
// The flag sheet the launcher draws country flags from, made from the colour emoji font when the
// program is built: 26 x 26 cells, row the first letter, column the second; a cell stays
// transparent where the font has no flag for the pair.
#include <string>

namespace kelvarune::launcher {

// Renders every flag of the font given to recomp_emoji_set_font into cells `cell_height` pixels
// high and writes the sheet as a PNG; false with the reason when the font has no flags or the
// file cannot be written.
bool make_flag_sheet(const char* png_path, int cell_height, std::string* error);

}  // namespace kelvarune::launcher
