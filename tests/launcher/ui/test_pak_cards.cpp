// The controller-pak cards of the Nintendo 64 profile in a headless frame, with a cartridge
// inspector standing in for the host's: which ports get a card, what a card says about its
// cartridge, and the kind combo and Remove going through the model. PATH names no desktop
// picker, so a pick goes to the built-in browser and ends by hand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/dashboard/panel_pak.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "support/files/scratch_dir.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// What the fake inspector answers for the next cartridge, and how often it was asked.
struct Inspection {
    // The fake returns this unchanged. With 0 it also leaves the caller's result struct alone,
    // which stands for an inspection that failed.
    int answer = 1;
    RecompLauncherCTpakInfo info{};
    int calls = 0;
    // The save path of the latest call. A null path is stored as an empty string, so a test can't
    // tell the two apart.
    std::string save;
};
// Global because the inspector is a plain function pointer with no context argument. SetUp resets
// it, so no answer or count carries over from one test to the next.
Inspection s_inspect;

int fake_inspect(const char* /*rom*/, const char* save, RecompLauncherCTpakInfo* out) {
    ++s_inspect.calls;
    s_inspect.save = save ? save : "";
    if (s_inspect.answer) *out = s_inspect.info;
    return s_inspect.answer;
}

// Zeroes the struct first, so fields not named here stay 0. The texts must be non-null and fit the
// struct's arrays, since strcpy checks no length.
RecompLauncherCTpakInfo info(int kind, const char* title, const char* owner, const char* id) {
    RecompLauncherCTpakInfo i{};
    i.kind = kind;
    std::strcpy(i.title, title);
    std::strcpy(i.owner, owner);
    std::strcpy(i.id, id);
    return i;
}

class PakCards : public testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
        // unset PATH is remembered, and later restored, as an empty one.
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", dir.path().c_str(), 1);
        // The drawing code reads the theme through this global. It points into the fixture's
        // harness, so TearDown clears it before the harness is destroyed.
        g_th = &h.theme;
        s_inspect = Inspection{};
        // The browser's state is global too, and a request left open by an earlier test would
        // otherwise count as this test's.
        ui::g_picker = ui::BuiltinPickerState{};
        m->profile = &kSystemProfileN64;
        m->system_label = "NINTENDO 64";
        m->player_count = 2;
        m->tpak_offered = 1;
        m->tpak_inspect = fake_inspect;
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        g_th = nullptr;
    }
    // Draws the card panel and the kind combo of port 0 in one window, three times over so that
    // sizes and positions can settle before a test reads them. The width decides how many cards
    // fit in a row.
    void frames(float width = 700) {
        for (int i = 0; i < 3; ++i) {
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(width, 600));
                ImGui::Begin("dash", nullptr, ImGuiWindowFlags_NoDecoration);
                panel_tpak_draw(m.get(), h.theme);
                pak_kind_picker(m.get(), 0, 200);
                ImGui::End();
            });
        }
    }
    // Draws first so that the label has a recorded position to click on. ASSERT_TRUE returns from
    // this helper only, so the calling test goes on after a failed click.
    void click(const std::string& label) {
        frames();
        ASSERT_TRUE(h.click(label, [&] { frames(); })) << label;
    }
    // Looks at what was recorded by drawing, so a direct change to the model needs a frames() call
    // before its effect can be seen here.
    bool shows(const char* label) const { return h.item(label) != nullptr; }

    std::string saved_path;
    kvtest::ScratchDir dir;
    ui_test::Harness h{false, ImVec2(1100, 800)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
};

