/*
 * Chooses the launcher's cards and lays them out. A fixed registry pairs each card's name with a
 * draw function and an optional availability test, and find_composed yields a card only when the
 * profile's list names it and that test passes. The dashboard picks one of three layouts by its
 * width and by whether there is a save card; the settings view places video and audio first and
 * the remaining cards after them. The layouts pass sizing hints to the cards through the g_
 * variables, so a hint has to be set before the card is drawn.
 */
#include "launcher/ui/launcher_panels.h"

#include <cstdio>
#include <cstring>

#include "launcher/binds/bind_rows.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {

float g_game_visible_h = 0;
bool g_game_fill_h = false;
bool g_save_fill_h = false;
bool g_settings_two_col = false;

namespace {

constexpr int kBatterySave = 1;
constexpr int kSavePanelAlways = 2;
constexpr float kDashLeftWidth = 400;
constexpr float kMinColumnHeight = 80;
constexpr float kMinControllerHeight = 100;
constexpr float kSaveReserve = 300;
constexpr int kTallPlayers = 3;
constexpr float kComboWidth = 150;
constexpr float kFixedCardHeight = 240;
// Only measured, never drawn: draw_settings uses its width to decide whether two columns fit.
constexpr char kWidestSetting[] = "Affine background smoothing";
const ImVec4 kClear(0, 0, 0, 0);

bool avail_identity(const LauncherModel* m) { return m->identity_offered; }

// A save_panel of 2 shows the card regardless, 1 only while the model offers SRAM; another value,
// or no profile, hides it.
bool avail_save(const LauncherModel* m) {
    if (!m->profile) return false;
    return m->profile->save_panel == kSavePanelAlways || (m->profile->save_panel == kBatterySave && m->sram_offered);
}

// The offer alone is not enough: at least one port must have it enabled. With no pak ports the
// loop does not run and the card stays hidden.
bool avail_tpak(const LauncherModel* m) {
    if (!m->tpak_offered) return false;
    for (int port = 0; port < launcher_model_pak_ports(m); ++port) {
        if (launcher_model_tpak_enabled(m, port)) return true;
    }
    return false;
}

bool avail_input(const LauncherModel* m) {
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
           launcher_model_virtual_stylus_available(m);
}

bool avail_system(const LauncherModel* m) { return launcher_model_bios_applies(m); }

bool avail_solar(const LauncherModel* m) { return m->solar_offered; }

// Row order does not decide drawing order here: the dashboard's order is fixed in its layouts and
// the settings stack follows the profile's list. launcher_panel_find stops at the null name, so
// new rows belong above the last one.
constexpr LauncherPanel kPanelRegistry[] = {
    {"game", kPanelDashboard, kPanelLead, nullptr, panel_game_draw},
    {"controller", kPanelDashboard, kPanelStacked, nullptr, panel_controller_draw},
    {"identity", kPanelDashboard, kPanelStacked, avail_identity, panel_identity_draw},
    {"save", kPanelDashboard, kPanelClosing, avail_save, panel_save_draw},
    {"tpak", kPanelDashboard, kPanelStacked, avail_tpak, panel_tpak_draw},
    {"video", kPanelSettings, kPanelLead, nullptr, panel_video_draw},
    {"audio", kPanelSettings, kPanelStacked, nullptr, panel_audio_draw},
    {"input", kPanelSettings, kPanelStacked, avail_input, panel_input_draw},
    {"system", kPanelSettings, kPanelStacked, avail_system, panel_system_draw},
    {"solar", kPanelSettings, kPanelStacked, avail_solar, panel_solar_draw},
    {"hotkeys", kPanelSettings, kPanelClosing, nullptr, panel_hotkeys_draw},
    {"controller_config", kPanelControllerView, kPanelClosing, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// A null list names nothing. An empty entry is passed over without ending the list; only a null
// pointer ends it.
bool listed(const char* const* list, const char* name) {
    for (; list && *list; ++list) {
        if (**list && std::strcmp(*list, name) == 0) return true;
    }
    return false;
}

void draw(const LauncherPanel* panel, LauncherModel* m, const LauncherTheme& t) { panel->draw(m, t); }

void spacer(float gap) { ImGui::Dummy(ImVec2(0, gap)); }

// The cards under the controller card, each after a spacer.
void draw_below(const LauncherPanel* const* cards, int count, LauncherModel* m, const LauncherTheme& t) {
    for (int i = 0; i < count; ++i) {
        // A card that is not shown leaves no gap either.
        if (!cards[i]) continue;
        spacer(t.space_md);
        draw(cards[i], m, t);
    }
}

struct Dashboard {
    const LauncherPanel* game;
    const LauncherPanel* controller;
    const LauncherPanel* save;
    const LauncherPanel* tpak;
    const LauncherPanel* identity;
};

// Up to two players, the right column grows with its content and the save card simply comes last.
// From three players on, the column takes the remaining height, and the controller card gets a
// bounded child of its own so that the cards below keep some room.
void dashboard_with_save(const Dashboard& d, LauncherModel* m, const LauncherTheme& t) {
    const float gap = t.space_md;
    const float h = ImGui::GetContentRegionAvail().y;
    const int players = launcher_model_visible_player_count(m);
    if (d.game) {
        g_game_fill_h = false;
        begin_child_fit("dash_l", kDashLeftWidth);
        draw(d.game, m, t);
        end_child_fit();
        if (!d.controller) return;
        ImGui::SameLine(0, gap);
    } else if (!d.controller) {
        return;
    }
    const LauncherPanel* extras[] = {d.tpak, d.identity};
    if (players < kTallPlayers) {
        begin_child_fit("dash_r", 0);
        draw(d.controller, m, t);
        const LauncherPanel* rest[] = {d.tpak, d.identity, d.save};
        draw_below(rest, 3, m, t);
        end_child_fit();
        return;
    }
    ImGui::BeginChild("dash_r", ImVec2(0, ImMax(kMinColumnHeight, h)), false, ImGuiWindowFlags_NoScrollbar);
    // Leaves 300 for everything beneath the controller card. With 900 available and a gap of 10
    // the card gets 590; with 380 the sum gives 70 and the minimum of 100 applies.
    const float ctrl_h = ImMax(kMinControllerHeight, ImGui::GetContentRegionAvail().y - kSaveReserve - gap);
    ImGui::BeginChild("dash_ctrl", ImVec2(0, ctrl_h));
    draw(d.controller, m, t);
    ImGui::EndChild();
    draw_below(extras, 2, m, t);
    spacer(gap);
    // No other layout writes this flag, so it is cleared straight after the draw. Left set, it
    // would still tell a save card drawn later in another layout to fill its space.
    g_save_fill_h = true;
    draw(d.save, m, t);
    g_save_fill_h = false;
    ImGui::EndChild();
}

void dashboard_without_save(const Dashboard& d, LauncherModel* m, const LauncherTheme& t) {
    if (d.game) {
        // Not reset afterwards, because the other layouts set the flag themselves before they draw
        // the game card.
        g_game_fill_h = true;
        ImGui::BeginChild("dash_l", ImVec2(kDashLeftWidth, 0));
        draw(d.game, m, t);
        ImGui::EndChild();
    }
    if (!d.controller) return;
    // Without a game card there is no left column to sit beside, so the right one starts on its
    // own line and takes the whole width.
    if (d.game) ImGui::SameLine(0, t.space_md);
    ImGui::BeginChild("dash_r", ImVec2(0, 0));
    draw(d.controller, m, t);
    const LauncherPanel* extras[] = {d.tpak, d.identity};
    draw_below(extras, 2, m, t);
    ImGui::EndChild();
}

// Stacks the cards in a fixed order with the save card last. The first flag follows cards actually
// drawn, so missing ones at the top add no spacing.
void dashboard_one_column(const Dashboard& d, LauncherModel* m, const LauncherTheme& t) {
    bool first = true;
    const LauncherPanel* cards[] = {d.game, d.controller, d.tpak, d.identity, d.save};
    g_game_fill_h = false;
    for (const LauncherPanel* card : cards) {
        if (!card) continue;
        if (!first) ImGui::Spacing();
        draw(card, m, t);
        first = false;
    }
}

const char* const* settings_list(const LauncherModel* m) { return m->profile ? m->profile->panels_settings : nullptr; }

}  // namespace

// A name that is listed but not in the registry also gives null, since launcher_panel_available
// rejects a null panel.
const LauncherPanel* find_composed(const char* const* list, const char* name, const LauncherModel* model) {
    if (!list || !name || !listed(list, name)) return nullptr;
    const LauncherPanel* panel = launcher_panel_find(name);
    return launcher_panel_available(panel, model) ? panel : nullptr;
}

void draw_dashboard(LauncherModel* m, const LauncherTheme& t, int logical_width) {
    if (!m) return;
    // Read before a column opens: inside a child, GetWindowHeight would return that child's height
    // instead.
    g_game_visible_h = ImGui::GetWindowHeight();
    const char* const* list = m->profile ? m->profile->panels_dashboard : nullptr;
    const Dashboard d{find_composed(list, "game", m), find_composed(list, "controller", m),
                      find_composed(list, "save", m), find_composed(list, "tpak", m),
                      find_composed(list, "identity", m)};
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kClear);
    if (logical_width < kDashboardTwoColumnWidth) dashboard_one_column(d, m, t);
    else if (d.save) dashboard_with_save(d, m, t);
    else dashboard_without_save(d, m, t);
    ImGui::PopStyleColor();
}

// Draws video on the left and audio beside or below it, then walks the profile's list to stack
// further cards under audio, and finally draws the hotkeys card if the stack did not take it. The
// bottoms of both columns are tracked by hand because the stacked cards are placed at absolute
// positions.
void draw_settings(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    const float gap = t.space_md;
    const float width = ImGui::GetContentRegionAvail().x;
    const float half = (width - gap) / 2;
    const float need = ImGui::CalcTextSize(kWidestSetting).x + kComboWidth + 3 * gap;
    // With a width of 1000 and a gap of 10 each half is 495. If the label measures 200, the need
    // is 200 + 150 + 30 = 380 and two columns fit; at a width of 700 the halves are 345 and one
    // column is used.
    const bool two = half >= need;
    g_settings_two_col = two;
    const float cw = two ? half : width;
    const bool grows = video_card_grows(m);
    const char* const* list = settings_list(m);
    const LauncherPanel* video = find_composed(list, "video", m);
    const LauncherPanel* audio = find_composed(list, "audio", m);
    const LauncherPanel* hotkeys = find_composed(list, "hotkeys", m);
    const bool psx = binds::system_is(m, "psx");
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Both bottoms start at the top, so a card that is not drawn never wins the later maximum.
    float bottom_l = start.y, bottom_r = start.y, right_x = start.x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kClear);
    if (video) {
        // Kept in a variable because the same choice must pick the matching end call below.
        const bool fixed = two && !grows;
        if (fixed) ImGui::BeginChild("set_l", ImVec2(cw, kFixedCardHeight));
        else begin_child_fit("set_l", cw);
        draw(video, m, t);
        fixed ? ImGui::EndChild() : end_child_fit();
        // Read directly after the child closes, while the child is still the last item and its
        // rectangle spans the card.
        bottom_l = ImGui::GetItemRectMax().y;
        if (audio && two) ImGui::SameLine(0, gap);
        else if (audio) ImGui::SetCursorScreenPos(ImVec2(start.x, bottom_l + gap));
    }
    if (audio) {
        const bool fit = audio_card_tall(m) || !two;
        if (fit) begin_child_fit("set_r", cw);
        else ImGui::BeginChild("set_r", ImVec2(cw, kFixedCardHeight));
        draw(audio, m, t);
        fit ? end_child_fit() : ImGui::EndChild();
        right_x = ImGui::GetItemRectMin().x;
        bottom_r = ImGui::GetItemRectMax().y;
    }
    bool stacked = false, hotkeys_drawn = false;
    for (const char* const* name = list; name && *name; ++name) {
        if (!**name || std::strcmp(*name, "video") == 0 || std::strcmp(*name, "audio") == 0) continue;
        const bool is_hotkeys = std::strcmp(*name, "hotkeys") == 0;
        // Hotkeys join the stack only on psx; otherwise they wait until after the loop. Their slot
        // is kPanelClosing, which is why the slot test below lets them through by name.
        if (is_hotkeys && !psx) continue;
        const LauncherPanel* card = find_composed(list, *name, m);
        if (!card || (!is_hotkeys && card->slot != kPanelStacked)) continue;
        hotkeys_drawn |= is_hotkeys;
        stacked = true;
        // With no audio card there is no column to extend, so the card is drawn at the cursor.
        if (!audio) {
            draw(card, m, t);
            continue;
        }
        char id[48];
        // Each stacked card needs its own child id: reusing "set_r" would add its content to the
        // audio child.
        std::snprintf(id, sizeof id, "set_r_%s", *name);
        ImGui::SetCursorScreenPos(ImVec2(right_x, bottom_r + gap));
        begin_child_fit(id, cw);
        draw(card, m, t);
        end_child_fit();
        bottom_r = ImGui::GetItemRectMax().y;
    }
    // Moves below the taller column: bottoms of 400 and 520 with a gap of 10 put the cursor at
    // 530. Without this, the next card could overlap the left column.
    if (stacked && audio) ImGui::SetCursorScreenPos(ImVec2(start.x, ImMax(bottom_l, bottom_r) + gap));
    if (hotkeys && !hotkeys_drawn) draw(hotkeys, m, t);
    ImGui::PopStyleColor();
}

}  // namespace kelvarune::launcher

using kelvarune::launcher::kPanelRegistry;

extern "C" {

const char* launcher_backend_name(void) { return "Dear ImGui"; }

const LauncherPanel* launcher_panels_all(void) { return kPanelRegistry; }

const LauncherPanel* launcher_panel_find(const char* name) {
    if (!name) return nullptr;
    for (const LauncherPanel* p = kPanelRegistry; p->name; ++p) {
        if (std::strcmp(p->name, name) == 0) return p;
    }
    return nullptr;
}

// A panel without a test is available even when the model is null. A panel with one is not, and
// its test is never called with a null model.
bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model) {
    if (!panel) return false;
    return !panel->available || (model && panel->available(model));
}

}
