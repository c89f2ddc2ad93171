// The ONLINE card: the player name other players see in place of the console nickname.
#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

constexpr float kNoteGap = 4;

// The input field has only a hidden id, so the visible label is drawn and recorded as its own text
// line above it.
void draw_identity_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked(launcher_i18n_text("ONLINE"));
    const char* label = launcher_i18n_text("Player name");
    ImGui::TextUnformatted(label);
    record_last_item(label);
    ImGui::SetNextItemWidth(-1);
    // Typing edits the model's nickname array in place, with no separate commit step. The array's
    // own size is the limit, so the field must stay an array for sizeof to be right.
    ImGui::InputTextWithHint("##identity_name", launcher_i18n_text("console default"), m->console_nickname,
                             sizeof m->console_nickname);
    record_last_item("##identity_name");
    item_tooltip("The name other players see online (the console nickname). Leave empty for the default.", true);
    // A null note and an empty one are treated alike: neither the gap nor the text is drawn.
    if (m->identity_note && *m->identity_note) {
        ImGui::Dummy(ImVec2(0, kNoteGap));
        coloured_text(m->identity_note, t.text_dim, true);
    }
}

}  // namespace

void panel_identity_draw(LauncherModel* m, const LauncherTheme& t) {
    begin_card("identity", true);
    // Without a model the card is still opened and closed, just left empty.
    if (m) draw_identity_controls(m, t);
    end_card("identity", true);
}

}  // namespace kelvarune::launcher
