// The game card and the saves card in a headless frame: what the card shows for the loaded file,
// how much room the box art gets, the battery save imported and cleared through the model, and
// the memory-card cards; and the disc verdict of disc profiles.
// PATH names no desktop picker, so every pick goes to the built-in browser and ends by hand.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/dashboard/panel_game.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// The fixture owns the ImGui harness, the model and a scratch directory, but part of what the card
// reads is global: the theme pointer, the box art, the picker state and the environment. SetUp
// puts these in a known state. A test then changes the model or a global, draws with frames() and
// looks up the recorded items by their label.
class GameCard : public testing::Test {
protected:
    void SetUp() override {
        setenv("PATH", dir.path().c_str(), 1);
        // The theme belongs to the harness, a member of this fixture, so TearDown clears the
        // global pointer before the members are destroyed.
        g_th = &h.theme;
        g_boxart = LauncherTexture{};
        ui::g_native_picker_failed = false;
        ui::g_picker = ui::BuiltinPickerState{};
        m->subtitle = "USA";
        launcher_text_set(m->rom_file_name, "(none)");
    }
    void TearDown() override {
        restore("PATH", saved_path);
        g_th = nullptr;
        g_boxart = LauncherTexture{};
    }

    // Frames of the card in a window `width` wide and `visible` high, as the dashboard gives it.
    void frames(float visible = 700, float width = 600) {
        // ImGui carries some layout sizes over from the frame before, so the card is drawn three
        // times before its rectangles are read. The harness then holds the items of one frame, not
        // a sum over three; the exact mark counts of the disc tests depend on that.
        for (int i = 0; i < 3; ++i) {
            h.frame([&] {
                // The visible height goes in twice, here and as the window's own height, and the
                // two have to agree.
                g_game_visible_h = visible;
                // Position and size apply to the next Begin, so both calls must come before it.
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(width, visible));
                ImGui::Begin("dash", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_game_panel(m.get(), h.theme, true);
                ImGui::End();
            });
        }
    }
    // The first frames() records the label, so that there is an item to click; the callback draws
    // while the harness plays the mouse. A failed ASSERT leaves this helper but not the calling
    // test, which runs on.
    void click(const std::string& label) {
        frames();
        ASSERT_TRUE(h.click(label, [&] { frames(); })) << label;
    }
    // A missing item gives a negative size, so a comparison of sizes fails instead of
    // dereferencing null.
    ImVec2 size_of(const char* label) const {
        const auto* item = h.item(label);
        return item ? item->rect.GetSize() : ImVec2(-1, -1);
    }
    // The flag chooses between the file's own digest and a fixed literal. The model is given
    // pointers: expected_sha1 points at digest, which may itself point into sha1, so sha1 must not
    // change while this model is in use.
    void load_guest(bool expected) {
        rom = kvtest::guest("hello");
        sha1 = kvtest::file_sha1(rom);
        digest = expected ? sha1.c_str() : "0000000000000000000000000000000000000000";
        m->expected_sha1 = &digest;
        m->expected_sha1_count = 1;
        launcher_model_set_rom(m.get(), rom.c_str());
    }

