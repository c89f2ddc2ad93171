/*
 * Turns a guest function into a loaded shared library, taken from a cache or built by running a
 * compiler. overlay_compile_one traces the function to learn its end, takes the CRC of its bytes,
 * derives the file name from both and builds when no usable library has that name.
 * warm_load_cache_dir scans a folder and first tries load_by_source, which reads the end from the
 * saved source and so skips the trace. Both routes finish in load_library. A build works under
 * names of its own and renames the library last, after its checks.
 */
#include "runtime/selfheal/overlay_compile.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/crc32.h"
#include "base/env_switch.h"
#include "base/fail.h"
#include "runtime/selfheal/overlay_headers.h"
#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

namespace fs = std::filesystem;

namespace {

// A folder level in cache_dir_for, so libraries of different platforms do not share a folder.
constexpr const char* kPlatformTag = "linux-x64";
constexpr const char* kLibrarySuffix = ".so";
constexpr const char* kDefaultGxx = "g++";
// Eight digits, an underscore, eight digits, an underscore and the state letter: 8 + 1 + 8 + 1 + 1
// = 19.
constexpr size_t kStemLength = 19;

// Uses the error_code form, so a failed lookup answers false instead of throwing.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// For pc 0x08000100, CRC 0x1234ABCD and Thumb this gives "08000100_1234ABCD_t". With the CRC in
// the name, changed code at the same address looks for another file and does not pick up the old
// library. parse_cache_library_name depends on these exact positions.
std::string stem_of(uint32_t pc, uint32_t crc, bool thumb) {
    char stem[40];
    std::snprintf(stem, sizeof stem, "%08X_%08X_%c", pc, crc, thumb ? 't' : 'a');
    return stem;
}

// The image a request's addresses refer to.
void code_image(const OverlayWorkItem& item, const uint8_t** bytes, uint64_t* size) {
    // A snapshot wins over the borrowed image. The pointer handed back leads into the item's own
    // vector, so the item must outlive its use and the vector must not change meanwhile.
    if (!item.ram_snapshot.empty()) {
        *bytes = item.ram_snapshot.data();
        *size = item.ram_snapshot.size();
    } else {
        *bytes = item.image;
        *size = item.image_size;
    }
}

bool write_source(const std::string& path, const std::string& source) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(source.data(), 1, source.size(), f) == source.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

std::string generic(const std::string& path) { return fs::path(path).generic_string(); }

// The working files of one build, unique to this process and build: runs that share a cache
// folder at the same time never write into, compile or publish each other's files.
std::string build_tag() {
    // The process id separates processes and the atomic counter separates threads and builds
    // within one: the first build of process 4242 gets "4242-0", the next "4242-1".
    static std::atomic<uint64_t> next{0};
    return std::to_string(current_process_id()) + "-" + std::to_string(next.fetch_add(1));
}

// Moves a finished working file to its lasting name in one step, as another process may be
// reading that name; the working file goes either way.
std::error_code publish(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) remove_file(from);
    return ec;
}

