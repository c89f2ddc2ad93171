// The mod option rows in a headless ImGui against a stand-in provider: each type's control, what
// it sends, the integer grid, the text row's edit, read-only rows and a refused value.
#include "launcher/ui/mods/mod_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/model_fixture.h"
#include "ui_harness.h"

namespace {

using namespace kelvarune::launcher;

// Each value sent is kept as one string, package/feature/option=value. The number of choices that
// can be fetched is separate from the choice_count an option states, so a test can make the two
// disagree.
struct FakeOptions {
    std::vector<std::string> sent;
    int answer = 1;
    int fetchable = 3;
};
// Pairs of value and label; the last label is empty so that the fallback to the value can be
// tested.
constexpr const char* kChoices[][2] = {{"low", "Low"}, {"mid", "Medium"}, {"high", ""}};

// The value is recorded even when the answer is a refusal.
int fake_set(void* user, const char* package, const char* feature, const char* option, const char* value) {
    auto* f = static_cast<FakeOptions*>(user);
    f->sent.push_back(std::string(package) + "/" + feature + "/" + option + "=" + value);
    return f->answer;
}
// Returns 0 and leaves the output alone for an index out of range, as a provider does whose list
// turns out shorter than announced.
int fake_choice(void* user, const char*, const char*, const char*, int index, RecompLauncherCModChoice* out) {
    if (index < 0 || index >= static_cast<FakeOptions*>(user)->fetchable) return 0;
    std::snprintf(out->value, sizeof out->value, "%s", kChoices[index][0]);
    std::snprintf(out->label, sizeof out->label, "%s", kChoices[index][1]);
    return 1;
}
const char* fake_error(void*) { return "mods: value refused"; }

// The type picks the control: 0 is a tick box, 1 a choice, 2 an integer and 3 a text field. The
// limits and the step matter only to integers.
RecompLauncherCModOption option(int type, const char* value, int64_t minimum = 0, int64_t maximum = 0,
                                int64_t step = 0) {
    RecompLauncherCModOption o{};
    std::snprintf(o.id, sizeof o.id, "%s", "opt");
    std::snprintf(o.label, sizeof o.label, "%s", "Speed");
    std::snprintf(o.value, sizeof o.value, "%s", value);
    o.type = type;
    o.minimum = minimum;
    o.maximum = maximum;
    o.step = step;
    o.choice_count = 3;
    return o;
}

class ModOptions : public testing::Test {
protected:
    ModOptions() {
        provider.user = &fake;
        provider.feature_set_option = fake_set;
        provider.feature_choice_get = fake_choice;
        provider.error = fake_error;
        m->mod_provider = &provider;
        std::snprintf(feature.id, sizeof feature.id, "%s", "turbo");
        std::snprintf(feature.package_id, sizeof feature.package_id, "%s", "pkg");
    }
    // Runs n frames with the same input written straight into ImGui's state, without SDL. The
    // default mouse position lies outside the window. The option is read again in each frame, so
    // changing opt between calls plays the part of a provider that reports a new value.
    void frames(int n, ImVec2 mouse = ImVec2(-1, -1), bool down = false, int key = -1) {
        for (int i = 0; i < n; ++i) {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = mouse;
            io.MouseDown[0] = down;
            // Down in the first frame and up in the later ones, so holding a key for several
            // frames counts as one press.
            if (key >= 0) io.KeysDown[key] = (i == 0);
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 300));
                ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_mod_feature_option(m.get(), feature, opt);
                ImGui::End();
            });
        }
    }
    // ImGui needs the pointer over the item first, then the press and the release in separate
    // frames. The second frame after the release lets a list opened by the click be drawn before a
    // test looks for its entries.
    void click(ImVec2 at) {
        frames(1, at);
        frames(1, at, true);
        frames(2, at);
    }
    // Types into the active field, then leaves it by a click on the window's empty part.
    void type_and_leave(const char* text) {
        for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        // The characters wait in a queue until a frame runs, so the field has to take them in
        // before the click ends the edit.
        frames(1);
        click(ImVec2(500, 250));
    }
    std::string sent() const { return fake.sent.empty() ? "" : fake.sent.back(); }

    ui_test::Harness h;
    std::unique_ptr<LauncherModel> m = model_test::gba_model();
    FakeOptions fake;
    RecompLauncherCModProvider provider{};
    RecompLauncherCModFeature feature{};
    RecompLauncherCModOption opt{};
};

