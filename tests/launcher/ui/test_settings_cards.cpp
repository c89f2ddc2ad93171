// The DISPLAY, AUDIO and SYSTEM cards in the headless harness: which rows each profile's offers
// bring, in order, and what each control does to the model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gba/bios/gba_bios.h"
#include "launcher/boot/preboot_steps.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_settings.h"
#include "launcher/model_fixture.h"
#include "launcher/seam/launcher_seam.h"
#include "launcher/seam/preboot_args.h"
#include "launcher/thornvale_options.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_panels.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;
using M = LauncherModel;

// Every row control of the cards, as the recorder names them.
const std::set<std::string> kRowIds = {"##scale",
                                       "window_size",
                                       "##integer_scale",
                                       "##fullscreen",
                                       "display_layout",
                                       "aspect_ratio",
                                       "view_mode",
                                       "scaling_filter",
                                       "texture_filter",
                                       "##linear_filter",
                                       "##frame_blend",
                                       "fmv_filter",
                                       "##affine_filter",
                                       "screen_kind",
                                       "##scanlines",
                                       "##scanline_strength",
                                       "##vsync_mode",
                                       "##vsync",
                                       "##rewind",
                                       "rewind_depth",
                                       "rewind_interval",
                                       "##run_ahead",
                                       "##quality_preset",
                                       "Re-detect",
                                       "##internal_resolution",
                                       "supersampling",
                                       "##dynamic_resolution",
                                       "##dynamic_resolution_min",
                                       "antialiasing",
                                       "##perspective",
                                       "##skip_fmv",
                                       "##render_thread",
                                       "##present_thread",
                                       "##smooth_motion",
                                       "EXPERIMENTAL",
                                       "##audiodev",
                                       "##spu_hq",
                                       "(?)",
                                       "sample_rate",
                                       "-",
                                       "+",
                                       "Enable MSU-1 music",
                                       "language",
                                       "HD textures",
                                       "HD texture pack",
                                       "##shader_preset",
                                       "Browse",
                                       "Clear",
                                       "Use OpenBIOS"};

// Runs one card's draw function in the harness. The tests change the model or ImGui's input state
// directly, draw frames so the card sees the change, then read back the model or the items the
// harness recorded. The card never holds a model, so one Cards can draw several models in turn.
class Cards {
public:
    explicit Cards(void (*card)(LauncherModel*, const LauncherTheme&)) : card_(card) {}

    // One frame of the card in a borderless window of fixed position and size. The other helpers
    // go through here, so input they set beforehand is seen by the next call.
    void draw(M* m) {
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(540, 680));
            ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
            card_(m, h.theme);
            ImGui::End();
        });
    }
    // The row controls of a settled frame, in drawing order.
    std::vector<std::string> rows(M* m) {
        // The second frame lets a change made just before the call, such as a new offer flag or a
        // popup opened by a click, finish showing before the items are read.
        draw(m);
        draw(m);
        std::vector<std::string> out;
        for (const auto& it : h.items) {
            // Captions, values and tooltips are recorded too and are dropped here. A control
            // missing from kRowIds is dropped just as silently, so a new row needs an entry there
            // before the row tests can see it. Repeated labels are kept: a card with two Browse
            // buttons yields Browse twice.
            if (kRowIds.count(it.label)) out.push_back(it.label);
        }
        return out;
    }
    // Hover, press and release over the item drawn with `label`.
    void click(M* m, const std::string& label) {
        // Drawn first so that the item's rectangle belongs to the current layout, for instance to
        // a popup that the previous click has just opened.
        draw(m);
        draw(m);
        const auto* item = h.item(label);
        // A fatal assertion leaves only this helper. The calling test goes on, so a missing label
        // may be followed by further failures in the caller.
        ASSERT_NE(item, nullptr) << label;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = item->rect.GetCenter();
        // Pointer, press and release each get a frame of their own. ImGui samples the mouse once
        // per frame, so a press and release set between the same two frames would never be seen as
        // a click.
        draw(m);
        io.MouseDown[0] = true;
        draw(m);
        io.MouseDown[0] = false;
        draw(m);
        // Takes the pointer off the window so that frames drawn later do not hover the clicked
        // item. No frame is drawn here; the move counts from the next one.
        io.MousePos = ImVec2(-1, -1);
    }
    // In the focused text field: `erase` backspaces, then `text` typed.
    void replace_text(M* m, int erase, const char* text) {
        // The field must already have the focus, with the caret behind the text to erase, because
        // backspace removes what lies before it. The tests get there by clicking the middle of a
        // field that holds a short text.
        ImGuiIO& io = ImGui::GetIO();
        const int backspace = io.KeyMap[ImGuiKey_Backspace];
        for (int i = 0; i < erase; ++i) {
            // The key goes down in one frame and up in the next, so each round is a new key press
            // that removes one character. Holding it down would leave the count to ImGui's key
            // repeat.
            io.KeysDown[backspace] = true;
            draw(m);
            io.KeysDown[backspace] = false;
            draw(m);
        }
        // ImGui queues the characters, and the focused field takes them in during the frame drawn
        // next.
        io.AddInputCharactersUTF8(text);
        draw(m);
    }
    // The pointer resting on the item for `frames` frames; the recorder then holds its tooltip.
    void hover(M* m, const std::string& label, int frames = 1) {
        // Works like the start of a click but leaves the pointer where it is, so the tooltip is
        // still part of the last frame drawn. Raise the frame count for tooltips that wait before
        // they show.
        draw(m);
        draw(m);
        const auto* item = h.item(label);
        ASSERT_NE(item, nullptr) << label;
        ImGui::GetIO().MousePos = item->rect.GetCenter();
        for (int i = 0; i < frames; ++i) draw(m);
    }
    // An item that was not drawn also gives false. Where a test expects false, that the row exists
    // has to be shown elsewhere, as the row table does for rewind_depth.
    bool enabled(M* m, const std::string& label) {
        draw(m);
        const auto* item = h.item(label);
        return item && item->enabled;
    }

    // Public because the tests look up captions, tooltips and rectangles in it directly.
    ui_test::Harness h;

