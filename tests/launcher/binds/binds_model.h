#pragma once
// A launcher model on one system profile with its bind files in a scratch folder, and its label
// rows read back as texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/bind_paths.h"
#include "launcher/binds/launcher_binds.h"
#include "support/files/scratch_dir.h"

namespace binds_test {

// A connected pad as the launcher's poll reports it.
inline LauncherPadState connected_pad(int id, const char* name, const char* guid) {
    LauncherPadState p{};
    p.instance_id = id;
    std::strcpy(p.name, name);
    std::strcpy(p.guid, guid);
    return p;
}

class BindsModel : public testing::Test {
protected:
    BindsModel() : model(std::make_unique<LauncherModel>()) {}
    ~BindsModel() override {
        g_launcher_config_path.clear();
        g_launcher_keybinds_path.clear();
    }
    // Every label marked so that a row nobody writes shows.
    void mark_rows() {
        for (auto& block : model->bind_labels) {
            for (auto& row : block) std::strcpy(row, "-");
        }
        for (auto& row : model->camera_labels) std::strcpy(row, "-");
    }
    void load(const LauncherSystemProfile* profile, const char* bind_file) {
        model->profile = profile;
        mark_rows();
        launcher_binds_load(model.get(), dir.file("config.ini").c_str(),
                            bind_file ? dir.file(bind_file).c_str() : nullptr);
    }
    std::string key(int player, int row) const { return label(kLauncherKeyLabels, player, row); }
    std::string alt(int player, int row) const { return label(kLauncherAltKeyLabels, player, row); }
    std::string pad(int player, int row) const { return label(kLauncherPadLabels, player, row); }
    std::string label(int table, int player, int row) const {
        return model->bind_labels[launcher_bind_block(table, player - 1)][row];
    }
    std::vector<std::string> keys(int player, int rows) const {
        std::vector<std::string> out;
        for (int r = 0; r < rows; ++r) out.push_back(key(player, r));
        return out;
    }
    void give_pad(int player, const char* guid, const char* name = "Pad") {
        model->settings.player_source[player - 1] = 2;
        std::strcpy(model->settings.pad_guid[player - 1], guid);
        std::strcpy(model->pad_name[player - 1], name);
    }
    std::unique_ptr<LauncherModel> model;
    kvtest::ScratchDir dir;
};

}  // namespace binds_test
