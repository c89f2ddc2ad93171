// Builds of overlays into the cache: real tcc and g++ builds of guest functions that run as the
// interpreter does, the errors of a build and their files, the compiler's command, the warm
// load's choice of files, and caches another user could have planted libraries in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "overlay_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kvtest;
using kelvarune::HealBackend;
using kelvarune::OverlayCompiled;
using kelvarune::OverlayWorkItem;

namespace fs = std::filesystem;

struct Routine {
    const char* name;
    bool thumb;
    uint32_t argument;
};

// cg_arm_switch is listed twice so that one function is compared for two arguments. Its second row
// also asks for a build whose files are already in the folder.
constexpr Routine kRoutines[] = {
    {"cg_thumb_sum_to", true, 5}, {"cg_thumb_memory", true, 0x1234567}, {"cg_arm_sum", false, 4},
    {"cg_arm_switch", false, 2},  {"cg_arm_switch", false, 9},
};

class RealBuild : public ::testing::TestWithParam<HealBackend> {};

// Each routine is built, compared with the interpreter, then loaded with compile set to false and
// compared again. The rows share one folder, so later builds work beside the files of earlier
// ones.
TEST_P(RealBuild, OverlaysOfGuestFunctionsRunAsTheInterpreterAndLoadAgainFromTheCache) {
    const HealBackend backend = GetParam();
    const char* program = backend == HealBackend::Tcc ? "tcc" : "g++";
    if (!have_program(program)) GTEST_SKIP() << program << " is not installed";
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    ScratchDir cache;
    const std::string folder = cache.file("lib");
    // Gives the overlay for an exit to another guest address. The routine name only supplies the
    // image fields, since pc is replaced. Failures use EXPECT because a fatal assertion cannot
    // stand in a lambda that returns a value; the null result then ends run_overlay.
    const auto next = [&](uint32_t pc, bool thumb) -> kelvarune::OverlayFn {
        OverlayWorkItem item = g.item("cg_arm_sum", thumb);
        item.pc = pc;
        OverlayCompiled built;
        std::string error;
        const bool ok =
            kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), true, backend, &built, &error);
        EXPECT_TRUE(ok) << error;
        return ok ? built.fn : nullptr;
    };
    for (const Routine& r : kRoutines) {
        const OverlayWorkItem item = g.item(r.name, r.thumb);
        OverlayCompiled built;
        std::string error;
        ASSERT_TRUE(kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), true, backend, &built, &error))
            << r.name << ": " << error;
        // The name is worked out from the end the build reported, so the file checks below also
        // hold the library's name to the CRC of the bytes from pc to that end.
        const std::string stem = cache_stem(g, item, built.end);
        EXPECT_EQ(built.pc, item.pc);
        EXPECT_TRUE(fs::exists(folder + "/" + stem + ".so")) << stem;
        EXPECT_TRUE(fs::exists(folder + "/" + stem + ".c")) << stem;
        EXPECT_TRUE(fs::exists(folder + "/" + stem + ".log")) << stem;
        // The temporary output must not remain once the library has its final name.
        EXPECT_FALSE(fs::exists(folder + "/" + stem + ".so.tmp")) << stem;

        const CodegenCase c = g.start(r.name, r.thumb, r.argument);
        const CodegenOutcome expected = g.interpret(c);
        // The interpreter has to reach the sentinel itself; otherwise two runs that both stopped
        // early could compare as equal.
        EXPECT_EQ(expected.cpu.R[15], kReturnSentinel) << c.label;
        EXPECT_EQ(describe_outcomes(expected, g.run_overlay(c, built.fn, next)), "") << c.label;
        // Shows that the overlay run ended by returning, not through the hop limit or a null
        // overlay from next.
        EXPECT_EQ(stopped_at().back(), kReturnSentinel) << c.label;

        // Load only: the same code bytes find the library without a compiler.
        OverlayCompiled cached;
        ASSERT_TRUE(kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), false, backend, &cached, &error))
            << error;
        EXPECT_EQ(cached.crc, built.crc);
        EXPECT_EQ(describe_outcomes(expected, g.run_overlay(c, cached.fn, next)), "") << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, RealBuild, ::testing::Values(HealBackend::Tcc, HealBackend::Gcc),
                         [](const auto& info) { return std::string(kelvarune::heal_backend_name(info.param)); });

