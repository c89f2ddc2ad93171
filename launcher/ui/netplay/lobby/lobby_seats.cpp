/*
 * Draws the lobby's seat tables and turns clicks and drags on a row into service requests. Each
 * row builds a Seat, a short-lived reference into the context's views, and hands it to the
 * functions that draw the cells. A drag carries just a slot number; on the drop, lobby_drop_seat
 * finds that slot in the current views, collects the facts for lobby_drop_action and lets act send
 * the matching request. Moves and swaps that fail are reported through the model's status text.
 * The seats themselves are not edited here, so a change appears once the caller passes in new
 * views.
 */
#include "launcher/ui/netplay/lobby/lobby_seats.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/ui/netplay/lobby/lobby_seat_rules.h"
#include "launcher/ui/netplay/netplay_common.h"
#include "launcher/ui/netplay/people/player_menu.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/emoji_text.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

using Service = RecompLauncherCNetplayCallbacks;

// ImGui matches a drag to its targets by this type string, so the handle and the row target must
// use the same one; ImGui accepts at most 32 characters.
constexpr const char* kSlotPayload = "NETPLAY_MEMBER_SLOT";
constexpr float kRowHeight = 42;
const ImVec2 kHandleSize(28, kRowHeight);
constexpr float kHandleLine = 14, kHandleThickness = 1.5f, kHandleGap = 4;
constexpr float kPreviewGap = 28;
const ImVec2 kKickSize(32, 32);
const ImVec2 kCardSize(26, 18);
constexpr float kCardGap = 10;
constexpr int kCardSeatSlot = 1;  // P2 brings the memory card

struct Column {
    const char* label;
    ImGuiTableColumnFlags flags;
    float width;
};
// The order must match the column indexes in draw_lobby_seat_row, and the number of entries the 6
// given to BeginTable. The entry without a label is named "Player" or "Spectator" when the table
// is drawn.
constexpr Column kColumns[] = {
    {"##move", ImGuiTableColumnFlags_WidthFixed, 32},  {"Slot", ImGuiTableColumnFlags_WidthFixed, 40},
    {nullptr, ImGuiTableColumnFlags_WidthStretch, 0},  {"Status", ImGuiTableColumnFlags_WidthFixed, 100},
    {"Latency", ImGuiTableColumnFlags_WidthFixed, 72}, {"Kick", ImGuiTableColumnFlags_WidthFixed, 56},
};

// One seat of a frame's tables.
struct Seat {
    // view and rec refer into the context's arrays, so a Seat must not outlive them. row is the
    // place within its view, while slot is the room-wide number the service expects. rec is bound
    // for an empty seat too, so test occupied before relying on it.
    const LobbySeatView& view;
    int row;
    int slot;
    bool occupied;
    const LobbyMember& rec;
};

// Makes no range check, so view and row must already be valid. In a view whose first_slot is 4,
// row 1 becomes slot 5, and seat_name numbers it 2 after the view's prefix.
Seat seat_at(const LobbySeatContext& c, int view, int row) {
    const LobbySeatView& v = c.views[view];
    return {v, row, v.first_slot + row, v.present[row] != 0, v.seats[row]};
}

std::string seat_name(const LobbySeatView& v, int row) { return v.prefix + std::to_string(row + 1); }

// Text longer than the model's buffer is cut off, not overrun.
void set_status(LauncherModel* m, const std::string& text) {
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", text.c_str());
}

// The cursor at the row's top plus whatever centres an item `height` high in the row.
void centre_in_row(float row_y, float height) { ImGui::SetCursorPosY(row_y + (kRowHeight - height) / 2); }

// --- Drag and drop ---

bool draggable(const LobbySeatContext& c, const Seat& s) {
    // Another player's row moves only for a host whose service has move_member. The user's own row
    // can be dragged as soon as one request exists that might move it; whether a given target is
    // acceptable is decided at the drop.
    if (!s.occupied) return false;
    const bool move_member = c.local_is_host && c.service->move_member;
    if (!s.rec.is_self) return move_member;
    return move_member || c.service->move_self || c.service->request_swap;
}