// Writes the source, runs the compiler and moves its output to the library name. The source and
// the compiler's log are kept under the entry's own names for the user to read.
bool build_library(const std::string& folder, const std::string& stem, const std::string& source, HealBackend backend,
                   const std::string& library, std::string* error) {
    std::error_code ec;
    // The error is not looked at here: without the folder, one of the writes below fails and
    // reports it.
    fs::create_directories(folder, ec);
    const std::string entry = (fs::path(folder) / stem).string();
    const std::string work = entry + "." + build_tag();
    const std::string src = work + ".c";
    const std::string log = work + ".log";
    // Neither the length nor the ending of this name passes parse_cache_library_name, so a warm
    // load that scans the folder during a build skips the unfinished library.
    const std::string tmp = work + ".so.tmp";
    std::string include_dir;
    // Comes before the source is written, so a failure here leaves no working file to remove.
    if (!write_overlay_headers(folder, &include_dir, error)) return false;
    if (!write_source(src, source)) {
        remove_file(src);
        return fail(error, "cannot write " + entry + ".c");
    }
    const int code = run_process(overlay_compile_command(backend, include_dir, generic(tmp), generic(src)), log);
    if (code == kProcessStopped) {
        // The source and log of the entry stay those of its last whole build.
        for (const std::string& file : {src, log, tmp}) remove_file(file);
        return fail(error, kOverlayBuildStopped);
    }
    // Both files move before the exit code is judged, because the failure message below sends the
    // user to them. They also precede the library, whose source load_by_source wants to find
    // beside it. A failed move is ignored: the library does not need either file to run.
    publish(src, entry + ".c");
    publish(log, entry + ".log");
    if (code != 0) {
        remove_file(tmp);
        return fail(error, std::string(heal_backend_name(backend)) + " exit " + std::to_string(code) + " compiling " +
                               entry + ".c \xE2\x80\x94 see " + entry + ".log");
    }
    // Exit code 0 alone is not enough. The output is checked under its temporary name, so one
    // found cut short does not get the library name. If the compiler left no file at all, this
    // check stays silent and the rename below reports it.
    const std::string why = library_cut_short_reason(tmp);
    if (!why.empty()) {
        remove_file(tmp);
        return fail(error, std::string(heal_backend_name(backend)) + " left a library cut short compiling " + entry +
                               ".c: " + why);
    }
    const std::error_code moved = publish(tmp, library);
    return !moved || fail(error, "rename " + tmp + " -> " + library + " failed: " + moved.message());
}

// The message begins with "refusing ", the prefix by which warm_load_cache_dir picks the errors it
// prints; keep the two in step.
bool trusted(const std::string& path, std::string* error) {
    const std::string why = untrusted_path_reason(path);
    return why.empty() || fail(error, "refusing " + path + ": " + why);
}

}  // namespace

const char* heal_backend_name(HealBackend backend) { return backend == HealBackend::Tcc ? "tcc" : "gcc"; }

// Base "cache" with the gcc back end gives "cache/gcc/linux-x64/abi7-ram3". A new kOverlayAbi
// therefore moves to a fresh folder and leaves older libraries out of its scans.
std::string cache_dir_for(const std::string& cache_base, HealBackend backend) {
    const std::string abi = "abi" + std::to_string(kOverlayAbi) + "-ram3";
    return (fs::path(cache_base) / heal_backend_name(backend) / kPlatformTag / abi).string();
}

namespace {

bool load_library(const std::string& library, const OverlayWorkItem& item, uint32_t crc, uint32_t end,
                  std::vector<uint32_t> exits, const GbaOverlayCallbacks* callbacks, OverlayCompiled* out,
                  std::string* error) {
    // The path check has to come before the load, since load_and_resolve already runs code of the
    // library when it asks for its version.
    if (!trusted(library, error)) return false;
    // Filled aside and moved out at the end, so a failed load leaves the caller's record as it
    // was.
    OverlayCompiled result;
    if (!load_and_resolve(library, item.pc, callbacks, &result.module, &result.fn, error)) return false;
    result.pc = item.pc;
    result.thumb = item.thumb;
    result.crc = crc;
    result.end = end;
    result.exits = std::move(exits);
    *out = std::move(result);
    return true;
}

// The function's end as the source built beside a library names it in its second line.
bool source_end(const std::string& source, uint32_t pc, bool thumb, uint32_t* end) {
    // The line must match what the source writer prints, such as "// function 0x08000100
    // mode=thumb end=0x08000140". Address and state must agree with the request, and the end must
    // lie above pc, or the caller's end - pc would wrap. The value stored in end counts only when
    // the answer is true.
    std::FILE* f = std::fopen(source.c_str(), "rb");
    if (!f) return false;
    char line[160];
    bool found = false;
    if (std::fgets(line, sizeof line, f) && std::fgets(line, sizeof line, f)) {
        unsigned named = 0, last = 0;
        char mode[8] = {};
        found = std::sscanf(line, "// function 0x%8X mode=%7s end=0x%8X", &named, mode, &last) == 3 && named == pc &&
                std::strcmp(mode, thumb ? "thumb" : "arm") == 0 && last > pc;
        *end = last;
    }
    std::fclose(f);
    return found;
}

// A library whose source names an end over which today's bytes still give the CRC of its name
// is the function as the finder would find it again: it loads without tracing the function.
// Answers false, with nothing loaded, when that cannot be told.
bool load_by_source(const OverlayWorkItem& item, const std::string& library, uint32_t crc,
                    const GbaOverlayCallbacks* callbacks, OverlayCompiled* out, std::string* error) {
    const uint8_t* image = nullptr;
    uint64_t size = 0;
    code_image(item, &image, &size);
    uint32_t end = 0;
    // Swaps the suffix for ".c", the name under which build_library publishes the source.
    const std::string source = library.substr(0, library.size() - std::strlen(kLibrarySuffix)) + ".c";
    if (!image || item.pc < item.image_base || !source_end(source, item.pc, item.thumb, &end)) return false;
    // The range test runs first, so the CRC reads no byte beyond the image. With image base
    // 0x08000000, pc 0x08000100 and end 0x08000140, the image must hold at least 0x140 bytes, and
    // the CRC covers 0x40 bytes from offset 0x100.
    if (end - item.image_base > size || gba::crc32(image + (item.pc - item.image_base), end - item.pc) != crc)
        return false;
    // The exits are left empty on this route, as finding them takes the trace that it avoids.
    return load_library(library, item, crc, end, {}, callbacks, out, error);
}

}  // namespace

