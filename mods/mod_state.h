#pragma once
// Mod state kept in a side file per state slot, for mod code that stores data beside a slot
// without changing the savestate container. A slot is tied to an identity text that the reader
// must present again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarune::debug {

constexpr size_t kMaxModSlotKey = 48;
constexpr size_t kMaxModSlotIdentity = 256;
constexpr size_t kMaxModSlotPayload = 0x1000000;

// The key with ASCII upper case lowered: 1 to 48 of a-z, 0-9, '-' and '_', starting with a letter
// or digit. `canonical` is written only on success.
bool canonical_mod_slot_key(const std::string& key, std::string* canonical, std::string* error);

// Stores `payload` as <folder>/<key>.mods, keeping the previous generation as <key>.bak. The new
// file is flushed to the device under <key>.tmp before it is moved into place, so a crash at any
// point leaves a slot that reads.
bool write_mod_state_slot(const std::string& folder, const std::string& key, const std::string& identity,
                          const std::vector<uint8_t>& payload, std::string* error);

// Reads the slot's current file, or its backup when the current one is missing or damaged (but
// not when it belongs to another identity). `payload` is replaced only on success.
bool read_mod_state_slot(const std::string& folder, const std::string& key, const std::string& identity,
                         std::vector<uint8_t>* payload, std::string* error);

}  // namespace kelvarune::debug