const char* seat_word(const Seat& s) {
    if (s.rec.is_host) return "Host";
    return s.view.spectator ? "Watching" : "Connected";
}

void draw_handle_lines(const ImRect& box, const LauncherColor& colour) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre = box.GetCenter();
    for (int i = -1; i <= 1; ++i) {
        const float y = centre.y + i * kHandleGap;
        draw->AddLine(ImVec2(centre.x - kHandleLine / 2, y), ImVec2(centre.x + kHandleLine / 2, y),
                      theme_u32(colour), kHandleThickness);
    }
}

// The button and its lines are drawn even when the seat cannot be dragged, which keeps the rows
// alike; the border colour then marks the handle as inactive.
void drag_handle(const LobbySeatContext& c, const Seat& s, float row_y) {
    ImGui::SetCursorPosY(row_y);
    ImGui::InvisibleButton("##member_drag_handle", kHandleSize);
    record_last_item(("drag " + seat_name(s.view, s.row)).c_str());
    const bool can_drag = draggable(c, s);
    draw_handle_lines(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                      can_drag ? c.theme->text_dim : c.theme->border);
    if (!can_drag) return;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (!ImGui::BeginDragDropSource()) return;
    // ImGui copies the payload bytes, so pointing at a member of this frame's Seat is fine
    // although the drag lasts many frames.
    ImGui::SetDragDropPayload(kSlotPayload, &s.slot, sizeof s.slot);
    ImGui::TextUnformatted(seat_name(s.view, s.row).c_str());
    ImGui::SameLine(0, kPreviewGap);
    ImGui::TextUnformatted(s.rec.name);
    ImGui::SameLine(0, kPreviewGap);
    ImGui::TextColored(theme_colour(c.theme->good), "%s", seat_word(s));
    ImGui::EndDragDropSource();
}

// The selectable spans all columns, so a drop anywhere on the row counts. It allows overlap
// because the handle, the card switch and the kick button are submitted on top of it and must
// still receive the mouse.
void drop_target(const LobbySeatContext& c, const Seat& s, int view) {
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0, kRowHeight));
    record_last_item(("row " + seat_name(s.view, s.row)).c_str());
    if (!ImGui::BeginDragDropTarget()) return;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kSlotPayload);
    // The size has to match before the bytes are copied into an int.
    if (payload && payload->DataSize == static_cast<int>(sizeof(int))) {
        int from = 0;
        std::memcpy(&from, payload->Data, sizeof from);
        lobby_drop_seat(c, from, view, s.row);
    }
    ImGui::EndDragDropTarget();
}

// --- Cells ---

struct StatusLook {
    const char* text;
    LauncherColor colour;
};

// The order is the precedence. Hosts and spectators are settled first, so missing mods or files
// never show for them. A player with mods_missing 2 and files_missing 1 reads "Needs mods", and
// without mod_check both counts are ignored and only ready decides.
StatusLook member_status(const LauncherTheme& t, const Seat& s) {
    const LobbyMember& r = s.rec;
    if (r.is_host) return {"Host", t.good};
    if (s.view.spectator) return {"Watching", t.text_dim};
    if (r.mod_check && r.mods_missing > 0) return {"Needs mods", t.warn};
    if (r.mod_check && r.files_missing > 0) return {"Needs files", t.warn};
    return r.ready ? StatusLook{"Connected", t.good} : StatusLook{"Not ready", t.warn};
}

// Recognizes two cases by the label text, so those strings must stay identical to the ones in
// member_status. "Needs mods" has no case of its own and gets the BIOS line like a connected
// player or a seated host. An unknown BIOS gives an empty tip.
std::string status_tip(const LobbySeatContext& c, const Seat& s, const StatusLook& look) {
    const LobbyMember& r = s.rec;
    const std::string text = look.text;
    if (text == "Not ready") return "Has not selected their copy of the game yet.";
    if (text == "Needs files") return "Has to select: " + lobby_files_labels(c.model, r.file_keys);
    if (s.view.spectator) return "Runs the match in sync. Its controllers do not reach the game.";
    if (!r.bios_known) return {};
    return std::string("BIOS: ") + (r.bios_open ? "OpenBIOS" : "SCPH-1001") +
           (r.bios_scph1001 ? "" : " (no SCPH dump)");
}

