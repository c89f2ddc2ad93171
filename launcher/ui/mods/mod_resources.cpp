/*
 * Lets the user see, pick, clear and open the files a mod feature asks for. The provider owns the
 * records: they are read again by index on every draw, and a pick or a clear goes back through its
 * feature_resource_set. The row buttons and the walk over missing resources share
 * pick_mod_feature_resource, whose completion stores the path and reports the outcome on the
 * status line. The walk continues from inside that completion, so at most one of its pickers is
 * open at a time.
 */
#include "launcher/ui/mods/mod_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/mods/mod_shared.h"
#include "launcher/ui/pickers/folder_links.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"

namespace kelvarune::launcher {
namespace {

const char* tr(const char* text) { return launcher_i18n_text(text); }

// The three callbacks are optional as a group: once this holds, the drawing code and the walk call
// them without further null tests.
bool has_resources(const RecompLauncherCModProvider& p) {
    return p.feature_resource_count && p.feature_resource_get && p.feature_resource_set;
}

// The translated text is itself the format, so a translation has to keep exactly one %s. Results
// longer than 255 bytes are cut.
void status_with(LauncherModel* model, const char* format, const char* label) {
    char text[256];
    std::snprintf(text, sizeof text, tr(format), label);
    mod_set_status(model, text);
}

// Clearing is a set with an empty path, the same value that the rest of the code reads as "nothing
// chosen".
void clear_selection(LauncherModel* m, const RecompLauncherCModFeature& f, const RecompLauncherCModResource& r) {
    const RecompLauncherCModProvider& p = *m->mod_provider;
    if (p.feature_resource_set(p.user, f.package_id, f.id, r.id, ""))
        status_with(m, "%s selection cleared. Changes apply on PLAY.", r.name);
    else
        mod_note_error(m);
}

void open_folder(LauncherModel* m, const RecompLauncherCModResource& r) {
    std::string error;
    // A failure that leaves the error text empty keeps the status line as it was.
    if (open_folder_link(r.path, &error)) return status_with(m, "%s opened.", r.name);
    if (!error.empty()) status_with(m, "Could not open folder: %s", error.c_str());
}

void draw_resource(LauncherModel* m, const RecompLauncherCModFeature& f, const RecompLauncherCModResource& r,
                   const LauncherTheme& theme) {
    const bool folder = mod_resource_is_folder(r);
    // A path may be chosen without being accepted, so the buttons depend on the path while the
    // colour depends on the provider's verdict.
    const bool chosen = r.path[0] != '\0';
    char label[160];
    if (r.required) std::snprintf(label, sizeof label, "%s", r.name);
    else std::snprintf(label, sizeof label, "%s %s", r.name, tr("(optional)"));
    coloured_text(label, theme.text);
    if (r.description[0]) coloured_text(r.description, theme.text, true);
    coloured_text(r.display[0] ? r.display : tr("Not selected"), mod_resource_status_colour(r, theme));
    if (chosen) {
        coloured_text(file_part(r.path), theme.text_dim);
        item_tooltip(r.path, true);
    }
    const char* pick = folder ? (chosen ? "Change folder" : "Select folder") : (chosen ? "Change file" : "Select file");
    if (ui_button(tr(pick))) pick_mod_feature_resource(m, f.package_id, f.id, r);
    // A required resource can be changed but not emptied from here.
    if (!r.required && chosen) {
        ImGui::SameLine();
        if (ui_button(tr("Clear selection"))) clear_selection(m, f, r);
    }
    if (folder && chosen) {
        ImGui::SameLine();
        if (ui_button(tr("Open folder"))) open_folder(m, r);
    }
}

}  // namespace

const LauncherColor& mod_resource_status_colour(const RecompLauncherCModResource& r, const LauncherTheme& theme) {
    // Acceptance is tested first, so an accepted resource keeps the highlight colour even when its
    // attention flag is set. The returned reference points into the theme and is valid as long as
    // the theme is.
    if (r.accepted) return theme.highlight;
    return r.required || r.path[0] || r.attention ? theme.warn : theme.text_dim;
}

bool mod_resource_is_folder(const RecompLauncherCModResource& r) {
    return std::strcmp(r.kind, "directory") == 0 || std::strcmp(r.kind, "folder") == 0;
}

std::vector<std::string> mod_resource_patterns(const RecompLauncherCModResource& r) {
    std::vector<std::string> patterns;
    // The length is bounded by the field size, so a text that fills the whole field needs no
    // terminator.
    const std::string all(r.extensions, strnlen(r.extensions, sizeof r.extensions));
    // For "*.bin,,*.cue" (12 characters) the commas at 5 and 6 give "*.bin" and an empty piece
    // that is dropped; the last search finds none, is clamped to 12 and gives "*.cue", and at = 13
    // ends the loop. An empty text yields an empty list.
    for (size_t at = 0; at <= all.size();) {
        const size_t comma = std::min(all.find(',', at), all.size());
        if (comma > at) patterns.push_back(all.substr(at, comma - at));
        at = comma + 1;
    }
    return patterns;
}

void pick_mod_feature_resource(LauncherModel* model, const char* package_id, const char* feature_id,
                               const RecompLauncherCModResource& resource, ModResourcePicked picked) {
    const RecompLauncherCModProvider* p = model ? model->mod_provider : nullptr;
    if (!p || !p->feature_resource_set) return;
    // The texts are copied because the completion can run on a later frame, when the caller's
    // record, often a loop local, is gone. The model and provider are held as plain pointers and
    // must outlive the picker.
    auto done = [model, p, package = std::string(package_id), feature = std::string(feature_id),
                 id = std::string(resource.id), label = std::string(resource.name),
                 picked = std::move(picked)](const char* path) {
        bool ok = false;
        // A null path means the user cancelled: the provider is not called and the status stays as
        // it is.
        if (path) {
            ok = p->feature_resource_set(p->user, package.c_str(), feature.c_str(), id.c_str(), path) != 0;
            if (ok) status_with(model, "%s verified. Changes apply on PLAY.", label.c_str());
            else mod_note_error(model);
        }
        // Runs after the status is written, so the callback can replace that message or start the
        // next pick.
        if (picked) picked(path, ok);
    };
    if (mod_resource_is_folder(resource)) return ui::ui_pick_folder(model, resource.name, std::move(done));
    const char* label = resource.filter_label[0] ? resource.filter_label : nullptr;
    ui::ui_pick_file(model, resource.name, mod_resource_patterns(resource), label, std::move(done));
}

void prompt_missing_mod_resources(LauncherModel* model, const char* package_id, const char* feature_id, int first) {
    const RecompLauncherCModProvider* p = model ? model->mod_provider : nullptr;
    if (!p || !has_resources(*p)) return;
    const int n = p->feature_resource_count(p->user, package_id, feature_id);
    for (int i = first; i < n; ++i) {
        RecompLauncherCModResource r{};
        // A resource that already holds a path is passed over even if the provider has not
        // accepted it.
        if (!p->feature_resource_get(p->user, package_id, feature_id, i, &r) || !r.required || r.path[0]) continue;
        // Suppose 1 and 3 of four resources are required and empty: the walk from 0 asks for 1, an
        // accepted path restarts it at 2, it asks for 3, and the restart at 4 finds nothing left.
        // A refused path adds no text here, since the pick has already reported it.
        auto next = [model, package = std::string(package_id), feature = std::string(feature_id), i,
                     label = std::string(r.name)](const char* path, bool ok) {
            if (ok) prompt_missing_mod_resources(model, package.c_str(), feature.c_str(), i + 1);
            else if (!path) status_with(model, "%s not selected. Select it under Files before PLAY.", label.c_str());
        };
        // Returning leaves the remaining indexes to the completion; looping on would open several
        // pickers at once.
        return pick_mod_feature_resource(model, package_id, feature_id, r, std::move(next));
    }
}

// The model must have a provider here, unlike in the walk, which tolerates null.
void draw_mod_feature_files(LauncherModel* model, const RecompLauncherCModFeature& feature,
                            const LauncherTheme& theme) {
    const RecompLauncherCModProvider& p = *model->mod_provider;
    if (!has_resources(p)) return;
    const int n = p.feature_resource_count(p.user, feature.package_id, feature.id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    coloured_text(tr("Files"), theme.accent);
    for (int i = 0; i < n; ++i) {
        RecompLauncherCModResource r{};
        if (!p.feature_resource_get(p.user, feature.package_id, feature.id, i, &r)) continue;
        // The button labels repeat from row to row, so the resource id keeps their ImGui ids
        // apart.
        ImGui::PushID(r.id);
        draw_resource(model, feature, r, theme);
        ImGui::PopID();
        ImGui::Spacing();
    }
}

}  // namespace kelvarune::launcher
