/*
 * Draws the dashboard's controller card: player tabs, the pad picture, the pad type buttons, the
 * input source combo, the Configure button with its status mark, and an optional pak card.
 * Everything is redrawn from LauncherModel each frame, and a click goes straight to a
 * launcher_model setter, so what stays here between frames is the chosen tab. The source combo
 * merges remembered, assigned and connected pads into one list without repeats, and a pad picked
 * from it may also need its bindings reapplied for the running system. Player indices count from 0
 * in the code and from 1 on screen.
 */
#include "launcher/ui/input/controller_card.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/binds/bind_rows.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_input.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/dashboard/panel_pak.h"
#include "launcher/ui/frame/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Equals the id of the D-Pad entry in kAnalogDpad, and pad_picture compares the stored pad_mode
// with it, so the two values must change together.
constexpr int kDigital = 2;
constexpr int kMaxSources = 32;
constexpr int kMaxPadTypes = 8;
constexpr float kTabGap = 4;
constexpr float kTabHeight = 30;
constexpr float kTabMaxWidth = 120;
constexpr float kPadW = 120;
constexpr float kPadH = 78;
constexpr float kGap = 6;
constexpr float kPadTypeHeight = 28;
constexpr float kConfigureHeight = 32;
constexpr float kMarkRadius = 5;
constexpr float kMarkSlot = 10;
constexpr float kMarkTextGap = 8;
constexpr float kPakSideBySide = 600;
// Stands in when the profile brings no pad types of its own. pad_types refers to id 1 directly
// when it locks a button for keyboard players.
constexpr LauncherPadType kAnalogDpad[] = {{1, "Analog", 0}, {2, "D-Pad", 0}};

// Counts from 0 and outlives the frame. The number of visible players can shrink meanwhile, so
// panel_controller_draw checks it before using it as an index.
int s_player_tab = 0;

// One row of the source combo. The key is the pad's guid, which is what identifies the row; the id
// is the pad's instance, and it may be 0 or a remembered value while the pad is disconnected.
struct SourceEntry {
    char key[40];
    char label[64];
    int id;
    bool connected;
};

// Fixed storage in which the entries below count are filled. It holds copies of the strings, so a
// row's text does not depend on the model or on g_pads once it is added.
struct SourceList {
    SourceEntry entries[kMaxSources];
    int count = 0;

    // Skips empty and repeated keys; a label without a name of its own reads "Controller".
    void add(const char* key, const char* label, int id, bool connected) {
        // A full list drops further pads silently, so sources added first have priority.
        if (!key || !*key || count >= kMaxSources) return;
        for (int i = 0; i < count; ++i) {
            // The first entry for a key wins. A remembered pad therefore keeps the label it got
            // from the store when the same guid turns up again among the connected pads.
            if (std::strcmp(entries[i].key, key) == 0) return;
        }
        SourceEntry& e = entries[count++];
        launcher_text_set(e.key, key);
        launcher_text_set(e.label, label && *label && std::strcmp(label, "Gamepad") != 0 ? label : "Controller");
        e.id = id;
        e.connected = connected;
    }
};

bool on_gamepad(const LauncherModel& m, int player) {
    return m.settings.player_source[player] == kLauncherSourceGamepad;
}

