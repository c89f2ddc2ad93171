#pragma once
// Addresses of the symbols of a built guest program, read from its ELF file, so that tests can
// name guest code by its labels instead of by fixed offsets.
#include <cstdint>
#include <map>
#include <string>

namespace kvtest {

class GuestSymbols {
public:
    // The symbol table of build/guest/<program>.elf; empty when the file does not read.
    explicit GuestSymbols(const std::string& program);

    bool ok() const { return !symbols_.empty(); }
    // The symbol's value with bit 0 cleared (Thumb functions carry it set); 0 when missing.
    uint32_t operator[](const std::string& name) const;
    // The nearest label at or below the address, as "name" or "name+0x10"; hex when none.
    std::string name_of(uint32_t address) const;

private:
    std::map<std::string, uint32_t> symbols_;
    std::map<uint32_t, std::string> by_address_;  // one preferred label per address
};

}  // namespace kvtest
