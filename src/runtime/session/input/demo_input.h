#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvarune {

// Scripted keys for unattended headless runs: a pattern chosen by KELVARUNE_DEMO_INPUT, and for
// the "campaign-clear" pattern a boss strategy chosen by KELVARUNE_BOSS_STRATEGY.
class DemoInput {
public:
    enum class Pattern {
        kButtonCycle,
        kWalk,
        kCampaign,
        kCampaignCombat,
        kCampaignTraverse,
        kCampaignSafe,
        kCampaignClear
    };
    enum class Boss {
        kOther,
        kGolemAttempt,
        kStandFire,
        kJumpFire,
        kRetreatJumpFire,
        kJumpSlash,
        kChargeJump,
        kSaberJump,
        kSaberChargeJump,
    };

    DemoInput(std::string_view pattern, std::string_view boss);
    // Absent unless KELVARUNE_DEMO_INPUT is set and not empty.
    static std::optional<DemoInput> from_env();

    // KEYINPUT for the frame: 10 bits, a pressed key reads 0.
    uint16_t keys(uint64_t frame) const;

private:
    uint16_t pressed(uint64_t frame) const;

    Pattern pattern_;
    Boss boss_;
};

// Keys pressed by a boss strategy at step n (a pressed key reads 0).
uint16_t boss_strategy_keys(DemoInput::Boss boss, uint64_t n);
DemoInput::Boss boss_strategy_named(std::string_view name);

}  // namespace kelvarune
