// The ROM patch card: drawn only where patching is offered, the model's refusal to patch without
// a file, Browse and Clear reaching the model, and a long path keeping its file name in view.
#include <string>

#include "launcher/launcher_text.h"
#include "launcher/ui/setup/rom_patch_row.h"
#include "setup_screen.h"

namespace {

using namespace kelvarune::launcher;

class RomPatchRow : public setup_test::SetupScreen {
protected:
    // Patching is offered by default here, so only the test for the hidden card has to turn it
    // off.
    RomPatchRow() {
        m->rom_patch_offered = 1;
        draw = [this] { draw_rom_patch(m.get(), h.theme); };
    }
};

TEST_F(RomPatchRow, NothingIsDrawnWhereNoPatchingIsOffered) {
    m->rom_patch_offered = 0;
    // A stored patch path must not bring the card back: the offered flag alone decides.
    launcher_text_set(m->settings.rom_patch_path, "/patches/hack.bps");
    frames();
    EXPECT_TRUE(h.items.empty());
    // A null model is accepted too and draws nothing.
    draw = [this] { draw_rom_patch(nullptr, h.theme); };
    frames();
    EXPECT_TRUE(h.items.empty());
}

TEST_F(RomPatchRow, TickingWithoutAPatchFileLeavesItOffAndSaysWhy) {
    click("Enable ROM patch");
    frames();
    // The model refuses the tick, so the setting stays 0 and the reason appears on the card.
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_TRUE(shown("Select a patch file first."));
    EXPECT_TRUE(shown("No patch selected"));
    EXPECT_FALSE(enabled("Clear"));
}

TEST_F(RomPatchRow, BrowseStoresTheChosenPatchAndClearForgetsIt) {
    click("Browse...");
    ASSERT_TRUE(ui::g_picker.open);
    EXPECT_STREQ(ui::g_picker.title, "Select ROM patch");
    EXPECT_EQ(ui::g_picker.patterns, (std::vector<std::string>{"*.ips", "*.ips32", "*.bps"}));
    EXPECT_EQ(ui::g_picker.filter_label, "ROM patches");
    ui::builtin_picker_finish(nullptr);  // a cancel changes nothing
    EXPECT_STREQ(m->settings.rom_patch_path, "");

    click("Browse...");
    ui::builtin_picker_finish("/patches/hack.bps");
    EXPECT_STREQ(m->settings.rom_patch_path, "/patches/hack.bps");
    // Choosing a file also turns the patch on, so the next click on the check box turns it off.
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);
    click("Enable ROM patch");
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    click("Clear");
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    frames();
    EXPECT_FALSE(enabled("Clear"));
}

TEST_F(RomPatchRow, ALongPathShowsItsRightHandEndAndTheWholePathOnHover) {
    const std::string path = "/home/player/" + std::string(300, 'd') + "/translation-v2.ips";
    launcher_text_set(m->settings.rom_patch_path, path.c_str());
    m->rom_patch_note = "Patches come from the community.";
    frames();
    const RecordedItem* shown_path = nullptr;
    for (const auto& it : h.items) {
        const std::string end = "translation-v2.ips";
        // The length test comes first because the subtraction is unsigned and would wrap for a
        // label shorter than the ending. It also passes over an item that holds nothing but the
        // file name.
        if (it.label.size() > end.size() && it.label.compare(it.label.size() - end.size(), end.size(), end) == 0) {
            shown_path = &it;
        }
    }
    ASSERT_NE(shown_path, nullptr);
    // Searching backwards from position 0 can match only at the start, so 0 means the label begins
    // with the ellipsis and the cut was made on the left.
    EXPECT_EQ(shown_path->label.rfind("\xE2\x80\xA6", 0), 0u) << shown_path->label;
    const auto* card = h.item("##rom_patch");
    ASSERT_NE(card, nullptr);
    EXPECT_LE(shown_path->rect.Max.x, card->rect.Max.x);
    EXPECT_FLOAT_EQ(card->rect.GetHeight(), 170);
    EXPECT_TRUE(shown("Patches come from the community."));
    // The whole path must be absent before the hover, or finding it afterwards would prove nothing
    // about the tooltip.
    EXPECT_FALSE(shown(path));
    hover(shown_path->label);
    EXPECT_TRUE(shown(path));
}

TEST_F(RomPatchRow, BrowseAndClearEndTheCheckBoxLine) {
    frames();
    const auto* box = h.item("Enable ROM patch");
    const auto* browse = h.item("Browse...");
    const auto* clear = h.item("Clear");
    const auto* card = h.item("##rom_patch");
    // All four items are checked before any rectangle is read, since a missing one is null.
    ASSERT_TRUE(box && browse && clear && card);
    EXPECT_FLOAT_EQ(browse->rect.GetWidth(), 95);
    EXPECT_FLOAT_EQ(clear->rect.GetWidth(), 70);
    EXPECT_FLOAT_EQ(clear->rect.Min.x - browse->rect.Max.x, 8);
    EXPECT_FLOAT_EQ(browse->rect.Min.y, box->rect.Min.y);
    // The buttons are set from the right: Clear ends at the card's inner edge, and Browse starts
    // 95 + 8 + 70 = 173 units before that edge.
    EXPECT_NEAR(card->rect.Max.x - ImGui::GetStyle().WindowPadding.x, clear->rect.Max.x, 1.0f);
}

}  // namespace
