/*
 * Supplies the pieces that several mod screens draw or call. Installing runs from the button
 * through the file picker to the provider's install callback and ends on the status line. Source
 * lines and author lines both draw their links through draw_mod_link, where a click goes to
 * open_link and its check of the address prefix. The author line is cut into plain and linked runs
 * by asking next_link repeatedly from the end of the previous match.
 */
#include "launcher/ui/mods/mod_shared.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "launcher/platform/launcher_i18n.h"
#include "launcher/ui/mods/mod_commit.h"
#include "launcher/ui/pickers/folder_links.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace {

// Used when the provider's text is null or empty. The leading dot matters: the picker pattern is
// "*" plus the extension, here "*.tarnwick", so a provider's own extension needs its dot too.
constexpr const char* kFallbackExtension = ".tarnwick";
constexpr const char* kFallbackLabel = "Dunmorrow mod package (.tarnwick)";

std::string lowered(const char* text) {
    std::string out = text;
    // The cast to unsigned char is required because std::tolower is undefined for negative values,
    // which bytes of UTF-8 text can be where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool web_link(const char* url) {
    const std::string lower = lowered(url);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

void open_link(const char* url) {
    if (!web_link(url)) {
        std::fprintf(stderr, "[lks] mod link not opened: not a web address: %s\n", url);
        return;
    }
    std::string error;
    if (!open_url(url, &error)) std::fprintf(stderr, "[lks] mod link not opened: %s\n", error.c_str());
}

void install(LauncherModel* model, const RecompLauncherCModProvider* provider, const char* path) {
    // A provider without an install callback is handled like a refused package.
    if (provider->install && provider->install(provider->user, path))
        mod_set_status(model, "Package installed. Changes apply when you press PLAY.");
    else
        mod_note_error(model);
}

// Earliest link text in `author` at or after `from`; the first link in the array wins a tie.
const RecompLauncherCModAuthorLink* next_link(const std::string& author, size_t from,
                                              const RecompLauncherCModAuthorLink* links, int count, size_t* at) {
    const RecompLauncherCModAuthorLink* best = nullptr;
    for (int i = 0; i < count && i < 8; ++i) {
        // An empty text would match everywhere with length 0, and the author loop, which advances
        // by that length, would never end.
        if (!links[i].text[0] || !links[i].url[0]) continue;
        const size_t found = author.find(links[i].text, from);
        // The strict comparison lets the first link win a tie. `at` is written only on a match, so
        // it means nothing when null is returned.
        if (found != std::string::npos && (!best || found < *at)) best = &links[i], *at = found;
    }
    return best;
}

}  // namespace

bool mod_features_supported(const RecompLauncherCModProvider& p) {
    return p.feature_count && p.feature_get && p.feature_option_get && p.feature_enable && p.feature_set_option;
}

const char* mod_archive_extension(const RecompLauncherCModProvider& p) {
    return p.archive_extension && *p.archive_extension ? p.archive_extension : kFallbackExtension;
}

const char* mod_archive_label(const RecompLauncherCModProvider& p) {
    return p.archive_label && *p.archive_label ? p.archive_label : kFallbackLabel;
}

// Needs a model with a provider, as the caption already reads its extension.
void draw_mod_install_button(LauncherModel* model) {
    const RecompLauncherCModProvider* p = model->mod_provider;
    char caption[96];
    std::snprintf(caption, sizeof caption, "%s %s", launcher_i18n_text("Install"), mod_archive_extension(*p));
    if (!ui_button(caption)) return;
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "*%s", mod_archive_extension(*p));
    ui::ui_pick_file(model, launcher_i18n_text("Install Mod Package"), {pattern}, mod_archive_label(*p),
                     [model, p](const char* path) {
                         // A null path is a cancelled pick and changes nothing.
                         if (path) install(model, p, path);
                     });
}

bool mod_search_hit(const char* query, const std::string& text) {
    if (!query || !*query) return true;
    return lowered(text.c_str()).find(lowered(query)) != std::string::npos;
}

void mod_set_status(LauncherModel* model, const char* text) { launcher_text_set(model->mods_status, text); }

void draw_mod_link(const char* label, const char* url, const LauncherTheme& theme) {
    const ImVec2 size = ImGui::CalcTextSize(label);
    // The text position is taken before the button, which moves the cursor; the label is then
    // painted over the button's area.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Links with the same label but different addresses stay separate widgets.
    ImGui::PushID(url);
    // ImGui does not accept a zero-sized invisible button, so an empty label still gets a width of
    // 1.
    const bool clicked = ImGui::InvisibleButton(label, ImVec2(size.x > 0 ? size.x : 1, size.y));
    ImGui::PopID();
    record_last_item(label);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = theme_u32(theme.highlight);
    draw->AddText(at, colour, label);
    if (hovered) {
        draw->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The address goes through "%s" so that percent signs in it are not read as format codes.
        ImGui::SetTooltip("%s", url);
    }
    if (clicked) open_link(url);
}

void draw_mod_source(const char* label, const char* url, const LauncherTheme& theme) {
    if (!url[0]) return;
    coloured_text(launcher_i18n_text("Source: "), theme.text_dim);
    ImGui::SameLine(0, 0);
    draw_mod_link(label[0] ? label : launcher_i18n_text("Project page"), url, theme);
}

void draw_linkified_mod_author(const char* author_text, const RecompLauncherCModAuthorLink* links, int count,
                               const LauncherTheme& theme) {
    if (!author_text || !author_text[0]) return;
    coloured_text(launcher_i18n_text("by: "), theme.text_dim);
    ImGui::SameLine(0, 0);
    const std::string author = author_text;
    if (count < 1) return coloured_text(author_text, theme.text_dim);
    // With links for "Red" and "Blue", the author "Red and Blue" gives the link at 0 and p = 3,
    // then the plain run " and " and the link at 8, and p = 12 ends the loop. After the first
    // pass, SameLine with zero spacing joins the runs into one line.
    for (size_t p = 0; p < author.size();) {
        if (p > 0) ImGui::SameLine(0, 0);
        size_t at = 0;
        const RecompLauncherCModAuthorLink* link = next_link(author, p, links, count, &at);
        if (!link) return coloured_text(author.substr(p).c_str(), theme.text_dim);
        if (at > p) {
            coloured_text(author.substr(p, at - p).c_str(), theme.text_dim);
            ImGui::SameLine(0, 0);
        }
        draw_mod_link(link->text, link->url, theme);
        p = at + std::strlen(link->text);
    }
}

}  // namespace kelvarune::launcher
