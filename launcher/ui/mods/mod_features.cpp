/*
 * Draws the mod features page: a header with install, disable-all and search controls, a grouped
 * list on the left and the selected feature's details on the right. On each frame build_list asks
 * the provider for its features again, filters and sorts them and repairs the selection, and both
 * panes work from that result. The selection is the provider's index, not a row number in the
 * filtered list. Switches go to the provider by package and feature id, and a refusal puts an
 * error in the status line.
 */
#include "launcher/ui/mods/mod_features.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/platform/launcher_mod_visibility.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/mods/mod_options.h"
#include "launcher/ui/mods/mod_resources.h"
#include "launcher/ui/mods/mod_shared.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

constexpr float kSearchWidth = 300;
constexpr float kListWidth = 330;
constexpr float kRowHeight = 44;
constexpr const char* kAllDisabled = "All mod features disabled. Changes apply on PLAY.";

struct Maturity {
    const char* badge;
    const char* heading;
    // A pointer to a theme member rather than a colour, so the table can be constant while the
    // colour comes from the theme in use.
    LauncherColor LauncherTheme::*colour;
    const char* explanation;
};
constexpr Maturity kMaturities[] = {
    {"EXP", "EXPERIMENTAL", &LauncherTheme::warn,
     "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks "
     "wrong."},
    {"DEV", "DEVELOPER", &LauncherTheme::highlight,
     "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
     "seeing it because this is a local build."},
};

const char* tr(const char* text) { return launcher_i18n_text(text); }

// Stability 1 picks the first entry and 2 the second. Other values, 0 included, have no badge and
// give null, so callers must test the result.
const Maturity* maturity(const RecompLauncherCModFeature& f) {
    return f.stability == 1 || f.stability == 2 ? &kMaturities[f.stability - 1] : nullptr;
}

const char* package_title(const RecompLauncherCModFeature& f) { return f.package_name[0] ? f.package_name : f.package_id; }

// A space after each part keeps the end of one field from joining the start of the next into a
// false match. The untranslated maturity heading is added too, so a search for "experimental" can
// find such features.
std::string searched_text(const RecompLauncherCModFeature& f) {
    std::string text;
    for (const char* part : {f.name, f.id, f.group, f.package_author, f.description, f.package_name, f.package_id}) {
        text += part;
        text += ' ';
    }
    text += f.status;
    if (const Maturity* mt = maturity(f)) text += std::string(" ") + mt->heading;
    return text;
}

struct FeatureList {
    std::vector<ModFeatureListItem> items;  // listed, matching the search, sorted
    // Counted before the search filter: no items with a count above 0 means that the search hid
    // them all, not that nothing is installed.
    int listed = 0;
};

// Needs a provider, which draw_mod_features has checked. Features that cannot be read or are not
// listed are skipped, but the others keep their provider index.
FeatureList build_list(LauncherModel* m) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    FeatureList list;
    const int n = p.feature_count(p.user);
    int& selected = m->selected_mod_feature;
    if (n < 1) {
        selected = 0;
        return list;
    }
    // The count may have shrunk since the last frame: a selection of 5 with 3 features left
    // becomes 2.
    if (selected >= n) selected = n - 1;
    int first = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        ModFeatureListItem item;
        item.index = i;
        if (!p.feature_get(p.user, i, &item.feature) || !launcher_mod_feature_listed(&p, &item.feature)) continue;
        ++list.listed;
        if (first < 0) first = i;
        // Checked before the search is applied, so typing a search does not move the selection
        // away from a feature that it filters out.
        selected_listed = selected_listed || i == selected;
        if (mod_search_hit(m->mods_search, searched_text(item.feature))) list.items.push_back(item);
    }
    // Besides ordering the rows, this brings equal groups together, which draw_list relies on, and
    // it must come before the front item is used as a fallback.
    std::stable_sort(list.items.begin(), list.items.end(), mod_feature_less);
    // The selection falls back to the top row shown or, when the search matches nothing, to the
    // first listed feature in provider order.
    if (list.listed > 0 && !selected_listed) selected = list.items.empty() ? first : list.items.front().index;
    return list;
}

