#pragma once
// The GNU disassembler's notation (unified syntax, raw register names) of a decoded record,
// and a normaliser that folds objdump's aliases into that one notation, so that the two
// can be compared as text.
#include <cstdint>
#include <string>

#include "armv4t/arm_ir.h"

namespace kvtest {

// "undefined" for an undefined record.
std::string gnu_text(const armv4t::Instr& in);

// One objdump instruction text (mnemonic, tab, operands, optional "@ comment"); `thumb`
// tells which instruction set it came from.
std::string normalise_objdump(const std::string& text, bool thumb);

}  // namespace kvtest