// Every request here must fail with its exact message, leave the result object untouched and
// create no folder. The cache path lies two levels below the scratch folder, so even making its
// parent would show.
TEST(OverlayBuild, RequestsThatCannotBeBuiltFailWithTheirReasonAndWriteNothing) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    std::vector<uint8_t> no_code(0x400);  // undefined instructions: the function ends at its entry
    for (size_t i = 0; i < no_code.size(); i += 4) {
        const uint8_t undefined[] = {0xF0, 0x00, 0xF0, 0xE7};
        std::copy(undefined, undefined + 4, no_code.begin() + i);
    }
    OverlayWorkItem good = g.item("cg_arm_sum", false);
    struct Case {
        const char* label;
        OverlayWorkItem item;
        bool compile;
        const char* error;
    };
    OverlayWorkItem no_image = good;
    no_image.image = nullptr;
    // The first address past the image, which tests the upper bound as exclusive. The pc four
    // bytes below the base tests the other side, where an unsigned pc - base would wrap to a huge
    // offset.
    OverlayWorkItem at_end = good;
    at_end.pc = kRomBase + static_cast<uint32_t>(g.rom().size());
    OverlayWorkItem below = good;
    below.pc = kRomBase - 4;
    OverlayWorkItem data = good;
    data.image = no_code.data();
    data.image_size = no_code.size();
    data.pc = kRomBase + 0x100;
    OverlayWorkItem snapshot = good;  // the snapshot is the image although the pointer is null
    snapshot.image = nullptr;
    snapshot.ram_snapshot = g.rom();
    // The two load-only rows pass the image and pc checks and fail only for want of a library. For
    // the snapshot row this proves that ram_snapshot was taken as the image, as a null image alone
    // gives the first message.
    const Case cases[] = {
        {"no image", no_image, true, "no code image for the overlay function"},
        {"pc at the end", at_end, true, "overlay PC is outside the supplied code image"},
        {"pc below", below, true, "overlay PC is outside the supplied code image"},
        {"no function", data, true, "function finder found no entry at the miss PC"},
        {"load only", good, false, "no cached DLL (load-only)"},
        {"snapshot, load only", snapshot, false, "no cached DLL (load-only)"},
    };
    for (const Case& c : cases) {
        ScratchDir cache;
        const std::string folder = cache.file("never/made");
        OverlayCompiled out;
        // A marker value: finding it again after the call shows that a failed request did not
        // write to the result.
        out.pc = 0xABCD;
        std::string error;
        EXPECT_FALSE(kelvarune::overlay_compile_one(c.item, folder, stopping_callbacks(), c.compile, HealBackend::Tcc,
                                                    &out, &error))
            << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_EQ(out.pc, 0xABCDu) << c.label;
        EXPECT_FALSE(fs::exists(cache.file("never"))) << c.label;
    }
}

// A compiler that reports an error after leaving part of its output behind.
constexpr const char* kFailingCompiler =
    "#!/bin/sh\n"
    "out=''\n"
    "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=\"$2\"; fi; shift; done\n"
    "read line && echo 'stdin was not empty'\n"
    "echo 'fake: syntax error' >&2\n"
    "echo half > \"$out\"\n"
    "exit 1\n";