void draw_header(LauncherModel* m, const LauncherTheme& theme) {
    draw_mod_install_button(m);
    ImGui::SameLine();
    if (ui_button(tr("Disable all"))) mod_disable_all_features(m);
    item_tooltip(tr("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSearchWidth);
    ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mods_search,
                             sizeof m->mods_search);
    record_last_item("##mod_search");
    // The status takes up a line only when there is something to say.
    if (m->mods_status[0]) coloured_text(m->mods_status, theme.warn, true);
    ImGui::Spacing();
}

void toggle(LauncherModel* m, const RecompLauncherCModFeature& f, bool on) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    // On a refusal the checkbox needs no repair: the next frame reads the enabled state from the
    // provider again.
    if (!p.feature_enable(p.user, f.package_id, f.id, on ? 1 : 0)) return mod_note_error(m);
    if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
}

void draw_row(LauncherModel* m, const ModFeatureListItem& item, const LauncherTheme& theme) {
    const RecompLauncherCModFeature& f = item.feature;
    // Every checkbox has the same label, so the package and feature ids keep their states apart.
    // Unlike row numbers, they also stay the same when a search or sort moves the row.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) toggle(m, f, on);
    record_last_item((std::string("##enabled ") + f.package_id + "/" + f.id).c_str());
    char tip[192];
    std::snprintf(tip, sizeof tip, "%s %s", tr(f.enabled ? "Disable" : "Enable"), f.name);
    item_tooltip(tip);
    ImGui::SameLine();
    if (f.needs_attention) {
        coloured_text("!", theme.warn);
        item_tooltip(f.status);
        ImGui::SameLine();
    }
    if (const Maturity* mt = maturity(f)) {
        coloured_text(mt->badge, theme.*mt->colour);
        char about[320];
        std::snprintf(about, sizeof about, "%s\n%s", tr(mt->heading), tr(mt->explanation));
        item_tooltip(about);
        ImGui::SameLine();
    }
    char label[320];
    // Gives two lines, such as "Fog" above "Sample Pack  1.2"; without a version the two spaces
    // are left out as well.
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, package_title(f), f.package_version[0] ? "  " : "",
                  f.package_version);
    if (ImGui::Selectable(label, item.index == m->selected_mod_feature, 0, ImVec2(0, kRowHeight)))
        m->selected_mod_feature = item.index;
    record_last_item(f.name);
    ImGui::PopID();
    ImGui::PopID();
}

void draw_list(LauncherModel* m, const FeatureList& list, const LauncherTheme& theme) {
    ImGui::BeginChild("##mod_feature_list", ImVec2(kListWidth, 0), true);
    const std::vector<ModFeatureListItem>& items = list.items;
    // Each pass handles one run of equal groups. For groups A, A, B the first pass covers rows 0
    // and 1 and the second row 2; unsorted items would repeat a heading.
    for (size_t k = 0; k < items.size();) {
        const char* group = items[k].feature.group;
        size_t end = k;
        while (end < items.size() && std::strcmp(items[end].feature.group, group) == 0) ++end;
        // An unnamed group is headed "General", so the pushed id keeps it apart from a group that
        // really has that name.
        ImGui::PushID(group[0] ? group : "##general");
        // Applied on every frame while searching, so a match is not left hidden inside a group the
        // user had collapsed.
        if (m->mods_search[0]) ImGui::SetNextItemOpen(true);
        const char* heading = group[0] ? group : tr("General");
        const bool open = ImGui::CollapsingHeader(heading, ImGuiTreeNodeFlags_DefaultOpen);
        record_last_item(heading);
        for (size_t r = k; open && r < end; ++r) draw_row(m, items[r], theme);
        ImGui::PopID();
        k = end;
    }
    if (items.empty())
        coloured_text(tr(list.listed > 0 ? "No matching features." : "No mod features installed."), theme.text_dim);
    ImGui::EndChild();
}