void status_cell(const LobbySeatContext& c, const Seat& s, float row_y) {
    centre_in_row(row_y, c.line_height);
    if (!s.occupied) return coloured_text("Waiting", c.theme->text_dim);
    const StatusLook look = member_status(*c.theme, s);
    coloured_text(look.text, look.colour);
    item_tooltip(status_tip(c, s, look).c_str(), true);
}

void latency_cell(const LobbySeatContext& c, const Seat& s, float row_y) {
    centre_in_row(row_y, c.line_height);
    // A negative latency means there is no figure to show, and the user's own row has none either.
    if (!s.occupied || s.rec.is_self || s.rec.latency_ms < 0) return coloured_text("—", c.theme->text_dim);
    const std::string text = std::to_string(s.rec.latency_ms) + " ms";
    coloured_text(text.c_str(), c.theme->text);
}

// A null result means the kick is allowed. The first reason that applies is the one shown, so an
// empty seat says so even to a guest. The last test is also what lets kick_cell call kick_member
// without checking it.
const char* kick_refusal(const LobbySeatContext& c, const Seat& s) {
    if (!s.occupied) return s.view.spectator ? "Open seat" : "Open slot";
    if (!c.local_is_host) return "Only the host can kick";
    if (s.rec.is_host) return "Cannot kick the host";
    if (!c.service->kick_member) return "Kick unavailable";
    return nullptr;
}

// The boot, or a letter the atlas holds while the boot has no sprite.
void boot_glyph(const ImRect& box, ImU32 colour) {
    char glyph[16];
    emoji_display_or("🥾", "X", glyph, sizeof glyph);
    const ImVec2 size = ImGui::CalcTextSize(glyph);
    ImGui::GetWindowDrawList()->AddText(ImVec2(box.GetCenter().x - size.x / 2, box.GetCenter().y - size.y / 2),
                                        colour, glyph);
}

void kick_cell(const LobbySeatContext& c, const Seat& s, float row_y) {
    centre_in_row(row_y, kKickSize.y);
    const char* refusal = kick_refusal(c, s);
    const std::string label = "kick " + seat_name(s.view, s.row);
    if (!refusal) {
        const bool pressed = ImGui::Button("##kick", kKickSize);
        record_last_item(label.c_str());
        boot_glyph(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), theme_u32(c.theme->text));
        item_tooltip("Kick player", true);
        // Called after the glyph and the tooltip because those, like record_last_item, work on the
        // last submitted item, which must still be the button.
        if (pressed) c.service->kick_member(c.service->user, s.slot);
        return;
    }
    // Takes the same space as the button, so the column lines up whether or not a kick is
    // possible.
    ImGui::Dummy(kKickSize);
    record_last_item(label.c_str());
    const ImRect box(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::GetWindowDrawList()->AddRect(box.Min, box.Max, theme_u32(c.theme->border), c.theme->radius_sm);
    boot_glyph(box, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    item_tooltip(refusal, true, true);
}

}  // namespace

