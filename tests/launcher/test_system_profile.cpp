/*
 * Checks the fixed console profiles and the two lookups that choose among them, one by label and
 * one from the host's configuration. The lookup tests compare the address of the chosen profile,
 * so they depend on one shared object per console. The profiles' contents are checked twice: as a
 * row of numbers and counts, and as a text dump of the whole record against an expected block.
 * Small helpers turn the profiles' C arrays into string vectors for both. The tests only read the
 * profiles and can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_system_profile.h"

namespace {

// A label with the profile and player limit it must lead to.
struct Pick {
    const char* label;
    // Matters only when the label matches nothing: the fallback is the SNES profile when false and
    // the PSX profile when true. A label that matches wins in either case.
    bool disc_console_rows;
    const LauncherSystemProfile* profile;
    // In each row this equals the maximum player count that the profile's own row in the shape
    // table gives.
    int32_t player_limit;
};

// A null label is one of the cases, and streaming a null character pointer is not allowed, so it
// is replaced by a word.
void PrintTo(const Pick& p, std::ostream* os) { *os << '"' << (p.label ? p.label : "(null)") << '"'; }

class ProfileForLabel : public testing::TestWithParam<Pick> {};

TEST_P(ProfileForLabel, MatchesTheWholeLabelInAnyCase) {
    const Pick& p = GetParam();
    const LauncherProfileChoice choice = launcher_profile_for_label(p.label, p.disc_console_rows);
    // The pointers are compared, not the contents. The label of the profile that was actually
    // chosen is added to a failure, since an address alone says little.
    EXPECT_EQ(choice.profile, p.profile) << choice.profile->label;
    EXPECT_EQ(choice.player_limit, p.player_limit);
}

// One blank too many or one letter too few is no match, so "GAME BOY ADVANCE " and "GAME BOY
// ADVANC" both take the fallback, and "Game Boy" is not mistaken for the longer names that begin
// with it. Some consoles answer to several labels, such as the four that lead to the NES profile.
// An empty and a null label behave like an unknown one.
INSTANTIATE_TEST_SUITE_P(
    Launcher, ProfileForLabel,
    testing::Values(Pick{"GAME BOY ADVANCE", false, &kSystemProfileGba, 1},
                    Pick{"game boy Advance", true, &kSystemProfileGba, 1},
                    Pick{"GAME BOY ADVANCE ", false, &kSystemProfileSnes, 2},
                    Pick{"GAME BOY ADVANCE ", true, &kSystemProfilePsx, 8},
                    Pick{"GAME BOY COLOR", false, &kSystemProfileGbc, 1},
                    Pick{"Game Boy", false, &kSystemProfileGb, 1},
                    Pick{"GAME BOY ADVANC", false, &kSystemProfileSnes, 2},
                    Pick{"playstation", false, &kSystemProfilePsx, 8},
                    Pick{"Super Nintendo", true, &kSystemProfileSnes, 2},
                    Pick{"NINTENDO 64", false, &kSystemProfileN64, 4},
                    Pick{"SEGA GENESIS", false, &kSystemProfileGenesis, 4},
                    Pick{"GENESIS", false, &kSystemProfileGenesis, 4},
                    Pick{"Nintendo", false, &kSystemProfileNes, 4},
                    Pick{"NINTENDO ENTERTAINMENT SYSTEM", false, &kSystemProfileNes, 4},
                    Pick{"famicom", false, &kSystemProfileNes, 4},
                    Pick{"Famicom Disk System", false, &kSystemProfileNes, 4},
                    Pick{"NINTENDO DS", false, &kSystemProfileNds, 1},
                    Pick{"MASTER SYSTEM", false, &kSystemProfile_smsgg, 2},
                    Pick{"virtual boy", false, &kSystemProfile_vb, 2},
                    Pick{"", false, &kSystemProfileSnes, 2}, Pick{"", true, &kSystemProfilePsx, 8},
                    Pick{nullptr, false, &kSystemProfileSnes, 2}));

// Copies a counted list into strings, so that comparisons look at the characters and not at
// pointers. A null list gives an empty vector whatever the count; otherwise the first n entries
// must not be null.
std::vector<std::string> texts(const char* const* list, int32_t n) {
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < n; ++i) out.emplace_back(list[i]);
    return out;
}

// Panel lists carry no count and end at a null entry, so a list without that end would be read
// past its last element. A null list counts as empty.
std::vector<std::string> panels(const char* const* list) {
    std::vector<std::string> out;
    for (; list && *list; ++list) out.emplace_back(*list);
    return out;
}

// Collects the button names and checks on the way that each button's id equals its position, which
// lets other tables refer to buttons by index. The check is an EXPECT because the ASSERT macros
// can only be used in functions that return void.
std::vector<std::string> buttons(const LauncherSystemProfile& p) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < p.button_count; ++i) {
        EXPECT_EQ(p.buttons[i].id, i) << p.id << ' ' << p.buttons[i].name;
        out.emplace_back(p.buttons[i].name);
    }
    return out;
}

TEST(SystemProfile, GameBoyAdvanceIsTheProfileThisProgramSelects) {
    const LauncherSystemProfile& p = kSystemProfileGba;
    EXPECT_STREQ(p.id, "gba");
    EXPECT_STREQ(p.media_noun, "ROM");
    EXPECT_EQ(buttons(p), (std::vector<std::string>{"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"}));
    EXPECT_STREQ(p.pad_image, "pad_gba.tga");
    EXPECT_EQ(p.max_players, 1);
    EXPECT_EQ(p.save_panel, 1);
    EXPECT_EQ(p.save_count, 1);
    // Bits 0, 2 and 4 to 9 are set: 1 + 4 + 1008 = 1013, the number that the shape and field
    // tables give for this profile.
    EXPECT_EQ(p.hotkey_mask, (1u << 0) | (1u << 2) | (0x3Fu << 4));
    EXPECT_EQ(texts(p.screen_kinds, p.screen_kind_count),
              (std::vector<std::string>{"Raw", "Unlit", "Frontlit", "Backlit", "Classic"}));
    EXPECT_EQ(texts(p.file_patterns, p.file_pattern_count), (std::vector<std::string>{"*.gba", "*.agb", "*.bin"}));
    EXPECT_STREQ(p.file_filter_label, "Game Boy Advance ROM (.gba)");
    EXPECT_EQ(panels(p.panels_dashboard), (std::vector<std::string>{"game", "controller"}));
    EXPECT_EQ(panels(p.panels_settings), (std::vector<std::string>{"video", "audio", "system", "solar", "hotkeys"}));
    EXPECT_EQ(panels(p.panels_controller), (std::vector<std::string>{"controller_config"}));
    // These must be null and not merely empty. The difference is real in this data, as the N64
    // profile has an empty brand image.
    EXPECT_EQ(p.brand_image, nullptr);
    EXPECT_EQ(p.wordmark_image, nullptr);
    EXPECT_EQ(p.pad_types, nullptr);
    EXPECT_EQ(p.renderer_names, nullptr);
}

// The values that make a profile behave differently, one row per profile.
struct Shape {
    // Rows are filled by position, and most members share one type, so two swapped neighbours
    // would still compile. Keep the order of the members and of the rows in step.
    const LauncherSystemProfile* profile;
    const char* id;
    // Null for the profiles that have no short id; the test treats that as different from an empty
    // text.
    const char* short_id;
    int32_t buttons, players, key_slots, pad_types, pad_column, save_panel, save_count;
    int32_t ws_cells, disc_media, screen_kinds, patterns, fixed_rate;
    uint32_t hotkeys;
    // Panel counts use size_t because they are compared with the size of a vector, which avoids
    // mixing signed and unsigned.
    size_t dashboard_panels, settings_panels;
    const char* brand;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.id; }

class ProfileShape : public testing::TestWithParam<Shape> {};

// Compares the counts and switches that a row states. Names and list contents are left to the
// field dump further down, so a list with the right length but a wrong entry fails there and not
// here.
TEST_P(ProfileShape, HoldsItsConsolesValues) {
    const Shape& s = GetParam();
    const LauncherSystemProfile& p = *s.profile;
    EXPECT_STREQ(p.id, s.id);
    // Presence is compared first and the text only when both sides have one, so a missing id is
    // reported once.
    EXPECT_EQ(p.short_id == nullptr, s.short_id == nullptr);
    if (p.short_id && s.short_id) {
        EXPECT_STREQ(p.short_id, s.short_id);
    }
    EXPECT_EQ(p.button_count, s.buttons);
    // The PSX profile reaches this limit exactly with its 24 buttons.
    EXPECT_LE(p.button_count, 24);
    EXPECT_EQ(p.max_players, s.players);
    EXPECT_EQ(p.key_slots, s.key_slots);
    EXPECT_EQ(p.pad_type_count, s.pad_types);
    EXPECT_EQ(p.pad_binding_column, s.pad_column);
    EXPECT_EQ(p.save_panel, s.save_panel);
    EXPECT_EQ(p.save_count, s.save_count);
    EXPECT_EQ(p.ws_cells, s.ws_cells);
    EXPECT_EQ(p.disc_media, s.disc_media);
    EXPECT_EQ(p.screen_kind_count, s.screen_kinds);
    EXPECT_EQ(p.file_pattern_count, s.patterns);
    // A filter label exists exactly when there are file patterns. The vb and smsgg profiles have
    // neither.
    EXPECT_EQ(p.file_filter_label != nullptr, s.patterns > 0);
    EXPECT_EQ(p.fixed_sample_rate, s.fixed_rate);
    EXPECT_EQ(p.hotkey_mask, s.hotkeys);
    EXPECT_EQ(panels(p.panels_dashboard).size(), s.dashboard_panels);
    EXPECT_EQ(panels(p.panels_settings).size(), s.settings_panels);
    // An empty brand counts as present, so the N64 row says \"\" where the GBA row says nullptr.
    EXPECT_EQ(p.brand_image == nullptr, s.brand == nullptr);
    if (p.brand_image && s.brand) {
        EXPECT_STREQ(p.brand_image, s.brand);
    }
    EXPECT_EQ(p.memcard_inspector, nullptr);
    EXPECT_EQ(p.disc_identify, nullptr);
    // Called for the id checks inside it; the returned names are not needed here.
    buttons(p);
}

// To read a row, follow the member order of Shape. The GBA row says 10 buttons, 1 player, no key
// slots, no pad types and binding column 0, then save panel 1 with 1 save, no ws_cells, no disc
// media, 5 screen kinds, 3 file patterns, no fixed rate, hotkey mask 1013, and 2 dashboard and 5
// settings panels without a brand.
INSTANTIATE_TEST_SUITE_P(
    Launcher, ProfileShape,
    testing::Values(
        Shape{&kSystemProfileGba, "gba", "gba", 10, 1, 0, 0, 0, 1, 1, 0, 0, 5, 3, 0, 1013, 2, 5, nullptr},
        Shape{&kSystemProfile_vb, "vb", nullptr, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2047, 2, 3, nullptr},
        Shape{&kSystemProfile_smsgg, "smsgg", nullptr, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2047, 2, 3, nullptr},
        Shape{&kSystemProfileNds, "nds", "nds", 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 3, 3, "brand_nds.tga"},
        Shape{&kSystemProfileGbc, "gbc", "gbc", 8, 1, 2, 0, 0, 1, 1, 0, 0, 7, 3, 0, 0, 2, 2, "brand_gbc.tga"},
        Shape{&kSystemProfileGb, "gb", "gb", 8, 1, 2, 0, 0, 1, 1, 0, 0, 7, 3, 0, 0, 2, 2, "brand_gb.tga"},
        Shape{&kSystemProfileGenesis, "genesis", "genesis", 12, 4, 1, 2, 1, 1, 1, 1, 0, 0, 4, 0, 0, 2, 2,
              "brand_genesis.tga"},
        Shape{&kSystemProfileNes, "nes", "nes", 8, 4, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 2, 3, "brand_nes.tga"},
        Shape{&kSystemProfileN64, "n64", "n64", 18, 4, 1, 0, 1, 1, 1, 0, 0, 0, 3, 0, 0, 3, 3, ""},
        Shape{&kSystemProfilePsx, "psx", "psx", 24, 8, 2, 0, 0, 2, 2, 0, 1, 0, 5, 0, 181137, 3, 5, "brand_psx.tga"},
        Shape{&kSystemProfileSnes, "snes", nullptr, 12, 2, 1, 0, 1, 1, 1, 0, 0, 0, 4, 0, 51199, 2, 3, nullptr}));

// The comma is put in front of each value once there is some output, so "A" and "B" give "A,B"
// with none at the end, and an empty vector gives an empty string.
std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) out += (out.empty() ? "" : ",") + v;
    return out;
}

// Every field of a profile as a line "field=value" in the record's order, leaving out those that
// are none or 0, so that a value set in the wrong field shows up under the wrong name.
std::string describe(const LauncherSystemProfile& p) {
    std::ostringstream out;
    // Only null is left out. An empty text still prints as a pair of quotes, which is how the N64
    // brand image appears in its block.
    auto text = [&](const char* field, const char* value) {
        if (value) out << field << "=\"" << value << "\"\n";
    };
    // The wide parameter takes both the signed fields and the unsigned hotkey mask without
    // changing their value.
    auto number = [&](const char* field, int64_t value) {
        if (value) out << field << '=' << value << '\n';
    };
    // The pointer decides whether the line appears, not the vector, so a list that exists but has
    // no entries would still show as its name and an equals sign.
    auto list = [&](const char* field, const void* present, const std::vector<std::string>& values) {
        if (present) out << field << '=' << joined(values) << '\n';
    };
    // Null values produce no line, because the pointer is handed on to list as the sign of
    // presence.
    auto numbers = [&](const char* field, const int32_t* values, int32_t n) {
        std::vector<std::string> shown;
        for (int32_t i = 0; values && i < n; ++i) shown.push_back(std::to_string(values[i]));
        list(field, values, shown);
    };
    text("id", p.id);
    text("label", p.label);
    text("short_id", p.short_id);
    text("media_noun", p.media_noun);
    // Building the names also runs the id check for each button, so a wrong id fails the test even
    // if the text matches.
    list("buttons", p.buttons, buttons(p));
    number("button_count", p.button_count);
    text("pad_image", p.pad_image);
    text("pad_image_analog", p.pad_image_analog);
    text("pad_image_digital", p.pad_image_digital);
    number("max_players", p.max_players);
    number("players_flag", p.players_flag);
    number("key_slots", p.key_slots);
    std::vector<std::string> pad_types;
    for (int32_t i = 0; p.pad_types && i < p.pad_type_count; ++i) {
        const LauncherPadType& t = p.pad_types[i];
        // Each pad type becomes its id, label and button count, as in "0 3-Button 8".
        pad_types.push_back(std::to_string(t.id) + ' ' + t.label + ' ' + std::to_string(t.button_count));
    }
    list("pad_types", p.pad_types, pad_types);
    number("pad_type_count", p.pad_type_count);
    number("pad_binding_column", p.pad_binding_column);
    // The order table has no length of its own; it holds one entry for each button of the profile.
    numbers("pad_bind_order", p.pad_bind_order, p.button_count);
    // The grid is an array inside the record, so its address is never null. A null is passed by
    // hand when both numbers are 0, which drops the line like the other unset fields.
    numbers("pad_grid", p.pad_grid[0] || p.pad_grid[1] ? p.pad_grid : nullptr, 2);
    number("pak_ports_from_players", p.pak_ports_from_players);
    number("save_panel", p.save_panel);
    number("save_count", p.save_count);
    // Only the presence of the function can be shown, so a profile that had one would print the
    // field name with nothing after the equals sign.
    list("memcard_inspector", reinterpret_cast<const void*>(p.memcard_inspector), {});
    std::vector<std::string> flag_words;  // counted from 1
    for (int32_t i = 0; i < 16; ++i) {
        // A flag of 1 is shown by its position alone, and another non-zero value gets it appended.
        // A 1 at index 0 prints as "1", and a 2 at index 3 would print as "4:2".
        if (p.reserved_flags[i] == 1) flag_words.push_back(std::to_string(i + 1));
        if (p.reserved_flags[i] > 1 || p.reserved_flags[i] < 0)
            flag_words.push_back(std::to_string(i + 1) + ":" + std::to_string(p.reserved_flags[i]));
    }
    // The array is always there, so an empty word list is turned into a null to leave the line
    // out.
    list("reserved_flags", flag_words.empty() ? nullptr : p.reserved_flags, flag_words);
    number("ws_cells", p.ws_cells);
    number("reserved_word", p.reserved_word);
    number("disc_media", p.disc_media);
    list("disc_identify", reinterpret_cast<const void*>(p.disc_identify), {});
    number("hotkey_mask", p.hotkey_mask);
    list("panels_dashboard", p.panels_dashboard, panels(p.panels_dashboard));
    list("panels_settings", p.panels_settings, panels(p.panels_settings));
    list("panels_controller", p.panels_controller, panels(p.panels_controller));
    list("screen_kinds", p.screen_kinds, texts(p.screen_kinds, p.screen_kind_count));
    number("screen_kind_count", p.screen_kind_count);
    list("file_patterns", p.file_patterns, texts(p.file_patterns, p.file_pattern_count));
    number("file_pattern_count", p.file_pattern_count);
    text("file_filter_label", p.file_filter_label);
    // The record has no count for these names. Where the list is set, exactly two entries are
    // read, so it must hold at least two.
    list("renderer_names", p.renderer_names, texts(p.renderer_names, 2));
    number("fixed_sample_rate", p.fixed_sample_rate);
    text("brand_image", p.brand_image);
    text("wordmark_image", p.wordmark_image);
    return out.str();
}

struct Fields {
    const LauncherSystemProfile* profile;
    // The complete dump, including the newline after the last field. The raw strings use ~ in
    // their delimiter because filter labels such as "NES ROM (.nes)" contain a bracket followed by
    // a quote, which would end a plain raw string too early.
    const char* expected;
};

void PrintTo(const Fields& f, std::ostream* os) { *os << f.profile->id; }

class ProfileFields : public testing::TestWithParam<Fields> {};

// One comparison covers the whole record, so a field that is set without being listed fails as
// surely as a wrong value. A field newly added to the profile is covered only after describe
// prints it, at the same place as in the expected blocks.
TEST_P(ProfileFields, EveryFieldHoldsItsConsolesValue) {
    EXPECT_EQ(describe(*GetParam().profile), GetParam().expected);
}

// Each console as it is described, field by field; a field not listed is none or 0.
INSTANTIATE_TEST_SUITE_P(Launcher, ProfileFields, testing::Values(
    Fields{&kSystemProfile_vb, R"~(id="vb"
label="VIRTUAL BOY"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,X,Y,L,R,Start,Select
button_count=12
pad_image="pad.tga"
max_players=2
reserved_flags=1,3
hotkey_mask=2047
panels_dashboard=game,controller
panels_settings=video,audio,hotkeys
panels_controller=controller_config
)~"},
    Fields{&kSystemProfile_smsgg, R"~(id="smsgg"
label="MASTER SYSTEM"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,X,Y,L,R,Start,Select
button_count=12
pad_image="pad.tga"
max_players=2
reserved_flags=1,3
hotkey_mask=2047
panels_dashboard=game,controller
panels_settings=video,audio,hotkeys
panels_controller=controller_config
)~"},
    Fields{&kSystemProfileNds, R"~(id="nds"
label="NINTENDO DS"
short_id="nds"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,X,Y,L,R,Start,Select
button_count=12
pad_image="pad_nds.tga"
max_players=1
reserved_flags=1,2,6,11,15
panels_dashboard=game,controller,identity
panels_settings=video,audio,input
panels_controller=controller_config
file_patterns=*.nds,*.srl
file_pattern_count=2
file_filter_label="Nintendo DS ROM (.nds .srl)"
fixed_sample_rate=1
brand_image="brand_nds.tga"
)~"},
    Fields{&kSystemProfileGbc, R"~(id="gbc"
label="GAME BOY COLOR"
short_id="gbc"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,Start,Select
button_count=8
pad_image="pad_gbc.tga"
max_players=1
key_slots=2
save_panel=1
save_count=1
reserved_flags=1,2,3
panels_dashboard=game,controller
panels_settings=video,audio
panels_controller=controller_config
screen_kinds=DMG,Game Boy Pocket,Game Boy Light,Black & White,Amber (Phosphor),Super Game Boy,Super Game Boy (No Border)
screen_kind_count=7
file_patterns=*.gb,*.gbc,*.sgb
file_pattern_count=3
file_filter_label="Game Boy Color ROM (.gbc/.gb)"
brand_image="brand_gbc.tga"
)~"},
    Fields{&kSystemProfileGb, R"~(id="gb"
label="GAME BOY"
short_id="gb"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,Start,Select
button_count=8
pad_image="pad_gb.tga"
max_players=1
key_slots=2
save_panel=1
save_count=1
reserved_flags=1,2,3
panels_dashboard=game,controller
panels_settings=video,audio
panels_controller=controller_config
screen_kinds=DMG,Game Boy Pocket,Game Boy Light,Black & White,Amber (Phosphor),Super Game Boy,Super Game Boy (No Border)
screen_kind_count=7
file_patterns=*.gb,*.gbc,*.sgb
file_pattern_count=3
file_filter_label="Game Boy ROM (.gb/.gbc)"
brand_image="brand_gb.tga"
)~"},
    Fields{&kSystemProfileGenesis, R"~(id="genesis"
label="SEGA GENESIS"
short_id="genesis"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,C,Start,X,Y,Z,Mode
button_count=12
pad_image="pad_genesis.tga"
max_players=4
players_flag=1
key_slots=1
pad_types=0 3-Button 8,1 6-Button 12
pad_type_count=2
pad_binding_column=1
save_panel=1
save_count=1
reserved_flags=1,2,3,4
ws_cells=1
panels_dashboard=game,controller
panels_settings=video,audio
panels_controller=controller_config
file_patterns=*.bin,*.md,*.gen,*.smd
file_pattern_count=4
file_filter_label="Sega Genesis ROM (.bin/.md/.gen/.smd)"
brand_image="brand_genesis.tga"
)~"},
    Fields{&kSystemProfileNes, R"~(id="nes"
label="NINTENDO ENTERTAINMENT SYSTEM"
short_id="nes"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,Start,Select
button_count=8
pad_image="pad_nes.tga"
max_players=4
save_panel=1
save_count=1
reserved_flags=1,2,3,4
panels_dashboard=game,controller
panels_settings=video,audio,system
panels_controller=controller_config
file_patterns=*.nes
file_pattern_count=1
file_filter_label="NES ROM (.nes)"
renderer_names=Accelerated,Software
fixed_sample_rate=1
brand_image="brand_nes.tga"
)~"},
    Fields{&kSystemProfileN64, R"~(id="n64"
label="NINTENDO 64"
short_id="n64"
media_noun="ROM"
buttons=A,B,Z,Start,D-Pad Up,D-Pad Down,D-Pad Left,D-Pad Right,L,R,C-Up,C-Down,C-Left,C-Right,Stick Up,Stick Down,Stick Left,Stick Right
button_count=18
pad_image="pad_n64.tga"
max_players=4
key_slots=1
pad_binding_column=1
pad_bind_order=4,5,6,7,0,1,2,3,14,15,16,17,10,11,12,13,8,9
pad_grid=3,6
pak_ports_from_players=1
save_panel=1
save_count=1
reserved_flags=2,4,5,6,11
panels_dashboard=game,controller,tpak
panels_settings=video,audio,tpak
panels_controller=controller_config
file_patterns=*.z64,*.n64,*.v64
file_pattern_count=3
file_filter_label="N64 ROM (.z64 .n64 .v64)"
brand_image=""
wordmark_image="wordmark_n64.tga"
)~"},
    Fields{&kSystemProfileGba, R"~(id="gba"
label="GAME BOY ADVANCE"
short_id="gba"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,L,R,Start,Select
button_count=10
pad_image="pad_gba.tga"
max_players=1
save_panel=1
save_count=1
reserved_flags=1,2,3,4,7,15
hotkey_mask=1013
panels_dashboard=game,controller
panels_settings=video,audio,system,solar,hotkeys
panels_controller=controller_config
screen_kinds=Raw,Unlit,Frontlit,Backlit,Classic
screen_kind_count=5
file_patterns=*.gba,*.agb,*.bin
file_pattern_count=3
file_filter_label="Game Boy Advance ROM (.gba)"
)~"},
    Fields{&kSystemProfilePsx, R"~(id="psx"
label="PLAYSTATION"
short_id="psx"
media_noun="Disc"
buttons=Up,Down,Left,Right,Triangle,Circle,Cross,Square,L1,L2,R1,R2,L3,R3,Start,Select,L-Stick Up,L-Stick Down,L-Stick Left,L-Stick Right,R-Stick Up,R-Stick Down,R-Stick Left,R-Stick Right
button_count=24
pad_image="pad.tga"
pad_image_analog="pad_analog.tga"
pad_image_digital="pad_digital.tga"
max_players=8
players_flag=1
key_slots=2
save_panel=2
save_count=2
reserved_flags=2,5,6,7,8,9,10,11,12,13,14,15,16
reserved_word=1
disc_media=1
hotkey_mask=181137
panels_dashboard=game,controller,save
panels_settings=video,audio,input,system,hotkeys
panels_controller=controller_config
file_patterns=*.cue,*.bin,*.car,*.sbi,*.chd
file_pattern_count=5
file_filter_label="PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)"
brand_image="brand_psx.tga"
)~"},
    Fields{&kSystemProfileSnes, R"~(id="snes"
label="SUPER NINTENDO"
media_noun="ROM"
buttons=Up,Down,Left,Right,A,B,X,Y,L,R,Start,Select
button_count=12
pad_image="pad.tga"
max_players=2
key_slots=1
pad_binding_column=1
pad_bind_order=0,1,2,3,4,5,6,7,8,9,10,11
pad_grid=3,4
save_panel=1
save_count=1
reserved_flags=1,2,3,4
hotkey_mask=51199
panels_dashboard=game,controller
panels_settings=video,audio,hotkeys
panels_controller=controller_config
file_patterns=*.sfc,*.smc,*.fig,*.swc
file_pattern_count=4
file_filter_label="SNES ROM (.sfc .smc .fig .swc)"
)~"}));

// A binding order must be a permutation of the button indexes, since a repeated index would mean
// that another button is left out. The grid must also have exactly one cell per button: 3 by 6 for
// the 18 of the N64 and 3 by 4 for the 12 of the SNES.
TEST(SystemProfile, BindOrdersAndGridsCoverEveryButtonOnce) {
    for (const LauncherSystemProfile* p : {&kSystemProfileN64, &kSystemProfileSnes}) {
        // Stops the test before the loop below would read through a null table.
        ASSERT_NE(p->pad_bind_order, nullptr) << p->id;
        std::vector<int> seen(p->button_count, 0);
        // The checked access throws for an index outside the button range, which GoogleTest
        // reports as a failure, where plain indexing would write outside the vector.
        for (int32_t i = 0; i < p->button_count; ++i) ++seen.at(p->pad_bind_order[i]);
        EXPECT_EQ(seen, std::vector<int>(p->button_count, 1)) << p->id;
        EXPECT_EQ(p->pad_grid[0] * p->pad_grid[1], p->button_count) << p->id;
    }
    EXPECT_EQ(kSystemProfileN64.pad_bind_order[0], 4);  // the d-pad is offered first
    EXPECT_EQ(kSystemProfileN64.pak_ports_from_players, 1);
}

TEST(SystemProfile, GenesisPadModesAndNesRenderersAreTheirOwn) {
    // An ASSERT, because the lines below read the second pad type and must not run if there are
    // fewer.
    ASSERT_EQ(kSystemProfileGenesis.pad_type_count, 2);
    EXPECT_STREQ(kSystemProfileGenesis.pad_types[1].label, "6-Button");
    EXPECT_EQ(kSystemProfileGenesis.pad_types[0].button_count, 8);
    EXPECT_EQ(kSystemProfileGenesis.pad_types[1].button_count, 12);
    EXPECT_STREQ(kSystemProfileNes.renderer_names[0], "Accelerated");
    EXPECT_STREQ(kSystemProfileNes.renderer_names[1], "Software");
    EXPECT_STREQ(kSystemProfilePsx.pad_image_analog, "pad_analog.tga");
    EXPECT_STREQ(kSystemProfilePsx.media_noun, "Disc");
    EXPECT_STREQ(kSystemProfileN64.wordmark_image, "wordmark_n64.tga");
}

}  // namespace

namespace {

// A change to an otherwise zeroed configuration and the profile that must result from it.
struct ConfigPick {
    const char* name;
    void (*given)(RecompLauncherCConfig&);
    const LauncherSystemProfile* profile;
};

void PrintTo(const ConfigPick& p, std::ostream* os) { *os << p.name; }

class ProfileForConfig : public testing::TestWithParam<ConfigPick> {};

// The starting label matches no profile, so the choice rests on which rows the configuration
// offers, unless the case sets a label of its own.
TEST_P(ProfileForConfig, FallsBackByTheRowsTheHostOffers) {
    RecompLauncherCConfig config{};
    config.system_label = "NEO GEO";
    // Runs after the label is set, so that a case can replace it.
    GetParam().given(config);
    EXPECT_EQ(launcher_profile_for_config(&config).profile, GetParam().profile);
}

// Five fields lead to the PSX profile, and each is tried alone to show that one is enough. Rewind
// and vsync do not count even together, so that case stays with SNES like the untouched
// configuration.
INSTANTIATE_TEST_SUITE_P(
    Launcher, ProfileForConfig,
    testing::Values(ConfigPick{"nothing", [](RecompLauncherCConfig&) {}, &kSystemProfileSnes},
                    ConfigPick{"bios", [](RecompLauncherCConfig& c) { c.bios_used = 1; }, &kSystemProfilePsx},
                    ConfigPick{"pad_types", [](RecompLauncherCConfig& c) { c.pad_types_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"window_size", [](RecompLauncherCConfig& c) { c.window_size_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"renderer", [](RecompLauncherCConfig& c) { c.renderer_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"resolution", [](RecompLauncherCConfig& c) { c.resolution_offered = 1; }, &kSystemProfilePsx},
                    ConfigPick{"other_rows", [](RecompLauncherCConfig& c) { c.rewind_offered = c.vsync_offered = 1; },
                               &kSystemProfileSnes},
                    ConfigPick{"gba_label_with_bios",
                               [](RecompLauncherCConfig& c) {
                                   // A label that matches is decisive: bios_used alone would have
                                   // chosen the PSX profile, but here it changes nothing.
                                   c.system_label = "Game Boy Advance";
                                   c.bios_used = 1;
                               },
                               &kSystemProfileGba}));

// A null configuration is accepted and gives the same profile as an unknown label with no rows
// offered.
TEST(ProfileForConfig, NoConfigurationIsSuperNintendoForTwoPlayers) {
    const LauncherProfileChoice choice = launcher_profile_for_config(nullptr);
    EXPECT_EQ(choice.profile, &kSystemProfileSnes);
    EXPECT_EQ(choice.player_limit, 2);
}

}  // namespace
