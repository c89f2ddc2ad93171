#pragma once
// A mods screen drawn in the headless harness over the fake provider, with no desktop picker on
// PATH so that every pick goes to the built-in browser, whose request a test can answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/ui_harness.h"
#include "launcher/ui/mods/fake_mods.h"
#include "launcher/ui/pickers/file_browser.h"
#include "support/files/scratch_dir.h"

namespace mods_test {

class ModsScreen : public testing::Test {
protected:
    using Draw = std::function<void(LauncherModel*, const LauncherTheme&)>;

    void SetUp() override {
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", bin_.path().c_str(), 1);
        m->mod_provider = &provider;
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        kelvarune::launcher::ui::g_picker = kelvarune::launcher::ui::BuiltinPickerState{};
    }

    // The provider as the fake stands now (its texts may change between frames).
    void refresh() { provider = fake.table(); }
    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) {
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
                ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
                draw(m.get(), h.theme);
                ImGui::End();
            });
        }
    }
    bool click(const std::string& label) {
        frames();
        return h.click(label, [&] { frames(1); });
    }
    bool drawn(const std::string& label) const { return h.item(label) != nullptr; }
    // The built-in browser's answer to the open request: a path, or null for cancel.
    void answer_pick(const char* path) {
        ASSERT_TRUE(kelvarune::launcher::ui::g_picker.open);
        kelvarune::launcher::ui::builtin_picker_finish(path);
    }

    ui_test::Harness h{false, ImVec2(1280, 960)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
    FakeMods fake;
    RecompLauncherCModProvider provider = fake.table();
    Draw draw;

private:
    kvtest::ScratchDir bin_;
    std::string saved_path_;
};

}  // namespace mods_test