private:
    void (*card_)(LauncherModel*, const LauncherTheme&);
};

// Turns a row list into one string, so that a failed comparison prints both orders side by side.
// The separator is added only once there is text before it: two rows give "##scale ##fullscreen"
// with no leading space.
std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r;
    return out;
}

// One line of the row table: a function that adjusts a fresh GBA model, and the joined row labels
// expected from it. The lambdas capture nothing, which lets them convert to a plain function
// pointer.
struct RowCase {
    const char* name;
    void (*given)(M&);
    const char* rows;
};

// Plays the host's preset callback. Doubling the tier leaves a trace that tests can check: tier 3
// sets antialiasing to 6.
void apply_tier(int tier, RecompLauncherCSettings* s) { s->antialiasing = tier * 2; }
// Plays the host's detection callback and reports tier 3, the one the preset combo shows as High.
int detect_high() { return 3; }

void offer_presets(M& m) {
    // Tier n is bit n - 1 of the mask, so High, tier 3, is bit 2. The detection callback is left
    // unset on purpose: tests that need Re-detect to work add it themselves.
    m.quality_preset_mask = 0b0101;  // Low and High
    m.quality_apply = apply_tier;
}

// Labels and values are parallel arrays: "2x" at index 1 goes with the value 2 at index 1. The
// model is handed pointers to them, so they need to outlive it, which namespace scope provides.
constexpr const char* kResolutionLabels[] = {"Native", "2x", ""};
constexpr int32_t kResolutionValues[] = {1, 2, 3};

// The offer flag by itself brings the supersampling row; it is the list added here that turns it
// into the internal resolution row. The count covers both arrays, so it has to change together
// with their length.
void offer_resolutions(M& m) {
    m.resolution_offered = 1;
    m.internal_resolution_labels = kResolutionLabels;
    m.internal_resolution_values = kResolutionValues;
    m.internal_resolution_count = 3;
}

