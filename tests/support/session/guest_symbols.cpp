/*
 * Turns the symbol table of a 32-bit ELF file into two maps, one from name to address and one from
 * address to a single label. The constructor does all the reading and fills the second map from
 * the first; lookups afterwards touch only the maps. Offsets taken from the file are checked
 * against its size before use, so a truncated file gives fewer symbols or none.
 */
#include "support/session/guest_symbols.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/files/paths.h"

namespace kvtest {

namespace {

template <typename T> bool read_at(const std::vector<uint8_t>& file, uint64_t offset, T* out) {
    // Subtracting only after the first test keeps the check free of overflow, which offset +
    // sizeof(T) could hit with a huge offset.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

bool section(const std::vector<uint8_t>& file, const Elf32_Ehdr& eh, uint32_t index, Elf32_Shdr* out) {
    return index < eh.e_shnum && read_at(file, eh.e_shoff + uint64_t{index} * eh.e_shentsize, out);
}

std::string name_at(const std::vector<uint8_t>& file, const Elf32_Shdr& strtab, uint32_t offset) {
    if (offset >= strtab.sh_size || strtab.sh_offset + uint64_t{strtab.sh_size} > file.size()) return {};
    const char* base = reinterpret_cast<const char*>(file.data() + strtab.sh_offset);
    // strnlen stops at the end of the string table, so a last name without a terminator is not
    // read past it.
    return std::string(base + offset, strnlen(base + offset, strtab.sh_size - offset));
}

}  // namespace

namespace {

// Mapping symbols ($a, $t, $d) name no place; among labels of one address, public names win.
bool is_label(const std::string& name) { return !name.empty() && name[0] != '$'; }
// "main" beats "_start" because only one of them is public; between two of the same kind the
// alphabetically first wins, which makes the choice independent of table order.
bool preferred(const std::string& a, const std::string& b) {
    const bool a_public = a[0] != '_' && a[0] != '.', b_public = b[0] != '_' && b[0] != '.';
    return a_public != b_public ? a_public : a < b;
}

}  // namespace

GuestSymbols::GuestSymbols(const std::string& program) {
    const std::vector<uint8_t> file = read_bytes(std::string(KV_GUEST_DIR) + "/" + program + ".elf");
    Elf32_Ehdr eh{};
    if (!read_at(file, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32)
        return;
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        Elf32_Shdr symtab{};
        Elf32_Shdr strtab{};
        // For a symbol table, sh_link holds the index of the section with its names.
        if (!section(file, eh, i, &symtab) || symtab.sh_type != SHT_SYMTAB || !section(file, eh, symtab.sh_link, &strtab))
            continue;
        for (uint64_t off = 0; off + sizeof(Elf32_Sym) <= symtab.sh_size; off += sizeof(Elf32_Sym)) {
            Elf32_Sym sym{};
            if (!read_at(file, symtab.sh_offset + off, &sym)) break;
            const std::string name = name_at(file, strtab, sym.st_name);
            // A name that occurs more than once keeps the value of its last entry.
            if (!name.empty()) symbols_[name] = sym.st_value & ~1u;
        }
    }
    for (const auto& [name, value] : symbols_) {
        if (!is_label(name)) continue;
        auto it = by_address_.find(value);
        if (it == by_address_.end() || preferred(name, it->second)) by_address_[value] = name;
    }
}


std::string GuestSymbols::name_of(uint32_t address) const {
    char text[32];
    // upper_bound finds the first label above the address, so the one before it is the nearest at
    // or below. With labels at 0x100 and 0x120, address 0x110 lands on 0x120, steps back to 0x100
    // and gives "+0x10".
    auto it = by_address_.upper_bound(address);
    if (it == by_address_.begin()) {
        std::snprintf(text, sizeof text, "0x%08X", address);
        return text;
    }
    --it;
    if (it->first == address) return it->second;
    std::snprintf(text, sizeof text, "+0x%X", address - it->first);
    return it->second + text;
}

uint32_t GuestSymbols::operator[](const std::string& name) const {
    const auto it = symbols_.find(name);
    return it == symbols_.end() ? 0 : it->second;
}

}  // namespace kvtest
