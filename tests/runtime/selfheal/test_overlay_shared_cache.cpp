// Runs that share one cache folder at the same time: two builds of one entry and builds of
// different entries all load and run as the interpreter does, and a library cut short in the
// cache is never mapped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "overlay_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using namespace kvtest;
using kelvarune::HealBackend;
using kelvarune::OverlayCompiled;
using kelvarune::OverlayWorkItem;

namespace fs = std::filesystem;

// Both compilers build with tcc into a file of their own first. On the entry named by
// KV_RACE_STEM they then take turns as two runs can: the first writes its whole output; the
// second rewrites the start of its own output while the first run moves and loads what it
// built, and finishes only once that run has loaded it.
constexpr const char* kCompilerHead =
    "#!/bin/sh\n"
    "inc='' out='' src=''\n"
    "while [ $# -gt 0 ]; do\n"
    "  case \"$1\" in -I*) inc=\"${1#-I}\";; -o) out=\"$2\"; shift;; *) src=\"$1\";; esac; shift\n"
    "done\n"
    "wait_for() { i=0; while [ ! -e \"$KV_RACE_DIR/$1\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; }\n"
    "race=0; case \"$out\" in *\"$KV_RACE_STEM\"*) race=1;; esac\n";
constexpr const char* kFirstCompiler =
    "tcc -shared -I\"$inc\" -o \"$out.whole\" \"$src\" || exit 1\n"
    "mv \"$out.whole\" \"$out\"\n"
    "if [ $race = 1 ]; then touch \"$KV_RACE_DIR/first-written\"; wait_for second-half; fi\n";
constexpr const char* kSecondCompiler =
    "if [ $race = 1 ]; then wait_for first-written; fi\n"
    "tcc -shared -I\"$inc\" -o \"$out.whole\" \"$src\" || exit 1\n"
    "if [ $race = 1 ]; then\n"
    "  head -c 200 \"$out.whole\" > \"$out\"; touch \"$KV_RACE_DIR/second-half\"; wait_for first-loaded\n"
    "  tail -c +201 \"$out.whole\" >> \"$out\"; rm -f \"$out.whole\"\n"
    "else mv \"$out.whole\" \"$out\"; fi\n";

std::string compiler(const ScratchDir& dir, const char* name, const char* body) {
    const std::string path = dir.write(name, std::string(kCompilerHead) + body);
    chmod(path.c_str(), 0755);
    return path;
}

struct Job {
    const char* routine;
    bool thumb;
    uint32_t argument;
};

// One run's builds, one after the other; `after_first` follows its first build.
struct CacheUser {
    HealBackend backend;
    std::vector<Job> jobs;
    std::function<void()> after_first;
    std::vector<OverlayCompiled> built;
    std::vector<std::string> errors;

    void run(const OverlayGuest& g, const std::string& folder) {
        for (const Job& job : jobs) {
            OverlayCompiled out;
            std::string error;
            const bool ok = kelvarune::overlay_compile_one(g.item(job.routine, job.thumb), folder, stopping_callbacks(),
                                                           true, backend, &out, &error);
            built.push_back(ok ? out : OverlayCompiled{});
            errors.push_back(ok ? "" : error);
            if (after_first) std::exchange(after_first, nullptr)();
        }
    }
};

// A cache library, or the source or compiler log kept beside it under the same name.
bool lasting_entry_file(const fs::path& name) {
    const std::string extension = name.extension().string();
    uint32_t pc = 0;
    bool thumb = false;
    return (extension == ".so" || extension == ".c" || extension == ".log") &&
           kelvarune::parse_cache_library_name(name.stem().string() + ".so", &pc, &thumb);
}

uint32_t function_end(const OverlayGuest& g, const OverlayWorkItem& item) {
    uint32_t end = 0;
    kelvarune::emit_overlay_c(item.pc, item.thumb, g.rom().data(), g.rom().size(), kRomBase, &end);
    return end;
}

// Runs `job` through `fn`, building the functions it leaves for with tcc into `folder`.
std::string runs_as_interpreted(OverlayGuest& g, const Job& job, kelvarune::OverlayFn fn, const std::string& folder) {
    const auto next = [&](uint32_t pc, bool thumb) -> kelvarune::OverlayFn {
        OverlayWorkItem item = g.item(job.routine, thumb);
        item.pc = pc;
        OverlayCompiled built;
        std::string error;
        const bool ok = kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), true, HealBackend::Tcc,
                                                       &built, &error);
        EXPECT_TRUE(ok) << error;
        return ok ? built.fn : nullptr;
    };
    const CodegenCase c = g.start(job.routine, job.thumb, job.argument);
    return describe_outcomes(g.interpret(c), g.run_overlay(c, fn, next));
}

