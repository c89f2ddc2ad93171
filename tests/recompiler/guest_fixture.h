/*
 * Loads a guest program's image and symbols together, so that a test can check ok() first, then
 * build finders over the image and name addresses by label.
 */
#pragma once
// A guest program of the finder's tests with its labels; "label+4" names an address past a label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/recompiler/function_finder.h"
#include "support/session/guest_symbols.h"
#include "support/files/paths.h"

namespace kvtest {

class GuestFixture {
public:
    static constexpr uint32_t kRomBase = 0x08000000u;

    explicit GuestFixture(const std::string& program)
        : symbols_(program), image_(read_bytes(guest(program))) {}
    bool ok() const { return symbols_.ok() && !image_.empty(); }
    const GuestSymbols& symbols() const { return symbols_; }
    const std::vector<uint8_t>& image() const { return image_; }

    // "label+4" is split at the plus sign: the first part is looked up and 4 is added. A label
    // that resolves to 0 records a test failure, but the call still returns a value.
    uint32_t at(const std::string& label) const {
        const size_t plus = label.find('+');
        const uint32_t base = symbols_[label.substr(0, plus)];
        EXPECT_NE(base, 0u) << "no label " << label;
        return plus == std::string::npos ? base : base + std::strtoul(label.c_str() + plus + 1, nullptr, 0);
    }
    // The finder is given a pointer into image_, so keep the fixture alive while using it.
    kelvarune::FunctionFinder finder() const {
        return kelvarune::FunctionFinder(image_.data(), image_.size(), kRomBase);
    }

private:
    GuestSymbols symbols_;
    std::vector<uint8_t> image_;
};

}  // namespace kvtest
