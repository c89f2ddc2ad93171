// Values, adjustment of the highlighted entry, text entry and navigation input.
#include <cstring>

#include "host/menu/runtime_ui_state.h"

namespace {

using namespace kelvarune::menu;

// The owner applies a change to the running session; nothing here writes it to a file, so the
// status does not claim it was saved.
constexpr const char* kChangedStatus = "Applied for this run";

// Shared tail of a successful set or set_text. A waiting two-press action is dropped here, because
// the status just shown would otherwise keep status_frames above zero and let the next press of
// that action count as its second. The owner's callback runs last, when the menu's own state is
// settled.
void notify_changed(RecompRuntimeUi* ui) {
    show_status(ui, kChangedStatus, kResultFrames);
    ui->pending_confirm = nullptr;
    if (ui->params.changed) ui->params.changed(ui->params.user_data);
}

// The prompt array runs parallel to params.items, so the item's position in that array is its
// prompt index: an item at first + 3 reads confirm_prompts[3]. An item that lies outside the array
// yields null, which run_action treats as needing no confirmation.
const char* confirm_prompt(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    if (!ui->confirm_prompts) return nullptr;
    const RecompRuntimeUiItem* first = ui->params.items;
    if (item < first || item >= first + ui->params.item_count) return nullptr;
    return ui->confirm_prompts[item - first];
}

void run_action(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    if (const char* prompt = confirm_prompt(ui, item)) {
        // A press counts as the second one only while a status is still showing and the waiting
        // item has the same key. Once the countdown reaches zero, the next press shows the prompt
        // again.
        const bool second_press = ui->pending_confirm && ui->status_frames != 0 && same_key(ui->pending_confirm, item);
        if (!second_press) {
            show_status(ui, prompt, kPromptFrames);
            ui->pending_confirm = item;
            return;
        }
        // Cleared before the action runs, so an action that then reports failure needs both
        // presses again.
        ui->pending_confirm = nullptr;
    }
    // A refused action leaves without "Done". The action must leave the menu alive, since its
    // status is written after the call returns.
    if (!ui->params.action(ui->params.user_data, item)) return;
    show_status(ui, "Done", kResultFrames);
    // Also matters for an action without a prompt: "Done" restarts the status time, and a
    // confirmation still waiting on another row would stay valid for that long.
    ui->pending_confirm = nullptr;
}

// Seeds the edit buffer with the current text. Without a reader, or when it fails, the edit starts
// empty, and the last byte is forced to zero in case the callback filled the buffer to the end.
// Setting text_active is what makes the renderer draw an input field on this row.
void begin_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    ui->text_buffer[0] = '\0';
    if (ui->params.get_text && !ui->params.get_text(ui->params.user_data, item, ui->text_buffer, sizeof ui->text_buffer))
        ui->text_buffer[0] = '\0';
    ui->text_buffer[sizeof ui->text_buffer - 1] = '\0';
    ui->text_active = 1;
}

// Choices wrap through their labels; with a value table, by table position.
int64_t next_choice(const RecompRuntimeUiItem* item, int64_t value, int direction) {
    // Without an explicit count, the span from min to max gives the number of choices. It is taken
    // in 64 bits so that extreme limits cannot overflow: min 0 and max 2 give 3.
    const int64_t n = item->choice_count ? static_cast<int64_t>(item->choice_count)
                                         : int64_t{item->max} - item->min + 1;
    if (n < 1) return value;
    const int64_t delta = direction < 0 ? -1 : 1;
    if (item->choice_values) {
        // A value missing from the table is treated as position 0. With the table {0, 1, 2} and a
        // stored 7, right gives 1 and left gives 2.
        int64_t index = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (item->choice_values[i] == value) {
                index = i;
                break;
            }
        }
        // Adding n before the remainder keeps the dividend from going negative when stepping left
        // from position 0: with n = 3, (0 - 1 + 3) % 3 = 2, the last entry.
        return item->choice_values[(index + delta + n) % n];
    }
    return item->min + ((value - item->min + n + delta) % n);
}