// The guest and a scratch cache folder, with tcc on PATH.
class OverlaySharedCache : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("tcc")) GTEST_SKIP() << "tcc is not installed";
        ASSERT_TRUE(g.ok());
    }

    OverlayGuest g;
    ScratchDir dir;
    const std::string folder = dir.file("cache");
};

TEST_F(OverlaySharedCache, TwoRunsBuildingIntoOneFolderAtOnceBothLoadWhatTheyBuilt) {
    const Job shared{"cg_arm_sum", false, 4};
    const OverlayWorkItem shared_item = g.item(shared.routine, shared.thumb);
    setenv("KV_RACE_DIR", dir.path().c_str(), 1);
    setenv("KV_RACE_STEM", cache_stem(g, shared_item, function_end(g, shared_item)).c_str(), 1);
    setenv("KELVARUNE_HEAL_TCC", compiler(dir, "first-cc", kFirstCompiler).c_str(), 1);
    setenv("KELVARUNE_HEAL_CXX", compiler(dir, "second-cc", kSecondCompiler).c_str(), 1);
    CacheUser first{HealBackend::Tcc, {shared, {"cg_thumb_sum_to", true, 5}}, [&] { dir.write("first-loaded", ""); }, {}, {}};
    CacheUser second{HealBackend::Gcc, {shared, {"cg_thumb_memory", true, 0x1234567}}, nullptr, {}, {}};
    std::thread other([&] { second.run(g, folder); });
    first.run(g, folder);
    other.join();
    for (const char* name : {"KV_RACE_DIR", "KV_RACE_STEM", "KELVARUNE_HEAL_TCC", "KELVARUNE_HEAL_CXX"}) unsetenv(name);

    for (const CacheUser* user : {&first, &second}) {
        for (size_t i = 0; i < user->jobs.size(); ++i) {
            const Job& job = user->jobs[i];
            ASSERT_EQ(user->errors[i], "") << job.routine;
            EXPECT_EQ(runs_as_interpreted(g, job, user->built[i].fn, folder), "") << job.routine;
            // What the cache holds loads again in a run without a compiler.
            OverlayCompiled cached;
            std::string error;
            EXPECT_TRUE(kelvarune::overlay_compile_one(g.item(job.routine, job.thumb), folder, stopping_callbacks(),
                                                       false, HealBackend::Tcc, &cached, &error))
                << job.routine << ": " << error;
        }
    }
    // Nothing of either run's working files is left; each entry keeps its source and log.
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const fs::path name = e.path().filename();
        EXPECT_TRUE(name == "include" || lasting_entry_file(name)) << "left behind: " << name;
    }
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(OverlaySharedCache, ALibraryCutShortIsNeverMappedAndACompilingRunBuildsItAgain) {
    const Job job{"cg_thumb_sum_to", true, 5};
    const OverlayWorkItem item = g.item(job.routine, job.thumb);
    OverlayCompiled built;
    std::string error;
    ASSERT_TRUE(kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), true, HealBackend::Tcc, &built,
                                               &error))
        << error;
    const std::string library = folder + "/" + cache_stem(g, item, built.end) + ".so";
    const std::string whole = file_bytes(library);
    ASSERT_GT(whole.size(), 256u);
    struct Cut {
        size_t keep;
        const char* reason;
    };
    const Cut cuts[] = {
        {0, "the file ends inside its ELF header"},
        {3, "the file ends inside its ELF header"},
        {40, "the file ends inside its ELF header"},
        {whole.size() / 2, "the file ends before its section headers do"},
        {whole.size() - 1, "the file ends before its section headers do"},
    };
    for (const Cut& cut : cuts) {
        // As a run that stopped while writing it left it; a new file, as the mapped one must not change.
        std::ofstream(library + ".cut", std::ios::binary).write(whole.data(), static_cast<std::streamsize>(cut.keep));
        fs::rename(library + ".cut", library);
        OverlayCompiled loaded;
        EXPECT_FALSE(kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), false, HealBackend::Tcc,
                                                    &loaded, &error))
            << cut.keep;
        EXPECT_EQ(error, "refusing to load " + library + ": " + cut.reason) << cut.keep;
        EXPECT_EQ(loaded.fn, nullptr) << cut.keep;
        ASSERT_TRUE(kelvarune::overlay_compile_one(item, folder, stopping_callbacks(), true, HealBackend::Tcc, &loaded,
                                                   &error))
            << cut.keep << ": " << error;
        EXPECT_EQ(file_bytes(library).size(), whole.size()) << cut.keep;
        EXPECT_EQ(runs_as_interpreted(g, job, loaded.fn, folder), "") << cut.keep;
    }
}

}  // namespace