TEST(OverlayBuild, ACompilerErrorNamesTheSourceAndLogAndRemovesTheHalfOutput) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    ScratchDir cache;
    const std::string compiler = cache.write("fake-tcc", kFailingCompiler);
    chmod(compiler.c_str(), 0755);
    const std::string folder = cache.file("lib");
    struct Case {
        const char* label;
        std::string program;
        int exit_code;
        const char* log;
    };
    // Both rows use the same folder and file names. The empty log expected of the second row
    // therefore also shows that the first row's log was replaced.
    const Case cases[] = {
        {"exits 1", compiler, 1, "fake: syntax error\n"},
        {"cannot start", cache.file("missing-tcc"), -1, ""},
    };
    for (const Case& c : cases) {
        setenv("KELVARUNE_HEAL_TCC", c.program.c_str(), 1);
        const OverlayWorkItem item = g.item("cg_thumb_sum_to", true);
        OverlayCompiled out;
        std::string error;
        EXPECT_FALSE(kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), true, HealBackend::Tcc, &out,
                                                    &error));
        // A failed build reports no end, so the function is emitted again here to learn it; the
        // end is needed for the CRC in the file names.
        uint32_t end = 0;
        kelvarune::emit_overlay_c(item.pc, true, g.rom().data(), g.rom().size(), kRomBase, &end);
        const std::string stem = folder + "/" + cache_stem(g, item, end);
        // The message begins with the back end's name, tcc, even though the program that ran has
        // another path.
        EXPECT_EQ(error, "tcc exit " + std::to_string(c.exit_code) + " compiling " + stem + ".c \xE2\x80\x94 see " +
                             stem + ".log")
            << c.label;
        EXPECT_FALSE(fs::exists(stem + ".so.tmp")) << c.label;
        EXPECT_FALSE(fs::exists(stem + ".so")) << c.label;
        EXPECT_TRUE(fs::exists(stem + ".c")) << c.label;
        // The script prints an extra line if it can read anything from its standard input, so an
        // exact match also shows that the compiler was given empty input. The + 1 drops the slash
        // after the folder.
        EXPECT_EQ(cache.read("lib/" + stem.substr(folder.size() + 1) + ".log"), c.log) << c.label;
    }
    // The environment belongs to the process, so the override would otherwise reach later tests.
    unsetenv("KELVARUNE_HEAL_TCC");
}

// Whole vectors are compared, so the order of arguments counts as well as their text. Both
// overrides are cleared first, so that the tester's own environment cannot change the expected
// program.
TEST(OverlayBuild, CommandsAreArgumentVectorsWithTheCachedHeaders) {
    unsetenv("KELVARUNE_HEAL_CXX");
    unsetenv("KELVARUNE_HEAL_TCC");
    const std::string headers = "/c/include/src/runtime";
    const std::vector<std::string> tcc{"tcc", "-shared", "-I" + headers, "-o", "/c/x.so.tmp", "/c/x.c"};
    // The -x option applies to the inputs after it, so it must come before the source, whose name
    // ends in .c.
    const std::vector<std::string> gxx{"g++",    "-O2",         "-std=gnu++17", "-fno-exceptions", "-fno-rtti",
                                       "-shared", "-fPIC",      "-I" + headers, "-o",              "/c/x.so.tmp",
                                       "-x",      "c++",        "/c/x.c"};
    EXPECT_EQ(kelvarune::overlay_compile_command(HealBackend::Tcc, headers, "/c/x.so.tmp", "/c/x.c"), tcc);
    EXPECT_EQ(kelvarune::overlay_compile_command(HealBackend::Gcc, headers, "/c/x.so.tmp", "/c/x.c"), gxx);
    // An empty override counts as none and gives the default g++.
    setenv("KELVARUNE_HEAL_CXX", "", 1);
    EXPECT_EQ(kelvarune::gcc_path(), "g++");
    setenv("KELVARUNE_HEAL_CXX", "/opt/cross/bin/clang++", 1);
    EXPECT_EQ(kelvarune::overlay_compile_command(HealBackend::Gcc, headers, "o", "s").front(),
              "/opt/cross/bin/clang++");
    unsetenv("KELVARUNE_HEAL_CXX");
    // The back end is part of the path, so libraries built by tcc and by g++ from the same code
    // never share a folder.
    EXPECT_EQ(kelvarune::cache_dir_for("/r/0123", HealBackend::Tcc), "/r/0123/tcc/linux-x64/abi7-ram3");
    EXPECT_EQ(kelvarune::cache_dir_for("/r/0123", HealBackend::Gcc), "/r/0123/gcc/linux-x64/abi7-ram3");
}

