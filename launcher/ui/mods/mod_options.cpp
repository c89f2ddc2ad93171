/*
 * Draws the label and control for one option record and turns the user's input into text for the
 * provider. The dispatcher picks a control by type; that control writes into the caller's buffer
 * and returns true in the frame a value is committed, and the feature row then sends the buffer.
 * Half-typed numbers and text live in file-wide state between frames. That state is found by ImGui
 * ID, so a caller has to push the option's id first, or rows would share one entry.
 */
#include "launcher/ui/mods/mod_options.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "launcher/launcher_model.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

// Matched against the provider's `type` number, so these values cannot be renumbered on this side
// alone.
enum OptionType { kBool = 0, kChoice = 1, kInteger = 2, kText = 3 };
constexpr float kControlX = 260;
constexpr float kControlWidth = 230;
constexpr float kTooltipWrap = 420;

struct IntegerEdit {
    int64_t value = 0;
    std::string source;  // the provider's text the edit value was last taken from
};

std::unordered_map<ImGuiID, IntegerEdit> s_integer_edits;
// One buffer serves all text rows, as ImGui has one active input at a time; the owner is the ID of
// the row being typed into, 0 when there is none.
ImGuiID s_text_owner = 0;
char s_text_edit[kModValueSize] = {};

void put(char* value, size_t size, const char* text) { std::snprintf(value, size, "%s", text); }

// The width applies to the next item alone, so the control has to be drawn straight after this
// call.
void label_then_control(const RecompLauncherCModOption& option) {
    ImGui::TextUnformatted(option.label);
    ImGui::SameLine(kControlX);
    ImGui::SetNextItemWidth(kControlWidth);
}

// The minimum is applied last and wins over an inverted range: 5 within 10..3 gives 10.
int64_t clamp(int64_t v, int64_t minimum, int64_t maximum) {
    if (v > maximum) v = maximum;
    return v < minimum ? minimum : v;
}

// The delta is taken off the limit rather than added to v, so the test itself cannot overflow.
int64_t add_saturated(int64_t v, int64_t delta) {
    if (delta > 0 && v > INT64_MAX - delta) return INT64_MAX;
    if (delta < 0 && v < INT64_MIN - delta) return INT64_MIN;
    return v + delta;
}

// Base 10, the whole text; anything else reads as the minimum.
int64_t parse_integer(const char* text, int64_t minimum) {
    // strtoll does not clear errno on success, so a stale ERANGE would turn a good number into the
    // minimum.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    return errno == ERANGE || end == text || *end != '\0' ? minimum : static_cast<int64_t>(v);
}

}  // namespace

// For 5..20 in steps of 5, 17 lies 12 above the minimum and 12 % 5 is 2, so the result is 15. A
// maximum off the grid is not reached: 0..10 in steps of 4 tops out at 8.
int64_t mod_integer_snap(int64_t v, int64_t minimum, int64_t maximum, int64_t step) {
    v = clamp(v, minimum, maximum);
    const uint64_t grid = step > 0 ? static_cast<uint64_t>(step) : 1;
    // Unsigned, so that a range wider than int64_t cannot overflow.
    const uint64_t offset = static_cast<uint64_t>(v) - static_cast<uint64_t>(minimum);
    return static_cast<int64_t>(static_cast<uint64_t>(v) - offset % grid);
}

bool draw_mod_bool_option(const RecompLauncherCModOption& option, char* value, size_t size) {
    bool on = std::strcmp(option.value, "true") == 0;
    const bool toggled = ImGui::Checkbox(option.label, &on);
    record_last_item(option.label);
    if (toggled) put(value, size, on ? "true" : "false");
    return toggled;
}