// The GBA model offers screen models from the start, and that gives the full layout. Cases about
// the short layout therefore clear screen_kinds_offered first, and the other cases add their
// offers on top of the full one.
TEST(DisplayCard, OfferFlagsChooseTheRowsAndTheirOrder) {
    const RowCase cases[] = {
        {"this program: full layout for the screen model", [](M&) {},
         "##scale ##fullscreen ##linear_filter screen_kind"},
        {"nothing deep offered: short layout", [](M& m) { m.screen_kinds_offered = 0; },
         "##scale ##fullscreen ##linear_filter"},
        {"sharp filter replaces linear filtering",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.sharp_filter_offered = 1;
         },
         "##scale ##fullscreen scaling_filter"},
        {"widescreen view adds the view row", [](M& m) { m.widescreen_offered = 1; },
         "##scale ##fullscreen view_mode ##linear_filter screen_kind"},
        {"aspect mask adds the aspect row", [](M& m) { m.aspect_mask = 2; },
         "##scale ##fullscreen aspect_ratio ##linear_filter screen_kind"},
        {"window size replaces the scale", [](M& m) { m.window_size_offered = 1; },
         "window_size ##fullscreen ##linear_filter screen_kind"},
        {"short layout: integer scale after fullscreen, vsync as a checkbox",
         [](M& m) {
             // The two layouts differ in the ids as well as in the order: vsync is "##vsync" here
             // but "##vsync_mode" in the full layout, which is how the expected strings tell the
             // checkbox from the combo.
             m.screen_kinds_offered = 0;
             m.integer_scale_offered = 1;
             m.vsync_offered = 1;
             m.run_ahead_offered = 1;
         },
         "##scale ##fullscreen ##integer_scale ##linear_filter ##run_ahead ##vsync"},
        {"full layout: integer scale after the scale, vsync as a combo",
         [](M& m) {
             // Rewind is offered but still switched off in the settings. Its depth and interval
             // rows are drawn regardless, merely disabled, so they belong in the expected string.
             m.integer_scale_offered = 1;
             m.vsync_offered = 1;
             m.rewind_offered = 1;
         },
         "##scale ##integer_scale ##fullscreen ##linear_filter screen_kind ##vsync_mode ##rewind rewind_depth "
         "rewind_interval"},
        {"scanlines on add the strength slider",
         [](M& m) {
             // The offer flag belongs to the program and the setting to the player. The switch
             // needs the first, the strength slider needs both.
             m.scanlines_offered = 1;
             m.settings.scanlines = 1;
         },
         "##scale ##fullscreen ##linear_filter screen_kind ##scanlines ##scanline_strength"},
        {"full layout: shader before the screen model, HD textures last",
         [](M& m) {
             m.shader_offered = 1;
             m.hdpack_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##shader_preset Browse Clear screen_kind HD textures"},
        {"short layout: shader, then the HD pack with its own Browse",
         [](M& m) {
             // Browse is expected twice: the first belongs to the shader row along with Clear, the
             // second to the pack. In the full layout the pack's row brings no Browse to the list.
             m.screen_kinds_offered = 0;
             m.shader_offered = 1;
             m.hdpack_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##shader_preset Browse Clear HD texture pack Browse"},
        {"graphics presets lead the card", [](M& m) { offer_presets(m); },
         "##quality_preset Re-detect ##scale ##fullscreen ##linear_filter screen_kind"},
        {"the resolution offer without a list brings supersampling", [](M& m) { m.resolution_offered = 1; },
         "##scale supersampling ##fullscreen ##linear_filter screen_kind"},
        {"a list of internal resolutions replaces supersampling", [](M& m) { offer_resolutions(m); },
         "##scale ##internal_resolution ##fullscreen ##linear_filter screen_kind"},
        {"dynamic resolution on the second renderer, with its floor while on",
         [](M& m) {
             // Three conditions meet here: the offer, the second renderer (index 1) and an
             // internal resolution other than 1, which the fixture already has. The floor row
             // additionally needs the setting to be on. The next two cases each break one of these
             // conditions.
             m.dynamic_resolution_offered = 1;
             m.settings.renderer_index = 1;
             m.settings.dynamic_resolution = 1;
         },
         "##scale ##dynamic_resolution ##dynamic_resolution_min ##fullscreen ##linear_filter screen_kind"},
        {"no dynamic resolution at the native internal resolution",
         [](M& m) {
             m.dynamic_resolution_offered = 1;
             m.settings.renderer_index = 1;
             // The one difference that hides the row: offer and renderer are the same as in the
             // case before, but the internal resolution is 1, which is native.
             m.settings.internal_resolution = 1;
         },
         "##scale ##fullscreen ##linear_filter screen_kind"},
        {"no dynamic resolution on the first renderer", [](M& m) { m.dynamic_resolution_offered = 1; },
         "##scale ##fullscreen ##linear_filter screen_kind"},
        {"antialiasing before FMV filtering",
         [](M& m) {
             m.antialiasing_offered = 1;
             m.fmv_filter_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter antialiasing fmv_filter screen_kind"},
        {"antialiasing alone takes the full layout",
         [](M& m) {
             // Screen models are cleared so that the full layout is due to the antialiasing offer
             // and not to the fixture's default. The perspective and skip FMV cases further down
             // do the same.
             m.screen_kinds_offered = 0;
             m.antialiasing_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter antialiasing"},
        {"perspective textures after the shader, before the screen model",
         [](M& m) {
             m.shader_offered = 1;
             m.perspective_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##shader_preset Browse Clear ##perspective screen_kind"},
        {"perspective textures alone take the full layout",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.perspective_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##perspective"},
        {"skip FMVs after vsync, before rewind",
         [](M& m) {
             // Vsync and rewind are offered as well because a position can only be checked between
             // neighbours.
             m.vsync_offered = 1;
             m.skip_fmv_offered = 1;
             m.rewind_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter screen_kind ##vsync_mode ##skip_fmv ##rewind rewind_depth "
         "rewind_interval"},
        {"skip FMVs alone take the full layout",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.skip_fmv_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter ##skip_fmv"},
        {"short layout: the render pipeline after the scale",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.render_pipeline_offered = 1;
             // Needed for the three pipeline rows to appear. The following case leaves the
             // renderer at the fixture's first one and expects none of them.
             m.settings.renderer_index = 1;
         },
         "##scale ##render_thread ##present_thread ##smooth_motion ##fullscreen ##linear_filter"},
        {"the render pipeline needs the second renderer",
         [](M& m) {
             m.screen_kinds_offered = 0;
             m.render_pipeline_offered = 1;
         },
         "##scale ##fullscreen ##linear_filter"},
        {"an experimental aspect row carries its tag",
         [](M& m) {
             m.aspect_mask = 2;
             m.aspect_experimental = 1;
         },
         "##scale ##fullscreen aspect_ratio EXPERIMENTAL ##linear_filter screen_kind"},
    };
    for (const RowCase& c : cases) {
        // Card and model are rebuilt for each case, so no offer, open popup or mouse state leaks
        // into the next one. The old harness is destroyed at the end of the round, before another
        // is created.
        Cards cards(panel_video_draw);
        auto m = model_test::gba_model();
        c.given(*m);
        EXPECT_EQ(joined(cards.rows(m.get())), c.rows) << c.name;
    }
}

TEST(DisplayCard, TheHdPackPathShowsItsLastComponentInTheFullLayoutAndWholeInTheShortOne) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->hdpack_offered = 1;
    // The trailing slash matters: the full layout shows "tv/", which is the last component with
    // its slash kept, and not an empty piece after it.
    std::strcpy(m->settings.hdpack_dir, "/packs/tv/");
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("tv/"), nullptr);
    // An HD pack offer does not ask for the full layout by itself, so clearing the screen models
    // is enough to switch the same card to the short one.
    m->screen_kinds_offered = 0;
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("/packs/tv/"), nullptr);
    // In the short layout this label is the checkbox itself, and clicking it turns the pack on.
    cards.click(m.get(), "HD texture pack");
    EXPECT_EQ(m->settings.hdpack_enabled, 1);
}

TEST(DisplayCard, RewindOptionsAreDisabledWhileRewindIsOff) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->rewind_offered = 1;
    // The row is drawn even while rewind is off, as the row table shows, so false means disabled
    // here and not absent.
    EXPECT_FALSE(cards.enabled(m.get(), "rewind_depth"));
    cards.click(m.get(), "##rewind");
    EXPECT_EQ(m->settings.rewind_enabled, 1);
    EXPECT_TRUE(cards.enabled(m.get(), "rewind_depth"));
}

// These four readers share one signature so that the case table can point to them. Returning text
// lets a single comparison serve both labels and numbers.
std::string screen_kind(const M& m) { return launcher_model_screen_kind_label(&m); }
std::string scale(const M& m) { return std::to_string(m.settings.window_scale); }
std::string fullscreen(const M& m) { return std::to_string(m.settings.fullscreen); }
std::string linear(const M& m) { return std::to_string(m.settings.linear_filter); }

// A combo takes two clicks, one to open it and one on the entry, while a cycling button or a
// checkbox takes one. That is why the clicks are lists.
TEST(DisplayCard, EachGbaControlChangesTheModel) {
    struct Case {
        std::vector<std::string> clicks;
        std::string (*read)(const M&);
        const char* expected;
    };
    const Case cases[] = {
        {{"screen_kind"}, screen_kind, "Unlit"},
        {{"screen_kind", "screen_kind", "screen_kind", "screen_kind", "screen_kind"}, screen_kind, "Raw"},
        {{"##scale", "3x"}, scale, "3"},
        {{"##fullscreen", "Borderless"}, fullscreen, "1"},
        {{"##linear_filter"}, linear, "1"},
        {{"##linear_filter", "##linear_filter"}, linear, "0"},
    };
    for (const Case& c : cases) {
        Cards cards(panel_video_draw);
        auto m = model_test::gba_model();
        // Starts away from the scale that the table picks, so that reading 3 proves a write.
        // Picking the scale already shown would leave the setting as it was.
        m->settings.window_scale = 2;
        for (const auto& label : c.clicks) cards.click(m.get(), label);
        EXPECT_EQ(c.read(*m), c.expected) << c.clicks.front() << " x" << c.clicks.size();
    }
}

TEST(DisplayCard, AScaleBelowOneShowsAsOneAndTheGrowFlagFollowsTheOffers) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    // The combo shows 0 as 1x. Choosing 1x then matches what is shown, so the stored 0 survives
    // instead of being corrected to 1.
    m->settings.window_scale = 0;
    cards.click(m.get(), "##scale");
    cards.click(m.get(), "1x");
    EXPECT_EQ(m->settings.window_scale, 0) << "choosing the shown value writes nothing";
    EXPECT_TRUE(video_card_grows(m.get()));
    m->screen_kinds_offered = 0;
    EXPECT_FALSE(video_card_grows(m.get()));
    // A shader offer makes the card grow although it keeps the short layout, so growth and the
    // full layout are separate questions.
    m->shader_offered = 1;
    EXPECT_TRUE(video_card_grows(m.get()));
    EXPECT_FALSE(video_card_grows(nullptr));
}

TEST(DisplayCard, ThePresetComboListsTheOfferedTiersAndMarksTheDetectedOne) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    offer_presets(*m);
    // Detection is set by hand here as if the host had already reported tier 3. The card combines
    // the tier's name with the host's text into one line.
    m->quality_detected = 3;
    m->quality_detect_text = "a fast GPU";
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("Detected High: a fast GPU"), nullptr);
    EXPECT_FALSE(cards.enabled(m.get(), "Re-detect")) << "without a detection callback";
    cards.click(m.get(), "##quality_preset");
    EXPECT_NE(cards.h.item("Low"), nullptr);
    EXPECT_NE(cards.h.item("High (detected)"), nullptr);
    // Medium is left out because its bit is not in the mask. Custom stays out too while the
    // settings still match a preset.
    EXPECT_EQ(cards.h.item("Medium"), nullptr);
    EXPECT_EQ(cards.h.item("Custom"), nullptr);
    // The mark is part of the entry's label, so the click has to name it in full. It stores tier 3
    // and calls apply_tier, which sets antialiasing to 3 * 2 = 6.
    cards.click(m.get(), "High (detected)");
    EXPECT_EQ(m->settings.quality_preset, 3);
    EXPECT_EQ(m->settings.antialiasing, 6) << "the host's preset was applied";

    // The preset changed the antialiasing setting without its row being offered. The row is needed
    // now so that the test can change the option by hand.
    m->antialiasing_offered = 1;
    cards.click(m.get(), "antialiasing");  // 6 is no step of the cycle: Off
    EXPECT_EQ(m->settings.antialiasing, 0);
    // The card finds out that an option has left its preset while drawing, so frames are drawn
    // before the preset is read. The second call gives the caption time to follow.
    cards.rows(m.get());
    EXPECT_EQ(m->settings.quality_preset, 5) << "a changed option makes the preset Custom";
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("Custom, based on High"), nullptr);
    cards.click(m.get(), "##quality_preset");
    // Custom comes from changing options and has no settings of its own to apply, so it cannot be
    // picked.
    EXPECT_FALSE(cards.enabled(m.get(), "Custom"));
}

TEST(DisplayCard, ReDetectAppliesTheTierTheHostDetects) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    offer_presets(*m);
    // With a callback the button works. One click runs the whole chain: detect_high returns 3,
    // that becomes the detected tier and the preset, and apply_tier(3) sets antialiasing to 6.
    m->quality_detect = detect_high;
    cards.click(m.get(), "Re-detect");
    EXPECT_EQ(m->quality_detected, 3);
    EXPECT_EQ(m->settings.quality_preset, 3);
    EXPECT_EQ(m->settings.antialiasing, 6);
}

TEST(DisplayCard, InternalResolutionsListTheirLabelsAndChooseByIndex) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    offer_resolutions(*m);
    m->settings.internal_resolution = 1;
    cards.click(m.get(), "##internal_resolution");
    EXPECT_NE(cards.h.item("2x"), nullptr);
    // The entry sits at index 1 but the setting becomes 2, the value paired with it in
    // kResolutionValues.
    cards.click(m.get(), "2x");
    EXPECT_EQ(m->settings.internal_resolution, 2);

    auto s = model_test::gba_model();
    s->resolution_offered = 1;
    // From 4 the button wraps round to 1. This model has the offer flag but no resolution list,
    // which is what brings the supersampling button.
    s->settings.supersampling = 4;
    cards.click(s.get(), "supersampling");
    EXPECT_EQ(s->settings.supersampling, 1);
}

TEST(DisplayCard, TheLowestResolutionChoiceWritesItsHeightAndNativeWritesOne) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->dynamic_resolution_offered = 1;
    m->settings.renderer_index = 1;
    cards.click(m.get(), "##dynamic_resolution");
    EXPECT_EQ(m->settings.dynamic_resolution, 1);
    // Starting from 0 makes the write visible: native is stored as 1 here, and any other choice as
    // its height in lines, so 1440p becomes 1440.
    m->settings.dynamic_resolution_min = 0;
    cards.click(m.get(), "##dynamic_resolution_min");
    cards.click(m.get(), "Native");
    EXPECT_EQ(m->settings.dynamic_resolution_min, 1);
    cards.click(m.get(), "##dynamic_resolution_min");
    cards.click(m.get(), "1440p");
    EXPECT_EQ(m->settings.dynamic_resolution_min, 1440);
}

