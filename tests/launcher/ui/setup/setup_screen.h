#pragma once
// The setup screens' fixture: a headless frame around one screen, clicks and hovers through the
// harness, and a PATH that names no desktop picker, so every pick opens the built-in browser and
// the test ends it by hand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/pickers/file_browser.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/ui_harness.h"
#include "support/files/scratch_dir.h"

namespace setup_test {

class SetupScreen : public testing::Test {
protected:
    void SetUp() override {
        if (const char* path = getenv("PATH")) saved_path_ = path;
        setenv("PATH", dir.path().c_str(), 1);
        kelvarune::launcher::g_th = &h.theme;
        m->host_persists_media = 1;  // BIOS and media choices write no sidecars beside the test
        kelvarune::launcher::ui::g_native_picker_failed = false;
        kelvarune::launcher::ui::g_picker = kelvarune::launcher::ui::BuiltinPickerState{};
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        kelvarune::launcher::g_th = nullptr;
        kelvarune::launcher::ui::g_picker = kelvarune::launcher::ui::BuiltinPickerState{};
    }

    // `count` frames of the screen inside a full-size host window, as the launcher draws it.
    void frames(int count = 3) {
        for (int i = 0; i < count; ++i) {
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
                ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
                draw();
                ImGui::End();
            });
        }
    }
    // Models a test builds afresh keep its files out of the working folder too.
    void fresh_model() {
        m = model_test::gba_model();
        m->host_persists_media = 1;
    }
    void click(const std::string& label) {
        frames();
        ASSERT_TRUE(h.click(label, [&] { frames(); })) << label;
    }
    // The pointer rests on `label` past the tooltip delay; the last frame holds what it shows.
    void hover(const std::string& label) {
        frames();
        const auto* it = h.item(label);
        ASSERT_NE(it, nullptr) << label;
        ImGui::GetIO().MousePos = it->rect.GetCenter();
        frames(40);
    }
    bool shown(const std::string& label) const { return h.item(label) != nullptr; }
    bool enabled(const std::string& label) const {
        const auto* it = h.item(label);
        return it && it->enabled;
    }

    std::function<void()> draw;
    kvtest::ScratchDir dir;
    ui_test::Harness h{false, ImVec2(1100, 800)};
    std::unique_ptr<LauncherModel> m = model_test::gba_model();

private:
    std::string saved_path_;
};

}  // namespace setup_test
