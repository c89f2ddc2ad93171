// The launcher's INI readers on randomly damaged files: no crash, no read past a line, and the
// key writer and the seam's sections keep what they wrote.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "launcher/binds/ini_fuzz_check.h"

namespace {

TEST(IniReadersRandom, DamagedFilesKeepEveryReaderSound) {
    const std::string base =
        "# mine\n[KeyMap]\nPause = Shift+P\nFullscreen=Alt+Return\n\n[Launcher]\nscale = 4\nscreen = backlit\n"
        "[player1]\na      = X\nup     = Up\nr3     = None\n[controller]\ndeadzone = 3277\n[gamepads]\n"
        "0300abcd = My Pad\n[mapping.0300abcd]\ncross = button:0, key:X\nkeyboard.0.0=key:82\n";
    constexpr char kBytes[] = {'[', ']', '=', '#', ';', ',', ':', '.', '\n', '\r', ' ', '\t', '9', '-'};
    std::mt19937 rng(102);
    for (int round = 0; round < 300; ++round) {
        std::string text = base;
        for (int edit = static_cast<int>(rng() % 6); edit >= 0; --edit) {
            const size_t at = rng() % (text.size() + 1);
            if (rng() % 3 == 0 && at < text.size()) text.erase(at, 1 + rng() % 12);
            else if (rng() % 8 == 0) text.insert(at, std::string(300 + rng() % 600, 'k'));
            else text.insert(at, 1, kBytes[rng() % sizeof kBytes]);
        }
        testing::internal::CaptureStdout();
        kvtest::check_launcher_ini_input(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