// --- Memory card (PlayStation, seat P2) ---
namespace {

// allowed is the host's permission, active means the card is in play for the match, and clickable
// means a click by the local user would change something.
struct CardState {
    bool allowed, capable, has_card, active, clickable;
};

CardState card_state(const LobbySeatContext& c, const LobbyMember& r) {
    CardState k{};
    // A service without this callback has no way to forbid guest cards, so they count as allowed.
    k.allowed = !c.service->guest_cards_allowed || c.service->guest_cards_allowed(c.service->user);
    k.capable = r.card_capable != 0;
    k.has_card = k.capable && r.has_card;
    k.active = k.allowed && r.card_offered;
    // The owner can toggle the offer whenever there is a card. The host can click to lift a ban or
    // to turn off a card on offer. A card that is allowed but not offered gives the host nothing
    // to click, since only its owner can offer it; with no card, the host can only lift a ban.
    if (r.is_self)
        k.clickable = k.has_card;
    else
        k.clickable = c.local_is_host && (k.has_card ? !k.allowed || r.card_offered : !k.allowed);
    return k;
}

std::string card_tip(const LobbySeatContext& c, const LobbyMember& r, const CardState& k) {
    const std::string name = r.name;
    // Each test narrows the next: past this one the card is not in play, and past the !k.allowed
    // branch the host permits guest cards, so what remains is explained by the launcher, the card
    // or the missing offer.
    if (k.active) {
        return "P2's memory card is in: " + name +
               " brings their slot-1 card and it becomes\nslot 2 for everyone this match. The host's slot-2 card "
               "is "
               "not used." +
               (k.clickable ? "\nClick to turn it off." : "");
    }
    const std::string older = name + "'s launcher cannot bring a memory card (older build).";
    if (!k.allowed) {
        if (!k.capable) return older;
        return std::string(
                   "Guest memory cards are turned off by the host — the match uses the\nhost's slot choices "
                   "only.") +
               (c.local_is_host ? "\nClick to allow P2's card." : "");
    }
    if (!k.capable) return older;
    if (k.has_card) {
        if (r.is_self) {
            return "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for "
                   "games "
                   "like Yu-Gi-Oh! where each\nplayer duels from their own card). Click to turn it on.";
        }
        return name + " has a memory card but has not offered it. Only " + name + " can turn\nthat on.";
    }
    if (r.is_self)
        return "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.";
    return name + " has no slot-1 memory card to bring.";
}

// Accent marks a card in play, the text colours a card that is present or may be held back by the
// host's ban, and the border colour nothing to bring. The outline brightens under the mouse only
// when a click would do something.
ImU32 card_outline(const LobbySeatContext& c, const CardState& k, bool hovered) {
    const LauncherTheme& t = *c.theme;
    if (k.active) return theme_u32(t.accent);
    if (k.has_card || (k.capable && !k.allowed)) return theme_u32(hovered && k.clickable ? t.text : t.text_dim);
    return theme_u32(t.border);
}

void draw_card(const LobbySeatContext& c, const CardState& k, const ImRect& box, bool hovered) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The rounding and the strip scale with the height: an 18 px card gets a radius of 3.24 and a
    // strip 6.3 px below its top. The corner and the side insets are fixed in pixels.
    const float rounding = 0.18f * box.GetHeight();
    if (k.active)
        draw->AddRectFilled(box.Min, box.Max, theme_u32(c.theme->accent, hovered ? 0.55f : 0.35f), rounding);
    const ImU32 outline = card_outline(c, k, hovered);
    draw->AddRect(box.Min, box.Max, outline, rounding, 0, 1.5f);
    const float strip_y = box.Min.y + box.GetHeight() * 0.35f;
    draw->AddLine(ImVec2(box.Min.x + 4, strip_y), ImVec2(box.Max.x - 8, strip_y), outline, 1.5f);
    draw->AddTriangleFilled(ImVec2(box.Max.x - 6, box.Min.y), ImVec2(box.Max.x, box.Min.y),
                            ImVec2(box.Max.x, box.Min.y + 6), outline);
}