TEST(ModIntegerSnap, ValuesAreClampedThenMovedDownOntoTheStepGrid) {
    struct Case {
        int64_t v, minimum, maximum, step, sent;
    };
    // The grid starts at the minimum, not at zero: 12 with minimum 3 and step 4 is 9 above it,
    // moves down to 8 above it and gives 11. Clamping comes first, so 99 becomes 10 and then 9. A
    // step of zero or less only clamps, and a minimum above the maximum gives the minimum. The
    // last case spans the whole 64-bit range, where a signed difference would overflow.
    const Case cases[] = {
        {37, 0, 100, 5, 35},   {250, 0, 100, 5, 100}, {-3, 0, 100, 5, 0},     {12, 3, 100, 4, 11},
        {7, 1, 10, 0, 7},      {7, 1, 10, -4, 7},     {99, 0, 10, 3, 9},      {5, 8, 2, 1, 8},
        {INT64_MAX, INT64_MIN, INT64_MAX, 2, INT64_MAX - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mod_integer_snap(c.v, c.minimum, c.maximum, c.step), c.sent) << c.v << " step " << c.step;
}

TEST_F(ModOptions, ABooleanIsTickedOnlyByTrueAndSendsTrueOrFalse) {
    struct Case {
        const char* value;
        const char* sent;
    };
    // "TRUE" and "1" count as unticked, since only the exact text "true" ticks the box. A click on
    // them therefore sends "true", and a click on "true" sends "false".
    for (const Case c : {Case{"TRUE", "true"}, Case{"1", "true"}, Case{"true", "false"}}) {
        fake.sent.clear();
        opt = option(0, c.value);
        frames(1);
        ASSERT_NE(h.item("Speed"), nullptr);
        click(h.item("Speed")->rect.GetCenter());
        ASSERT_EQ(fake.sent.size(), 1u) << c.value;
        EXPECT_EQ(sent(), std::string("pkg/turbo/opt=") + c.sent);
    }
}

TEST_F(ModOptions, AReadOnlyOptionIsDisabledAndNeverSends) {
    for (const int type : {0, 2}) {
        opt = option(type, "true", 1, 10, 1);
        opt.read_only = 1;
        frames(1);
        const RecordedItem* item = h.item(type == 0 ? "Speed" : "##integer");
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->enabled);
        // Near the right edge the click falls on the integer row's + button, or on the end of the
        // tick box's label; on an enabled row either would send a value.
        click(ImVec2(item->rect.Max.x - 4, item->rect.GetCenter().y));
        EXPECT_TRUE(fake.sent.empty()) << type;
    }
}

TEST_F(ModOptions, PlusAndMinusSendEachStepAtOnce) {
    // A step of 0 still lets the buttons move by 1, so 7 becomes 8.
    opt = option(2, "7", 1, 10, 0);
    frames(1);
    const RecordedItem* row = h.item("##integer");
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->rect.GetWidth(), 230);
    const float button = ImGui::GetFrameHeight();
    const float y = row->rect.GetCenter().y;
    // The row's rectangle holds the field, then - and then +, each button one frame height wide.
    // Half a button in from the right is the middle of +.
    click(ImVec2(row->rect.Max.x - button / 2, y));
    EXPECT_EQ(sent(), "pkg/turbo/opt=8");
    std::snprintf(opt.value, sizeof opt.value, "%s", "8");  // as the provider now reports
    // The middle of - lies a whole button, the inner spacing and half a button in from the right.
    click(ImVec2(row->rect.Max.x - button - ImGui::GetStyle().ItemInnerSpacing.x - button / 2, y));
    EXPECT_EQ(sent(), "pkg/turbo/opt=7");
    std::snprintf(opt.value, sizeof opt.value, "%s", "10");
    click(ImVec2(row->rect.Max.x - button / 2, y));  // at the maximum, + sends the maximum again
    EXPECT_EQ(sent(), "pkg/turbo/opt=10");
    EXPECT_EQ(fake.sent.size(), 3u);
}

