/*
 * Draws the installed packages as a list beside the detail of the selected one, and separately a
 * banner of load failures. The two panes share the selection in the model, which is a package
 * index in the provider. The list is drawn first because it replaces a selection that is no longer
 * listed, and the detail then fetches whatever is selected. Changes go straight to the provider,
 * and a refusal is passed to mod_note_error. When the provider supports features, the enable box,
 * the enabled marks and the option rows are left out here.
 */
#include "launcher/ui/mods/mod_packages.h"

#include <cstdio>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/platform/launcher_mod_visibility.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/mods/mod_options.h"
#include "launcher/ui/mods/mod_shared.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

constexpr float kListWidth = 300;
constexpr float kRowHeight = 52;
constexpr float kSearchWidth = 300;
constexpr float kVersionWidth = 170;
constexpr float kModalButton = 110;
constexpr float kModalWrap = 460;
// OpenPopup and BeginPopupModal find each other by this string, so both have to use it unchanged
// and under the same ID stack.
constexpr const char* kRemoveTitle = "Remove mod package?";

const char* tr(const char* text) { return launcher_i18n_text(text); }

// A package the user may see, fetched into a zeroed record.
bool fetch_listed(const RecompLauncherCModProvider& p, int index, RecompLauncherCModPackage* out) {
    *out = RecompLauncherCModPackage{};
    // The id is only filled in once the fetch succeeds, so the visibility test has to come second.
    // On false, `out` may still hold a hidden package's record.
    return p.package_get(p.user, index, out) && launcher_mod_package_listed(&p, out->id);
}

void draw_header(LauncherModel* m, const LauncherTheme& theme) {
    draw_mod_install_button(m);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSearchWidth);
    ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mods_search, sizeof m->mods_search);
    record_last_item("##mod_search");
    if (!m->mods_status[0]) return;
    ImGui::SameLine();
    coloured_text(m->mods_status, theme.warn);
}

void draw_row(LauncherModel* m, const RecompLauncherCModPackage& pkg, int index, bool features,
              const LauncherTheme& theme) {
    // The index keeps rows apart when two packages show the same name and version.
    ImGui::PushID(index);
    char label[196];
    // With features, switching happens per feature, so the row carries no enabled mark for the
    // package.
    if (features) std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
    else
        std::snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                      tr(pkg.enabled ? "[enabled]" : "[disabled]"));
    if (ImGui::Selectable(label, index == m->selected_mod_package, 0, ImVec2(0, kRowHeight)))
        m->selected_mod_package = index;
    record_last_item(pkg.name);
    if (pkg.needs_attention) coloured_text(pkg.status, theme.warn);
    ImGui::PopID();
}

void draw_list(LauncherModel* m, bool features, const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    ImGui::BeginChild("##mod_list", ImVec2(kListWidth, 0), true);
    const int n = p.package_count(p.user);
    // Fallback selection: if 2 and 5 are the listed indexes and 3 is selected, the selection
    // becomes 2. It stays -1 when nothing is listed; the selection is then left alone and the
    // detail pane shows its hint.
    int first = -1;
    bool selected_listed = false;
    bool drawn = false;
    for (int j = 0; j < n; ++j) {
        RecompLauncherCModPackage pkg;
        if (!fetch_listed(p, j, &pkg)) continue;
        if (first < 0) first = j;
        // Noted before the search filter, so typing a query does not move the selection.
        selected_listed = selected_listed || j == m->selected_mod_package;
        if (!mod_text_matches(m->mods_search, pkg)) continue;
        draw_row(m, pkg, j, features, theme);
        drawn = true;
    }
    if (!drawn) coloured_text(tr("No matching packages."), theme.text_dim);
    ImGui::EndChild();
    // The search does not count: a package it hides stays selected.
    if (first >= 0 && !selected_listed) m->selected_mod_package = first;
}

