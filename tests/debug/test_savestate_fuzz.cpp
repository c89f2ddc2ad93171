// Random damage to a real state: the loader either refuses it or restores something, and never
// reads outside the bytes it was given (the sanitizer build watches that). A refused state leaves
// the machine as it was. Seeded, and bounded by a count of mutations, not by time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "debug/savestate/savestate.h"
#include "savestate_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// KELVARUNE_FUZZ_ITERATIONS lets a longer run ask for more.
uint64_t iterations() {
    const char* v = std::getenv("KELVARUNE_FUZZ_ITERATIONS");
    return v && *v ? std::strtoull(v, nullptr, 10) : 1500;
}

void mutate(Bytes& b, std::mt19937_64& rng) {
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        const size_t at = rng() % b.size();
        switch (rng() % 5) {
            case 0: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: b[at] = static_cast<uint8_t>(rng()); break;
            case 2: b.resize(at); break;
            case 3: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
            // Lengths and counts live in the first bytes of the header and of every section.
            default: b[rng() % std::min<size_t>(b.size(), 64)] = static_cast<uint8_t>(rng()); break;
        }
    }
}

TEST(SavestateFuzz, DamagedStatesAreRefusedOrRestoredNeverMisread) {
    savestate_test::Machine m;
    const Bytes good = m.bytes();
    std::mt19937_64 rng(0x5EED);
    uint64_t refused = 0;
    Bytes before = good;
    for (uint64_t i = 0; i < iterations(); ++i) {
        Bytes b = good;
        mutate(b, rng);
        std::string error;
        if (kelvarune::debug::load_state_bytes(b.data(), b.size(), m.context(), &error)) {
            before = m.bytes();
            continue;
        }
        ++refused;
        ASSERT_FALSE(error.empty()) << "iteration " << i;
        // Comparing the whole machine costs a save; every 16th refusal is enough to catch a leak.
        if (refused % 16 == 0) {
            ASSERT_EQ(m.bytes(), before) << "iteration " << i << ": " << error;
        }
    }
    EXPECT_EQ(m.bytes(), before);
    EXPECT_GT(refused, 0u);
}

}  // namespace