TEST(DisplayCard, WithAntialiasingOffAndOfferedFmvFilteringIsAFixedNearest) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->fmv_filter_offered = 1;
    m->settings.fmv_filter = 2;
    cards.click(m.get(), "fmv_filter");
    EXPECT_EQ(m->settings.fmv_filter, 3) << "without the antialiasing row the button works";
    // Offering antialiasing while its setting is still off is what locks the FMV button. The same
    // setting did not matter a moment ago, when the row was not offered.
    m->antialiasing_offered = 1;
    EXPECT_FALSE(cards.enabled(m.get(), "fmv_filter"));
    // The disabled button still has to answer to the pointer, since its tooltip is where the
    // player learns why it is locked.
    cards.hover(m.get(), "fmv_filter");
    EXPECT_NE(cards.h.item("Antialiasing is off, so video is presented with hard pixels."), nullptr);
    // One click moves antialiasing from off to 2, and the FMV button is usable again.
    cards.click(m.get(), "antialiasing");
    EXPECT_EQ(m->settings.antialiasing, 2);
    EXPECT_TRUE(cards.enabled(m.get(), "fmv_filter"));
}

TEST(DisplayCard, TogglesOfTheDeeperRowsChangeTheirSettings) {
    // The member pointer names the setting that the control should write, so one loop can check
    // different fields. Clicking twice covers both directions, 0 to 1 and back to 0.
    struct Case {
        void (*offer)(M&);
        const char* id;
        int32_t RecompLauncherCSettings::*field;
    };
    const Case cases[] = {
        {[](M& m) { m.perspective_offered = 1; }, "##perspective", &RecompLauncherCSettings::perspective_texturing},
        {[](M& m) { m.skip_fmv_offered = 1; }, "##skip_fmv", &RecompLauncherCSettings::skip_fmv},
        {[](M& m) {
             m.screen_kinds_offered = 0;
             m.render_pipeline_offered = 1;
             m.settings.renderer_index = 1;
         },
         "##render_thread", &RecompLauncherCSettings::render_thread},
    };
    for (const Case& c : cases) {
        Cards cards(panel_video_draw);
        auto m = model_test::gba_model();
        c.offer(*m);
        cards.click(m.get(), c.id);
        EXPECT_EQ(m->settings.*c.field, 1) << c.id;
        cards.click(m.get(), c.id);
        EXPECT_EQ(m->settings.*c.field, 0) << c.id;
    }
}