TEST_F(PakCards, OnlyPortsHoldingATransferPakGetACard) {
    frames();
    EXPECT_FALSE(shows("PLAYER 1 - TRANSFER PAK"));  // automatic without a cartridge: no pak
    // The model counts ports from 0 and the headings from 1, so port 1 is PLAYER 2. Setting a
    // cartridge is enough to make an automatic port a Transfer Pak.
    launcher_model_set_tpak_rom(m.get(), 1, "/carts/red.gb");
    frames();
    EXPECT_FALSE(shows("PLAYER 1 - TRANSFER PAK"));
    EXPECT_TRUE(shows("PLAYER 2 - TRANSFER PAK"));
    m->profile = &kSystemProfileGba;  // no pak ports: no panel at all
    // Drawn without frames(), which would add the kind combo; the empty item list below then
    // speaks for the panel alone.
    h.frame([&] {
        ImGui::Begin("dash");
        panel_tpak_draw(m.get(), h.theme);
        ImGui::End();
    });
    EXPECT_TRUE(h.items.empty());
}

TEST_F(PakCards, TheKindComboTakesAPortOutAndBringsItBack) {
    launcher_model_set_tpak_rom(m.get(), 0, "/carts/red.gb");
    click("##pakkind");
    // The first click opens the combo and this one picks the entry. Port 0 is the port that
    // frames() draws the combo for.
    click("None");
    EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 0));
    EXPECT_FALSE(shows("PLAYER 1 - TRANSFER PAK"));
    click("##pakkind");
    click("None");  // the current kind: nothing changes
    EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 0));
    click("##pakkind");
    click("Transfer Pak");
    EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 0));
    EXPECT_TRUE(shows("PLAYER 1 - TRANSFER PAK"));
    // The path outlives the time the port spent on None, so the cartridge is back without a new
    // pick.
    EXPECT_STREQ(m->settings.tpak_rom_path[0], "/carts/red.gb");
}

TEST_F(PakCards, TheCardTellsWhatTheInspectorFoundInTheCartridge) {
    struct Case {
        const char* name;
        int answer;
        RecompLauncherCTpakInfo found;
        const char* picture;
        const char* title;
        const char* detail;
    };
    // Kinds 1, 2 and 4 select the red, blue and green picture, while kind 7 falls back to the
    // empty one but keeps its title. With answer 0 the found data is ignored, even though it says
    // kind 2. An empty title gives way to the ROM's file name, red.gb, and without an owner the
    // detail line reads "No save data".
    const Case cases[] = {
        {"failed", 0, info(2, "", "", ""), "empty cartridge", "red.gb", "No save data"},
        {"no owner", 1, info(1, "POKEMON RED", "", ""), "red cartridge", "POKEMON RED", "No save data"},
        {"owner only", 1, info(2, "POKEMON BLUE", "ASH", ""), "blue cartridge", "POKEMON BLUE", "ASH"},
        {"owner and id", 1, info(4, "", "ASH", "04217"), "green cartridge", "red.gb", "ASH  \xC2\xB7  ID 04217"},
        {"odd kind", 1, info(7, "T", "", ""), "empty cartridge", "T", "No save data"},
    };
    for (const Case& c : cases) {
        s_inspect.answer = c.answer;
        s_inspect.info = c.found;
        // The fake's answer has to be in place before this call, so that the model finds this
        // case's data whenever it asks.
        launcher_model_set_tpak_rom(m.get(), 0, "/carts/red.gb");
        frames();
        EXPECT_TRUE(shows(c.picture)) << c.name;
        EXPECT_TRUE(shows(c.title)) << c.name;
        EXPECT_TRUE(shows(c.detail)) << c.name;
        EXPECT_TRUE(shows("Change cartridge...")) << c.name;
        EXPECT_TRUE(shows("Remove")) << c.name;
        EXPECT_TRUE(shows("Default (runtime chooses)")) << c.name;
    }
}

