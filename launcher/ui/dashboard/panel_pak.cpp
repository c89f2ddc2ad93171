/*
 * Draws a card for each controller-pak port whose accessory has a body, up to four, and the combo
 * that changes a port's accessory. A port's kind is not stored here: pak_kind derives it from the
 * model on each call, and kPakKinds turns it into a label and a body function. panel_tpak_draw
 * gathers the ports, works out the columns and hands each port to draw_pak_card, which calls the
 * body through that table. What the user changes goes back through launcher_model calls, either at
 * once or from a file picker's callback.
 */
#include "launcher/ui/dashboard/panel_pak.h"

#include <imgui.h>

#include <cstdio>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_peripherals.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_pictures.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {

// pak_kind's result indexes this table directly, so an entry's position must equal its kind
// number. A null body keeps the port out of panel_tpak_draw.
const PakKind kPakKinds[2] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", pak_body_transfer},
};

namespace {

// Also the size of the port array in panel_tpak_draw, whose loop stops once it is full.
constexpr int kMaxCards = 4;
constexpr float kCardMinWidth = 300;
constexpr float kPakW = 88;
constexpr float kPakH = 112;
constexpr float kColumnGap = 12;
constexpr float kCartSize = 28;
constexpr float kBodyMaxWidth = 420;
// The cartridge pictures by kind, for the item recorder; 0 is the empty slot.
constexpr const char* kCartNames[5] = {"empty cartridge", "red cartridge", "blue cartridge", "yellow cartridge",
                                       "green cartridge"};

void shown_at(const ImVec2& at, const char* text, const LauncherColor& colour) {
    ImGui::SetCursorScreenPos(at);
    coloured_text(text, colour);
}

// An empty slot, info not marked valid or a kind outside 1 to 4 all give 0, so the result is
// always an index within kCartNames.
int cart_picture(const LauncherModel* m, int port, bool has_cart) {
    const int kind = m->tpak_info[port].kind;
    return has_cart && m->tpak_info_valid[port] && kind >= 1 && kind <= 4 ? kind : 0;
}

// Falls back in steps: "Empty" without a cartridge, then the title from valid info, then the ROM's
// file name when the info is not valid or its title is empty.
const char* cart_title(const LauncherModel* m, int port, bool has_cart) {
    if (!has_cart) return launcher_i18n_text("Empty");
    if (m->tpak_info_valid[port] && m->tpak_info[port].title[0]) return m->tpak_info[port].title;
    return file_part(m->settings.tpak_rom_path[port]);
}

void cart_detail(const LauncherModel* m, int port, bool has_cart, char* out, size_t size) {
    const RecompLauncherCTpakInfo& info = m->tpak_info[port];
    if (!has_cart) {
        std::snprintf(out, size, "%s", launcher_i18n_text("No cartridge"));
    } else if (m->tpak_info_valid[port] && info.owner[0]) {
        if (info.id[0]) {
            // The two escaped bytes are a middle dot in UTF-8. The space after them also ends the
            // hex escape, which would otherwise swallow a following hex digit.
            std::snprintf(out, size, "%s  \xC2\xB7  ID %s", info.owner, info.id);
        } else {
            std::snprintf(out, size, "%s", info.owner);
        }
    } else {
        std::snprintf(out, size, "%s", launcher_i18n_text("No save data"));
    }
}

void pick_cartridge(LauncherModel* m, int port) {
    // The callback holds the model pointer and the port by value, so the model must outlive the
    // request. A null path leaves the port's cartridge as it was.
    ui::ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, port](const char* path) {
                         if (path) launcher_model_set_tpak_rom(m, port, path);
                     });
}

void pick_save(LauncherModel* m, int port) {
    ui::ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, port](const char* path) {
        if (path) launcher_model_set_tpak_save(m, port, path);
    });
}

// Only the heading is placed at `at`; the name and the buttons follow in normal layout. An empty
// save path stands for the default, which is why "Use default" stores an empty string.
void battery_save_rows(LauncherModel* m, const LauncherTheme& t, int port, const ImVec2& at, float w) {
    shown_at(at, launcher_i18n_text("Battery save"), t.text_dim);
    const char* save = m->settings.tpak_save_path[port];
    char name[kLauncherPathSize];
    elide_left(save[0] ? file_part(save) : launcher_i18n_text("Default (runtime chooses)"), w, name, sizeof name);
    ImGui::TextUnformatted(name);
    record_last_item(name);
    // The two buttons share the width left after the gap: 420 wide with a gap of 8 gives 206 each.
    const ImVec2 button((w - t.space_sm) / 2, 26);
    if (ui_button(launcher_i18n_text("Browse save..."), button)) pick_save(m, port);
    ImGui::SameLine(0, t.space_sm);
    if (ui_button(launcher_i18n_text("Use default"), button)) launcher_model_set_tpak_save(m, port, "");
}

}  // namespace

int pak_kind(const LauncherModel* model, int port) { return launcher_model_tpak_enabled(model, port) ? 1 : 0; }