void draw_camera(LauncherModel* m, const RecompLauncherCModFeature& f, const LauncherTheme& theme) {
    ImGui::Separator();
    ImGui::Spacing();
    coloured_text(tr("3D camera controls"), theme.accent);
    if (!f.enabled) {
        coloured_text(tr("Enable this feature to expose its camera bindings on the Controller page."), theme.text, true);
    } else {
        coloured_text(tr("This mod adds live camera input. Review the current right-stick and keyboard bindings "
                         "before playing."),
                      theme.text, true);
        if (ui_button(tr("Review Camera Bindings"))) launcher_model_open_config(m, 0);
    }
    ImGui::Spacing();
}

void draw_validation(LauncherModel* m, const RecompLauncherCModFeature& f, const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    // Diagnostics are optional for a provider; without both callbacks the section is left out, as
    // it is when the count is 0.
    if (!p.diagnostic_count || !p.diagnostic_get) return;
    const int n = p.diagnostic_count(p.user, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    coloured_text(tr("Validation"), theme.accent);
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        RecompLauncherCModDiagnostic d{};
        if (!p.diagnostic_get(p.user, f.package_id, f.id, i, &d)) continue;
        ImGui::PushID(i);
        coloured_text(d.message, d.severity == 2 ? theme.warn : theme.text_dim, true);
        char line[320];
        if (d.key[0]) {
            // The translated text is itself the format, so a translation has to keep the same %s
            // placeholders, here and in the line about the other feature.
            std::snprintf(line, sizeof line, tr("Resource: %s"), d.key);
            coloured_text(line, theme.text_dim, true);
        }
        if (d.other_feature_id[0]) {
            // Reads "pack / fog" when a package is given and just "fog" when it is not.
            std::snprintf(line, sizeof line, tr("Also involved: %s%s%s"), d.other_package_id,
                          d.other_package_id[0] ? " / " : "", d.other_feature_id);
            coloured_text(line, theme.text_dim, true);
        }
        ImGui::PopID();
    }
}

void draw_options(LauncherModel* m, const RecompLauncherCModFeature& f, const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    if (f.option_count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    // Scopes the option widgets to this feature, so options with equal names in different features
    // do not share state.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    std::string group;
    for (int i = 0; i < f.option_count; ++i) {
        RecompLauncherCModOption o{};
        if (!p.feature_option_get(p.user, f.package_id, f.id, i, &o)) continue;
        // Options keep the provider's order and a heading appears whenever the group changes, so
        // the sequence A, B, A shows the heading for A twice.
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            coloured_text(group.empty() ? tr("Configuration") : group.c_str(), theme.accent);
            ImGui::Separator();
        }
        draw_mod_feature_option(m, f, o);
    }
    ImGui::PopID();
    ImGui::PopID();
}

void draw_feature(LauncherModel* m, const RecompLauncherCModFeature& f, const LauncherTheme& theme) {
    const Maturity* mt = maturity(f);
    coloured_text(f.name, theme.highlight);
    if (mt) {
        ImGui::SameLine();
        coloured_text(tr(mt->heading), theme.*mt->colour);
    }
    if (f.group[0]) {
        ImGui::SameLine();
        coloured_text(f.group, theme.text_dim);
    }
    // A longer line is cut to 223 bytes plus the terminator.
    char from[224];
    std::snprintf(from, sizeof from, "%s %s%s%s", tr("From"), package_title(f), f.package_version[0] ? " " : "",
                  f.package_version);
    coloured_text(from, theme.text_dim);
    draw_linkified_mod_author(f.package_author, f.author_links, f.author_link_count, theme);
    draw_mod_source(f.source_label, f.source_url, theme);
    if (mt) {
        coloured_text(tr(mt->explanation), theme.*mt->colour, true);
        ImGui::Spacing();
    }
    if (f.description[0]) {
        coloured_text(f.description, theme.text, true);
        ImGui::Spacing();
    }
    if (f.camera_controls) draw_camera(m, f, theme);
    draw_mod_feature_files(m, f, theme);
    if (f.status[0]) {
        ImGui::Spacing();
        coloured_text(f.status, f.needs_attention ? theme.warn : theme.text_dim);
    }
    draw_validation(m, f, theme);
    draw_options(m, f, theme);
}