TEST(DisplayCard, PresentThreadAndSmoothMotionWaitForTheRenderThread) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->screen_kinds_offered = 0;
    m->render_pipeline_offered = 1;
    m->settings.renderer_index = 1;
    EXPECT_FALSE(cards.enabled(m.get(), "##present_thread"));
    EXPECT_FALSE(cards.enabled(m.get(), "##smooth_motion"));
    // Turning the render thread on is the only thing that changes between the two checks, so it
    // must be what unlocks the other two rows.
    cards.click(m.get(), "##render_thread");
    EXPECT_TRUE(cards.enabled(m.get(), "##present_thread"));
    cards.click(m.get(), "##smooth_motion");
    // The setting goes by another name than its row: "##smooth_motion" writes frame_generation.
    EXPECT_EQ(m->settings.frame_generation, 1);
}

TEST(DisplayCard, TheAspectRowTakesTheConfigurationsLabelAndTooltip) {
    Cards cards(panel_video_draw);
    auto m = model_test::gba_model();
    m->aspect_mask = 2;
    cards.rows(m.get());
    // The caption used while the configuration has not given one.
    EXPECT_NE(cards.h.item("Aspect ratio"), nullptr);
    m->aspect_row_label = "Picture shape";
    m->aspect_tooltip = "Wider views show more of the map.";
    // This tooltip is given 40 frames of rest to appear, whereas the (?) help in the audio tests
    // has to show after one.
    cards.hover(m.get(), "aspect_ratio", 40);
    EXPECT_NE(cards.h.item("Picture shape"), nullptr);
    EXPECT_EQ(cards.h.item("Aspect ratio"), nullptr);
    EXPECT_NE(cards.h.item("Wider views show more of the map."), nullptr);
    // The tag depends on aspect_experimental alone; a custom label or tooltip does not bring it.
    EXPECT_EQ(cards.h.item("EXPERIMENTAL"), nullptr);
}