bool overlay_compile_one(const OverlayWorkItem& item, const std::string& folder, const GbaOverlayCallbacks* callbacks,
                         bool compile, HealBackend backend, OverlayCompiled* out, std::string* error) {
    const uint8_t* image = nullptr;
    uint64_t size = 0;
    code_image(item, &image, &size);
    if (!image || size == 0) return fail(error, "no code image for the overlay function");
    // The first comparison keeps the subtraction in the second from wrapping for an address below
    // the image.
    if (item.pc < item.image_base || item.pc - item.image_base >= size)
        return fail(error, "overlay PC is outside the supplied code image");
    uint32_t end = 0;
    std::vector<uint32_t> exits;
    // Runs even when the library is already cached: the trace supplies the end, the end bounds the
    // CRC, and the CRC is part of the file name.
    const std::string source = emit_overlay_c(item.pc, item.thumb, image, size, item.image_base, &end, &exits);
    if (source.empty() || end <= item.pc) return fail(error, "function finder found no entry at the miss PC");
    if (end - item.image_base > size) return fail(error, "overlay function extends past the supplied code image");
    const uint32_t crc = gba::crc32(image + (item.pc - item.image_base), end - item.pc);
    const std::string stem = stem_of(item.pc, crc, item.thumb);
    const std::string library = (fs::path(folder) / (stem + kLibrarySuffix)).string();
    // A library cut short (left by a run that stopped while writing it) is built again.
    if (!exists(library) || (compile && !library_cut_short_reason(library).empty())) {
        // Load-only callers stop here, before anything is written to the folder.
        if (!compile) return fail(error, "no cached DLL (load-only)");
        if (!build_library(folder, stem, source, backend, library, error)) return false;
    }
    // A load-only call can arrive with a library that is cut short, as the test above looks for
    // that only when compiling; load_and_resolve then refuses it.
    return load_library(library, item, crc, end, std::move(exits), callbacks, out, error);
}

// The environment setting wins, then a copy beside the program if it exists, then the bare name.
std::string tcc_path() {
    if (const char* v = env_text("KELVARUNE_HEAL_TCC")) return v;
    const std::string dir = exe_dir();
    if (!dir.empty()) {
        const std::string bundled = (fs::path(dir) / "overlay_toolchain" / "tcc" / "tcc").string();
        if (exists(bundled)) return bundled;
    }
    return "tcc";
}

std::string gcc_path() {
    const char* v = env_text("KELVARUNE_HEAL_CXX");
    return v ? v : kDefaultGxx;
}

// Looks at the bundled copy alone, so false does not mean that tcc_path has nothing to offer: an
// environment setting or a bare "tcc" may still work.
bool overlay_bundled_tcc_available() {
    const std::string dir = exe_dir();
    return !dir.empty() && exists((fs::path(dir) / "overlay_toolchain" / "tcc" / "tcc").string());
}

