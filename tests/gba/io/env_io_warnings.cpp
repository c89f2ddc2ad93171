// Runs with KELVARUNE_VERBOSE_IO_WARNINGS=1. The set of reported keys lives as long as the
// process, so the whole story is one case.
#include <gtest/gtest.h>

#include <string>

#include "gba/io/gba_io.h"
#include "gba/io/gba_io_capture.h"

namespace {

using gba::GbaIo;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after a hit, so overlapping matches would count separately.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FixedClock final : public gba::IoCaptureClock {
public:
    uint64_t cycles() const override { return 42; }
    uint32_t pc() const override { return 0x08001234; }
};

TEST(IoWarnings, EachKeyOnceThenSuppressedAfterSixtyFour) {
    GbaIo io;
    const FixedClock clock;
    gba::set_io_capture_clock(&clock);
    testing::internal::CaptureStderr();
    io.write16(0x500, 0xBEEF);
    // The key is direction, width and offset, without the value, so this second halfword store
    // prints nothing. It still counts, which is why three lines go with io_unhandled at 4.
    io.write16(0x500, 0x1111);
    io.read32(0x3FE);
    io.write8(0x500, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[gba:io] unhandled W2 @ 0x04000500 = 0xbeef pc=0x08001234 cycles=42\n"
              "[gba:io] unhandled R4 @ 0x040003fe = 0x0 pc=0x08001234 cycles=42\n"
              "[gba:io] unhandled W1 @ 0x04000500 = 0x1 pc=0x08001234 cycles=42\n");
    EXPECT_EQ(io.io_unhandled, 4u);

    // Three keys are known; 61 more are reported, then one notice, then silence.
    testing::internal::CaptureStderr();
    // The limit is 64 keys and three are used, so the reads at 0x400 through 0x43C are reported
    // and the remaining nine are not.
    for (uint32_t i = 0; i < 70; ++i) io.read8(0x400 + i);
    io.read8(0x400);
    // A new key past the limit: no line, but one more on the counter, giving 70 + 1 + 1 = 72.
    io.write32(0x600, 1);
    const std::string more = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(more, "[gba:io] unhandled R1"), 61u);
    EXPECT_EQ(count_of(more, "further unhandled-I/O warnings suppressed"), 1u);
    EXPECT_NE(more.find("[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled counter "
                        "remains available\n"),
              std::string::npos);
    EXPECT_EQ(count_of(more, "W4"), 0u);
    EXPECT_EQ(io.io_unhandled, 4u + 72u);
    // The clock lives on this test's stack, so it is unregistered before it goes out of scope.
    gba::set_io_capture_clock(nullptr);
}

}  // namespace