    // An unset variable comes back as an empty string, just like an empty one, and restore() takes
    // an empty value to mean unset.
    static std::string saved(const char* name) { return getenv(name) ? getenv(name) : std::string(); }
    static void restore(const char* name, const std::string& value) {
        if (value.empty()) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }
    // These are initialised at construction, before SetUp replaces PATH, so they hold the values
    // from before the test.
    const std::string saved_path = saved("PATH");
    const std::string saved_display = saved("DISPLAY");
    kvtest::ScratchDir dir;
    ui_test::Harness h{false, ImVec2(1100, 800)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
    std::string rom, sha1;
    const char* digest = nullptr;
};

TEST_F(GameCard, TheVerdictLineSaysWhetherTheLoadedFileIsTheExpectedOne) {
    struct Case {
        bool load;
        bool expected;
        const char* line;
        const char* mark;
    };
    for (const Case c : {Case{false, false, "No ROM loaded", "cross"}, Case{true, false, "ROM not recognized", "cross"},
                         Case{true, true, "ROM verified", "check"}}) {
        // A new model keeps the file and digest of the case before from deciding this verdict. The
        // two fields that SetUp filled have to be filled again.
        m = model_test::gba_model();
        m->subtitle = "USA";
        launcher_text_set(m->rom_file_name, "(none)");
        if (c.load) load_guest(c.expected);
        frames();
        const auto* line = h.item(c.line);
        const auto* mark = h.item(c.mark);
        ASSERT_NE(line, nullptr) << c.line;
        ASSERT_NE(mark, nullptr) << c.line;
        EXPECT_FLOAT_EQ(line->rect.Min.y, mark->rect.Min.y) << c.line;
        // Mark, 6 px and text centred together in the card's content width.
        const auto* browse = h.item("Browse For ROM");
        ASSERT_NE(browse, nullptr);
        // The Browse button fills the content width, so its edges serve as the card's margins: the
        // space left of the mark must equal the space right of the text, within a pixel.
        EXPECT_NEAR(mark->rect.Min.x - browse->rect.Min.x, browse->rect.Max.x - line->rect.Max.x, 1.0f) << c.line;
        EXPECT_FLOAT_EQ(line->rect.Min.x - mark->rect.Max.x, 6) << c.line;
        EXPECT_NE(h.item(c.load ? "hello.gba" : "(none)"), nullptr) << c.line;
    }
}

TEST_F(GameCard, AnEmptyRegionDropsItsRowAndTheFileRowStays) {
    for (const char* region : {"USA", ""}) {
        // Both rounds use the same model, so the second one shows that a row drawn earlier
        // disappears once the subtitle is empty.
        m->subtitle = region;
        frames();
        EXPECT_EQ(h.item("Region") != nullptr, *region != '\0') << region;
        EXPECT_NE(h.item("File"), nullptr) << region;
    }
}

TEST_F(GameCard, TheArtTakesWhatTheCardLeavesBetween96And368Pixels) {
    // The room for the art is the visible height less the padding above and below and less the
    // reserve of 282. A height of 2 * pad + 282 + 96 leaves exactly 96 pixels, the smallest room
    // in which something is drawn; one pixel less gives nothing, with or without box art.
    const float pad = ImGui::GetStyle().WindowPadding.y;
    const float reserve = 198 + 84;  // the card, and the notice and button of the built-in browser
    struct Case {
        float visible;
        LauncherTexture art;
        const char* drawn;
        ImVec2 size;
    };
    const LauncherTexture portrait{1, 200, 300};
    // Ten times as wide as it is high, this picture meets the card's width long before the height
    // limit.
    const LauncherTexture wide{1, 1000, 100};
    // The card has to be drawn once before its content width can be read; with no recorded button
    // size_of() would give -1.
    frames(1200);
    const float avail = size_of("Browse For ROM").x;  // the card's content width
    // The sizes come from fitting the picture into the room without distortion. The 200 by 300
    // portrait in 150 pixels is halved to 100 by 150; in the 1200 pixel window the room is capped
    // at 368, which gives 245.33 by 368. The wide picture ends up less than 60 pixels high, so the
    // minimum of 96 applies to the room and not to the picture. The cartridge is 0.72 times as
    // wide as high, here 69.12 by 96.
    const Case cases[] = {
        {2 * pad + reserve + 95, LauncherTexture{}, nullptr, {}},
        {2 * pad + reserve + 95, portrait, nullptr, {}},
        {2 * pad + reserve + 96, LauncherTexture{}, "cartridge", {0.72f * 96, 96}},
        {2 * pad + reserve + 150, portrait, "boxart", {100, 150}},
        {1200, portrait, "boxart", {368 * 2.0f / 3, 368}},
        {1200, wide, "boxart", {avail, avail / 10}},
    };
    for (const Case& c : cases) {
        // A default texture means that there is no box art, and the cartridge takes its place if
        // the room allows.
        g_boxart = c.art;
        frames(c.visible);
        if (!c.drawn) {
            EXPECT_EQ(h.item("boxart"), nullptr) << c.visible;
            EXPECT_EQ(h.item("cartridge"), nullptr) << c.visible;
            continue;
        }
        const ImVec2 size = size_of(c.drawn);
        EXPECT_NEAR(size.x, c.size.x, 0.01f) << c.visible << " " << c.drawn;
        EXPECT_NEAR(size.y, c.size.y, 0.01f) << c.visible << " " << c.drawn;
    }
}

TEST_F(GameCard, TheBuiltInBrowseShowsOnlyWithoutAWorkingDesktopPicker) {
    kvtest::ScratchDir bin;
    bin.write("zenity", "#!/bin/sh\nexit 1\n");
    // The script has to count as a program on PATH, so its execute bit is set explicitly. The
    // check comes before DISPLAY is changed, so a failure here leaves nothing more to restore than
    // TearDown does.
    ASSERT_EQ(chmod(bin.file("zenity").c_str(), 0755), 0);
    struct Case {
        const char* path;
        bool failed;
        const char* notice;
    };
    const std::string none = dir.path();
    setenv("DISPLAY", ":62", 1);  // the desktop pickers need one; nothing here opens them
    // The first two cases share a PATH and differ in the failure flag alone: a picker that is
    // present but marked as failed counts as unusable and gets its own notice. In the third case
    // none is found. A null notice means that the built-in button must be absent.
    for (const Case c : {Case{bin.path().c_str(), false, nullptr},
                         Case{bin.path().c_str(), true, "The desktop file picker could not run."},
                         Case{none.c_str(), false, "No desktop file picker (zenity/kdialog) found."}}) {
        setenv("PATH", c.path, 1);
        ui::g_native_picker_failed = c.failed;
        frames();
        EXPECT_NE(h.item("Browse For ROM"), nullptr);
        EXPECT_EQ(h.item("Browse For ROM (built-in)") != nullptr, c.notice != nullptr) << c.path;
        if (c.notice) {
            EXPECT_NE(h.item(c.notice), nullptr) << c.notice;
        }
    }
    ui::g_native_picker_failed = false;
    // TearDown restores PATH but not DISPLAY, so the test that changes it puts it back.
    restore("DISPLAY", saved_display);
}

// builtin_picker_finish() plays the end of the user's choice: null is a cancel, a path is a chosen
// file. The loaded path has to survive the first and follow the second.
TEST_F(GameCard, TheBuiltInBrowseLoadsTheChosenFileAndACancelKeepsTheOldOne) {
    load_guest(true);
    click("Browse For ROM (built-in)");
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Select ROM");
    EXPECT_EQ(ui::g_picker.patterns.size(), size_t(kSystemProfileGba.file_pattern_count));
    ui::builtin_picker_finish(nullptr);
    EXPECT_EQ(std::string(m->media_path), rom);
    // The expected digest is still that of the guest loaded at the start, so this file loads but
    // is reported as not recognized.
    const std::string other = dir.write("other.gba", std::string(192, '\0'));
    click("Browse For ROM (built-in)");
    ui::builtin_picker_finish(other.c_str());
    EXPECT_EQ(std::string(m->media_path), other);
    frames();
    EXPECT_NE(h.item("ROM not recognized"), nullptr);
    EXPECT_NE(h.item("other.gba"), nullptr);
}

// The battery-save row at the card's foot, for the save file as it is on disk.
class SaveRow : public GameCard {
protected:
    // The path is set but no file is written, so a test starts without a save. The model is handed
    // the string's own buffer, so save must not be reassigned while the model uses it.
    void SetUp() override {
        GameCard::SetUp();
        save = dir.file("thornvale.sav");
        m->sram_offered = 1;
        m->sram_path = save.c_str();
    }
    // ASSERT cannot be used in a function that returns a value, so a missing button is reported by
    // the EXPECT and then counts as disabled.
    bool clear_enabled() const {
        const auto* clear = h.item("Clear");
        EXPECT_NE(clear, nullptr);
        return clear && clear->enabled;
    }
    std::string save;
};

TEST_F(SaveRow, TheRowShowsTheSaveFileAsItIsOnDisk) {
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        const char* shown;
        bool clear;
    };
    // An empty file still counts as a save: its existence, not its size, brings up the name and
    // enables Clear.
    for (const Case c : {Case{"none", nullptr, "no save yet", false}, Case{"empty", "", "thornvale.sav", true},
                         Case{"saved", "data", "thornvale.sav", true}}) {
        // The file of the case before must go first, or the row would still show it. If there is
        // none, the failure of remove() does not matter.
        std::remove(save.c_str());
        if (c.bytes) dir.write("thornvale.sav", c.bytes);
        frames();
        EXPECT_NE(h.item("Save"), nullptr) << c.name;
        EXPECT_NE(h.item(c.shown), nullptr) << c.name;
        EXPECT_NE(h.item("Import"), nullptr) << c.name;
        EXPECT_EQ(clear_enabled(), c.clear) << c.name;
    }
}