bool draw_mod_choice_option(const RecompLauncherCModOption& option, const ModChoiceFetch& fetch, char* value,
                            size_t size) {
    label_then_control(option);
    RecompLauncherCModChoice choice{};
    // Shown raw when no fetched choice has this value.
    std::string preview = option.value;
    for (int i = 0; i < option.choice_count; ++i) {
        if (!fetch(i, &choice) || std::strcmp(choice.value, option.value) != 0) continue;
        preview = choice.label[0] ? choice.label : choice.value;
        break;
    }
    bool changed = false;
    const bool open = ImGui::BeginCombo("##choice", preview.c_str());
    record_last_item(preview.c_str());
    if (!open) return false;
    for (int i = 0; i < option.choice_count; ++i) {
        if (!fetch(i, &choice)) continue;
        const bool selected = std::strcmp(choice.value, option.value) == 0;
        ImGui::PushID(i);
        if (ImGui::Selectable(choice.label, selected)) {
            put(value, size, choice.value);
            changed = true;
        }
        record_last_item(choice.label);
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return changed;
}

bool draw_mod_integer_option(const RecompLauncherCModOption& option, char* value, size_t size) {
    label_then_control(option);
    IntegerEdit& edit = s_integer_edits[ImGui::GetID("##integer")];
    // Reloads only when the provider's text differs from the text last seen; reloading each frame
    // would wipe what is being typed.
    if (edit.source != option.value) {
        edit.value = clamp(parse_integer(option.value, option.minimum), option.minimum, option.maximum);
        edit.source = option.value;
    }
    // The − and + buttons are drawn here rather than by ImGui's stepped input, whose group trips
    // this ImGui's edit assertion while the field is typed into.
    const int64_t step = option.step > 0 ? option.step : 1;
    const float button = ImGui::GetFrameHeight();
    const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    ImGui::BeginGroup();
    ImGui::SetNextItemWidth(kControlWidth - 2 * (button + gap));
    ImGui::InputScalar("##integer_field", ImGuiDataType_S64, &edit.value);
    // Refers to the last item, so it has to be read before the buttons are drawn.
    bool commit = ImGui::IsItemDeactivatedAfterEdit();
    for (const int64_t delta : {-step, step}) {
        ImGui::SameLine(0, gap);
        if (ImGui::Button(delta < 0 ? "-" : "+", ImVec2(button, button))) {
            edit.value = add_saturated(edit.value, delta);
            commit = true;
        }
    }
    // The group makes field and buttons one item, so the caller's hover test covers all three.
    ImGui::EndGroup();
    record_last_item("##integer");
    if (!commit) return false;
    edit.value = mod_integer_snap(edit.value, option.minimum, option.maximum, option.step);
    std::snprintf(value, size, "%" PRId64, edit.value);
    // If the provider refuses, its text still differs from this one and the next frame reloads it:
    // 10 changed to 12 and refused shows 10 again.
    edit.source = value;
    return true;
}

bool draw_mod_text_option(const RecompLauncherCModOption& option, char* value, size_t size) {
    label_then_control(option);
    const ImGuiID id = ImGui::GetID("##text");
    // Rows not being edited are refilled from the provider each frame; the owner's row keeps its
    // typed text.
    if (id != s_text_owner) put(s_text_edit, sizeof s_text_edit, option.value);
    ImGui::InputText("##text", s_text_edit, sizeof s_text_edit);
    record_last_item("##text");
    if (ImGui::IsItemActivated()) s_text_owner = id;
    const bool changed = ImGui::IsItemDeactivatedAfterEdit();
    if (changed) put(value, size, s_text_edit);
    if (ImGui::IsItemDeactivated() && s_text_owner == id) s_text_owner = 0;
    return changed;
}

bool draw_mod_option_control(const RecompLauncherCModOption& option, const ModChoiceFetch& fetch, char* value,
                             size_t size) {
    const bool read_only = option.read_only != 0;
    if (read_only) ImGui::BeginDisabled();
    bool changed = false;
    switch (option.type) {
        case kBool: changed = draw_mod_bool_option(option, value, size); break;
        case kChoice: changed = draw_mod_choice_option(option, fetch, value, size); break;
        case kText: changed = draw_mod_text_option(option, value, size); break;
        default: changed = draw_mod_integer_option(option, value, size); break;
    }
    // Asks about the last item, so it comes before the tooltip draws anything.
    const bool hovered = ImGui::IsItemHovered();
    if (read_only) ImGui::EndDisabled();
    if (hovered && option.description[0]) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(kTooltipWrap);
        ImGui::TextUnformatted(option.description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    return changed && !read_only;
}

void draw_mod_feature_option(LauncherModel* model, const RecompLauncherCModFeature& feature,
                             const RecompLauncherCModOption& option) {
    const RecompLauncherCModProvider* p = model ? model->mod_provider : nullptr;
    if (!p) return;
    ImGui::PushID(option.id);
    char value[kModValueSize];
    put(value, sizeof value, option.value);
    const ModChoiceFetch fetch = [&](int index, RecompLauncherCModChoice* out) {
        return p->feature_choice_get &&
               p->feature_choice_get(p->user, feature.package_id, feature.id, option.id, index, out) != 0;
    };
    // A missing setter counts as a refusal, so the user still gets a message.
    if (draw_mod_option_control(option, fetch, value, sizeof value) &&
        (!p->feature_set_option || !p->feature_set_option(p->user, feature.package_id, feature.id, option.id, value)))
        mod_note_error(model);
    ImGui::PopID();
}

}  // namespace kelvarune::launcher
