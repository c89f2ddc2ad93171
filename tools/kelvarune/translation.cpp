#include "tools/kelvarune/translation.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "runtime/recompiler/function_finder.h"

namespace kvtool {
namespace {

using kelvarune::CpuMode;
using kelvarune::Function;
using kelvarune::FunctionSeed;

constexpr uint32_t kCartridgeBase = 0x08000000;
constexpr uint64_t kFunctionBudget = 1000000;

struct VectorName {
    uint32_t address;
    const char* name;
};

// The exception vectors of the BIOS; the others (undefined, prefetch and data abort) get
// generic names when code is found there.
constexpr VectorName kBiosVectors[] = {
    {0x00, "bios_reset_vector"}, {0x04, ""}, {0x08, "bios_swi_vector"}, {0x0C, ""},
    {0x10, ""},                  {0x14, ""}, {0x18, "bios_irq_vector"}, {0x1C, "reserved_vector"},
};

std::string generic_name(const char* prefix, const Function& f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%s_%08X", prefix, f.mode == CpuMode::Thumb ? "tfunc" : "afunc", f.entry);
    return buf;
}

// Finder names (seeds and automatic jump-table targets) are kept with the prefix; C names must be
// unique, and a repeated name gets the state and the address added.
std::vector<NamedFunction> name_functions(std::vector<Function> functions, const char* prefix) {
    std::sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
        return kelvarune::function_key(a.entry, a.mode) < kelvarune::function_key(b.entry, b.mode);
    });
    std::vector<NamedFunction> out;
    std::unordered_set<std::string> taken;
    for (Function& f : functions) {
        std::string name = f.name.empty() ? generic_name(prefix, f) : std::string(prefix) + f.name;
        if (!taken.insert(name).second) {
            name = generic_name((name + "_").c_str(), f);
            taken.insert(name);
        }
        out.push_back({std::move(f), std::move(name)});
    }
    return out;
}

std::vector<Function> run_finder(const CodeImage& image, const std::vector<FunctionSeed>& seeds) {
    kelvarune::FunctionFinder finder(image.bytes.data(), image.bytes.size(), image.base);
    for (const FunctionSeed& s : seeds) finder.add_seed(s);
    finder.run(kFunctionBudget);
    return std::move(finder.functions);
}

FunctionSeed arm_seed(uint32_t address, const std::string& name) {
    FunctionSeed s;
    s.address = address;
    s.mode = CpuMode::Arm;
    s.name = name;
    return s;
}

}  // namespace

CodeImage find_game_functions(std::vector<uint8_t> rom) {
    CodeImage image;
    image.bytes = std::move(rom);
    image.base = kCartridgeBase;
    // Named without the prefix here: it is added to every finder name below.
    std::vector<Function> found = run_finder(image, {arm_seed(kCartridgeBase, "start_vector")});
    image.functions = name_functions(std::move(found), "gf_");
    return image;
}

CodeImage find_bios_functions(std::vector<uint8_t> bios) {
    CodeImage image;
    image.bytes = std::move(bios);
    std::vector<FunctionSeed> seeds;
    for (const VectorName& v : kBiosVectors) {
        if (v.address + 4 <= image.bytes.size()) seeds.push_back(arm_seed(v.address, v.name));
    }
    image.functions = name_functions(run_finder(image, seeds), "");
    return image;
}

}  // namespace kvtool
