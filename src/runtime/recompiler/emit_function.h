#pragma once
// The function body emitter: the C body of one translated guest function, found by the function
// finder, written instruction by instruction through the code generator. The caller adds the
// function head and the closing brace.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "armv4t/arm_ir.h"
#include "runtime/recompiler/function_records.h"

namespace kelvarune {

// names: C names of translated functions by key (guest address * 2, plus 1 for Thumb), for
// direct calls. mod_entry_keys: keys of functions whose body begins with the mod entry test; null
// for code built ahead of time, where every body begins with it, behind the enabled-hook count.
// native_ram: the body is a template for code the game copies into RAM, every address relative
// to the run-time base and every instruction guarded. Code generator errors
// (std::invalid_argument) pass through.
std::string emit_function_body_str(const Function& function, const uint8_t* image, uint64_t image_size,
                                   uint32_t image_base, const std::unordered_map<uint64_t, std::string>& names,
                                   const std::unordered_set<uint32_t>* thumb_alu_sites,
                                   const std::unordered_set<uint64_t>* mod_entry_keys, bool native_ram);

// The same in the ordinary mode, written to `out` with one write.
void emit_function_body(std::FILE* out, const Function& function, const uint8_t* image, uint64_t image_size,
                        uint32_t image_base, const std::unordered_map<uint64_t, std::string>& names,
                        const std::unordered_set<uint32_t>* thumb_alu_sites,
                        const std::unordered_set<uint64_t>* mod_entry_keys);

// Whether the link register is overwritten before it is read on every path from `address`; any
// uncertainty answers false, so that a call stays a real call.
bool link_register_dead_at(const uint8_t* image, uint64_t image_size, uint32_t image_base, uint32_t address, bool thumb);

}  // namespace kelvarune