TEST_F(SaveRow, ANameThatDoesNotFitIsCutAtTheEnd) {
    const std::string name = "a_rather_long_battery_save_file_name_for_this_game.sav";
    const std::string path = dir.write(name, "data");
    m->sram_path = path.c_str();
    frames();
    bool cut = false;
    // The ellipsis takes three bytes in UTF-8, so a cut label is known by its last three bytes,
    // and the size test passes over a label that is the ellipsis alone. What stands before it must
    // be the beginning of the file name, and the text must end before the Import button.
    for (const auto& it : h.items) {
        if (it.label.size() > 3 && it.label.compare(it.label.size() - 3, 3, "\xE2\x80\xA6") == 0) {
            cut = true;
            EXPECT_EQ(name.compare(0, it.label.size() - 3, it.label, 0, it.label.size() - 3), 0) << it.label;
            EXPECT_LE(it.rect.Max.x, h.item("Import")->rect.Min.x) << it.label;
        }
    }
    // Without this flag the test would also pass when no label had been cut, since the loop would
    // then check nothing.
    EXPECT_TRUE(cut);
    // Five pixels left for the name between its column at 76 and the buttons: "…" alone.
    const float margins = 600 - size_of("Browse For ROM").x;
    // The content is 76 + 5 + 16 + 168 + 8 = 273 pixels wide. Less the 76 before the name's column
    // and the 192 for the buttons and their spacing, 5 remain for the name.
    frames(700, margins + 76 + 5 + 16 + 168 + 8);
    EXPECT_NE(h.item("\xE2\x80\xA6"), nullptr);
}

