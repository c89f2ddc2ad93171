#pragma once
// The per-class emitters that ArmCodegen::emit_instr hands an instruction's body to. Each
// appends statements beginning with `indent` and answers false for an op outside its class,
// which makes the frame write the unimplemented report instead.
#include <string>
#include <unordered_map>

#include "armv4t/codegen/codegen.h"

namespace armv4t::codegen {

bool emit_data_processing(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
bool emit_memory(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
bool emit_swap(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
void emit_block_transfer(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
bool emit_multiply(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
bool emit_psr(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
bool emit_branch(std::string& out, const Instr& ins, const CodegenCtx& ctx, const std::string& indent);

// A branch or (with link) a call to a target known now; ret is the call's return address.
std::string emit_direct_branch(uint32_t target, uint32_t pc, bool link, uint32_t ret, bool thumb,
                               const CodegenCtx& ctx, const std::string& indent);
// The label of a guest address in a function's text: "L_" and eight upper-case hex digits.
std::string label_of(uint32_t address);
// The cost of refetching at a fixed target, or empty when it is free.
std::string refill_of(uint32_t target, bool thumb, const CodegenCtx& ctx);
// The tick of a branch's cost `cyc`, or inside a counted run its count with the run's.
std::string tick_text(const std::string& cyc, const CodegenCtx& ctx, const std::string& indent);
// After an ARM instruction that may set the T bit without branching (MSR to the CPSR's control
// byte, the TSTP forms restoring an SPSR): the next instruction is fetched in Thumb state, so
// the code leaves for it by dispatch instead of going on with the ARM code that follows.
std::string thumb_switch_exit(const Instr& ins, const CodegenCtx& ctx, const std::string& indent);
// After a write-back of `base` into R15 that is no branch (a load's or a block transfer's base
// register): the next instruction is the one after the written-back address.
std::string base_pc_exit(const Instr& ins, const std::string& base, const std::string& indent);
// The value an STM stores for R15.
std::string stm_pc_store_value(const Instr& ins, const CodegenCtx& ctx);
// The target of a call site that the function emitter turned into a jump, or null.
const uint32_t* link_branch_target(const std::unordered_map<uint32_t, uint32_t>* map, uint32_t pc);

// "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)": neither User nor System.
extern const char* const kPrivilegedMode;

inline std::string dec(uint32_t v) { return std::to_string(v); }
// "1u" in Thumb, "0u" in ARM.
inline std::string thumb_text(const Instr& ins) { return ins.thumb ? "1u" : "0u"; }

}  // namespace armv4t::codegen
