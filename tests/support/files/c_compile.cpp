/*
 * Turns C text into a library inside the running test: the text goes to a scratch folder, a child
 * compiler makes a shared object of it, and dlopen maps that in. The first step that fails leaves
 * its message in the object and no handle, so ok() is the question to ask before symbol().
 * Addresses from symbol() stay valid only while the CompiledObject lives, since its destructor
 * closes the handle.
 */
#include "support/files/c_compile.h"

#include <dlfcn.h>

#include <atomic>

#include "support/session/run_program.h"

namespace kvtest {

namespace {

std::atomic<int> g_serial{0};

ProgramCall compile_call(CCompiler compiler, const std::string& src, const std::string& out, const std::string& dir) {
    const std::string include = std::string("-I") + KV_SOURCE_DIR + "/src/runtime";
    // The direct form is code compiled into the program, which sees the whole source tree.
    const std::string tree = std::string("-I") + KV_SOURCE_DIR + "/src";
    ProgramCall call;
    call.work_dir = dir;
    call.timeout_seconds = 300;
    if (compiler == CCompiler::Tcc) {
        call.program = "/usr/bin/tcc";
        call.args = {"tcc", "-shared", include, "-o", out, src};
    } else {
        call.program = "/usr/bin/g++";
        call.args = {"g++", "-std=c++17", "-fPIC", "-shared", "-O0", "-w", "-x", "c++", include, tree, "-o", out, src};
    }
    return call;
}

}  // namespace

const char* compiler_name(CCompiler compiler) { return compiler == CCompiler::Tcc ? "tcc" : "g++"; }

CompiledObject::~CompiledObject() {
    if (handle_) dlclose(handle_);
}

void* CompiledObject::symbol(const std::string& name) const { return handle_ ? dlsym(handle_, name.c_str()) : nullptr; }

std::unique_ptr<CompiledObject> CompiledObject::build(CCompiler compiler, const std::string& source,
                                                      const ScratchDir& dir) {
    auto object = std::make_unique<CompiledObject>();
    // The serial keeps builds in one process apart, e.g. emitted_t0 for tcc, then emitted_g1 for
    // g++, so no build overwrites a library that is still loaded.
    const std::string stem = std::string("emitted_") + compiler_name(compiler)[0] + std::to_string(g_serial++);
    const std::string src = dir.write(stem + ".c", source);
    const std::string out = dir.file(stem + ".so");
    const ProgramRun run = run_program(compile_call(compiler, src, out, dir.path()));
    if (run.exit_code != 0) {
        object->error_ = std::string(compiler_name(compiler)) + " failed (" + std::to_string(run.exit_code) + "):\n" +
                         run.out + run.err;
        return object;
    }
    // RTLD_NOW resolves every function at load, so a name the test executable does not export
    // fails here instead of at its first call.
    object->handle_ = dlopen(out.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!object->handle_) object->error_ = std::string("dlopen: ") + dlerror();
    return object;
}

}  // namespace kvtest
