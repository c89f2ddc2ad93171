#include "runtime/selfheal/overlay_emit.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "runtime/recompiler/emit_function.h"
#include "runtime/recompiler/function_finder.h"
#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

namespace {

constexpr uint64_t kFinderBudget = 256;

constexpr const char* kPrologue =
    "#include \"overlay_runtime_arm.h\"\n"
    "\n"
    "#ifdef _WIN32\n"
    "#define OVL_DLLEXPORT __declspec(dllexport)\n"
    "#else\n"
    "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))\n"
    "#endif\n"
    "#ifdef __cplusplus\n"
    "#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT\n"
    "#else\n"
    "#define OVL_EXPORT OVL_DLLEXPORT\n"
    "#endif\n"
    "\n"
    "const GbaOverlayCallbacks* g_ovl = 0;\n";

const Function* function_at(const FunctionFinder& finder, uint32_t pc, CpuMode mode) {
    for (const Function& f : finder.functions) {
        if (f.entry == pc && f.mode == mode) return &f;
    }
    return nullptr;
}

std::string head(uint32_t pc, bool thumb, uint32_t end) {
    char line[160];
    std::string text = "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n";
    std::snprintf(line, sizeof line, "// function 0x%08X mode=%s end=0x%08X\n", pc, thumb ? "thumb" : "arm", end);
    text += line;
    text += kPrologue;
    std::snprintf(line, sizeof line, "OVL_EXPORT uint32_t overlay_abi(void) { return %uu; }\n", kOverlayAbi);
    text += line;
    text += "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }\n\n";
    std::snprintf(line, sizeof line, "OVL_EXPORT void func_%08X(void) {\n", pc);
    return text + line;
}

bool inside(const Function& f, uint32_t address) {
    if (f.entry <= address && address < f.end) return true;
    for (const FunctionBlock& b : f.blocks) {
        if (b.start <= address && address < b.end) return true;
    }
    return false;
}

std::vector<uint32_t> exits_of(const Function& f) {
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> out;
    for (const uint32_t target : f.call_targets) {
        if (!inside(f, target) && seen.insert(target).second) out.push_back(target);
    }
    if (f.end < f.traced_end && seen.insert(f.end).second) out.push_back(f.end);
    return out;
}

void fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::string emit_overlay_c(uint32_t pc, bool thumb, const uint8_t* image, uint64_t image_size, uint32_t image_base,
                           uint32_t* end, std::vector<uint32_t>* exits) {
    const CpuMode mode = thumb ? CpuMode::Thumb : CpuMode::Arm;
    FunctionFinder finder(image, image_size, image_base);
    FunctionSeed seed;
    seed.address = pc;
    seed.mode = mode;
    finder.add_seed(seed);
    finder.run(kFinderBudget);
    const Function* f = function_at(finder, pc, mode);
    if (!f) return {};
    if (end) *end = f->end;
    if (exits) *exits = exits_of(*f);
    // Every exit goes through the runtime's dispatch: an overlay calls no translated function
    // by name, and always begins with the mod entry test.
    const std::unordered_map<uint64_t, std::string> no_names;
    const std::unordered_set<uint64_t> entry_keys{function_key(pc, mode)};
    const std::string body =
        emit_function_body_str(*f, image, image_size, image_base, no_names, nullptr, &entry_keys, false);
    return head(pc, thumb, f->end) + body + "}\n";
}

bool load_and_resolve(const std::string& path, uint32_t pc, const GbaOverlayCallbacks* callbacks, void** module,
                      OverlayFn* fn, std::string* error) {
    std::string why = library_cut_short_reason(path);
    if (!why.empty()) {
        fail(error, "refusing to load " + path + ": " + why);
        return false;
    }
    void* library = library_open(path, &why);
    if (!library) {
        fail(error, "LoadLibrary(" + path + ") failed: " + why);
        return false;
    }
    const auto abi = reinterpret_cast<uint32_t (*)()>(library_symbol(library, "overlay_abi"));
    const uint32_t version = abi ? abi() : 0;
    if (version != kOverlayAbi) {
        fail(error, "ABI mismatch in " + path + " (dll=" + std::to_string(version) + " runtime=" +
                        std::to_string(kOverlayAbi) + ") \xE2\x80\x94 rejecting + deleting stale cache entry");
        library_close(library);
        remove_file(path);
        return false;
    }
    const auto init = reinterpret_cast<void (*)(const GbaOverlayCallbacks*)>(library_symbol(library, "overlay_init"));
    if (!init) {
        fail(error, "no overlay_init in " + path);
        library_close(library);
        return false;
    }
    init(callbacks);
    char name[24];
    std::snprintf(name, sizeof name, "func_%08X", pc);
    const auto function = reinterpret_cast<OverlayFn>(library_symbol(library, name));
    if (!function) {
        fail(error, std::string("no ") + name + " export in " + path);
        library_close(library);
        return false;
    }
    *module = library;
    *fn = function;
    return true;
}

}  // namespace kelvarune