// The accepted form is eight hex digits, an underscore, eight hex digits, an underscore, t or a,
// then .so. Each rejected name departs from it in one place, such as seven digits, a G, a dash or
// a further .tmp.
TEST(OverlayBuild, CacheLibraryNamesAreReadStrictly) {
    struct Case {
        const char* name;
        bool ok;
        uint32_t pc;
        bool thumb;
    };
    const Case cases[] = {
        {"08000274_1A2B3C4D_t.so", true, 0x08000274, true},   {"00000128_00000000_a.so", true, 0x128, false},
        {"08000274_1A2B3C4D_t.so.tmp", false, 0, false},     {"08000274_1A2B3C4D_x.so", false, 0, false},
        {"8000274_1A2B3C4D_t.so", false, 0, false},          {"08000274_1A2B3C4D_t.c", false, 0, false},
        {"0800027G_1A2B3C4D_t.so", false, 0, false},         {"08000274-1A2B3C4D_t.so", false, 0, false},
    };
    for (const Case& c : cases) {
        uint32_t pc = 0;
        bool thumb = false;
        EXPECT_EQ(kelvarune::parse_cache_library_name(c.name, &pc, &thumb), c.ok) << c.name;
        // A rejected name has no outputs to compare; the zero and false in those rows are only
        // fillers.
        if (!c.ok) continue;
        EXPECT_EQ(pc, c.pc) << c.name;
        EXPECT_EQ(thumb, c.thumb) << c.name;
    }
}

// A cache folder with stand-in libraries named for the guest's functions.
class WarmCache {
public:
    explicit WarmCache(OverlayGuest& g) : g_(g) {}

    // The library file name of the routine's current code bytes.
    std::string name_of(const char* routine, bool thumb) {
        // The end comes from emitting the function afresh, so the name matches what a trace of the
        // present ROM bytes would give.
        const OverlayWorkItem item = g_.item(routine, thumb);
        uint32_t end = 0;
        kelvarune::emit_overlay_c(item.pc, thumb, g_.rom().data(), g_.rom().size(), kRomBase, &end);
        return cache_stem(g_, item, end) + ".so";
    }

    // A library exporting what an overlay of `pc` exports; its function counts its calls.
    std::string plant(const std::string& folder, const std::string& name, uint32_t pc) {
        // For pc 0x08000274 the library exports func_08000274 beside overlay_abi and overlay_init.
        // build_tiny_library leaves its source as name + ".c", that is stem.so.c, so it is not
        // mistaken for the stem.c kept beside a real build.
        fs::create_directories(folder);
        char func[80];
        std::snprintf(func, sizeof func, "V int g_calls; V void func_%08X(void) { ++g_calls; }\n", pc);
        const std::string source = std::string("#define V __attribute__((visibility(\"default\")))\n") +
                                   "V unsigned overlay_abi(void) { return 7u; }\n"
                                   "V void overlay_init(const void* cb) { (void)cb; }\n" +
                                   func;
        return build_tiny_library(source, folder + "/" + name);
    }

    // Loads one folder with a sink that offers the guest ROM as the image and notes each installed
    // key. The caller owns seen: passing the same set to several calls carries the keys met in one
    // folder over to the next.
    int load(const std::string& folder, std::unordered_set<uint64_t>& seen) {
        kelvarune::WarmLoadSink sink;
        sink.image_of = [this](uint32_t pc, OverlayWorkItem& item) {
            // Addresses from kRomBase up to, not including, the end of the ROM have an image; for
            // others the answer is false and item stays as it was.
            if (pc < kRomBase || pc >= kRomBase + g_.rom().size()) return false;
            item.image = g_.rom().data();
            item.image_size = g_.rom().size();
            item.image_base = kRomBase;
            return true;
        };
        sink.install = [this](uint64_t key, const OverlayCompiled&) { installed.push_back(key); };
        return kelvarune::warm_load_cache_dir(folder, HealBackend::Tcc, stopping_callbacks(), seen, sink);
    }

    // Grows with every load, so a test that wants the keys of one load clears it first.
    std::vector<uint64_t> installed;

private:
    // Only a reference: the guest must outlive this object.
    OverlayGuest& g_;
};

