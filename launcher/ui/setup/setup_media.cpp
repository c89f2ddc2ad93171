// The wizard's media page: what setup still needs, the BIOS, the game file or every disc of a
// set, the optional generate step, and the buttons that finish setup.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "base/text_parse.h"
#include "launcher/launcher_model_jobs.h"
#include "launcher/launcher_text.h"
#include "launcher/ui/dashboard/panel_game.h"
#include "launcher/ui/pickers/pick_requests.h"
#include "launcher/ui/setup/setup_pages.h"
#include "launcher/ui/widgets/card_rows.h"
#include "launcher/ui/widgets/imgui_compat.h"
#include "launcher/ui/widgets/launcher_widgets.h"

namespace kelvarune::launcher {
namespace setup {
namespace {

constexpr float kButtonHeight = 34;
constexpr float kDiscPathColumn = 72;
constexpr float kDiscBrowseWidth = 88;
constexpr char kRedumperUrl[] = "https://github.com/superg/redumper";

// disc_row passes the length of this list as a literal 6, so adding or removing a pattern means
// changing that call too.
constexpr const char* kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
// Narrower than the list above: the generate step's own picker offers these when the page is for
// PlayStation, and the raw dump list below otherwise.
constexpr const char* kPsxGeneratePatterns[] = {"*.cue", "*.bin", "*.car"};
constexpr const char* kRawDumpPatterns[] = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};

bool psx(const Page& p) { return p.kind == SetupKind::playstation; }
bool disc_profile(const LauncherModel& m) { return m.profile && m.profile->disc_media; }
bool generate_offered(const LauncherModel& m) { return m.prepare_disc || m.prepare_disc_progress; }
// Says only that a path has been chosen, not that the file was accepted; medium_ok makes the
// stricter test.
bool medium_named(const LauncherModel& m) { return m.media_chosen && m.media_path[0]; }

// What the page shows this frame.
struct Facts {
    bool bios;     // the BIOS step exists
    bool confirm;  // the build is ready; the user only confirms the picks
    bool regen;    // the chosen BIOS needs the build regenerated
    bool generate_page;
    int step;  // the number of the next step's caption
};

// Asks the model once at the top of the page, so the heading, steps and footer of one frame agree
// even if a button changes the model halfway. The model must not be null.
Facts facts(const LauncherModel* m) {
    Facts f;
    f.bios = launcher_model_bios_applies(m) != 0;
    f.confirm = launcher_model_setup_media_confirm_only(m) != 0;
    f.regen = launcher_model_setup_needs_bios_regen(m) != 0;
    // A build that is already ready only needs its picks confirmed, so the generate step is left
    // out.
    f.generate_page = generate_offered(*m) && !f.confirm;
    // Captions start at 1; draw_media_page moves this on as it draws the steps.
    f.step = 1;
    return f;
}

// --- Heading ---

struct SetupRequired {
    // Both formats take the game's name and then the media word, in that order, and must keep
    // exactly two %s.
    const char* with_bios;
    const char* without_bios;
};
// Shared by the kinds whose text without a BIOS is the same.
constexpr char kPickYourFile[] =
    "%s needs a playable %s before you can launch. Pick your file below (you must legally own this dump).";
// Indexed by SetupKind.
constexpr SetupRequired kSetupRequired[] = {
    {"%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own these "
     "dumps).",
     kPickYourFile},
    {"%s needs a %s to launch. You must legally own the dumps.", kPickYourFile},
    {"%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you must "
     "legally own these dumps).",
     kPickYourFile},
    {"%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own this "
     "dump).",
     "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own this "
     "dump)."},
};

// Fills both the page heading and the finish button, so the two always read alike. With the word
// "disc" it gives "Confirm BIOS and disc", or "Confirm disc" without a BIOS step.
void confirm_label(const Page& p, bool bios, char* out, size_t size) {
    std::snprintf(out, size, bios ? "Confirm BIOS and %s" : "Confirm %s", p.word);
}

// Once the build is ready, setup only confirms the picks the user must make again.
struct ConfirmText {
    // Has a single %s, filled with the game's name or the media word as names_game says. A new
    // text must set that flag to suit its sentence.
    const char* format;
    bool names_game;  // else the media word
};
constexpr ConfirmText kConfirmPlaystationBios{
    "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style .cue with "
    "sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from settings.",
    true};
constexpr ConfirmText kConfirmBios{
    "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 previous picks were "
    "cleared from settings.",
    false};
constexpr ConfirmText kConfirmMedium{
    "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was cleared from "
    "settings.",
    false};

// Text that is formatted into these buffers is cut when too long, so a long game name shortens the
// end of the sentence.
struct Heading {
    char title[64] = "";
    char text[512] = "";
};

Heading regen_heading(const Page& p) {
    Heading h;
    // When the host can prepare the BIOS itself, its own title and note replace the rebuild text,
    // since no disc may be needed then.
    if (launcher_model_bios_prepare_available(p.m)) {
        launcher_text_set(h.title, launcher_model_bios_prepare_title(p.m));
        launcher_text_set(h.text, launcher_model_bios_prepare_note(p.m));
        return h;
    }
    launcher_text_set(h.title, "Rebuild required for this BIOS");
    std::snprintf(h.text, sizeof h.text,
                  "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild to "
                  "compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now.",
                  p.game);
    return h;
}

Heading confirm_heading(const Page& p, bool bios) {
    Heading h;
    confirm_label(p, bios, h.title, sizeof h.title);
    // Without a BIOS step the console does not matter and the medium text is used. With one,
    // PlayStation gets its own text because OpenBIOS is a valid answer there.
    const ConfirmText& c = !bios ? kConfirmMedium : psx(p) ? kConfirmPlaystationBios : kConfirmBios;
    std::snprintf(h.text, sizeof h.text, c.format, c.names_game ? p.game : p.word);
    return h;
}

Heading required_heading(const Page& p, bool bios) {
    Heading h;
    launcher_text_set(h.title, "Setup required");
    // The enum value is used as the index without a range check, so a new SetupKind needs a row
    // here and in kBiosSteps, at the same position.
    const SetupRequired& r = kSetupRequired[static_cast<int>(p.kind)];
    std::snprintf(h.text, sizeof h.text, bios ? r.with_bios : r.without_bios, p.game, p.word);
    return h;
}

void page_heading(const Page& p, const Facts& f) {
    // A needed rebuild comes before everything else: it may hold while the build otherwise counts
    // as ready, and the user must hear of it first.
    const Heading h = f.regen ? regen_heading(p) : f.confirm ? confirm_heading(p, f.bios) : required_heading(p, f.bios);
    heading(h.title, p);
    note(h.text, p);
    gap(10);
}

// --- Step: BIOS ---

struct BiosStep {
    // The number 1 is part of the text, which works because the BIOS step is the first one
    // whenever it is drawn.
    const char* caption;
    const char* note;
    const char* picker_title;
    // Shown in the file row while no path is set; for PlayStation it names OpenBIOS, since an
    // empty path means that and not a missing file.
    const char* empty;
};
constexpr BiosStep kOtherBios{"1. BIOS", "Browse for a BIOS image required by this console.", "Select BIOS file",
                              "(none selected)"};
// Indexed by SetupKind. The GBA digits are the retail BIOS's SHA-1 prefix.
constexpr BiosStep kBiosSteps[] = {
    kOtherBios,
    {"1. PlayStation BIOS (optional)",
     "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).",
     "Select PlayStation BIOS (SCPH1001.BIN)", "OpenBIOS"},
    {"1. GBA BIOS (required)",
     "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game Boy "
     "Advance). Setup packages do not ship a redistributable GBA BIOS.",
     "Select GBA BIOS (gba_bios.bin)", "(none selected)"},
    kOtherBios,
};

// Continues the line of the file row, so it must be called straight after it.
void openbios_button(const Page& p) {
    // Read once, so the disabled state and the tooltip below agree even when the click changes the
    // path.
    const bool chosen = p.m->settings.bios_path[0] != '\0';
    ImGui::SameLine();
    ImGui::BeginDisabled(!chosen);
    // The "##setup" suffix is not displayed but gives the button its own ID. The footer can show
    // another "Use OpenBIOS" on the same page, and equal IDs would clash.
    if (ui_button("Use OpenBIOS##setup", ImVec2(128, 32))) launcher_model_request_bios_path(p.m, "");
    ImGui::EndDisabled();
    item_tooltip(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", false, true);
}

void bios_step(const Page& p) {
    LauncherModel* m = p.m;
    const BiosStep& s = kBiosSteps[static_cast<int>(p.kind)];
    coloured_text(s.caption, p.t.text);
    note(s.note, p);
    // file_row draws the whole line and returns true when its browse button is pressed, so the
    // picker opens only then.
    if (file_row({m->bios_ok != 0, m->settings.bios_path, s.empty, 300, false, "Browse BIOS##setup", ImVec2(120, 32)},
                 p)) {
        ui::request_bios_picker(m, s.picker_title, true);
    }
    // Only PlayStation has OpenBIOS to go back to. The style pushed for the button must be popped
    // again, or every later widget would inherit it.
    if (psx(p)) {
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        openbios_button(p);
        ImGui::PopStyleVar();
    }
    if (m->bios_message[0]) {
        // A BIOS that still has to be built in is coloured like an error, because both keep the
        // user from going on.
        const bool warned = m->bios_error || m->bios_needs_prepare;
        coloured_text(m->bios_message, warned ? p.t.warn : p.t.text_dim, true);
    }
    gap(12);
}

// --- Step: the game file ---

constexpr char kDiscHelp[] =
    "dunmorrow games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official re-release "
    "image (.car, e.g. from the Steam Special Edition).\n\nA single-track .bin or .iso cannot be converted to "
    "multitrack. Redump-style dumps are the usual source; you can make your own from the original disc with "
    "redumper (https://github.com/superg/redumper).\n\nAlways point Generate at the .cue when one exists.";

void help_mark(const Page& p) {
    coloured_text("(?)", p.t.text_dim);
    // Refers to the item drawn just before, so nothing may be drawn between the mark and this
    // test.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    // Tied to the font size so that lines hold about the same amount of text at any scale: a size
    // of 13 gives 416 pixels.
    ImGui::PushTextWrapPos(32 * ImGui::GetFontSize());
    ImGui::TextUnformatted(kDiscHelp);
    record_last_item(kDiscHelp);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void disc_row(const Page& p, int i) {
    LauncherModel* m = p.m;
    // Each row has a button labelled "Browse"; the row number keeps their IDs apart, so a click
    // reaches the right disc.
    ImGui::PushID(i);
    const char* label = launcher_model_disc_label(m, i);
    ImGui::AlignTextToFramePadding();
    coloured_text(label, p.t.text);
    ImGui::SameLine(kDiscPathColumn);
    // Leaves 100 at the right: 88 for the browse button and 12 of space between it and the text.
    const float width = ImGui::GetContentRegionAvail().x - 100;
    char shown[512];
    const char* suggested = launcher_model_disc_suggested_name(m, i);
    // Three cases in order: a disc that has been found shows its path, one with a known file name
    // shows that dimmed as a hint, and the rest show a placeholder. The shortened texts have the
    // full name in their tooltip.
    if (launcher_model_disc_ready(m, i)) {
        elide_left(launcher_model_disc_path(m, i), width, shown, sizeof shown);
        coloured_text(shown, p.t.text);
        item_tooltip(launcher_model_disc_path(m, i));
    } else if (has_text(suggested)) {
        elide_left(suggested, width, shown, sizeof shown);
        coloured_text(shown, p.t.text_dim);
        char tip[600];
        std::snprintf(tip, sizeof tip, "Look for a file named:\n%s", suggested);
        item_tooltip(tip);
    } else {
        coloured_text("(not selected)", p.t.text_dim);
    }
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kDiscBrowseWidth);
    if (ui_button("Browse", ImVec2(kDiscBrowseWidth, 0))) {
        char title[96];
        std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", label);
        // The slot number goes with the request, so the answer is stored for this disc and not for
        // the first one.
        ui::request_disc_slot_picker(m, i, title, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)", true);
    }
    ImGui::PopID();
}

void find_other_discs(const Page& p, int located, int count) {
    LauncherModel* m = p.m;
    // Useful only while some but not all discs are known. Of 4 discs, 1 to 3 located enable the
    // button; 0 gives the search no folder to start from and 4 leaves nothing to find.
    ImGui::BeginDisabled(located == 0 || located >= count);
    if (ui_button("Find other discs", ImVec2(150, 28))) {
        const int found = launcher_model_autofill_sibling_discs(m);
        if (found > 0) {
            // The outcome is written to the model's job_status and not drawn here.
            std::snprintf(m->job_status, sizeof m->job_status, "Located %d more disc image(s).", found);
        } else {
            launcher_text_set(m->job_status,
                              "No sibling disc images found next to the one you picked -- browse for them.");
        }
    }
    ImGui::EndDisabled();
    // Only the missing first disc needs explaining; when all are located the line above already
    // says so.
    if (located == 0) item_tooltip("Pick one disc first, then this looks for the rest.", false, true);
}

void disc_set(const Page& p, int step) {
    LauncherModel* m = p.m;
    const int count = launcher_model_disc_count(m);
    const int located = launcher_model_discs_ready_count(m);
    char line[96];
    std::snprintf(line, sizeof line, "%d. Disc images (%d)", step, count);
    coloured_text(line, p.t.text);
    std::snprintf(line, sizeof line, "%d of %d located", located, count);
    coloured_text(line, located >= count ? p.t.good : p.t.warn);
    ImGui::SameLine();
    coloured_text("- all discs are required.", p.t.text_dim);
    ImGui::SameLine();
    help_mark(p);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Sized to show every row without scrolling. With padding 8 and rows of 23, three discs take
    // 16 + 69 = 85. A disc_row that grew beyond one line would be cut off, as the scrollbar is
    // switched off.
    const float height = 2 * style.WindowPadding.y + count * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##setup_discs", ImVec2(0, height), true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; ++i) disc_row(p, i);
    ImGui::EndChild();
    // Uses the count taken before the rows were drawn, so a disc chosen in this frame is reflected
    // in the next.
    find_other_discs(p, located, count);
}

void single_medium_caption(const Page& p, int step) {
    char caption[96];
    // Used when there are fewer than two discs; disc_set has its own caption with the count.
    std::snprintf(caption, sizeof caption, "%d. %s image", step, p.word);
    coloured_text(caption, p.t.text);
    switch (p.kind) {
    case SetupKind::playstation:
        note("NOTE: dunmorrow games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
             "re-release image (.car, e.g. from the Steam Special Edition). Note the number of tracks required by this "
             "project; multitrack discs are often Redump-formatted dumps. You can generate your own from the original "
             "disc with redumper (https://github.com/superg/redumper). You cannot convert a single-track .bin or .iso "
             "to multitrack.",
             p);
        web_link("Open redumper", kRedumperUrl, p);
        return;
    case SetupKind::gba: return note("Select your verified Game Boy Advance ROM (.gba).", p);
    case SetupKind::snes: return note("Select your Super Nintendo ROM (.sfc / .smc).", p);
    default: return note("Select your game ROM file.", p);
    }
}

bool medium_ok(const LauncherModel& m) {
    // A size text of "--" stands for a file that could not be measured, so a chosen path alone is
    // not enough.
    if (!m.media_chosen || std::strcmp(m.rom_size_text, "--") == 0) return false;
    const int verdict = m.disc_identity.verdict;
    // Verdicts matter only for disc media, where 0 and 3 are not accepted; a cartridge ROM passes
    // on the checks above.
    return !disc_profile(m) || (verdict != 0 && verdict != 3);
}

void medium_row(const Page& p) {
    LauncherModel* m = p.m;
    char button[64];
    std::snprintf(button, sizeof button, "Browse %s##setup", p.word);
    // The path is shown only while the medium counts as chosen, so an old path left in the model
    // does not look like a pick. The rest of the function runs only when the browse button was
    // pressed.
    if (!file_row({medium_ok(*m), m->media_chosen ? m->media_path : "", "(none selected)", 360, true, button,
                   ImVec2(128, 32)},
                  p))
        return;
    char title[96];
    std::snprintf(title, sizeof title, psx(p) ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", p.word);
    const MediaPatterns patterns = media_picker_patterns(m);
    ui::request_rom_picker(m, title, patterns.list, patterns.count, patterns.label, true);
}

// A single track of a multitrack disc: its .cue keeps the other tracks with it.
void track_image_warning(const Page& p) {
    const LauncherModel& m = *p.m;
    if (!psx(p) || !m.media_chosen) return;
    // Takes the last dot of the whole path. If only a folder has a dot, the text after it contains
    // a slash and cannot equal either extension.
    const char* dot = std::strrchr(m.media_path, '.');
    // Ignores case, so "Track 1.BIN" is caught as well. The message then prints the extension as
    // the file has it, ".BIN".
    if (!dot || (strcasecmp(dot, ".bin") != 0 && strcasecmp(dot, ".img") != 0)) return;
    char line[256];
    std::snprintf(line, sizeof line,
                  "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs are "
                  "handled correctly.",
                  dot);
    coloured_text(line, p.t.warn, true);
}

void media_step(const Page& p, int step) {
    // A set of discs replaces the single row altogether, including its verdict block and track
    // warning. A count of 0 or 1 takes the single form.
    if (launcher_model_disc_count(p.m) > 1) {
        disc_set(p, step);
        return;
    }
    single_medium_caption(p, step);
    medium_row(p);
    // Comes after the row it judges and is skipped for cartridges, which have no disc verdict.
    if (disc_profile(*p.m)) draw_verdict_block(p.m, p.t, ImGui::GetContentRegionAvail().x);
    track_image_warning(p);
}

// --- Step: generate or convert ---

const char* generate_label(const Page& p) {
    // The host's own text wins over any built-in one. The rebuild label also needs a rebuild
    // function, so the button does not promise a step that cannot run.
    if (has_text(p.m->generate_button)) return p.m->generate_button;
    if (p.m->generate_is_rebuild && p.m->rebuild) return "Generate & rebuild\xE2\x80\xA6";
    return psx(p) ? "Prepare disc\xE2\x80\xA6" : "Convert raw dump\xE2\x80\xA6";
}

void generate_from_medium(const Page& p, const char* label) {
    LauncherModel* m = p.m;
    // Without a measured file there is nothing to prepare, so the button stays disabled and gets a
    // tooltip that says what to select.
    const bool ready = medium_named(*m) && std::strcmp(m->rom_size_text, "--") != 0;
    ImGui::BeginDisabled(!ready);
    if (ui_button(label, ImVec2(240, 32))) launcher_model_start_prepare_disc(m, m->media_path);
    ImGui::EndDisabled();
    if (ready) return;
    char tip[96];
    std::snprintf(tip, sizeof tip, "Select a verified %s first", p.word);
    item_tooltip(tip, false, true);
}

// Needs no medium chosen beforehand: it asks for a file of its own and starts the job from the
// answer.
void generate_from_pick(const Page& p, const char* label) {
    if (!ui_button(label, ImVec2(240, 32))) return;
    LauncherModel* m = p.m;
    ui::PickRequest request;
    request.title = psx(p) ? "Select disc (.cue/.bin/.car)" : "Select raw disc dump to convert";
    if (psx(p)) request.patterns.assign(std::begin(kPsxGeneratePatterns), std::end(kPsxGeneratePatterns));
    else request.patterns.assign(std::begin(kRawDumpPatterns), std::end(kRawDumpPatterns));
    request.filter_label = psx(p) ? "PlayStation disc (.cue/.bin/.car)" : "Disc dump";
    // Captures the model pointer and not the page, which is only a reference belonging to this
    // frame while the answer may come later. A null path starts no job.
    request.done = [m](const char* path) {
        if (path) launcher_model_start_prepare_disc(m, path);
    };
    ui::ui_pick(m, std::move(request));
}

const char* generate_note(const Page& p) {
    // As with the label, a note supplied by the host replaces the built-in ones.
    if (has_text(p.m->generate_note)) return p.m->generate_note;
    if (psx(p)) {
        return "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local SDK, "
               "then verifies digests against the game identity. Always point Generate at the .cue when one exists.";
    }
    return "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is written "
           "next to the game.";
}

void generate_step(const Page& p, int step) {
    const LauncherModel& m = *p.m;
    gap(12);
    char caption[192];
    if (has_text(m.generate_title)) {
        // The host's title is passed as an argument and never as the format, so a percent sign in
        // it is printed as it is.
        std::snprintf(caption, sizeof caption, "%d. %s", step, m.generate_title);
    } else {
        std::snprintf(caption, sizeof caption, psx(p) ? "%d. Generate from disc" : "%d. Convert raw dump (optional)",
                      step);
    }
    coloured_text(caption, p.t.text);
    note(generate_note(p), p);
    // Either works on the medium already chosen above or asks for a separate file, as the
    // configuration says.
    if (m.generate_uses_media) generate_from_medium(p, generate_label(p));
    else generate_from_pick(p, generate_label(p));
}

// --- Footer ---

void back_button(const Page& p) {
    LauncherModel* m = p.m;
    if (!ui_button("Back", ImVec2(100, kButtonHeight))) return;
    // Returns to the wizard's first step. The skip choice is reset so the toolchain step is not
    // passed over again, and old messages are cleared so they do not appear on that page.
    m->setup_step = 0;
    m->toolchain_update_skipped = 0;
    m->job_status[0] = m->error_text[0] = '\0';
}

void regen_buttons(const Page& p) {
    LauncherModel* m = p.m;
    // Null when the rebuild may start; otherwise the reason, which disables the button and becomes
    // its tooltip.
    const char* blocker = launcher_model_setup_bios_regen_blocker(m);
    const char* label =
        launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m) : "Generate & rebuild";
    ImGui::BeginDisabled(blocker != nullptr);
    if (ui_button(label, ImVec2(220, kButtonHeight))) launcher_model_setup_start_bios_regen(m);
    ImGui::EndDisabled();
    item_tooltip(blocker, false, true);
    ImGui::SameLine();
    // Stays enabled even when the rebuild is blocked, so there is a way on that needs no disc.
    if (ui_button("Use OpenBIOS", ImVec2(130, kButtonHeight))) launcher_model_request_bios_path(m, "");
    item_tooltip("Play now with the bundled OpenBIOS (no rebuild).");
    // Leaves the line open for the quit button that footer draws next; finish_button ends in the
    // same way.
    ImGui::SameLine();
}

void finish_button(const Page& p, const Facts& f) {
    LauncherModel* m = p.m;
    char label[64];
    if (f.confirm) confirm_label(p, f.bios, label, sizeof label);
    else launcher_text_set(label, "Continue to launcher");
    // The model alone decides whether setup may end. setup_finish_blocker is asked only for words
    // to explain a refusal.
    const bool can = launcher_model_can_finish_setup(m) != 0;
    ImGui::BeginDisabled(!can);
    if (ui_button(label, ImVec2(220, kButtonHeight))) launcher_model_finish_setup(m);
    ImGui::EndDisabled();
    char reason[128];
    if (!can) item_tooltip(setup_finish_blocker(m, reason, sizeof reason), false, true);
    ImGui::SameLine();
}

void footer(const Page& p, const Facts& f) {
    LauncherModel* m = p.m;
    if (m->toolchain_step) {
        back_button(p);
        ImGui::SameLine();
    }
    // Three endings: a BIOS rebuild with its own buttons, a setup that finishes without a click,
    // or the finish button. The first is skipped when the generate step is on the page, as that
    // step already offers the build.
    if (f.regen && !f.generate_page) {
        regen_buttons(p);
    } else if (m->setup_needs_sources) {
        // Setup ends by itself once the prepared disc is in, unless a rebuild is about to relaunch.
        if (launcher_model_can_finish_setup(m) && m->launch_result != 3) launcher_model_finish_setup(m);
    } else {
        finish_button(p, f);
    }
    // Drawn in every case, so the wizard can be left even while nothing else in the footer is
    // available.
    quit_button(p);
}

}  // namespace

void draw_media_page(const Page& p) {
    // A copy the page may change: step is advanced below while the other facts stay fixed for the
    // frame.
    Facts f = facts(p.m);
    page_heading(p, f);
    if (f.bios) {
        bios_step(p);
        // With a BIOS step the numbers run BIOS 1, media 2, generate 3; without one, media is 1
        // and generate 2.
        f.step = 2;
    }
    media_step(p, f.step++);
    if (f.generate_page) generate_step(p, f.step);
    // Drawn after the steps, so text that a step has just stored in the model can be shown in the
    // same frame.
    messages(p);
    footer(p, f);
}

}  // namespace setup

// Gives the first reason that applies, in the order the user would deal with them. Returns out
// itself, so the text lives only as long as the caller's buffer; null means that none of the tests
// here applies, or that the arguments were unusable.
const char* setup_finish_blocker(const LauncherModel* m, char* out, size_t size) {
    if (!m || !out || size == 0) return nullptr;
    const bool bios = launcher_model_bios_applies(m) != 0;
    if (!setup::medium_named(*m)) {
        std::snprintf(out, size, "Select a %s first", has_text(m->media_noun) ? m->media_noun : "ROM");
    } else if (m->job_running) {
        launcher_text_set(out, size, "Wait for the current job to finish");
    } else if (bios && m->bios_needs_prepare) {
        // Tested before the general BIOS check because it can name the remedy, which depends on
        // whether the host can prepare the BIOS or a rebuild is needed.
        launcher_text_set(out, size,
                          launcher_model_bios_prepare_available(m)
                              ? "Prepare this BIOS first, or switch to OpenBIOS"
                              : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
    } else if (bios && !m->bios_ok) {
        launcher_text_set(out, size, "BIOS check required");
    } else if (m->netplay_enabled && setup::disc_profile(*m) && !m->disc_identity.track_layout_ok) {
        // Only netplay with disc media insists on the track layout; offline play is not held back
        // by it here.
        launcher_text_set(out, size, "Disc mount / track layout not accepted");
    } else {
        return nullptr;
    }
    return out;
}

}  // namespace kelvarune::launcher