// A null or empty guid matches nothing. Where several connected pads share a guid, the first in
// g_pads is returned, as a pointer into that array.
const LauncherPadState* connected_pad(const char* guid) {
    for (int i = 0; guid && *guid && i < g_pad_count; ++i) {
        if (std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    }
    return nullptr;
}

bool reported_name(const char* name) { return name[0] && std::strcmp(name, "Gamepad") != 0; }

// The PLAYSTATION pads the store remembers, connected or not, then the player's own pad, then
// every connected pad.
SourceList build_sources(const LauncherModel& m, int player) {
    SourceList list;
    if (binds::system_is(&m, "psx")) {
        const int known = launcher_binds_psx_known_count();
        for (int k = 0; k < known; ++k) {
            char key[40] = "";
            char label[64] = "";
            if (!launcher_binds_psx_known_at(k, key, sizeof key, label, sizeof label)) continue;
            const LauncherPadState* pad = connected_pad(key);
            // A name the user gave the pad stays. Otherwise the name the connected pad reports
            // replaces the stored one, unless it is empty or just "Gamepad".
            if (pad && !launcher_binds_psx_name_is_custom(key) && reported_name(pad->name))
                launcher_text_set(label, pad->name);
            list.add(key, label, pad ? pad->instance_id : 0, pad != nullptr);
        }
    }
    const char* own = m.settings.pad_guid[player];
    if (on_gamepad(m, player) && own[0]) {
        const LauncherPadState* pad = connected_pad(own);
        // Keeps the player's pad selectable while it is unplugged, with the instance the model
        // last held. If the store already listed this guid, add drops the repeat.
        list.add(own, m.pad_name[player], pad ? pad->instance_id : m.pad_instance[player], pad != nullptr);
    }
    // Two identical pads with one guid collapse into a single row here, which is why the NES has
    // its own listing.
    for (int i = 0; i < g_pad_count; ++i) list.add(g_pads[i].guid, g_pads[i].name, g_pads[i].instance_id, true);
    return list;
}

// Whether another visible player on a gamepad uses the pad `key`.
bool taken_by_other(const LauncherModel& m, int player, const char* key) {
    const int visible = launcher_model_visible_player_count(&m);
    for (int p = 0; p < visible && p < kLauncherMaxPlayers; ++p) {
        if (p != player && on_gamepad(m, p) && std::strcmp(m.settings.pad_guid[p], key) == 0) return true;
    }
    return false;
}

// Runs after a pad has been set as the source, since the profile calls work from the model. On psx
// and snes the pad's profile is applied before the refresh; n64 just refreshes. The snes call
// takes the player counted from 1, the psx call from 0.
void after_choice(LauncherModel* m, int player) {
    if (binds::system_is(m, "psx")) {
        launcher_binds_apply_psx_pad_profile(m, player);
        launcher_binds_refresh(m);
    } else if (binds::system_is(m, "n64")) {
        launcher_binds_refresh(m);
    } else if (binds::system_is(m, "snes")) {
        launcher_binds_apply_snes_pad_profile(m, player + 1);
        launcher_binds_refresh(m);
    }
}

// Records the row under its label right after drawing it, while it is still ImGui's last item. A
// disabled row never reports a choice.
bool selectable(const char* label, bool selected, bool enabled = true) {
    const bool chosen =
        ImGui::Selectable(label, selected, enabled ? ImGuiSelectableFlags_None : ImGuiSelectableFlags_Disabled);
    record_last_item(label);
    return chosen && enabled;
}

void no_gamepad() { selectable(launcher_i18n_text("(no gamepad connected)"), false, false); }

void keyboard_entries(LauncherModel* m, int player) {
    const int source = m->settings.player_source[player];
    // Player 0 alone gets the split into two keyboard rows, and just when the model offers a
    // mouse. Both rows share the keyboard source, so mouse_enabled decides which one shows as
    // selected.
    if (m->mouse_offered && player == 0) {
        const bool mouse = source == kLauncherSourceKeyboard && m->settings.mouse_enabled;
        if (selectable(launcher_i18n_text("Keyboard + Mouse"), mouse)) launcher_model_set_mouse_source(m, 1);
        if (selectable(launcher_i18n_text("Keyboard"), source == kLauncherSourceKeyboard && !mouse)) {
            launcher_model_set_mouse_source(m, 0);
        }
        return;
    }
    if (selectable(launcher_i18n_text("Keyboard"), source == kLauncherSourceKeyboard)) {
        launcher_model_set_source(m, player, kLauncherSourceKeyboard, 0, nullptr, nullptr);
        if (binds::system_is(m, "psx")) launcher_binds_refresh(m);
    }
}

// The NES tells identical pads apart by their instance, so every connected pad is listed.
void nes_entries(LauncherModel* m, int player) {
    if (g_pad_count == 0) return no_gamepad();
    const int choice = m->settings.pad_slot[player];
    const char* guid = m->settings.pad_guid[player];
    for (int i = 0; i < g_pad_count; ++i) {
        const LauncherPadState& pad = g_pads[i];
        // A pad_slot of 0 means no particular pad was stored, and the guid decides. Otherwise it
        // holds the instance plus one, so that instance 0 can be told from no choice: pad_slot 4
        // selects instance 3.
        const bool same = choice != 0 ? choice == pad.instance_id + 1
                                      : guid[0] && pad.guid[0] && std::strcmp(guid, pad.guid) == 0;
        // Identical pads carry the same name, and ImGui derives a row's id from its label, so the
        // index keeps the rows apart.
        ImGui::PushID(i);
        if (selectable(pad.name, on_gamepad(*m, player) && same))
            launcher_model_set_source(m, player, kLauncherSourceGamepad, pad.instance_id, pad.name, pad.guid);
        ImGui::PopID();
    }
}

void pad_entries(LauncherModel* m, int player) {
    // Built once before the loop. The strings handed to launcher_model_set_source below point into
    // this copy and not into the settings that call changes.
    const SourceList list = build_sources(*m, player);
    if (list.count == 0) return no_gamepad();
    for (int i = 0; i < list.count; ++i) {
        const SourceEntry& e = list.entries[i];
        char text[128];
        if (e.connected) {
            std::snprintf(text, sizeof text, "%s", e.label);
        } else {
            std::snprintf(text, sizeof text, "%s %s", e.label, launcher_i18n_text("(disconnected)"));
        }
        const bool selected = on_gamepad(*m, player) && std::strcmp(m->settings.pad_guid[player], e.key) == 0;
        ImGui::PushID(i);
        // A pad used by another visible player is shown but cannot be picked. The player's own pad
        // stays enabled because taken_by_other skips that player.
        if (selectable(text, selected, !taken_by_other(*m, player, e.key))) {
            launcher_model_set_source(m, player, kLauncherSourceGamepad, e.id, e.label, e.key);
            after_choice(m, player);
        }
        ImGui::PopID();
    }
}

void tabs(const LauncherModel& m, const LauncherTheme& t, int n) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // Shares the row after taking out the gaps, up to the maximum. With four tabs, 400 pixels give
    // (400 - 12) / 4 = 97 each, while 600 would give 147 and is cut to 120.
    const float w = ImMin(kTabMaxWidth, (avail - kTabGap * (n - 1)) / n);
    for (int i = 0; i < n; ++i) {
        if (i > 0) ImGui::SameLine(0, kTabGap);
        const bool selected = i == s_player_tab;
        const bool has_source = m.settings.player_source[i] != 0;
        ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(selected ? t.accent : t.control));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_colour(selected ? t.accent : t.control_hover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_colour(t.accent));
        ImGui::PushStyleColor(ImGuiCol_Text,
                              theme_colour(selected ? t.on_accent : has_source ? t.text : t.text_dim));
        char label[48];
        // ImGui takes the id from the part starting at ###, so the translated text can change
        // without the button becoming a different one.
        std::snprintf(label, sizeof label, "%s %d###ptab%d", launcher_i18n_text("PLAYER"), i + 1, i);
        if (ui_button(label, ImVec2(w, kTabHeight))) s_player_tab = i;
        ImGui::PopStyleColor(4);
    }
    ImGui::Dummy(ImVec2(0, t.space_sm));
}

