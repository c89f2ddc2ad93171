#include "tools/kelvarune/translation.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "armv4t/arm_ir.h"
#include "armv4t/instr_shapes.h"
#include "gba/bios/gba_bios.h"
#include "base/sha1.h"
#include "runtime/recompiler/emit_function.h"
#include "runtime/recompiler/function_finder.h"
#include "runtime/recompiler/image_decode.h"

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
    const char* body;  // the function its branch leads to, or empty
};

// The exception vectors of the BIOS; the others (undefined, prefetch and data abort) get
// generic names when code is found there.
constexpr VectorName kBiosVectors[] = {
    {0x00, "bios_reset_vector", "reset_vector"}, {0x04, "", ""}, {0x08, "bios_swi_vector", "swi_vector"},
    {0x0C, "", ""}, {0x10, "", ""}, {0x14, "", ""}, {0x18, "bios_irq_vector", "irq_vector"},
    {0x1C, "reserved_vector", ""},
};

// ARM routines of the retail BIOS with names of their own: the vector bodies and where the IRQ
// and SWI handlers continue when the game's handler or the SWI routine returns.
constexpr VectorName kRetailBiosRoutines[] = {
    {0x068, "reset_vector", ""},    {0x128, "irq_vector", ""},   {0x138, "after_interrupt", ""},
    {0x140, "swi_vector", ""},      {0x170, "swi_complete", ""},
};

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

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

FunctionSeed seed(uint32_t address, CpuMode mode, const std::string& name, uint32_t source = 0) {
    FunctionSeed s;
    s.address = address;
    s.mode = mode;
    s.name = name;
    s.source = source;
    return s;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = "kelvarune: " + text;
    return false;
}

// Game code as the finder reads it: the ROM and the routines the game copies to RAM.
struct GameSpace {
    const CodeImage& image;
    const TranslationLists& lists;

    bool in_rom(uint32_t address, uint32_t n) const {
        return address >= image.base && address - image.base <= image.bytes.size() &&
               n <= image.bytes.size() - (address - image.base);
    }
    const ListedCodeCopy* copy_of(uint32_t address) const {
        for (const ListedCodeCopy& c : lists.code_copies) {
            if (address >= c.dest && address - c.dest < c.length) return &c;
        }
        return nullptr;
    }
    bool holds_code(uint32_t address, CpuMode mode) const {
        return in_rom(address, kelvarune::instruction_width(mode)) || copy_of(address);
    }
    // Little-endian, of `width` bytes that in_rom has vouched for.
    uint32_t read(uint32_t address, uint32_t width) const {
        const uint8_t* p = image.bytes.data() + (address - image.base);
        uint32_t v = 0;
        for (uint32_t i = 0; i < width; ++i) v |= uint32_t{p[i]} << (8 * i);
        return v;
    }
};

bool check_copies(const GameSpace& space, std::string* error) {
    for (const ListedCodeCopy& c : space.lists.code_copies) {
        if (!space.in_rom(c.source, c.length))
            return fail(error, "[[code_copy]] dest " + hex(c.dest) + ": source " + hex(c.source) + " and length " +
                                   std::to_string(c.length) + " do not lie inside the ROM");
    }
    return true;
}

bool extra_seeds(const GameSpace& space, std::vector<FunctionSeed>* seeds, std::string* error) {
    for (const ExtraFunction& f : space.lists.extra_functions) {
        if (!space.holds_code(f.address, f.mode))
            return fail(error, "[[extra_func]] " + hex(f.address) + " lies neither in the ROM nor in a [[code_copy]]");
        seeds->push_back(seed(f.address, f.mode, ""));
    }
    return true;
}

bool entry_seed(const GameSpace& space, const ListedJumpTable& t, uint32_t i, FunctionSeed* out, std::string* error) {
    const uint32_t value = space.read(t.address + i * t.stride, 4);
    const bool thumb = t.entries == EntriesMode::Thumb || (t.entries == EntriesMode::Auto && (value & 1u));
    const CpuMode mode = thumb ? CpuMode::Thumb : CpuMode::Arm;
    const uint32_t target = value & ~1u;
    const std::string where = "[[jump_table]] " + hex(t.address) + " entry " + std::to_string(i) + " (" + hex(value) + ")";
    if (!thumb && (value & 3u)) return fail(error, where + " is not a 4-byte aligned ARM address");
    if (!space.holds_code(target, mode)) return fail(error, where + " lies neither in the ROM nor in a [[code_copy]]");
    char name[64];
    std::snprintf(name, sizeof name, "jumptab_%08X_%02u", t.address, i);
    *out = seed(target, mode, name);
    return true;
}