void draw_detail(LauncherModel* m, const FeatureList& list, const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
    // Fetched again rather than taken from the list, because the selected feature may be hidden by
    // the search, and a click in the list just before may have changed the selection or the
    // enabled state.
    RecompLauncherCModFeature f{};
    if (list.listed > 0 && p.feature_get(p.user, m->selected_mod_feature, &f) && launcher_mod_feature_listed(&p, &f))
        draw_feature(m, f, theme);
    else
        coloured_text(tr("Install or select a feature to configure it."), theme.text_dim);
    ImGui::EndChild();
}

}  // namespace

// Group comes first, so that a group's rows end up next to each other; name, package id and
// feature id break ties, which keeps rows from swapping between frames. The comparison is by
// bytes, so "Zoom" sorts before "audio". Equal items give false, as the sort requires.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
    const RecompLauncherCModFeature &x = a.feature, &y = b.feature;
    const char* const left[] = {x.group, x.name, x.package_id, x.id};
    const char* const right[] = {y.group, y.name, y.package_id, y.id};
    for (size_t k = 0; k < std::size(left); ++k) {
        if (const int c = std::strcmp(left[k], right[k])) return c < 0;
    }
    return false;
}

// Aims for all or nothing: if one feature refuses, those already switched off are switched on
// again and the reason is shown.
void mod_disable_all_features(LauncherModel* m) {
    const RecompLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable) return;
    const int n = p->feature_count(p->user);
    if (n <= 0) return mod_set_status(m, tr(kAllDisabled));
    std::vector<RecompLauncherCModFeature> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The whole list is read before anything is switched, so a failed read leaves every
        // feature as it was.
        if (!p->feature_get(p->user, i, &all[static_cast<size_t>(i)])) return mod_note_error(m);
    }
    // These pointers stay valid because the vector they point into is not resized after this.
    std::vector<const RecompLauncherCModFeature*> switched;
    for (const RecompLauncherCModFeature& f : all) {
        // Concealed features keep their state, and those already off are left out, so that undoing
        // cannot switch on something that was off before.
        if (launcher_mod_feature_concealed(p, &f) || !f.enabled) continue;
        if (p->feature_enable(p->user, f.package_id, f.id, 0)) {
            switched.push_back(&f);
            continue;
        }
        // The reason as it stands now: switching the others back may overwrite it.
        char kept[256];
        launcher_text_set(kept, p->error ? p->error(p->user) : nullptr);
        // Undone in reverse: if A and B went off and C refused, B comes back first and then A. C
        // itself was never recorded.
        for (auto it = switched.rbegin(); it != switched.rend(); ++it)
            p->feature_enable(p->user, (*it)->package_id, (*it)->id, 1);
        return kept[0] ? mod_set_status(m, kept) : mod_note_error(m);
    }
    mod_set_status(m, tr(kAllDisabled));
}

void draw_mod_features(LauncherModel* model, const LauncherTheme& theme) {
    const RecompLauncherCModProvider* p = model ? model->mod_provider : nullptr;
    if (!p || !mod_features_supported(*p)) return;
    // Comes before the list is built, so a typed search or Disable all already shows in this
    // frame's list.
    draw_header(model, theme);
    const FeatureList list = build_list(model);
    draw_list(model, list, theme);
    // The list has a fixed width, and the detail pane takes whatever remains to its right.
    ImGui::SameLine();
    draw_detail(model, list, theme);
}

}  // namespace kelvarune::launcher