TEST(OverlayWarmLoad, OnlyLibrariesOfTodaysCodeBytesLoadAndTheFirstFolderOfAKeyDecides) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    WarmCache w(g);
    ScratchDir cache;
    const std::string gcc = cache.file("gcc"), tcc = cache.file("tcc");
    const uint32_t sum = g.address("cg_arm_sum"), sum_to = g.address("cg_thumb_sum_to");
    const std::string good = w.name_of("cg_arm_sum", false);
    ASSERT_EQ(w.plant(tcc, good, sum), "");
    // Each copy is a complete library for the right function, so only its name can keep it out.
    // The first 18 characters are both numbers with their underscores; putting x after them
    // replaces the state letter, and substr(1) leaves seven digits.
    for (const std::string& skipped : {good + ".tmp", good.substr(0, 18) + "x.so", good.substr(1)})
        ASSERT_EQ(w.plant(tcc, skipped, sum), "");
    // The gcc folder names the Thumb function with other code bytes: it marks the key, and the
    // tcc folder's up-to-date library of that key is not tried.
    char stale[40];
    // The name is well formed and has the right address, but its CRC field is not that of the
    // function's bytes.
    std::snprintf(stale, sizeof stale, "%08X_DEADBEEF_t.so", sum_to);
    ASSERT_EQ(w.plant(gcc, stale, sum_to), "");
    ASSERT_EQ(w.plant(tcc, w.name_of("cg_thumb_sum_to", true), sum_to), "");

    std::unordered_set<uint64_t> seen;
    EXPECT_EQ(w.load(gcc, seen), 0);
    // Only cg_arm_sum loads. The Thumb function's key is already in seen from the gcc folder,
    // although nothing was loaded there.
    EXPECT_EQ(w.load(tcc, seen), 1);
    EXPECT_EQ(w.installed, std::vector<uint64_t>{kelvarune::overlay_key(sum, false)});
    // A folder that does not exist counts as an empty one.
    EXPECT_EQ(w.load(cache.file("absent"), seen), 0);

    std::unordered_set<uint64_t> fresh;
    w.installed.clear();
    // With a new set the same folder gives both libraries, which shows that the set alone held
    // back the Thumb one before.
    EXPECT_EQ(w.load(tcc, fresh), 2);
}

// The source kept beside a library names the function's end: where today's bytes over that end
// still give the CRC of the library's name, it loads without the function being traced again,
// even when a trace would now end the function elsewhere. A source that names no usable end
// leaves the library to the trace.
TEST(OverlayWarmLoad, TheEndTheKeptSourceNamesLoadsTheLibraryWithoutATrace) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    WarmCache w(g);
    const OverlayWorkItem item = g.item("cg_arm_sum", false);
    uint32_t traced_end = 0;
    kelvarune::emit_overlay_c(item.pc, false, g.rom().data(), g.rom().size(), kRomBase, &traced_end);
    // Keeps the shortened end, one ARM instruction less, above the entry, so that its CRC still
    // covers some code.
    ASSERT_GT(traced_end, item.pc + 4);
    const uint32_t short_end = traced_end - 4;
    // Imitates the opening lines of a kept source; the function line gives the address, the state
    // and the end.
    auto head = [&](uint32_t end, const char* mode) {
        char line[120];
        std::snprintf(line, sizeof line, "// AUTO-GENERATED\n// function 0x%08X mode=%s end=0x%08X\n", item.pc, mode,
                      end);
        return std::string(line);
    };
    struct Case {
        const char* what;
        uint32_t named_end;     // in the library's name
        std::string source;     // kept beside it; empty for none
        bool loaded;
    };
    // In the sixth row the name holds the CRC up to short_end while the source names traced_end.
    // Neither the source's end nor the trace's end gives that CRC, so nothing loads. In the last
    // row the source gives no end, and the trace finds the one in the name.
    const Case cases[] = {
        {"the source's end, shorter than a trace's", short_end, head(short_end, "arm"), true},
        {"the source's end, as a trace finds it", traced_end, head(traced_end, "arm"), true},
        {"no source: the trace's end", traced_end, "", true},
        {"no source, and a name a trace does not give", short_end, "", false},
        {"a source of the other state", short_end, head(short_end, "thumb"), false},
        {"a source whose end gives another CRC", short_end, head(traced_end, "arm"), false},
        {"a source with no end line", traced_end, "// AUTO-GENERATED\n#include \"x.h\"\n", true},
    };
    for (const Case& c : cases) {
        ScratchDir cache;
        const std::string stem = cache_stem(g, item, c.named_end);
        ASSERT_EQ(w.plant(cache.path(), stem + ".so", item.pc), "") << c.what;
        if (!c.source.empty()) cache.write(stem + ".c", c.source);
        std::unordered_set<uint64_t> seen;
        w.installed.clear();
        EXPECT_EQ(w.load(cache.path(), seen), c.loaded ? 1 : 0) << c.what;
    }
}

