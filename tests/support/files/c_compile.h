#pragma once
// Emitted C text built at test time into a shared object and loaded into the test process, by
// tcc as C or by g++ as C++17. Code that reaches the runtime by name needs the test executable
// to export its symbols.
#include <memory>
#include <string>

#include "support/files/scratch_dir.h"

namespace kvtest {

enum class CCompiler { Tcc, Gxx };

const char* compiler_name(CCompiler compiler);

// A loaded shared object; unloaded with the object.
class CompiledObject {
public:
    CompiledObject() = default;
    ~CompiledObject();
    CompiledObject(const CompiledObject&) = delete;
    CompiledObject& operator=(const CompiledObject&) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    void* symbol(const std::string& name) const;

    // `source` is a whole translation unit; it is written, compiled and loaded from `dir`.
    static std::unique_ptr<CompiledObject> build(CCompiler compiler, const std::string& source, const ScratchDir& dir);

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace kvtest
