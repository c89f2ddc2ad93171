/*
 * Maps a frame number to a KEYINPUT value by arithmetic alone, so the same frame gives the same
 * keys on every call. The two names are resolved through the tables at construction; keys then
 * asks pressed for the frame's keys, and pressed hands the frame, or its offset into the current
 * phase, to one pattern function. Inside these helpers a set bit means a held key. The flip to the
 * register's form, where a held key reads 0, is made only in keys and boss_strategy_keys.
 */
#include "runtime/session/input/demo_input.h"

#include <array>
#include <cstdlib>

namespace kelvarune {

namespace {

constexpr uint16_t kA = 0x1;
constexpr uint16_t kB = 0x2;
constexpr uint16_t kStart = 0x8;
constexpr uint16_t kRight = 0x10;
constexpr uint16_t kLeft = 0x20;
constexpr uint16_t kUp = 0x40;
constexpr uint16_t kDown = 0x80;
constexpr uint16_t kR = 0x100;
constexpr uint16_t kL = 0x200;
// Ten key bits; masking with it after the inversion keeps bits 10 to 15 at 0.
constexpr uint16_t kAllKeys = 0x3FF;

// Menus first: the scripted campaign patterns take over once a run is well into the game.
constexpr uint64_t kCampaignFrame = 9000;
// An absolute frame, like kCampaignFrame, so campaign-clear runs right for 5500 frames before its
// boss strategy starts.
constexpr uint64_t kBossFrame = 14500;

template <typename T>
struct Named {
    std::string_view name;
    T value;
};

// The button cycle has no row: it is the fallback the constructor passes for a name not found
// here.
constexpr std::array<Named<DemoInput::Pattern>, 6> kPatterns = {{
    {"walk", DemoInput::Pattern::kWalk},
    {"campaign", DemoInput::Pattern::kCampaign},
    {"campaign-combat", DemoInput::Pattern::kCampaignCombat},
    {"campaign-traverse", DemoInput::Pattern::kCampaignTraverse},
    {"campaign-safe", DemoInput::Pattern::kCampaignSafe},
    {"campaign-clear", DemoInput::Pattern::kCampaignClear},
}};

constexpr std::array<Named<DemoInput::Boss>, 8> kBosses = {{
    {"golem_attempt", DemoInput::Boss::kGolemAttempt},
    {"stand_fire", DemoInput::Boss::kStandFire},
    {"jump_fire", DemoInput::Boss::kJumpFire},
    {"retreat_jump_fire", DemoInput::Boss::kRetreatJumpFire},
    {"jump_slash", DemoInput::Boss::kJumpSlash},
    {"charge_jump", DemoInput::Boss::kChargeJump},
    {"saber_jump", DemoInput::Boss::kSaberJump},
    {"saber_charge_jump", DemoInput::Boss::kSaberChargeJump},
}};

constexpr std::array<uint16_t, 4> kWalkDirections = {kRight, kDown, kLeft, kUp};
constexpr std::array<uint16_t, 12> kButtonCycle = {kStart, kA, kA, kDown, kA, kRight, kB, kA, kLeft, kA, kUp, kB};

// Exact, case-sensitive match; the first matching row wins.
template <typename T, size_t N>
T lookup(const std::array<Named<T>, N>& table, std::string_view name, T fallback) {
    for (const Named<T>& row : table) {
        if (row.name == name) return row.value;
    }
    return fallback;
}

uint16_t when(bool on, uint16_t keys) { return on ? keys : 0; }
// Both ends count, so 18 to 49 is a window of 32 frames.
bool within(uint64_t v, uint64_t lo, uint64_t hi) { return v >= lo && v <= hi; }

// One direction for 180 frames, with A tapped for two frames in every 60. Frame 200 gives 200 /
// 180 = 1, down, and no A since 200 % 60 is 20.
uint16_t walk(uint64_t f) { return kWalkDirections[(f / 180) % 4] | when(f % 60 < 2, kA); }

// Each table entry is held for 6 frames and released for 6, so neighbouring A entries arrive as
// separate presses. Frame 24 presses entry 2; frame 30 presses nothing.
uint16_t button_cycle(uint64_t f) { return (f / 6) % 2 ? 0 : kButtonCycle[(f / 12) % 12]; }

uint16_t run_right(uint64_t g) { return kRight | when(g % 10 < 3, kB) | when(within(g % 120, 18, 49), kA); }

// L is held for the first 75 of every 120 frames, and the jump lies wholly inside that stretch.
uint16_t traverse(uint64_t g) {
    const uint64_t t = g % 120;
    return kRight | when(g % 10 < 3, kB) | when(t < 75, kL | when(within(t, 18, 49), kA));
}

uint16_t combat(uint64_t g) {
    const uint64_t t = g % 180;
    return kRight | when(g % 12 < 3, kB) | when(t < 50, kL | when(within(t, 30, 39), kA));
}

// Jump with A in the jump window, R (the saber) in its middle.
uint16_t jump_saber(uint64_t t) { return when(within(t, 18, 49), kA) | when(within(t, 30, 37), kR); }

// Right alone up to step 49, right with pulsed B up to 69, then pulsed B without end; the jump
// window is laid over all three.
uint16_t golem_finish(uint64_t m) {
    const uint16_t b = when(m % 12 < 4, kB);
    const uint16_t moves = m <= 49 ? kRight : m <= 69 ? kRight | b : b;
    return moves | when(within(m % 120, 18, 49), kA);
}

// A fixed timeline. Each later stage subtracts its own first step so that its cycle starts at 0:
// step 9700 begins a new A tap, whatever phase the stage before it stopped in. Moving a boundary
// means changing the matching offset too.
uint16_t golem_attempt(uint64_t n) {
    if (n <= 5499) return jump_saber(n % 120);
    if (n <= 5553) return kRight;
    if (n <= 6199) return when((n - 5554) % 12 <= 3, kA);
    if (n <= 9699) return jump_saber((n - 6200) % 120);
    if (n <= 9819) return when((n - 9700) % 12 <= 3, kA);
    return golem_finish(n - 9820);
}

uint16_t boss_pressed(DemoInput::Boss boss, uint64_t n) {
    const uint64_t t = n % 120;
    const uint16_t jump = when(within(t, 18, 49), kA);
    const uint16_t fire = when(n % 10 < 3, kB);
    switch (boss) {
        case DemoInput::Boss::kGolemAttempt: return golem_attempt(n);
        case DemoInput::Boss::kStandFire: return fire;
        case DemoInput::Boss::kJumpFire: return fire | jump;
        // Tests n rather than t, so the retreat happens once, in the first 180 steps, not in every
        // jump cycle.
        case DemoInput::Boss::kRetreatJumpFire: return when(n < 180, kLeft) | fire | jump;
        case DemoInput::Boss::kJumpSlash: return jump | when(within(t, 30, 35), kB);
        // B is held for 72 frames and released for 48, with A added from 30 to 65, so the release
        // comes after the jump key is let go.
        case DemoInput::Boss::kChargeJump: return t <= 71 ? kB | when(within(t, 30, 65), kA) : 0;
        case DemoInput::Boss::kSaberJump: return jump_saber(t);
        case DemoInput::Boss::kSaberChargeJump: return t <= 71 ? kR | when(within(t, 30, 65), kA) : 0;
        case DemoInput::Boss::kOther: break;
    }
    return kRight | jump | fire;
}

const char* env_text(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

DemoInput::Boss boss_strategy_named(std::string_view name) { return lookup(kBosses, name, DemoInput::Boss::kOther); }

// Right alone, 0x10, comes out as 0x3EF.
uint16_t boss_strategy_keys(DemoInput::Boss boss, uint64_t n) {
    return static_cast<uint16_t>(kAllKeys & ~boss_pressed(boss, n));
}

DemoInput::DemoInput(std::string_view pattern, std::string_view boss)
    : pattern_(lookup(kPatterns, pattern, Pattern::kButtonCycle)), boss_(boss_strategy_named(boss)) {}

std::optional<DemoInput> DemoInput::from_env() {
    const char* pattern = env_text("KELVARUNE_DEMO_INPUT");
    if (!pattern) return std::nullopt;
    // An unset strategy means golem_attempt, while a set but unknown name ends as kOther, which
    // runs right, jumping and firing.
    const char* boss = std::getenv("KELVARUNE_BOSS_STRATEGY");
    return DemoInput(pattern, boss ? boss : "golem_attempt");
}

uint16_t DemoInput::pressed(uint64_t f) const {
    if (pattern_ == Pattern::kWalk) return walk(f);
    if (pattern_ == Pattern::kButtonCycle || f < kCampaignFrame) return button_cycle(f);
    // Cannot wrap, because earlier frames have already returned with the button cycle.
    const uint64_t g = f - kCampaignFrame;
    switch (pattern_) {
        case Pattern::kCampaignClear:
            if (f >= kBossFrame) return boss_pressed(boss_, f - kBossFrame);
            return run_right(g);
        case Pattern::kCampaignSafe: return run_right(g);
        case Pattern::kCampaignTraverse: return traverse(g);
        case Pattern::kCampaignCombat: return combat(g);
        case Pattern::kCampaign: return walk(g);
        case Pattern::kButtonCycle:
        case Pattern::kWalk: break;
    }
    return button_cycle(f);
}

uint16_t DemoInput::keys(uint64_t frame) const { return static_cast<uint16_t>(kAllKeys & ~pressed(frame)); }

}  // namespace kelvarune