void memory_card_switch(const LobbySeatContext& c, const LobbyMember& r) {
    const CardState k = card_state(c, r);
    ImGui::SameLine(0, kCardGap);
    // Centres the card on the name's text line: with a 14 px line and an 18 px card it moves up by
    // 2 px.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (c.line_height - kCardSize.y) / 2);
    const bool pressed = ImGui::InvisibleButton("##p2_memcard", kCardSize);
    record_last_item("memory card P2");
    const bool hovered = ImGui::IsItemHovered();
    draw_card(c, k, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), hovered);
    if (hovered && k.clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    item_tooltip(card_tip(c, r, k).c_str(), true);
    // The invisible button reports presses even when the switch has nothing to change, so
    // clickable has to be tested here as well.
    if (!pressed || !k.clickable) return;
    const Service* s = c.service;
    // The owner flips the offer, while the host flips the permission: with the card in play
    // !k.active is 0 and forbids guest cards, and after that it is 1 and allows them again.
    if (r.is_self)
        s->offer_memory_card(s->user, np_local_memcard_has_card(c.model) == 1, !r.card_offered);
    else if (s->set_guest_cards_allowed)
        s->set_guest_cards_allowed(s->user, !k.active);
}

void name_cell(const LobbySeatContext& c, const Seat& s, float row_y) {
    centre_in_row(row_y, c.line_height);
    if (!s.occupied) return coloured_text(s.view.spectator ? "Open seat" : "Open slot", c.theme->text_dim);
    np_draw_country_flag(*c.theme, s.rec.country);
    char shown[96];
    np_display_untrusted(s.rec.name, shown, sizeof shown);
    coloured_text(shown, c.theme->text);
    if (!s.rec.is_self) np_player_menu(c.model, *c.theme, s.rec.account_id, s.rec.name, nullptr);
    const bool card_seat = !s.view.spectator && s.slot == kCardSeatSlot;
    // memory_card_switch calls offer_memory_card without testing it and depends on this condition.
    if (card_seat && c.service->offer_memory_card && np_local_memcard_has_card(c.model) != -1) {
        memory_card_switch(c, s.rec);
    }
}

}  // namespace

void draw_lobby_seat_row(const LobbySeatContext& c, int view, int row) {
    const Seat s = seat_at(c, view, row);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kRowHeight);
    // All rows reuse the same widget labels; the slot keeps their ImGui ids apart.
    ImGui::PushID(s.slot);
    ImGui::TableSetColumnIndex(0);
    // Taken once, before anything is drawn in the row, so the cells of all columns centre on the
    // same line.
    const float row_y = ImGui::GetCursorPosY();
    drop_target(c, s, view);
    // The drop target has moved the cursor below the row; going back puts the handle on top of it.
    ImGui::SetCursorPosY(row_y);
    drag_handle(c, s, row_y);
    ImGui::TableSetColumnIndex(1);
    centre_in_row(row_y, c.line_height);
    coloured_text(seat_name(s.view, s.row).c_str(), c.theme->text);
    ImGui::TableSetColumnIndex(2);
    name_cell(c, s, row_y);
    ImGui::TableSetColumnIndex(3);
    status_cell(c, s, row_y);
    ImGui::TableSetColumnIndex(4);
    latency_cell(c, s, row_y);
    ImGui::TableSetColumnIndex(5);
    kick_cell(c, s, row_y);
    ImGui::PopID();
}

void draw_lobby_seat_table(const LobbySeatContext& c, const char* id, const char* title, int view, int first_row,
                           int end_row) {
    if (title) coloured_text(title, c.theme->text_dim);
    constexpr ImGuiTableFlags kFlags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    // ImGui requires EndTable only after a BeginTable that returned true, hence the return without
    // it.
    if (!ImGui::BeginTable(id, 6, kFlags)) return;
    for (const Column& col : kColumns) {
        const char* label = col.label ? col.label : (c.views[view].spectator ? "Spectator" : "Player");
        ImGui::TableSetupColumn(label, col.flags, col.width);
    }
    ImGui::TableHeadersRow();
    // end_row may lie past the view: asked for rows 2 to 4 of a view with three seats, this draws
    // row 2 alone.
    for (int row = first_row; row < end_row && row < c.views[view].count; ++row) draw_lobby_seat_row(c, view, row);
    ImGui::EndTable();
}