// The local player's seat number from 1: the pending match's seat, else the room seat under the
// local name, else 1.
int local_seat(const LauncherModel& m, const RecompLauncherCNetplayCallbacks& np) {
    // The launch is zeroed first, so one that is not marked valid falls through to the room
    // lookup. Seats count from 0, so seat 2 shows as player 3.
    if (np.get_launch) {
        NetplayLaunch launch{};
        np.get_launch(np.user, &launch);
        if (launch.valid != 0 && launch.seat >= 0) return launch.seat + 1;
    }
    const char* name = m.settings.netplay_name;
    if (!name[0] && np.saved_player_name) name = np.saved_player_name(np.user);
    if (!name || !*name || !np.member_count || !np.get_member) return 1;
    const int count = np.member_count(np.user);
    for (int i = 0; i < count; ++i) {
        LobbyMember member{};
        if (!np.get_member(np.user, i, &member) || std::strcmp(member.name, name) != 0) continue;
        // A member with no slot yet has a negative one, and its position in the member list serves
        // instead.
        return (member.slot >= 0 ? member.slot : i) + 1;
    }
    return 1;
}

void title(const LauncherModel& m, int tab) {
    char text[64];
    const RecompLauncherCNetplayCallbacks* np = np_service(&m);
    // The first tab is the local player, who may sit in another seat online, so it shows that seat
    // while a netplay service exists.
    if (tab == 0 && np) {
        std::snprintf(text, sizeof text, "%s %d / %s", launcher_i18n_text("PLAYER"), local_seat(m, *np),
                      launcher_i18n_text("NETPLAY"));
    } else {
        std::snprintf(text, sizeof text, "%s %d", launcher_i18n_text("PLAYER"), tab + 1);
    }
    eyebrow_tracked(text);
}

