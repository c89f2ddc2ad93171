// The shader presets: labels, the scan of assets/shaders beside the test program, matching a
// stored path back to a preset, its stored form, and the row in the display card.
#include "launcher/ui/settings/shader_presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model_settings.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/launcher_assets.h"
#include "ui_harness.h"

namespace fs = std::filesystem;
using namespace kelvarune::launcher;

namespace {

// A label is the relative path without its extension, with slashes, dashes and underscores turned
// into spaces and the first letter of each word raised. The other letters stay as they are, so xBR
// becomes XBR. The folder name is kept even when the file name repeats it, and two different paths
// can share one label: crt-a.glslp and crt/a.glslp both give Crt A.
TEST(ShaderPresets, Labels) {
    const std::pair<const char*, const char*> cases[] = {
        {"crt/crt-royale.glslp", "Crt Crt Royale"},
        {"crt-a.glslp", "Crt A"},
        {"crt/a.glslp", "Crt A"},
        {"scale_hq/xBR.glsl", "Scale Hq XBR"},
        {"plain.glsl", "Plain"},
    };
    for (const auto& [relative, label] : cases) EXPECT_EQ(shader_preset_label(relative), label) << relative;
}

// Files under the preset folder beside the test program, removed again afterwards. Every test
// that uses them is one test process: ctest runs a program's tests side by side, and they would
// share the one folder.
class PresetFolder : public testing::Test {
protected:
    // Four of the eight files are presets: crt/a.glslp, crt-a.glslp, SHADER.GLSLP and
    // lcd/grid.glsl. The others must be skipped, for a longer extension, a folder starting with an
    // underscore, a name starting with a dot, or a foreign extension. scan() expects exactly those
    // four.
    void SetUp() override {
        // Files left by a run that ended before TearDown would otherwise show up in the scan.
        fs::remove_all(root_);
        for (const char* name : {"crt/a.glslp", "crt-a.glslp", "SHADER.GLSLP", "lcd/grid.glsl", "x.glslpx",
                                 "_shared/base.glsl", "crt/.hidden.glsl", "notes.txt"}) {
            // An ofstream does not create folders, so crt, lcd and _shared have to exist first.
            fs::create_directories((root_ / name).parent_path());
            std::ofstream(root_ / name) << "void main() {}\n";
        }
    }
    void TearDown() override {
        fs::remove_all(root_);
        // The list is a global that outlives the fixture, so its entries would still name the
        // deleted files.
        g_shader_presets.clear();
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& p : g_shader_presets) out.push_back(p.label);
        return out;
    }
    std::string preset(const char* name) const { return (root_ / name).generic_string(); }

    fs::path root_ = fs::path(asset("assets/shaders"));
};

// The steps of one test, which share the folder, the model m and the harness h. choosing() and
// custom_row() both write the model's shader path, and scan() deletes the folder that matching()
// and choosing() rely on, so the order of the calls matters.
class ShaderRow : public PresetFolder {
protected:
    void matching() {
        const std::string grid = preset("lcd/grid.glsl");
        // The same file as seen from the working directory, a different spelling from the one
        // relative to the program.
        const std::string from_cwd = fs::path(grid).lexically_relative(fs::current_path()).generic_string();
        const struct {
            const char* stored;
            bool matches;
        } cases[] = {
            {grid.c_str(), true},
            {from_cwd.c_str(), true},
            {"assets/shaders/lcd/grid.glsl", true},  // beside the program
            {"assets/shaders/lcd/missing.glsl", false},
            {"", false},
            {nullptr, false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(shader_path_matches(grid, c.stored), c.matches) << (c.stored ? c.stored : "null");
    }

    // The stored form depends on the model's system label: the fixture's model gets a path
    // relative to the working directory, the SUPER NINTENDO one a path starting at assets/shaders.
    // The local m hides the member, so the changed label does not reach the later steps.
    void stored_form() {
        auto m = model_test::gba_model();
        const std::string grid = preset("lcd/grid.glsl");
        EXPECT_EQ(shader_stored_form(m.get(), grid), fs::path(grid).lexically_relative(fs::current_path()).generic_string());
        m->system_label = "SUPER NINTENDO";
        EXPECT_EQ(shader_stored_form(m.get(), grid), "assets/shaders/lcd/grid.glsl");
    }

    void choosing() {
        m->shader_offered = 1;
        click("##shader_preset");
        EXPECT_NE(h.item("None"), nullptr);
        EXPECT_EQ(h.item("Custom"), nullptr);
        click("Lcd Grid");
        EXPECT_TRUE(shader_path_matches(preset("lcd/grid.glsl"), m->settings.shader_path)) << m->settings.shader_path;
        // Choosing a preset also switches the output method, not just the path.
        EXPECT_EQ(m->settings.output_method, 2);
        click("Clear");
        EXPECT_STREQ(m->settings.shader_path, "");
    }

    void custom_row() {
        m->shader_offered = 1;
        // No preset matches this path, which is what brings up the Custom entry. It is disabled
        // because it only reports the stored path and cannot be chosen.
        std::strcpy(m->settings.shader_path, "/elsewhere/mine.glsl");
        click("##shader_preset");
        const auto* custom = h.item("Custom");
        ASSERT_NE(custom, nullptr);
        EXPECT_FALSE(custom->enabled);
    }

    void scan() {
        refresh_shader_presets();
        // The upper-case extension is accepted. Both Crt A entries stay, since equal labels do not
        // make equal presets.
        EXPECT_EQ(labels(), (std::vector<std::string>{"Crt A", "Crt A", "Lcd Grid", "SHADER"}));
        for (const auto& p : g_shader_presets) EXPECT_EQ(p.path.find('\\'), std::string::npos) << p.path;
        fs::remove_all(root_);
        // The second scan has to replace the list from the first one, not add to it.
        refresh_shader_presets();
        EXPECT_TRUE(g_shader_presets.empty()) << "a missing folder gives an empty list";
    }

    void draw() {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_shader_row(m.get(), h.theme);
            ImGui::End();
        });
    }
    void click(const std::string& label) {
        // Harness::click looks the label up among the items of the last frame, so the row is drawn
        // once before it. A failed assertion here leaves only click(), and the calling step
        // carries on.
        draw();
        ASSERT_TRUE(h.click(label, [&] { draw(); })) << label;
    }
    ui_test::Harness h;
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
};

TEST_F(ShaderRow, TheFolderIsScannedMatchedAndChosenFrom) {
    matching();
    stored_form();
    choosing();
    custom_row();
    scan();  // last: it removes the folder
}

TEST(ShaderRowOffer, NothingIsDrawnWithoutTheOffer) {
    ui_test::Harness h;
    auto m = model_test::gba_model();
    h.frame([&] {
        ImGui::Begin("settings");
        draw_shader_row(m.get(), h.theme);
        // A null model is accepted and draws nothing, like a model without the offer.
        draw_shader_row(nullptr, h.theme);
        ImGui::End();
    });
    EXPECT_TRUE(h.items.empty());
}

}  // namespace