TEST(AudioCard, RowsAndTheirEffects) {
    Cards cards(panel_audio_draw);
    auto m = model_test::gba_model();
    m->settings.audio_freq = 32000;
    // A click moves the volume by 5. From 98, plus would give 103 and is held at 100, then two
    // clicks on minus go through 95 to 90.
    m->settings.volume = 98;
    EXPECT_EQ(joined(cards.rows(m.get())), "sample_rate - +");
    cards.click(m.get(), "sample_rate");
    EXPECT_EQ(m->settings.audio_freq, 44100);
    cards.click(m.get(), "+");
    EXPECT_EQ(m->settings.volume, 100) << "the model clamps";
    cards.click(m.get(), "-");
    cards.click(m.get(), "-");
    EXPECT_EQ(m->settings.volume, 90);
    EXPECT_NE(cards.h.item("90%"), nullptr);

    // Works on a copy so that the shared GBA profile stays unchanged for other tests. The model
    // only points to the copy, which therefore has to live as long as the model is drawn.
    LauncherSystemProfile fixed = kSystemProfileGba;
    fixed.fixed_sample_rate = 1;
    m->profile = &fixed;
    m->msu1_offered = 1;
    // A fixed sample rate leaves nothing to choose, so that row disappears and the volume buttons
    // come first.
    EXPECT_EQ(joined(cards.rows(m.get())), "- + Enable MSU-1 music Browse");
    cards.click(m.get(), "Enable MSU-1 music");
    EXPECT_EQ(m->settings.msu1_enabled, 1);
}

TEST(AudioCard, TheRateTheLauncherOpenedWithStaysInTheCycle) {
    Cards cards(panel_audio_draw);
    auto m = model_test::gba_model();
    // Both fields are needed. The first click overwrites audio_freq with 32000, and from then on
    // only opening_audio_freq still knows 32768, which is how the cycle can come back to it on the
    // fifth click.
    m->settings.audio_freq = m->opening_audio_freq = 32768;  // what the pre-boot step starts the card with
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        cards.click(m.get(), "sample_rate");
        seen.push_back(m->settings.audio_freq);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{32000, 44100, 48000, 32040, 32768}));
}

// The middle entry has no name, so the list must close the gap between its two neighbours.
const char* const kDevices[] = {"Speakers", "", "USB Headset"};

TEST(AudioCard, OutputDeviceLeadsWithTheSystemDefaultAndListsEveryNamedDevice) {
    Cards cards(panel_audio_draw);
    auto m = model_test::gba_model();
    m->audio_devices = kDevices;
    m->audio_device_count = 3;
    EXPECT_EQ(joined(cards.rows(m.get())), "sample_rate - + ##audiodev");
    EXPECT_TRUE(audio_card_tall(m.get()));
    cards.click(m.get(), "##audiodev");
    // The combo is open at this point, so its entries are recorded. Their order is checked by the
    // top edges of their rectangles, where a smaller y is higher on the screen.
    const auto* system_default = cards.h.item("(system default)");
    const auto* speakers = cards.h.item("Speakers");
    const auto* headset = cards.h.item("USB Headset");
    ASSERT_TRUE(system_default && speakers && headset);
    EXPECT_LT(system_default->rect.Min.y, speakers->rect.Min.y);
    EXPECT_LT(speakers->rect.Min.y, headset->rect.Min.y) << "the empty name is skipped";
    cards.click(m.get(), "USB Headset");
    EXPECT_STREQ(m->settings.audio_device, "USB Headset");
    cards.click(m.get(), "##audiodev");
    cards.click(m.get(), "(system default)");
    EXPECT_STREQ(m->settings.audio_device, "");

    // The count decides, not the array: the model still points to kDevices, yet the row goes away
    // and the card is no longer tall.
    m->audio_device_count = 0;
    EXPECT_EQ(joined(cards.rows(m.get())), "sample_rate - +") << "no devices, no row";
    EXPECT_FALSE(audio_card_tall(m.get()));
}