bool has_pad_types(const LauncherModel& m) { return m.profile && m.profile->pad_types && m.profile->pad_type_count > 0; }

// Without analog artwork in the profile the generic picture is used. A keyboard player gets the
// digital picture whatever pad_mode says, unless the profile defines its own pad types, in which
// case the mode decides.
const LauncherTexture& pad_picture(const LauncherModel& m, int tab) {
    if (!m.profile || !m.profile->pad_image_analog) return g_pad;
    const bool keyboard = m.settings.player_source[tab] == kLauncherSourceKeyboard;
    if ((keyboard && !has_pad_types(m)) || m.settings.pad_mode[tab] == kDigital) return g_pad_digital;
    return g_pad_analog;
}

void picture(const LauncherModel& m, int tab, float width) {
    const LauncherTexture& tex = pad_picture(m, tab);
    // Without a picture that shipped, its room goes to the rows below.
    if (tex.id == 0 || tex.width <= 0 || tex.height <= 0) return;
    // The smaller ratio makes both sides fit. A 240 by 120 texture scales by min(0.5, 0.65) = 0.5
    // and is 120 wide, so in a 300 wide card the indent is 90.
    const float drawn_w = ImMin(kPadW / tex.width, kPadH / tex.height) * tex.width;
    const float indent = (width - drawn_w) / 2;
    if (indent > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    image_fit(tex, kPadW, kPadH);
    ImGui::Dummy(ImVec2(0, kGap));
}

void pad_types(LauncherModel* m, const LauncherTheme& t, int tab, float width) {
    const bool own = has_pad_types(*m);
    const LauncherPadType* types = own ? m->profile->pad_types : kAnalogDpad;
    const int count = own ? ImMin(m->profile->pad_type_count, kMaxPadTypes) : 2;
    const float w = (width - kTabGap * (count - 1)) / count;
    const int current = m->settings.pad_mode[tab];
    const bool keyboard = m->settings.player_source[tab] == kLauncherSourceKeyboard;
    for (int i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine(0, kTabGap);
        ImGui::PushID(i);
        const bool selected = types[i].id == current;
        // A keyboard player cannot choose Analog from the fallback pair. Types that come from the
        // profile are never locked.
        const bool locked = !own && keyboard && types[i].id == 1;
        ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(selected ? t.accent : t.control));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_colour(selected ? t.accent : t.control_hover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_colour(t.accent));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(selected ? t.on_accent : t.text));
        // These two colours go on top of the four above, so a locked type looks dimmed even if it
        // is the stored mode. They need their own pop, under the same condition.
        if (locked) {
            ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(t.control));
            ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t.text_dim));
            ImGui::BeginDisabled();
        }
        if (ui_button(types[i].label, ImVec2(w, kPadTypeHeight))) launcher_model_set_pad_mode(m, tab, types[i].id);
        if (locked) {
            ImGui::EndDisabled();
            ImGui::PopStyleColor(2);
        }
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, kGap));
}

// Drawn by hand beside Configure: after SameLine ImGui would put text on the button's baseline.
void status_mark(const LauncherModel& m, const LauncherTheme& t, int tab, float half) {
    // Any source other than 0 counts as assigned, the keyboard included.
    const bool assigned = m.settings.player_source[tab] != 0;
    const char* text = launcher_i18n_text(assigned ? "connected" : "not assigned");
    const float text_w = ImGui::CalcTextSize(text).x;
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // Centres mark, gap and text as one block. With half at 140 and text 62 wide, the block is 10
    // + 8 + 62 = 80 and starts 30 in. Text too wide for the space starts at the left edge.
    const float x = row.x + ImMax(0.0f, (half - (kMarkSlot + kMarkTextGap + text_w)) / 2);
    const float mid = row.y + kConfigureHeight / 2;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(x + kMarkSlot / 2, mid);
    const ImU32 colour = theme_u32(assigned ? t.good : t.text_dim);
    if (assigned) {
        draw->AddCircleFilled(centre, kMarkRadius, colour);
    } else {
        draw->AddCircle(centre, kMarkRadius, colour, 0, 1.5f);
    }
    draw->AddText(ImVec2(x + kMarkSlot + kMarkTextGap, mid - line / 2), colour, text);
    // Draw list calls neither move the cursor nor create an item. The dummy reserves the space and
    // gives record_last_item something to record.
    ImGui::Dummy(ImVec2(half, kConfigureHeight));
    record_last_item(text);
}