// Ranges stop at their ends instead of wrapping. With limits 0 to 100 and step 5, 98 goes up to
// 103 and is cut to 100; a further step returns 100 again, which adjust_value sees as no change. A
// step below 1 counts as 1, and the sum is 64-bit so it cannot overflow near the int limits.
int64_t next_range(const RecompRuntimeUiItem* item, int64_t value, int direction) {
    const int64_t step = item->step < 1 ? 1 : item->step;
    int64_t next = value + (direction < 0 ? -step : step);
    if (next < item->min) next = item->min;
    if (next > item->max) next = item->max;
    return next;
}

void adjust_value(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, int direction, int repeat) {
    const RecompRuntimeUiParams& p = ui->params;
    int value = 0;
    if (!p.set || !p.get || !p.get(p.user_data, item, &value)) return;
    int64_t next = value;
    if (item->kind == RECOMP_RUNTIME_UI_TOGGLE) {
        // A held key would otherwise flip the toggle back and forth. Direction plays no part here:
        // left and right both flip, and a nonzero value counts as on.
        if (repeat) return;
        next = value == 0 ? 1 : 0;
    } else if (item->kind == RECOMP_RUNTIME_UI_CHOICE) {
        next = next_choice(item, value, direction);
    } else {
        next = next_range(item, value, direction);
    }
    // An unchanged value, such as a range already at its end, is not set again, so neither the
    // status nor the owner's callback fires for it. A refused set ends the same way.
    if (next == value || !p.set(p.user_data, item, static_cast<int>(next))) return;
    notify_changed(ui);
}

// Wraps at both ends: with 3 entries, up from 0 gives 2 and down from 2 gives 0. A cursor left
// beyond a list that has become shorter is brought back too, to the last entry going up and to 0
// going down.
void step_cursor(uint64_t& cursor, uint64_t count, bool up) {
    if (count == 0) {
        cursor = 0;
    } else if (up) {
        cursor = cursor == 0 || cursor > count ? count - 1 : cursor - 1;
    } else {
        cursor = cursor + 1 >= count ? 0 : cursor + 1;
    }
}

// Starts at the section list, outside folders, but leaves section_index as it was. The open flag
// is set before the callback, so an owner that queries the menu from there finds it open.
void open_from_input(RecompRuntimeUi* ui) {
    ui->cursor = 0;
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
    ui->open = 1;
    ui->in_section = 0;
    if (ui->params.open_changed) ui->params.open_changed(ui->params.user_data, 1);
}

// Undoes one level per press: first a folder, then the section, and from the section list the
// whole menu. The cursor returns to 0 when the section is left.
void back(RecompRuntimeUi* ui) {
    if (!ui->in_section) {
        recomp_runtime_ui_close(ui);
    } else if (!recomp_runtime_ui_leave_folder(ui)) {
        ui->in_section = 0;
        ui->cursor = 0;
    }
}

// Inside a section this is a step to the right with the activate flag, so accepting a choice moves
// to its next value and holding the button keeps raising a range. Entering a section ignores
// repeats, and the index check covers an empty section list.
void accept(RecompRuntimeUi* ui, int repeat) {
    if (ui->in_section) {
        recomp_runtime_ui_adjust_current(ui, 1, 1, repeat);
    } else if (!repeat && ui->section_index < ui->section_count) {
        ui->cursor = 0;
        ui->in_section = 1;
        ui->folder_path[0] = '\0';
        ui->folder_depth = 0;
    }
}

}  // namespace

extern "C" {

int recomp_runtime_ui_item_enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
    return !ui->params.enabled || ui->params.enabled(ui->params.user_data, item) ? 1 : 0;
}

int recomp_runtime_ui_current_value(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, int* value) {
    if (!value || !ui->params.get) return 0;
    return ui->params.get(ui->params.user_data, item, value) ? 1 : 0;
}

