/*
 * Prints the usage and returns 0 for --help or -h; otherwise reports that no session exists and
 * returns 1.
 */
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("ThornvaleRecomp [--bios <path>] [--rom <path>] [game.toml]\n");
            return 0;
        }
    }
    std::fprintf(stderr, "[kelvarune:runtime] the game session is not built yet\n");
    return 1;
}