std::vector<std::string> overlay_compile_command(HealBackend backend, const std::string& include_dir,
                                                 const std::string& output, const std::string& source) {
    std::vector<std::string> argv;
    if (backend == HealBackend::Tcc) {
        argv = {tcc_path(), "-shared"};
    } else {
        argv = {gcc_path(), "-O2", "-std=gnu++17", "-fno-exceptions", "-fno-rtti", "-shared", "-fPIC"};
    }
    argv.insert(argv.end(), {"-I" + include_dir, "-o", output});
    // The source is named .c, so its language is stated outright. The option affects just the
    // inputs that follow it and must stay ahead of the source.
    if (backend == HealBackend::Gcc) argv.insert(argv.end(), {"-x", "c++"});
    argv.push_back(source);
    return argv;
}

bool parse_cache_library_name(const std::string& name, uint32_t* pc, bool* thumb) {
    // The length test comes first because the fixed positions below rely on it;
    // "08000100_1234ABCD_t.so" has 19 + 3 = 22 characters. On a mismatch both outputs are left
    // untouched.
    if (name.size() != kStemLength + std::strlen(kLibrarySuffix)) return false;
    if (name[8] != '_' || name[17] != '_' || name.compare(kStemLength, std::string::npos, kLibrarySuffix) != 0)
        return false;
    if (name[18] != 'a' && name[18] != 't') return false;
    // Covers positions 0 to 16 except the underscore at 8, that is both hexadecimal numbers. The
    // cast matters because isxdigit is undefined for negative char values.
    for (size_t i = 0; i < 17; ++i) {
        if (i != 8 && !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    *pc = static_cast<uint32_t>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16));
    *thumb = name[18] == 't';
    return true;
}

namespace {

// Accepts a plain file or a link that leads to one, without throwing on a lookup error.
bool regular_file(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_regular_file(ec)) return true;
    return entry.is_symlink(ec) && fs::is_regular_file(fs::status(entry.path(), ec));
}

}  // namespace

int warm_load_cache_dir(const std::string& folder, HealBackend backend, const GbaOverlayCallbacks* callbacks,
                        std::unordered_set<uint64_t>& seen, const WarmLoadSink& sink) {
    std::error_code ec;
    // A folder that does not exist yet is normal and gives no message.
    if (!fs::is_directory(fs::status(folder, ec))) return 0;
    const std::string why = untrusted_path_reason(folder);
    if (!why.empty()) {
        std::fprintf(stderr, "self_heal: refusing overlay cache %s: %s; nothing is loaded from it\n", folder.c_str(),
                     why.c_str());
        return 0;
    }
    int loaded = 0;
    fs::directory_iterator it(folder, ec);
    // An error while listing ends the scan; overlays installed up to then stay and are counted.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        uint32_t pc = 0;
        bool thumb = false;
        const std::string name = it->path().filename().string();
        if (!regular_file(*it) || !parse_cache_library_name(name, &pc, &thumb)) continue;
        // Characters 9 to 16 are the CRC: "08000100_1234ABCD_t.so" gives 0x1234ABCD.
        const auto crc = static_cast<uint32_t>(std::strtoul(name.substr(9, 8).c_str(), nullptr, 16));
        // Libraries of one function with different CRCs share a key, and the first one listed is
        // enough: if its bytes no longer match, overlay_compile_one works out today's CRC and
        // opens the library of that name, if there is one. The key is recorded before the attempt,
        // so a failure is not retried.
        if (!seen.insert(overlay_key(pc, thumb)).second) continue;
        OverlayWorkItem item;
        item.pc = pc;
        item.thumb = thumb;
        if (!sink.image_of(pc, item)) continue;
        OverlayCompiled compiled;
        std::string error;
        // An empty error after load_by_source means that it could not decide, so the function is
        // traced, with compiling off. A filled one means that the library itself failed to load,
        // and the trace is skipped.
        if (load_by_source(item, it->path().string(), crc, callbacks, &compiled, &error) ||
            (error.empty() && overlay_compile_one(item, folder, callbacks, false, backend, &compiled, &error))) {
            sink.install(overlay_key(pc, thumb), compiled);
            ++loaded;
        } else if (error.rfind("refusing ", 0) == 0) {
            // Refusals alone are printed. Other failures, such as no library for today's bytes,
            // pass silently and leave the function without an overlay.
            std::fprintf(stderr, "self_heal: %s\n", error.c_str());
        }
    }
    return loaded;
}

}  // namespace kelvarune