TEST_F(ModOptions, ATypedIntegerIsSnappedWhenTheFieldIsLeft) {
    struct Case {
        const char* current;
        const char* typed;
        const char* sent;
    };
    // Typing replaces the shown number: appended to 10, 37 would read 1037 and end at 100, not at
    // 35. 250 is clamped to 100 and -3 to 0.
    for (const Case c : {Case{"10", "37", "35"}, Case{"abc", "250", "100"}, Case{"20", "-3", "0"}}) {
        fake.sent.clear();
        opt = option(2, c.current, 0, 100, 5);
        // ImGui keeps editing state by widget ID, so a new option id keeps the last case's edit
        // out of this one.
        std::snprintf(opt.id, sizeof opt.id, "opt-%s", c.current);  // a row of its own each time
        frames(1);
        const RecordedItem* row = h.item("##integer");
        ASSERT_NE(row, nullptr);
        // Near the left end, so the click lands in the number field and not on a button.
        click(ImVec2(row->rect.Min.x + 20, row->rect.GetCenter().y));
        EXPECT_TRUE(fake.sent.empty()) << "typing alone sends nothing";
        type_and_leave(c.typed);
        ASSERT_EQ(fake.sent.size(), 1u) << c.typed;
        EXPECT_EQ(sent(), std::string("pkg/turbo/opt-") + c.current + "=" + c.sent);
    }
}

// The unreadable value counts as the minimum 4, and + adds the step of 1, so 5 is sent.
TEST_F(ModOptions, AnIntegerThatCannotBeParsedShowsTheMinimum) {
    opt = option(2, "abc", 4, 9, 1);
    frames(2);
    const RecordedItem* row = h.item("##integer");
    ASSERT_NE(row, nullptr);
    click(ImVec2(row->rect.Max.x - ImGui::GetFrameHeight() / 2, row->rect.GetCenter().y));
    EXPECT_EQ(sent(), "pkg/turbo/opt=5");
}

TEST_F(ModOptions, TheTextRowKeepsWhatIsTypedAndSendsItOnLeaving) {
    opt = option(3, "Hero");
    frames(1);
    const RecordedItem* row = h.item("##text");
    ASSERT_NE(row, nullptr);
    click(row->rect.GetCenter());
    // The edit in progress must win. Were the field filled again from the provider, the text sent
    // below would end up as "Villainess" and not "Heroess".
    std::snprintf(opt.value, sizeof opt.value, "%s", "Villain");  // the provider changes meanwhile
    frames(2);
    EXPECT_TRUE(fake.sent.empty());
    type_and_leave("ess");
    EXPECT_EQ(sent(), "pkg/turbo/opt=Heroess");
    frames(1);
    EXPECT_NE(h.item("##text"), nullptr);
}

TEST_F(ModOptions, AChoiceShowsTheMatchingLabelOrTheRawValueAndSendsThePickedValue) {
    struct Case {
        const char* value;
        int fetchable;
        const char* preview;
    };
    // The raw value stands in when the label is empty ("high"), when no choice matches ("ultra")
    // and when the matching choice can't be fetched: with one fetchable entry only "low" is seen,
    // so "mid" stays "mid".
    for (const Case c : {Case{"mid", 3, "Medium"}, Case{"high", 3, "high"}, Case{"ultra", 3, "ultra"},
                         Case{"mid", 1, "mid"}}) {
        fake.fetchable = c.fetchable;
        opt = option(1, c.value);
        frames(1);
        EXPECT_NE(h.item(c.preview), nullptr) << c.value << c.fetchable;
    }
    fake.fetchable = 3;
    opt = option(1, "mid");
    frames(1);
    // The closed row is found by its preview text. This click opens the list, and the entries can
    // be looked up only after that.
    click(h.item("Medium")->rect.GetCenter());
    ASSERT_NE(h.item("Low"), nullptr);
    click(h.item("Low")->rect.GetCenter());
    EXPECT_EQ(sent(), "pkg/turbo/opt=low");
}

TEST_F(ModOptions, ARefusedValueShowsTheProvidersReason) {
    fake.answer = 0;
    opt = option(0, "false");
    frames(1);
    click(h.item("Speed")->rect.GetCenter());
    EXPECT_STREQ(m->mods_status, "mods: value refused");
    // A provider without the set function is treated like a refusal and its error text is shown
    // again.
    provider.feature_set_option = nullptr;
    // Emptied first, so the message from the first refusal can't satisfy the second check.
    std::strcpy(m->mods_status, "");
    click(h.item("Speed")->rect.GetCenter());
    EXPECT_STREQ(m->mods_status, "mods: value refused");
}

}  // namespace