TEST_F(PakCards, RemoveLeavesAnEmptyTransferPakInThePort) {
    s_inspect.info = info(1, "POKEMON RED", "ASH", "1");
    launcher_model_set_tpak_rom(m.get(), 0, "/carts/red.gb");
    launcher_model_set_tpak_save(m.get(), 0, "/saves/red.srm");
    frames();
    EXPECT_TRUE(shows("red.srm"));
    click("Remove");
    // An automatic port without a cartridge has no card, so Remove must leave the port set to
    // Transfer Pak, or the card would vanish along with the cartridge.
    EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 0));
    EXPECT_STREQ(m->settings.tpak_rom_path[0], "");
    // The save goes with the cartridge; if it stayed, the next cartridge put in this port would be
    // paired with it.
    EXPECT_STREQ(m->settings.tpak_save_path[0], "");
    EXPECT_TRUE(shows("PLAYER 1 - TRANSFER PAK"));
    EXPECT_TRUE(shows("Empty"));
    EXPECT_TRUE(shows("No cartridge"));
    EXPECT_TRUE(shows("empty cartridge"));
    EXPECT_TRUE(shows("Insert cartridge..."));
    EXPECT_FALSE(shows("Remove"));
    EXPECT_FALSE(shows("Battery save"));
}

TEST_F(PakCards, ThePickersHandTheirChoiceToTheModelAndACancelChangesNothing) {
    launcher_model_set_tpak_rom(m.get(), 0, "/carts/red.gb");
    click("Change cartridge...");
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Select Game Boy cartridge");
    EXPECT_EQ(ui::g_picker.patterns, (std::vector<std::string>{"*.gb", "*.gbc"}));
    // A null path is how the browser reports a cancel.
    ui::builtin_picker_finish(nullptr);
    EXPECT_STREQ(m->settings.tpak_rom_path[0], "/carts/red.gb");
    click("Change cartridge...");
    ui::builtin_picker_finish("/carts/blue.gb");
    EXPECT_STREQ(m->settings.tpak_rom_path[0], "/carts/blue.gb");
    click("Browse save...");
    EXPECT_STREQ(ui::g_picker.title, "Select battery save");
    EXPECT_EQ(ui::g_picker.patterns, (std::vector<std::string>{"*.srm"}));
    ui::builtin_picker_finish("/saves/blue.srm");
    // No frame is drawn between the answer and this check, so the model asks the inspector again
    // as soon as the save changes, not when the card is next drawn.
    EXPECT_EQ(s_inspect.save, "/saves/blue.srm");
    click("Use default");
    EXPECT_STREQ(m->settings.tpak_save_path[0], "");
    EXPECT_EQ(s_inspect.save, "");
}

TEST_F(PakCards, CardsShareARowWhileEachKeeps300Pixels) {
    m->player_count = 4;
    for (int port = 0; port < 4; ++port) launcher_model_set_tpak_rom(m.get(), port, "/carts/red.gb");
    struct Case {
        float width;
        int per_row;
    };
    // Before padding and gaps, 700 / 2 = 350 fits but 700 / 3 = 233 doesn't, and 1100 / 3 = 366
    // fits but 1100 / 4 = 275 doesn't. At 300 a single card takes the row.
    for (const Case c : {Case{700, 2}, Case{1100, 3}, Case{300, 1}}) {
        frames(c.width);
        const auto* first = h.item("PLAYER 1 - TRANSFER PAK");
        const auto* second = h.item("PLAYER 2 - TRANSFER PAK");
        // The card expected to open the second row, which is player per_row + 1: with 2 per row,
        // players 1 and 2 fill the first row and player 3 starts the next.
        const auto* next_row = h.item(c.per_row == 3 ? "PLAYER 4 - TRANSFER PAK"
                                                     : c.per_row == 2 ? "PLAYER 3 - TRANSFER PAK"
                                                                      : "PLAYER 2 - TRANSFER PAK");
        ASSERT_TRUE(first && second && next_row) << c.width;
        // Cards in one row share their top edge, so the tops must be equal exactly when more than
        // one card fits.
        EXPECT_EQ(second->rect.Min.y == first->rect.Min.y, c.per_row > 1) << c.width;
        EXPECT_FLOAT_EQ(next_row->rect.Min.x, first->rect.Min.x) << c.width;
        EXPECT_GT(next_row->rect.Min.y, first->rect.Max.y) << c.width;
    }
}

}  // namespace