TEST(AudioCard, HighQualitySpuAndTheMsu1HelpWhenOffered) {
    Cards cards(panel_audio_draw);
    auto m = model_test::gba_model();
    m->spu_hq_offered = 1;
    m->msu1_offered = 1;
    EXPECT_EQ(joined(cards.rows(m.get())), "sample_rate - + ##spu_hq Enable MSU-1 music Browse")
        << "no help text, no (?)";
    EXPECT_TRUE(audio_card_tall(m.get()));
    cards.click(m.get(), "##spu_hq");
    EXPECT_EQ(m->settings.spu_hq, 1);
    // The help text is what brings the (?) marker, placed between the checkbox and Browse.
    m->msu1_help = "Put the .pcm tracks in one folder.";
    EXPECT_EQ(joined(cards.rows(m.get())), "sample_rate - + ##spu_hq Enable MSU-1 music (?) Browse");
    cards.hover(m.get(), "(?)");
    EXPECT_NE(cards.h.item("Put the .pcm tracks in one folder."), nullptr) << "shown at once";
}

TEST(SystemCard, GbaAndPsxForms) {
    // Pairs a profile and a stored BIOS path with the row controls and the text the card should
    // show for them.
    struct Case {
        const LauncherSystemProfile* profile;
        const char* path;
        const char* rows;
        const char* shown;
    };
    const Case cases[] = {
        {&kSystemProfileGba, "", "Browse", "Retail GBA BIOS required"},
        {&kSystemProfileGba, "/bios/gba_bios.bin", "Browse Clear", "/bios/gba_bios.bin"},
        {&kSystemProfilePsx, "", "Browse Use OpenBIOS", "OpenBIOS"},
    };
    for (const Case& c : cases) {
        Cards cards(panel_system_draw);
        auto m = model_test::gba_model();
        m->profile = c.profile;
        std::strcpy(m->settings.bios_path, c.path);
        EXPECT_EQ(joined(cards.rows(m.get())), c.rows) << c.shown;
        EXPECT_NE(cards.h.item(c.shown), nullptr) << c.shown;
    }
}

// A refused file is named with the check's reason, and the BIOS in use stays.
TEST(SystemCard, SaysWhyABiosWasRefused) {
    kvtest::ScratchDir dir;
    Cards cards(panel_system_draw);
    auto m = model_test::gba_model();
    // The real BIOS check is plugged in, so the test follows its messages from the request through
    // the model to the card.
    m->bios_check = kelvarune_seam::verify_retail_gba_bios;
    // At 8192 bytes the file is half the required size, so it is refused for its length and the
    // message says nothing of a hash.
    launcher_model_request_bios_path(m.get(), dir.write("open_bios.bin", std::string(8192, 'o')).c_str());
    cards.rows(m.get());
    EXPECT_EQ(m->bios_rejected, 1);
    EXPECT_NE(cards.h.item("BIOS size mismatch: expected 16384 bytes, got 8192"), nullptr);
    // This file has the right length, 16384 bytes, so it gets past the size test and fails on its
    // hash instead.
    launcher_model_request_bios_path(m.get(), dir.write("other.bin", std::string(16384, 'o')).c_str());
    cards.rows(m.get());
    // The hash is computed from the file just written, so the expected text stays right if the
    // file's content is changed.
    const std::string digest = "BIOS SHA-1 mismatch: got " + kvtest::file_sha1(dir.file("other.bin")) +
                               " expected " + gba::kRetailBiosSha1 + " (the retail BIOS)";
    EXPECT_NE(cards.h.item(digest), nullptr) << m->bios_message;
    EXPECT_STREQ(m->settings.bios_path, "");
}

TEST(SystemCard, ClearForgetsTheChosenBiosAndUseOpenBiosNeedsAPath) {
    Cards cards(panel_system_draw);
    auto m = model_test::gba_model();
    std::strcpy(m->settings.bios_path, "/bios/gba_bios.bin");
    cards.click(m.get(), "Clear");
    EXPECT_STREQ(m->settings.bios_path, "");
    m->profile = &kSystemProfilePsx;
    // The path was cleared above, so the PSX form has nothing to switch away from. The button is
    // still drawn, as the forms test shows, but disabled.
    EXPECT_FALSE(cards.enabled(m.get(), "Use OpenBIOS"));
}

}  // namespace

namespace {

// The GBA fixture with just the solar offer added; the tests set the source and the codes they
// need.
std::unique_ptr<LauncherModel> solar_model() {
    auto m = model_test::gba_model();
    m->solar_offered = 1;
    return m;
}

TEST(SolarCard, TheSourceChoosesTheRows) {
    Cards cards(panel_solar_draw);
    auto m = solar_model();
    cards.rows(m.get());
    // The tick is part of the label of the source in use. A click must name the other source
    // without it, and the label changes once that source is chosen.
    EXPECT_NE(cards.h.item("Live ✓"), nullptr);
    EXPECT_NE(cards.h.item("(not set — sensor stays dark)"), nullptr) << "an empty postal code";
    EXPECT_NE(cards.h.item("us"), nullptr) << "an empty country";
    EXPECT_NE(cards.h.item("##solarfullsun"), nullptr);
    EXPECT_EQ(cards.h.item("##solarlevel"), nullptr);
    cards.click(m.get(), "Fixed");
    EXPECT_EQ(m->settings.solar_source, 1);
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("Fixed ✓"), nullptr);
    EXPECT_NE(cards.h.item("##solarlevel"), nullptr);
    // These belong to the live source, so choosing Fixed has to remove them again and not just add
    // the level slider.
    for (const char* hidden : {"Edit", "Edit##cc", "us", "##solarfullsun"}) {
        EXPECT_EQ(cards.h.item(hidden), nullptr) << hidden;
    }
    EXPECT_EQ(m->settings.solar_full_sun, 0) << "the shown 900 is not written back";
}

