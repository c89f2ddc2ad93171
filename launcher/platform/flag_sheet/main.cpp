// Makes the launcher's flag sheet at build time: flag_sheet <colour emoji font> <sheet.png>.
#include <cstdio>
#include <string>

#include "launcher/platform/flag_sheet.h"
#include "launcher/platform/recomp_emoji.h"

namespace {

constexpr int kCellHeight = 48;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: flag_sheet <colour emoji font> <sheet.png>\n");
        return 2;
    }
    recomp_emoji_set_font(argv[1]);
    std::string error;
    if (!kelvarune::launcher::make_flag_sheet(argv[2], kCellHeight, &error)) {
        std::fprintf(stderr, "flag_sheet: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