void pak_kind_picker(LauncherModel* m, int port, float width) {
    const int current = pak_kind(m, port);
    // This id does not contain the port, so pickers for several ports in one window need a port id
    // pushed around each call.
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo("##pakkind", launcher_i18n_text(kPakKinds[current].label));
    record_last_item("##pakkind");
    if (open) {
        for (const PakKind& k : kPakKinds) {
            const char* label = launcher_i18n_text(k.label);
            const bool chosen = ImGui::Selectable(label, k.kind == current);
            record_last_item(label);
            // The model call flips the pak on or off rather than setting a kind, so picking the
            // current entry again must not reach it. This works only while there are exactly two
            // kinds.
            if (chosen && k.kind != current) launcher_model_toggle_tpak(m, port);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void pak_body_transfer(LauncherModel* m, const LauncherTheme& t, int port) {
    // Everything down to the Remove button is placed from this corner: the pak picture at the
    // left, the cartridge column 100 px to its right.
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float w = ImMin(ImGui::GetContentRegionAvail().x, kBodyMaxWidth);
    // The 100 is the picture's width plus the column gap. At the full 420 the buttons are 320
    // wide, and the text gets 288 because the cartridge picture and its gap take 32.
    const float bw = ImMax(80.0f, w - 100);
    const float tw = bw - 32;
    const bool has_cart = m->settings.tpak_rom_path[port][0] != '\0';
    const float x1 = o.x + kPakW + kColumnGap;
    image_fit(g_tpak, kPakW, kPakH);
    ImGui::SetCursorScreenPos(ImVec2(x1, o.y));
    const int cart = cart_picture(m, port, has_cart);
    image_fit(g_cart[cart], kCartSize, kCartSize);
    record_last_item(kCartNames[cart]);
    char line[96];
    elide_left(cart_title(m, port, has_cart), tw, line, sizeof line);
    shown_at(ImVec2(x1 + 32, o.y + 2), line, has_cart ? t.text : t.text_dim);
    char detail[96];
    cart_detail(m, port, has_cart, detail, sizeof detail);
    elide_left(detail, tw, line, sizeof line);
    shown_at(ImVec2(x1 + 32, o.y + 2 + ImGui::GetTextLineHeight() + 4), line, t.text_dim);
    ImGui::SetCursorScreenPos(ImVec2(x1, o.y + 48));
    if (ui_button(launcher_i18n_text(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(bw, 28))) {
        pick_cartridge(m, port);
    }
    const ImVec2 below(o.x, o.y + kPakH + 10);
    // An empty port ends under the pak picture, without the Remove button and the battery-save
    // rows.
    if (!has_cart) {
        ImGui::SetCursorScreenPos(below);
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(x1, o.y + 80));
    if (ui_button(launcher_i18n_text("Remove"), ImVec2(bw, 26))) {
        launcher_model_clear_tpak(m, port);
        // An emptied port keeps its Transfer Pak.
        if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);
    }
    // has_cart was read before the buttons, so these rows are still drawn in the frame in which
    // Remove is pressed.
    battery_save_rows(m, t, port, below, w);
}

void draw_pak_card(LauncherModel* m, const LauncherTheme& t, int port, float width) {
    char id[16];
    std::snprintf(id, sizeof id, "pk%d", port);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    begin_child_fit(id, width);
    std::snprintf(id, sizeof id, "pak%d", port);
    begin_child_fit(id, width, true);
    ImGui::PushID(port);
    const PakKind& kind = kPakKinds[pak_kind(m, port)];
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s %d - %s", launcher_i18n_text("PLAYER"), port + 1,
                  launcher_i18n_text(kind.label));
    // Only ASCII letters are raised. The bytes of a multi-byte UTF-8 character lie outside a to z,
    // so translated text stays intact. Port 0 reads "PLAYER 1 - TRANSFER PAK" in English.
    for (char* c = heading; *c; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
    eyebrow_tracked(heading);
    if (kind.body) kind.body(m, t, port);
    ImGui::PopID();
    end_child_fit();
    end_child_fit();
    ImGui::PopStyleColor();
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    int cards[kMaxCards];
    int count = 0;
    const int ports = launcher_model_pak_ports(m);
    // The ports are collected before anything is drawn because the column count depends on how
    // many cards there are.
    for (int port = 0; port < ports && count < kMaxCards; ++port) {
        if (kPakKinds[pak_kind(m, port)].body) cards[count++] = port;
    }
    if (count == 0) return;
    const float gap = t.space_md;
    const float avail = ImGui::GetContentRegionAvail().x;
    // A row of n cards has n - 1 gaps, so one gap is added to the available width before dividing.
    // With 640 available and a gap of 16, 656 / 316 gives 2 columns, each (640 - 16) / 2 = 312
    // wide.
    const int columns = ImMin(count, ImMax(1, static_cast<int>((gap + avail) / (kCardMinWidth + gap))));
    float width = (avail - (columns - 1) * gap) / columns;
    if (width < 1) width = avail;
    for (int k = 0; k < count; ++k) {
        // A card that does not start a row joins the previous one; the first card of each later
        // row gets a vertical gap above it.
        if (k % columns != 0) {
            ImGui::SameLine(0, gap);
        } else if (k > 0) {
            ImGui::Dummy(ImVec2(0, gap));
        }
        draw_pak_card(m, t, cards[k], width);
    }
}

}  // namespace kelvarune::launcher