// Common entry for keys, clicks and the range buttons; it acts on the entry under ui->cursor, so
// callers must move the cursor first. Folders, actions and text rows need a fresh press (activate
// 1, repeat 0), while the default branch takes toggles, choices, ranges and unknown kinds with or
// without one.
void recomp_runtime_ui_adjust_current(RecompRuntimeUi* ui, int direction, int activate, int repeat) {
    PageEntry e{};
    if (!page_entry(ui, ui->cursor, &e)) return;
    const bool press = activate == 1 && repeat == 0;
    if (!e.item) {
        if (press) recomp_runtime_ui_enter_folder(ui, ui->cursor);
        return;
    }
    if (!recomp_runtime_ui_item_enabled(ui, e.item)) return;
    switch (e.item->kind) {
    case RECOMP_RUNTIME_UI_ACTION:
        if (press && ui->params.action) run_action(ui, e.item);
        break;
    case RECOMP_RUNTIME_UI_TEXT:
        if (press) begin_text(ui, e.item);
        break;
    default: adjust_value(ui, e.item, direction, repeat); break;
    }
}

// The buffer is set to an empty string before the checks that can fail, so a caller passing a real
// buffer gets a terminated string whatever happens. The final byte is zeroed for a callback that
// fills the whole length.
void recomp_runtime_ui_current_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* buf,
                                    uint64_t len) {
    if (!buf || !len) return;
    buf[0] = '\0';
    if (!ui || !item || !ui->params.get_text) return;
    if (!ui->params.get_text(ui->params.user_data, item, buf, len)) buf[0] = '\0';
    buf[len - 1] = '\0';
}

// Returns 1 only after the owner accepted the text; a refusal changes no status and sends no
// change notice.
int recomp_runtime_ui_commit_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text) {
    if (!ui || !item || !text || !ui->params.set_text) return 0;
    if (!ui->params.set_text(ui->params.user_data, item, text)) return 0;
    notify_changed(ui);
    return 1;
}

int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi* ui) { return ui && ui->open && ui->text_active ? 1 : 0; }

// Returns 1 when the menu consumed the input. While closed it takes only a fresh press of the menu
// button; while open it consumes everything, releases and unknown codes included, so the caller
// can keep them from the game.
int recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int code, int pressed, int repeat) {
    if (!ui) return 0;
    if (!ui->open) {
        if (code != RECOMP_RUNTIME_UI_INPUT_MENU || !pressed || repeat) return 0;
        open_from_input(ui);
        return 1;
    }
    // This relies on ACCEPT being the highest input code: a new code placed after it would be
    // swallowed here without effect.
    if (!pressed || code < 0 || code > RECOMP_RUNTIME_UI_INPUT_ACCEPT) return 1;
    switch (code) {
    case RECOMP_RUNTIME_UI_INPUT_MENU:
        if (!repeat) recomp_runtime_ui_close(ui);
        break;
    case RECOMP_RUNTIME_UI_INPUT_BACK:
        if (!repeat) back(ui);
        break;
    case RECOMP_RUNTIME_UI_INPUT_UP:
    case RECOMP_RUNTIME_UI_INPUT_DOWN: {
        // Repeats are let through, so a held key keeps moving. The same step serves the page's
        // entries or the section list, depending on in_section.
        const bool up = code == RECOMP_RUNTIME_UI_INPUT_UP;
        if (ui->in_section)
            step_cursor(ui->cursor, page_entry_count(ui), up);
        else
            step_cursor(ui->section_index, ui->section_count, up);
        break;
    }
    case RECOMP_RUNTIME_UI_INPUT_LEFT:
    case RECOMP_RUNTIME_UI_INPUT_RIGHT:
        // Activate is 0 here, so left and right change values but do not run actions, open folders
        // or start a text edit.
        if (ui->in_section) recomp_runtime_ui_adjust_current(ui, code == RECOMP_RUNTIME_UI_INPUT_LEFT ? -1 : 1, 0, repeat);
        break;
    default: accept(ui, repeat); break;
    }
    return 1;
}

}  // extern "C"
