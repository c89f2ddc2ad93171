#include "game/translated_code.h"

#include <cstdint>

#include "runtime/core/dispatch_tables.h"
#include "runtime/diagnostics/symbol_lookup.h"

namespace {

// This build carries no translation of the game or of the BIOS: every table is empty, so every
// guest address takes the dispatcher's miss path.
constexpr const DispatchEntry* kDispatchTable = nullptr;
constexpr uint32_t kDispatchTableLen = 0;
constexpr const DispatchEntry* kBiosDispatchTable = nullptr;
constexpr uint32_t kBiosDispatchTableLen = 0;
constexpr const RuntimeNativeRamTemplate* kNativeRamTemplates = nullptr;
constexpr uint32_t kNativeRamTemplateCount = 0;
constexpr const RuntimeNativeRamEntry* kNativeRamEntries = nullptr;
constexpr uint32_t kNativeRamEntryCount = 0;
constexpr const GbaSymbol* kGbaSymbolMap = nullptr;
constexpr uint32_t kGbaSymbolMapLen = 0;

}  // namespace

extern "C" void game_register_translated_code() {
    runtime_register_dispatch_tables(kDispatchTable, kDispatchTableLen, kBiosDispatchTable, kBiosDispatchTableLen);
    runtime_register_native_ram_templates(kNativeRamTemplates, kNativeRamTemplateCount, kNativeRamEntries,
                                          kNativeRamEntryCount);
    gba_symbol_register_cart(kGbaSymbolMap, kGbaSymbolMapLen);
}

extern "C" const char* game_translated_rom_sha1() { return ""; }
extern "C" uint32_t game_translated_rom_crc32() { return 0; }