TEST_F(SaveRow, ImportAndClearGoThroughTheModelAndKeepTheOldSave) {
    // Both saves have the same length and differ in content alone, so the comparisons below tell
    // which one lies in which file.
    const std::string old_save(32768, 'o');
    dir.write("thornvale.sav", old_save);
    const std::string incoming = dir.write("incoming.srm", std::string(32768, 'n'));
    click("Import");
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Import SRAM save");
    EXPECT_EQ(ui::g_picker.patterns, (std::vector<std::string>{"*.srm", "*.sav"}));
    ui::builtin_picker_finish(nullptr);  // cancelled: nothing changes
    EXPECT_EQ(dir.read("thornvale.sav"), old_save);
    // The cancel ended the first pick, so the browser has to be opened again before a file can be
    // chosen.
    click("Import");
    ui::builtin_picker_finish(incoming.c_str());
    EXPECT_EQ(dir.read("thornvale.sav"), std::string(32768, 'n'));
    EXPECT_EQ(dir.read("thornvale.sav.bak"), old_save);
    click("Clear");
    EXPECT_FALSE(dir.exists("thornvale.sav"));
    // Clear writes to the same backup name as the import did. It now holds the imported save and
    // the first one is gone: the backup reaches one step back.
    EXPECT_EQ(dir.read("thornvale.sav.bak"), std::string(32768, 'n'));
    frames();
    EXPECT_NE(h.item("no save yet"), nullptr);
    EXPECT_FALSE(clear_enabled());
}

TEST_F(SaveRow, TheSavesCardHoldsItsHeadingAndTheRow) {
    // The saves panel is drawn without the game panel, so the items found are its own. One frame
    // is enough, because the test asks whether they exist and not where they are.
    h.frame([&] {
        ImGui::Begin("dash", nullptr, ImGuiWindowFlags_NoDecoration);
        panel_save_draw(m.get(), h.theme);
        ImGui::End();
    });
    EXPECT_NE(h.item("SAVES"), nullptr);
    EXPECT_NE(h.item("no save yet"), nullptr);
    EXPECT_NE(h.item("save card"), nullptr);
}

// The memory-card cards of a profile whose saves live on cards.
class MemcardCards : public GameCard {
protected:
    // The profile is a copy, so a test can change it without touching the shared constant, and the
    // model points at the copy, so a save_count set later counts from the next drawing on. With no
    // inspector and both slots marked as inspected, the masks a test sets are the ones the cards
    // count.
    void SetUp() override {
        GameCard::SetUp();
        profile = kSystemProfileGba;
        profile.save_panel = 2;
        profile.memcard_inspector = nullptr;
        m->profile = &profile;
        m->memcard_inspected[0] = m->memcard_inspected[1] = 1;
    }
    void cards(float width) {
        for (int i = 0; i < 3; ++i) {
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(width, 600));
                // Begin uses the padding in force when it is called. Zero padding makes the panel
                // exactly as wide as the argument, and the pop right after Begin gives the content
                // its usual style back.
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
                ImGui::Begin("dash", nullptr, ImGuiWindowFlags_NoDecoration);
                ImGui::PopStyleVar();
                panel_save_draw(m.get(), h.theme);
                ImGui::End();
            });
        }
    }
    LauncherSystemProfile profile{};
};