bool table_seeds(const GameSpace& space, kelvarune::FunctionFinder& finder, std::vector<FunctionSeed>* seeds,
                 std::string* error) {
    for (const ListedJumpTable& t : space.lists.jump_tables) {
        const uint64_t span = uint64_t{t.stride} * (t.count - 1) + 4;
        if (span > 0xFFFFFFFFull || !space.in_rom(t.address, static_cast<uint32_t>(span)))
            return fail(error, "[[jump_table]] " + hex(t.address) + " with " + std::to_string(t.count) +
                                   " entries does not lie inside the ROM");
        finder.add_data_range(t.address, t.address + static_cast<uint32_t>(span), "game.toml jump table");
        for (uint32_t i = 0; i < t.count; ++i) {
            FunctionSeed s;
            if (!entry_seed(space, t, i, &s, error)) return false;
            seeds->push_back(std::move(s));
        }
    }
    return true;
}

// The function as the dispatcher numbers a template: from the nominal base on.
Function rebased(const Function& f) {
    Function r = f;
    const uint32_t delta = f.entry - kTemplateNominalBase;
    r.entry -= delta;
    r.end -= delta;
    r.traced_end -= delta;
    for (uint32_t& p : r.resume_points) p -= delta;
    for (uint32_t& t : r.call_targets) t -= delta;
    for (kelvarune::FunctionBlock& b : r.blocks) {
        b.start -= delta;
        b.end -= delta;
    }
    return r;
}

uint32_t routine_end(const Function& f) {
    uint32_t end = f.end;
    for (const kelvarune::FunctionBlock& b : f.blocks) end = std::max(end, b.end);
    return end;
}

bool in_function(const Function& f, uint32_t address) {
    if (address >= f.entry && address < f.end) return true;
    for (const kelvarune::FunctionBlock& b : f.blocks) {
        if (address >= b.start && address < b.end) return true;
    }
    return false;
}

// Bytes, mask and keys of a routine of a code copy; false with a note when it does not fit a template.
bool make_template(const GameSpace& space, const Function& found, NativeRamTemplate* out, std::string* note) {
    const ListedCodeCopy& copy = *space.copy_of(found.entry);
    const Function f = rebased(found);
    const uint32_t length = routine_end(f) - f.entry;
    const bool thumb = f.mode == CpuMode::Thumb;
    const std::string what = "the " + std::string(thumb ? "Thumb" : "ARM") + " routine at " + hex(found.entry);
    if (length < 2 || length > kTemplateMaxLength) {
        *note = what + " is " + std::to_string(length) + " bytes, and a template holds 2 to 64; left to run-time translation";
        return false;
    }
    if (found.entry - copy.dest + length > copy.length) {
        *note = what + " runs past the end of its [[code_copy]]; left to run-time translation";
        return false;
    }
    const uint32_t source = found.source;
    out->bytes.assign(space.image.bytes.begin() + (source - space.image.base),
                      space.image.bytes.begin() + (source - space.image.base) + length);
    std::vector<uint8_t> mask(length, 0xFF);
    bool masked = false;
    const uint32_t step = kelvarune::instruction_width(f.mode);
    for (uint32_t off = 0; off + step <= length; off += step) {
        armv4t::Instr ins;
        if (!in_function(f, f.entry + off) ||
            !kelvarune::decode_image_at(space.image.bytes.data(), space.image.bytes.size(), space.image.base,
                                        source + off, thumb, f.entry + off, ins))
            continue;
        const uint32_t opcode = space.read(source + off, step);
        if (!thumb && armv4t::shapes::takes_live_immediate(ins)) {
            out->keys.push_back({uint64_t{opcode >> 12} << 13, off});
            mask[off] = 0x00;
            mask[off + 1] = 0xF0;
            masked = true;
        } else {
            out->keys.push_back({(uint64_t{opcode} << 1) | (thumb ? 1u : 0u), off});
        }
    }
    if (masked) out->mask = std::move(mask);
    out->function = {f, ""};
    return true;
}

// The piece of a routine in [start, end): a function of its own, whose flow past its end goes
// on through the dispatcher into the next piece.
Function piece_of(const Function& f, uint32_t start, uint32_t end) {
    Function p = f;
    p.entry = start;
    p.source = f.source + (start - f.entry);
    p.end = end;
    p.traced_end = end;
    p.resume_points.clear();
    for (uint32_t r : f.resume_points) {
        if (r > start && r < end) p.resume_points.push_back(r);
    }
    return p;
}