// --- Drops ---
namespace {

// Non-zero means yes here, unlike move_member, move_self and request_swap, where 0 is success. The
// drop rules test for granted, so an absent callback keeps the host out of the spectator table
// just as a refusal does.
LobbyAsk host_may_spectate(const Service* s) {
    if (!s->host_may_spectate) return LobbyAsk::absent;
    return s->host_may_spectate(s->user) ? LobbyAsk::granted : LobbyAsk::refused;
}

// The view and row holding slot `slot`; false when no table has it.
bool find_slot(const LobbySeatContext& c, int slot, int* view, int* row) {
    // With views starting at 0 (four seats) and 4 (two seats), slot 5 is offset 5 in the first and
    // rejected, then offset 1 in the second, giving view 1, row 1. The outputs stay untouched when
    // nothing matches.
    for (int v = 0; v < c.view_count; ++v) {
        const int r = slot - c.views[v].first_slot;
        if (r < 0 || r >= c.views[v].count) continue;
        *view = v, *row = r;
        return true;
    }
    return false;
}

// Success means only that the request went out. The other player's answer arrives later through
// outgoing_swap_state, which the room's seats panel shows.
void ask_swap(const LobbySeatContext& c, const Seat& to, bool report_missing) {
    const Service* s = c.service;
    if (!s->request_swap) {
        if (report_missing) set_status(c.model, seat_name(to.view, to.row) + " is taken.");
        return;
    }
    if (s->request_swap(s->user, to.slot) != 0) {
        set_status(c.model, std::string("Could not ask ") + to.rec.name + " to swap seats.");
    }
}

void act(const LobbySeatContext& c, LobbyDropAction action, const Seat& from, const Seat& to) {
    const Service* s = c.service;
    switch (action) {
        case LobbyDropAction::nothing:
            return;
        case LobbyDropAction::move_member:
            // Needs no null test: lobby_drop_action returns move_member only when can_move_member
            // is set.
            if (s->move_member(s->user, from.slot, to.slot) != 0) {
                set_status(c.model, std::string("Could not move ") + from.rec.name + " to " +
                                        seat_name(to.view, to.row) + ".");
            }
            return;
        case LobbyDropAction::move_self:
            // A service without move_self is reported like a refusal, so the user sees why the row
            // did not move.
            if (!s->move_self || s->move_self(s->user, to.slot) != 0) {
                set_status(c.model,
                           "Could not move to " + seat_name(to.view, to.row) + " (seat refused by the host).");
            }
            return;
        case LobbyDropAction::ask_swap:
            return ask_swap(c, to, true);
        case LobbyDropAction::ask_swap_if_offered:
            return ask_swap(c, to, false);
        case LobbyDropAction::refuse_host_spectating:
            set_status(c.model, "This room cannot run the match with the host in the spectator table.");
            return;
    }
}

}  // namespace

// The dragged slot is looked up in this frame's views because the room can change during a drag; a
// slot that no table holds any more ends the drop quietly.
void lobby_drop_seat(const LobbySeatContext& c, int from_slot, int view, int row) {
    int from_view = 0, from_row = 0;
    if (!c.service || !find_slot(c, from_slot, &from_view, &from_row)) return;
    const Seat from = seat_at(c, from_view, from_row);
    if (!from.occupied) return;  // the seat emptied while it was dragged
    const Seat to = seat_at(c, view, row);
    LobbyDropFacts f;
    f.same_seat = from.slot == to.slot;
    f.mover_is_self = from.rec.is_self != 0;
    f.mover_is_spectator = from.view.spectator;
    f.target_is_spectator = to.view.spectator;
    f.target_occupied = to.occupied;
    // An empty target's record is not consulted, so it cannot pass for the host's seat.
    f.target_is_host = to.occupied && to.rec.is_host;
    f.local_is_host = c.local_is_host;
    f.can_move_member = c.service->move_member != nullptr;
    f.host_may_spectate = host_may_spectate(c.service);
    // A guest in P2 dropping on an occupied P1 gets ask_swap_if_offered, and on a free player seat
    // move_self. A host dropping another player's row on a different seat gets move_member if the
    // service has it.
    act(c, lobby_drop_action(f), from, to);
}

}  // namespace kelvarune::launcher