TEST(SolarCard, EditSavesTheTrimmedCodeAndCancelKeepsTheOldOne) {
    Cards cards(panel_solar_draw);
    auto m = solar_model();
    std::strcpy(m->settings.solar_zip, "10115");
    cards.click(m.get(), "Edit");
    cards.click(m.get(), "##solarzip");
    // Five backspaces remove "10115". The spaces around the new code are there to be trimmed when
    // it is saved.
    cards.replace_text(m.get(), 5, "  90210 ");
    cards.click(m.get(), "Save");
    EXPECT_STREQ(m->settings.solar_zip, "90210");
    cards.click(m.get(), "Edit");
    cards.click(m.get(), "##solarzip");
    // Typing changes the editor's own text and not the setting, so Cancel has nothing to undo and
    // the saved 90210 stays.
    cards.replace_text(m.get(), 5, "00000");
    cards.click(m.get(), "Cancel");
    EXPECT_STREQ(m->settings.solar_zip, "90210");
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("90210"), nullptr) << "the editor closed";
}


TEST(IdentityCard, TheRegistryShowsItOnlyWhenOfferedAndTypingSetsTheName) {
    auto m = model_test::gba_model();
    // The registry decides whether the card is available, from the model's offer. The rest of the
    // test draws the panel function directly and does not pass through that check.
    const LauncherPanel* panel = launcher_panel_find("identity");
    EXPECT_FALSE(launcher_panel_available(panel, m.get())) << "this program offers no identity card";
    m->identity_offered = 1;
    EXPECT_TRUE(launcher_panel_available(panel, m.get()));

    Cards cards(panel_identity_draw);
    cards.rows(m.get());
    EXPECT_NE(cards.h.item("ONLINE"), nullptr);
    EXPECT_NE(cards.h.item("Player name"), nullptr);
    EXPECT_EQ(cards.h.item("a note"), nullptr) << "no note, no note line";
    cards.click(m.get(), "##identity_name");
    // There is no Save step here: the typed name is in the model as soon as the frame has been
    // drawn.
    cards.replace_text(m.get(), 0, "Wren");
    EXPECT_STREQ(m->console_nickname, "Wren");
}

TEST(IdentityCard, TheNoteFollowsTheFieldAndANameIsCutToItsBuffer) {
    auto m = model_test::gba_model();
    m->identity_offered = 1;
    m->identity_note = "a note";
    Cards cards(panel_identity_draw);
    cards.rows(m.get());
    const auto* field = cards.h.item("##identity_name");
    const auto* note = cards.h.item("a note");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(note, nullptr);
    // The note's top edge lies below the field's bottom edge, so it is drawn under the field and
    // not beside it.
    EXPECT_GT(note->rect.Min.y, field->rect.Max.y);
    cards.click(m.get(), "##identity_name");
    // The 80 characters have to exceed the nickname buffer for this to test anything. One byte is
    // kept for the terminator, hence sizeof minus 1.
    cards.replace_text(m.get(), 0, std::string(80, 'x').c_str());
    EXPECT_EQ(std::strlen(m->console_nickname), sizeof m->console_nickname - 1);
}

}  // namespace

namespace {

TEST(SettingsCards, AfterPlayTheSessionReceivesWhatTheCardsChose) {
    auto m = model_test::gba_model();
    // Scale and volume start away from their final values, so the arguments compared at the end
    // depend on the clicks having worked.
    m->settings.window_scale = 2;
    m->settings.volume = 100;
    {  // one harness (one ImGui context) at a time
        Cards display(panel_video_draw);
        // Combos take two entries of this list, one to open and one to choose. The last two both
        // advance the screen model, from 0 to 2.
        for (const char* label : {"##scale", "4x", "##fullscreen", "Borderless", "##linear_filter", "screen_kind",
                                  "screen_kind"}) {
            display.click(m.get(), label);
        }
    }
    Cards audio(panel_audio_draw);
    audio.click(m.get(), "-");
    audio.click(m.get(), "-");

    const kelvarune::RunOptions options = kvtest::thornvale_options();
    kelvarune_seam::SeamConfig chosen;
    // The step under test: it carries the settings the cards wrote into the configuration for the
    // session.
    copy_back_settings(m->settings, options, &chosen);
    kelvarune_seam::SeamConfig expected;
    expected.scale = 4;
    expected.fullscreen = 1;
    expected.linear_filter = 1;
    expected.screen = 2;  // Frontlit
    expected.volume = 90;
    std::vector<std::string> got, want;
    // Both configurations go through the same function with the same options, so the test compares
    // the arguments the session would receive. A field that produces no argument would not be
    // compared.
    kelvarune_seam::seam_append_setting_args(got, chosen, options);
    kelvarune_seam::seam_append_setting_args(want, expected, options);
    EXPECT_EQ(got, want);
}

}  // namespace