// A routine longer than a template holds is cut at instruction boundaries into pieces that
// fit, each a template of its own: the dispatcher finds the next piece by its bytes. Only a
// routine in one range is cut; one with code elsewhere stays whole.
std::vector<Function> template_pieces(const Function& f) {
    if (!f.blocks.empty() || f.end - f.entry <= kTemplateMaxLength) return {f};
    const uint32_t step = kelvarune::instruction_width(f.mode);
    const uint32_t span = kTemplateMaxLength / step * step;
    std::vector<Function> pieces;
    for (uint32_t start = f.entry; start < f.end; start += span)
        pieces.push_back(piece_of(f, start, std::min(f.end, start + span)));
    return pieces;
}

// Routines in code copies become templates; they have no row of their own in the game table,
// since a copy in RAM is found by its bytes and checked before it runs.
void split_templates(const GameSpace& space, std::vector<Function>* found, CodeImage* image) {
    std::vector<Function> fixed;
    for (Function& f : *found) {
        if (!space.copy_of(f.entry)) {
            fixed.push_back(std::move(f));
            continue;
        }
        for (const Function& piece : template_pieces(f)) {
            NativeRamTemplate t;
            std::string note;
            if (make_template(space, piece, &t, &note)) {
                t.function.name = "ram_aot_" + std::to_string(image->templates.size());
                image->templates.push_back(std::move(t));
            } else {
                image->notes.push_back(note);
            }
        }
    }
    *found = std::move(fixed);
}

std::vector<Function> run_finder(const CodeImage& image, const std::vector<FunctionSeed>& seeds) {
    kelvarune::FunctionFinder finder(image.bytes.data(), image.bytes.size(), image.base);
    for (const FunctionSeed& s : seeds) finder.add_seed(s);
    finder.run(kFunctionBudget);
    return std::move(finder.functions);
}

bool is_plain_branch(const armv4t::Instr& ins) {
    return !ins.is_undefined && armv4t::shapes::is_op(ins, armv4t::IrOp::B) && armv4t::shapes::is_always(ins);
}

std::vector<FunctionSeed> bios_seeds(const CodeImage& image) {
    std::vector<FunctionSeed> seeds;
    for (const VectorName& v : kBiosVectors) {
        if (v.address + 4 > image.bytes.size()) continue;
        seeds.push_back(seed(v.address, CpuMode::Arm, v.name));
        armv4t::Instr ins;
        if (*v.body && kelvarune::decode_image_instr(image.bytes.data(), image.bytes.size(), 0, v.address, false, ins) &&
            is_plain_branch(ins) && ins.target + 4 <= image.bytes.size())
            seeds.push_back(seed(ins.target, CpuMode::Arm, v.body));
    }
    if (gba::sha1(image.bytes.data(), image.bytes.size()).hex() == gba::kRetailBiosSha1) {
        for (const VectorName& r : kRetailBiosRoutines) seeds.push_back(seed(r.address, CpuMode::Arm, r.name));
    }
    return seeds;
}

}  // namespace

bool find_game_functions(std::vector<uint8_t> rom, const TranslationLists& lists, CodeImage* out, std::string* error) {
    CodeImage image;
    image.bytes = std::move(rom);
    image.base = kCartridgeBase;
    const GameSpace space{image, lists};
    if (!check_copies(space, error)) return false;
    kelvarune::FunctionFinder finder(image.bytes.data(), image.bytes.size(), image.base);
    // Named without the prefix here: it is added to every finder name below.
    std::vector<FunctionSeed> seeds = {seed(kCartridgeBase, CpuMode::Arm, "start_vector")};
    for (const ListedCodeCopy& c : lists.code_copies) {
        finder.add_code_copy(c.dest, c.source, c.length, "game.toml code copy");
        seeds.push_back(seed(c.dest, c.mode, "", c.source));
    }
    if (!extra_seeds(space, &seeds, error) || !table_seeds(space, finder, &seeds, error)) return false;
    for (const FunctionSeed& s : seeds) finder.add_seed(s);
    finder.run(kFunctionBudget);
    std::vector<Function> found = std::move(finder.functions);
    split_templates(space, &found, &image);
    image.functions = name_functions(std::move(found), "gf_");
    *out = std::move(image);
    return true;
}

CodeImage find_game_functions(std::vector<uint8_t> rom) {
    CodeImage image;
    find_game_functions(std::move(rom), TranslationLists{}, &image, nullptr);
    return image;
}

CodeImage find_bios_functions(std::vector<uint8_t> bios) {
    CodeImage image;
    image.bytes = std::move(bios);
    image.functions = name_functions(run_finder(image, bios_seeds(image)), "");
    return image;
}

}  // namespace kvtool