// Each row plants a library, loads it once, changes a single property of the folder or file and
// loads again. The second load must install nothing and say so on stderr, and a direct load-only
// request must fail with a refusal too.
TEST(OverlayWarmLoad, ACacheOthersCouldHavePlantedInIsRefused) {
    OverlayGuest g;
    ASSERT_TRUE(g.ok());
    WarmCache w(g);
    const uint32_t sum = g.address("cg_arm_sum");
    const std::string name = w.name_of("cg_arm_sum", false);
    struct Case {
        const char* label;
        std::function<std::string(const std::string& folder)> spoil;  // answers the folder to load
    };
    const Case cases[] = {
        {"folder writable by others", [](const std::string& f) { chmod(f.c_str(), 0777); return f; }},
        {"library writable by others",
         [&](const std::string& f) { chmod((f + "/" + name).c_str(), 0666); return f; }},
        {"folder through a symbolic link",
         [](const std::string& f) {
             // The link leads to the very folder that has just loaded, so only the way it is
             // reached differs.
             fs::create_directory_symlink(f, f + "-link");
             return f + "-link";
         }},
        {"library of another user",
         [&](const std::string& f) {
             // An empty answer makes the loop skip the rest of the row when the process cannot
             // change the owner.
             if (geteuid() != 0) return std::string();
             EXPECT_EQ(chown((f + "/" + name).c_str(), 65534, 65534), 0);
             return f;
         }},
        {"library is a symbolic link",
         [&](const std::string& f) {
             // The library keeps its contents and can still be reached under its old name; only
             // that name is now a link.
             fs::rename(f + "/" + name, f + "/real.so");
             fs::create_symlink(f + "/real.so", f + "/" + name);
             return f;
         }},
    };
    for (const Case& c : cases) {
        ScratchDir cache;
        const std::string folder = cache.file("lib");
        ASSERT_EQ(w.plant(folder, name, sum), "") << c.label;
        std::unordered_set<uint64_t> seen;
        w.installed.clear();
        ASSERT_EQ(w.load(folder, seen), 1) << c.label;  // as planted, the library is trusted
        const std::string spoiled = c.spoil(folder);
        if (spoiled.empty()) continue;  // changing a file's owner needs root
        // A key left in seen by the first load could by itself bring the second count to 0 and
        // hide a missing refusal.
        seen.clear();
        w.installed.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.load(spoiled, seen), 0) << c.label;
        const std::string said = testing::internal::GetCapturedStderr();
        // The count of 0 would also fit a folder with nothing to load; the message shows that the
        // library or folder was refused.
        EXPECT_NE(said.find("self_heal: refusing "), std::string::npos) << c.label << ": " << said;
        OverlayCompiled out;
        std::string error;
        EXPECT_FALSE(kelvarune::overlay_compile_one(g.item("cg_arm_sum", false), spoiled, stopping_callbacks(), false,
                                                    HealBackend::Tcc, &out, &error))
            << c.label;
        // rfind with position 0 can match only at the start, so the error must begin with this
        // word.
        EXPECT_EQ(error.rfind("refusing ", 0), 0u) << c.label << ": " << error;
    }
}

}  // namespace