void card_body(LauncherModel* m, const LauncherTheme& t, int tab, float width) {
    title(*m, tab);
    picture(*m, tab, width);
    // The buttons need both flags: pad types must be offered, and the offer must come from the
    // profile.
    if (m->pad_types_offered && m->pad_types_from_profile) pad_types(m, t, tab, width);
    source_combo(m, tab, "##src", width);
    ImGui::Dummy(ImVec2(0, kGap - 2));
    const float half = (width - t.space_sm) / 2;
    if (ui_button(launcher_i18n_text("Configure"), ImVec2(half, kConfigureHeight))) launcher_model_open_config(m, tab);
    ImGui::SameLine(0, t.space_sm);
    status_mark(*m, t, tab, half);
    if (tab < launcher_model_pak_ports(m)) {
        ImGui::Dummy(ImVec2(0, kGap));
        pak_kind_picker(m, tab, width);
    }
}

}  // namespace

void panel_controller_draw(LauncherModel* m, const LauncherTheme& t) {
    // With tpak_offered set, this panel draws nothing at all.
    if (!m || m->tpak_offered) return;
    // At least 1, so that the tab widths never divide by zero, and at most the size of the
    // per-player arrays.
    const int n = ImClamp(launcher_model_visible_player_count(m), 1, kLauncherMaxPlayers);
    if (s_player_tab >= n) s_player_tab = 0;
    // The group turns the whole card into one item, which the record at the end relies on.
    ImGui::BeginGroup();
    if (n > 1) tabs(*m, t, n);
    // Read after tabs has run, so a click there switches the card's contents in the same frame.
    const int tab = s_player_tab;
    const float avail = ImGui::GetContentRegionAvail().x;
    // The port check comes first, so the pak kind is looked up just for players who have a port. A
    // kind without a body gets no card of its own.
    const bool pak_card = tab < launcher_model_pak_ports(m) && kPakKinds[pak_kind(m, tab)].body != nullptr;
    // The gap is added to the threshold, so each of the two cards is at least 300 wide: with a gap
    // of 16, they go side by side from 616 on.
    const bool side_by_side = pak_card && avail >= kPakSideBySide + t.space_md;
    const float width = side_by_side ? (avail - t.space_md) / 2 : avail;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    begin_child_fit("pc", width);
    char id[16];
    // Each player gets a separate child window, and the pushed tab index below also separates ids
    // such as ##src that are the same for all players.
    std::snprintf(id, sizeof id, "player%d", tab);
    begin_child_fit(id, width, true);
    ImGui::PushID(tab);
    card_body(m, t, tab, ImGui::GetContentRegionAvail().x);
    ImGui::PopID();
    end_child_fit();
    end_child_fit();
    ImGui::PopStyleColor();
    if (pak_card) {
        if (side_by_side) {
            ImGui::SameLine(0, t.space_md);
        } else {
            ImGui::Dummy(ImVec2(0, t.space_md));
        }
        draw_pak_card(m, t, tab, width);
    }
    ImGui::EndGroup();
    record_last_item("controller card");
}

void source_combo(LauncherModel* m, int player, const char* id, float width) {
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo(id, launcher_i18n_text(launcher_model_player_src_label(m, player)));
    // Must come before the rows are drawn, because each of them becomes ImGui's last item in turn.
    record_last_item(id);
    if (open) {
        draw_source_selectables(m, player);
        // ImGui allows EndCombo only after BeginCombo returned true.
        ImGui::EndCombo();
    }
}

void draw_source_selectables(LauncherModel* m, int player) {
    // The player indexes the settings arrays in everything called below, so a bad index stops
    // here.
    if (!m || player < 0 || player >= kLauncherMaxPlayers) return;
    if (selectable(launcher_i18n_text("None"), m->settings.player_source[player] == 0)) {
        launcher_model_set_source(m, player, 0, 0, nullptr, nullptr);
        if (binds::system_is(m, "psx")) launcher_binds_refresh(m);
    }
    keyboard_entries(m, player);
    // The NES listing goes by instance and shows identical pads separately; the other systems use
    // the merged list, which goes by guid and includes disconnected pads.
    if (binds::system_is(m, "nes")) {
        nes_entries(m, player);
    } else {
        pad_entries(m, player);
    }
}

}  // namespace kelvarune::launcher