TEST_F(MemcardCards, TheProfilesSlotCountGivesOneOrTwoCards) {
    struct Case {
        int count;
        int cards;
    };
    // A count of 1 gives one card, while 0 and 3 give two just as 2 does.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 2}, Case{3, 2}}) {
        profile.save_count = c.count;
        cards(900);
        EXPECT_EQ(h.item("mcp1") != nullptr, c.cards == 2) << c.count;
        ASSERT_NE(h.item("mcp0"), nullptr) << c.count;
        // A card keeps its 300 pixels although the panel of 900 would have room for wider ones.
        EXPECT_FLOAT_EQ(h.item("mcp0")->rect.GetWidth(), 300) << c.count;
    }
}

TEST_F(MemcardCards, APanelNarrowerThanACardGivesItsWholeWidthToOneCardARow) {
    profile.save_count = 2;
    // At 260 the panel is narrower than a card's usual 300, so the card shrinks to fit and the
    // second one goes below the first, at least 16 pixels apart.
    cards(260);
    const auto* first = h.item("mcp0");
    const auto* second = h.item("mcp1");
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(first->rect.GetWidth(), 260);
    EXPECT_FLOAT_EQ(second->rect.Min.x, first->rect.Min.x);
    EXPECT_GE(second->rect.Min.y, first->rect.Max.y + 16);
}

TEST_F(MemcardCards, TheCardNamesItsImageAndCountsAtMost15Blocks) {
    profile.save_count = 2;
    // A path that ends in a slash has no file name, so this slot falls back to its number, while
    // the other shows what follows the last slash. The empty path further down takes the same
    // fallback.
    launcher_text_set(m->settings.memcard_path[0], "/cards/");
    launcher_text_set(m->settings.memcard_path[1], "/cards/story.mcd");
    m->settings.memcard_enabled[0] = 1;
    // Sixteen bits are set here but fifteen are counted, hence 15 / 15. In the other mask bits 0
    // and 2 are set, hence 2 / 15.
    m->memcard_used_mask[0] = 0xFFFF;  // bit 15 is not a block
    m->memcard_used_mask[1] = 0x0005;
    cards(900);
    EXPECT_NE(h.item("Memory Card 1"), nullptr);
    EXPECT_NE(h.item("story.mcd"), nullptr);
    EXPECT_NE(h.item("15 / 15"), nullptr);
    EXPECT_NE(h.item("2 / 15"), nullptr);
    launcher_text_set(m->settings.memcard_path[1], "");
    cards(900);
    EXPECT_NE(h.item("Memory Card 2"), nullptr);
}

// The verdict block of a disc profile.
class DiscVerdict : public GameCard {
protected:
    // disc_media turns the card to the disc verdict, and the noun becomes part of the button text,
    // as in "Browse For Disc". With no disc_identify the identity a test writes is the one shown.
    void SetUp() override {
        GameCard::SetUp();
        profile = kSystemProfileGba;
        profile.disc_media = 1;
        profile.disc_identify = nullptr;
        m->profile = &profile;
        m->media_noun = "Disc";
    }
    // The label has to match as a whole; the comparison adds 0 or 1 for an item.
    int marks(const char* kind) const {
        int n = 0;
        for (const auto& it : h.items) n += it.label == kind;
        return n;
    }
    void load(int verdict) {
        m->media_chosen = 1;
        m->disc_identity.verdict = verdict;
    }
    LauncherSystemProfile profile{};
};

TEST_F(DiscVerdict, TheHeadlineFollowsTheVerdictAndAFailureIsAlwaysRed) {
    // This has to come before the table, which copies the theme's colours. The value differs from
    // the fixed red of a failure, so the two cannot be mistaken for each other.
    h.theme.warn = LauncherColor{0.9f, 0.8f, 0.1f, 1};
    struct Case {
        bool loaded;
        int verdict;
        const char* headline;
        const LauncherTexture* picture;
        LauncherColor colour;
    };
    // Whether a disc is loaded comes before the verdict: the first case has verdict 1 and still
    // reads as no disc. Verdicts 1 to 3 have their own headlines, while 0 and the unknown 9 share
    // one. The red of a failure is a literal here and does not come from the theme.
    const Case cases[] = {
        {false, 1, "No disc selected", &g_verdict_none, h.theme.text_dim},
        {true, 1, "Disc verified", &g_verdict_ok, h.theme.good},
        {true, 2, "Disc verified (warnings)", &g_verdict_warn, h.theme.warn},
        {true, 3, "Disc verification failed", &g_verdict_bad, LauncherColor{0.945f, 0.322f, 0.322f, 1}},
        {true, 0, "Disc not recognized", &g_verdict_none, h.theme.warn},
        {true, 9, "Disc not recognized", &g_verdict_none, h.theme.warn},
    };
    for (const Case& c : cases) {
        m->media_chosen = c.loaded;
        m->disc_identity.verdict = c.verdict;
        // The look is checked first as the function returns it and then as the card draws it.
        // Pictures are compared by address and the colour byte by byte, so a rounded colour would
        // fail.
        const VerdictLook look = verdict_look(m.get(), h.theme);
        EXPECT_STREQ(look.headline, c.headline);
        EXPECT_EQ(look.picture, c.picture) << c.headline;
        EXPECT_EQ(std::memcmp(&look.colour, &c.colour, sizeof c.colour), 0) << c.headline;
        frames();
        EXPECT_NE(h.item(c.headline), nullptr) << c.headline;
    }
}

