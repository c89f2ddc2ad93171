#pragma once
// Models built by hand for the model tests: the one this program opens with, and a case table
// form shared by the groups of settings operations.
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "launcher/launcher_model.h"

namespace model_test {

// This program's launcher: the GAME BOY ADVANCE profile offering only the screen kinds and the
// BIOS row.
inline std::unique_ptr<LauncherModel> gba_model() {
    auto m = std::make_unique<LauncherModel>();
    m->profile = &kSystemProfileGba;
    m->system_label = "GAME BOY ADVANCE";
    m->title = "Thornvale";
    m->media_noun = "ROM";
    m->player_count = 1;
    m->screen_kinds_offered = 1;
    m->bios_used = 1;
    m->disc_selected = -1;
    return m;
}

// The same with a ROM that matched its digest and a usable BIOS: PLAY may start the game.
inline std::unique_ptr<LauncherModel> playable_gba_model() {
    auto m = gba_model();
    m->media_chosen = 1;
    std::snprintf(m->media_path, sizeof m->media_path, "%s", "/games/thornvale.gba");
    std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%s", "16.0 MiB");
    m->expected_crc32_set = 1;
    m->rom_crc_ok = 1;
    m->bios_ok = 1;
    return m;
}

inline std::string str(int v) { return std::to_string(v); }
inline std::string str(const char* t) { return t ? t : "(null)"; }

// Joins parts evaluated left to right, as a braced list guarantees (operands of + are unordered).
inline std::string cat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

// One row of a group's table: how the model differs from the GBA one, what the screens do, and
// what they see afterwards.
struct Step {
    const char* name;
    void (*given)(LauncherModel&);
    std::string (*act)(LauncherModel*);
    const char* expected;
};

inline void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

class Steps : public testing::TestWithParam<Step> {
protected:
    void run() {
        auto m = gba_model();
        GetParam().given(*m);
        EXPECT_EQ(GetParam().act(m.get()), GetParam().expected);
    }
};

inline std::string step_name(const testing::TestParamInfo<Step>& info) { return info.param.name; }

}  // namespace model_test