// Calls the version callbacks unchecked; draw_controls tests them before coming here.
void draw_versions(LauncherModel* m, const RecompLauncherCModPackage& pkg) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    ImGui::SetNextItemWidth(kVersionWidth);
    const bool open = ImGui::BeginCombo("##mod_version", pkg.version);
    record_last_item("##mod_version");
    if (!open) return item_tooltip(tr("Select an installed version (rollback)"));
    const int count = p.version_count(p.user, pkg.id);
    for (int i = 0; i < count; ++i) {
        RecompLauncherCModVersion v{};
        if (!p.version_get(p.user, pkg.id, i, &v)) continue;
        ImGui::PushID(i);
        // The provider switches at once, but `pkg` was fetched earlier in this frame, so the new
        // version shows from the next fetch on.
        if (ImGui::Selectable(v.version, v.selected != 0) && !p.select(p.user, pkg.id, v.version)) mod_note_error(m);
        record_last_item(v.version);
        if (v.selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void draw_remove_modal(LauncherModel* m, const RecompLauncherCModPackage& pkg) {
    if (!ImGui::BeginPopupModal(kRemoveTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const RecompLauncherCModProvider& p = *m->mod_provider;
    char text[320];
    // The translated text is the format string, so it has to keep two %s, name first and version
    // second.
    std::snprintf(text, sizeof text, tr("Remove %s %s from this installation?"), pkg.name, pkg.version);
    // An auto-sized window takes its width from its contents, so the text needs a fixed column to
    // wrap at.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kModalWrap);
    ImGui::TextWrapped("%s", text);
    ImGui::PopTextWrapPos();
    record_last_item(text);
    if (ui_button(tr("Cancel"), ImVec2(kModalButton, 0))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(tr("Remove"), ImVec2(kModalButton, 0))) {
        if (p.remove && p.remove(p.user, pkg.id, pkg.version)) {
            // Removing at index 3 selects 2, and index 0 stays 0; the next draw_list corrects the
            // result if that package is not listed.
            if (m->selected_mod_package > 0) --m->selected_mod_package;
        } else {
            mod_note_error(m);
        }
        // Closes after a refusal too; the reason is left to mod_note_error.
        ImGui::CloseCurrentPopup();
    }
    record_last_item("Remove##confirm");
    ImGui::EndPopup();
}

// The package record the search sees for one of its options: the label as the name, the
// description and group as the description.
RecompLauncherCModPackage option_as_package(const RecompLauncherCModPackage& pkg, const RecompLauncherCModOption& o) {
    // The id and author stay the package's own, so a query found in either one keeps all of its
    // options in view.
    RecompLauncherCModPackage seen = pkg;
    launcher_text_set(seen.name, o.label);
    launcher_text_set(seen.description, (std::string(o.description) + " " + o.group).c_str());
    return seen;
}

void draw_package_options(LauncherModel* m, const RecompLauncherCModPackage& pkg, const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    // Starting empty means leading options without a group get no heading. Groups "", "Video", ""
    // give no heading, then Video, then General. Only the previous group is remembered, so options
    // have to arrive grouped or a heading repeats.
    std::string group;
    for (int i = 0; i < pkg.option_count && p.option_get; ++i) {
        RecompLauncherCModOption o{};
        if (!p.option_get(p.user, pkg.id, i, &o)) continue;
        // Filtered before the heading is drawn, so a group without a hit leaves no empty heading.
        if (m->mods_search[0] && !mod_text_matches(m->mods_search, option_as_package(pkg, o))) continue;
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            coloured_text(group.empty() ? tr("General") : group.c_str(), theme.accent);
            ImGui::Separator();
        }
        // Gives each row its own ImGui ID, which the integer and text controls use to find their
        // half-typed input.
        ImGui::PushID(o.id);
        char value[kModValueSize];
        std::snprintf(value, sizeof value, "%s", o.value);
        const ModChoiceFetch fetch = [&](int index, RecompLauncherCModChoice* out) {
            return p.choice_get && p.choice_get(p.user, pkg.id, o.id, index, out) != 0;
        };
        if (draw_mod_option_control(o, fetch, value, sizeof value) &&
            (!p.set_option || !p.set_option(p.user, pkg.id, o.id, value)))
            mod_note_error(m);
        ImGui::PopID();
    }
}

// The controls row: the enable box (packages without features), the version choice and Remove,
// each after the one before it on the same line.
void draw_controls(LauncherModel* m, const RecompLauncherCModPackage& pkg, bool features) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    bool row = false;
    if (!features) {
        // Read afresh from the record on each draw, so a refused change falls back to the
        // provider's state.
        bool on = pkg.enabled != 0;
        if (ImGui::Checkbox(tr("Enabled"), &on) && (!p.enable || !p.enable(p.user, pkg.id, on ? 1 : 0)))
            mod_note_error(m);
        record_last_item("Enabled");
        row = true;
    }
    // A single installed version leaves nothing to choose, so the combo appears from two on.
    if (p.version_count && p.version_get && p.select && p.version_count(p.user, pkg.id) > 1) {
        if (row) ImGui::SameLine();
        draw_versions(m, pkg);
        row = true;
    }
    if (!pkg.removable) return;
    if (row) ImGui::SameLine();
    if (ui_button(tr("Remove"))) ImGui::OpenPopup(kRemoveTitle);
    // Called on each draw, not just on the click, because an open popup has to be submitted every
    // frame to stay up.
    draw_remove_modal(m, pkg);
}

void draw_detail(LauncherModel* m, bool features, const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
    RecompLauncherCModPackage pkg;
    if (!fetch_listed(p, m->selected_mod_package, &pkg)) {
        coloured_text(tr("Install or select a package to configure it."), theme.text_dim);
        // EndChild has to match BeginChild on this early way out as well.
        return ImGui::EndChild();
    }
    coloured_text(pkg.name, theme.highlight);
    ImGui::SameLine();
    coloured_text(pkg.version, theme.text_dim);
    draw_linkified_mod_author(pkg.author, pkg.author_links, pkg.author_link_count, theme);
    if (pkg.description[0]) coloured_text(pkg.description, theme.text, true);
    draw_mod_source(pkg.source_label, pkg.source_url, theme);
    if (pkg.license[0]) {
        char license[96];
        std::snprintf(license, sizeof license, tr("License: %s"), pkg.license);
        coloured_text(license, theme.text_dim);
    }
    ImGui::Spacing();
    draw_controls(m, pkg, features);
    ImGui::Separator();
    if (!features) draw_package_options(m, pkg, theme);
    ImGui::EndChild();
}

}  // namespace

// For the name "Sky" and id "sky.pack" the joined text begins "Sky sky.pack", so the query "sky
// sky.p" hits across the two fields.
bool mod_text_matches(const char* query, const RecompLauncherCModPackage& pkg) {
    const std::string text =
        std::string(pkg.name) + " " + pkg.id + " " + pkg.author + " " + pkg.description;
    return mod_search_hit(query, text);
}

void draw_mod_packages(LauncherModel* model, const LauncherTheme& theme) {
    const RecompLauncherCModProvider* p = model ? model->mod_provider : nullptr;
    // Only these two callbacks are required; the optional ones are tested where they are used.
    if (!p || !p->package_count || !p->package_get) return;
    const bool features = mod_features_supported(*p);
    draw_header(model, theme);
    ImGui::Spacing();
    draw_list(model, features, theme);
    ImGui::SameLine();
    draw_detail(model, features, theme);
}

void draw_mod_catalog_diagnostics(LauncherModel* model, const LauncherTheme& theme) {
    const RecompLauncherCModProvider* p = model ? model->mod_provider : nullptr;
    if (!p || !p->catalogue_diagnostic_count || !p->catalogue_diagnostic_get) return;
    const int n = p->catalogue_diagnostic_count(p->user);
    // With no failures nothing is drawn, not even the separator.
    if (n < 1) return;
    char caption[128];
    // Singular and plural are separate translation keys, and each has to keep its one %d. The
    // caption is also the header's ImGui ID, so a changed count starts out open again.
    std::snprintf(caption, sizeof caption,
                  tr(n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"), n);
    const bool open = ImGui::CollapsingHeader(caption, ImGuiTreeNodeFlags_DefaultOpen);
    record_last_item(caption);
    if (open) {
        coloured_text(tr("These are not installed. Fix the manifest and restart, or run: tarnwick validate <path>"),
                      theme.text_dim, true);
        for (int i = 0; i < n; ++i) {
            RecompLauncherCModDiagnostic d{};
            if (!p->catalogue_diagnostic_get(p->user, i, &d)) continue;
            ImGui::PushID(i);
            coloured_text(d.message, theme.warn);
            if (d.key[0]) coloured_text(d.key, theme.text, true);
            ImGui::PopID();
        }
        ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
}

}  // namespace kelvarune::launcher