TEST_F(DiscVerdict, TheChecklistMarksWhatTheDiscCheckFound) {
    struct Case {
        const char* name;
        void (*given)(LauncherModel&);
        int checks;
        int crosses;
    };
    // The ninth value of the identity decides the SBI line: 2 gives a check, 1 a cross and 0 no
    // line, which is why the count falls from 5 to 4 when none is needed. Without a disc there is
    // not even a mark at the headline.
    const Case cases[] = {
        {"no disc", [](LauncherModel&) {}, 0, 0},
        {"all found",
         [](LauncherModel& m) {
             m.media_chosen = 1;
             m.disc_identity = LauncherDiscIdentity{"SLUS-00001", "NTSC-U", 1, 1, 0, 0, "", "", 2, 0, ""};
         },
         5, 0},  // the headline's mark, serial, region, header, SBI
        {"unknown and missing",
         [](LauncherModel& m) {
             m.media_chosen = 1;
             m.disc_identity = LauncherDiscIdentity{"", "", 0, 0, 0, 0, "", "", 1, 0, ""};
         },
         0, 5},
        {"no SBI needed",
         [](LauncherModel& m) {
             m.media_chosen = 1;
             m.disc_identity = LauncherDiscIdentity{"SLUS-00001", "NTSC-U", 1, 1, 0, 0, "", "", 0, 0, ""};
         },
         4, 0},
        {"netplay tracks refused",
         [](LauncherModel& m) {
             m.media_chosen = 1;
             // With netplay on, the layout reason at the end of the identity is shown and adds the
             // one cross; the four checks are those of the case before.
             m.netplay_enabled = 1;
             m.disc_identity = LauncherDiscIdentity{"SLUS-00001", "NTSC-U", 1, 1, 3, 0, "", "", 0, 0, "odd layout"};
         },
         4, 1},
    };
    for (const Case& c : cases) {
        // A new model keeps the disc and the netplay flag of one case out of the next, but it also
        // loses what SetUp had set, so the profile and the noun are set again.
        m = model_test::gba_model();
        m->profile = &profile;
        m->media_noun = "Disc";
        c.given(*m);
        frames();
        EXPECT_EQ(marks("check"), c.checks) << c.name;
        EXPECT_EQ(marks("cross"), c.crosses) << c.name;
        EXPECT_EQ(h.item("odd layout") != nullptr, m->netplay_enabled != 0) << c.name;
        EXPECT_EQ(h.item("Region"), nullptr) << c.name;  // the checklist holds it; the facts only the file
        EXPECT_NE(h.item("File"), nullptr) << c.name;
    }
}

TEST_F(DiscVerdict, ASetOfDiscsGetsASelectorAndTheDiscNumberInBrowse) {
    // The model is given a pointer to this table, and static storage keeps it valid for as long as
    // the model exists.
    static const RecompLauncherCDisc discs[] = {{1, "Disc 1", ""}, {2, "Disc 2", ""}};
    for (const int count : {1, 2}) {
        m->disc_list = discs;
        m->disc_count = count;
        // The selection counts from 0: with two discs index 1 is the second, and the button reads
        // "Browse For Disc 2". A single disc gets neither selector nor number.
        m->disc_selected = count - 1;
        frames();
        EXPECT_EQ(h.item("##disc_selection") != nullptr, count == 2) << count;
        EXPECT_NE(h.item(count == 2 ? "Browse For Disc 2" : "Browse For Disc"), nullptr) << count;
    }
}

}  // namespace
