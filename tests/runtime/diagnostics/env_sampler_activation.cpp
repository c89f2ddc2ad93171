// Run with KELVARUNE_SAMPLE=1: making a bus active starts the PC sampler.
#include <gtest/gtest.h>

#include "runtime/core/pc_sampler.h"
#include "support/machine/bridge_machine.h"

TEST(SamplerActivation, TheFirstActiveBusStartsTheSampler) {
    ASSERT_FALSE(kelvarune::g_sampling.load());
    kvtest::BridgeMachine m;
    EXPECT_TRUE(kelvarune::g_sampling.load());
}
