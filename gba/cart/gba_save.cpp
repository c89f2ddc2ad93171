/*
 * Emulates cartridge save memory as three independent chips, SRAM, EEPROM and Flash, each with its
 * own enabled flag. A configure call sizes a chip and blanks it to 0xFF, and has to come first,
 * since a chip that is not enabled ignores writes, refuses loads and reads as ones. EEPROM
 * requests gather bit by bit in eeprom_bits until their length is complete, while Flash writes
 * step through a command state machine. Guest writes report changes through mark_changed, loading
 * bytes clears `dirty`, and snapshots also carry half-finished requests and command sequences.
 */
#include "gba/cart/gba_save.h"

#include "base/snapshot.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gba {

namespace {

using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

constexpr uint64_t kSramSmall = 0x8000;
constexpr uint64_t kSramLarge = 0x10000;
constexpr uint64_t kFlash64 = 0x10000;
constexpr uint64_t kFlash128 = 0x20000;
constexpr uint64_t kEepromSmall = 512;
// Addresses count 8-byte blocks, so 6 bits reach 64 * 8 = 512 bytes. Address bits that the size
// does not need are dropped by eeprom_address_mask.
constexpr uint32_t kEepromSmallBits = 6;
constexpr uint32_t kEepromLargeBits = 14;
// A read answers 4 dummy bits, then 64 data bits.
constexpr uint32_t kEepromReadBits = 68;
constexpr uint64_t kFlashSector = 0x1000;

// A byte load into a chip that is not enabled, with null data, or longer than the chip fails.
bool load_fits(bool enabled, const uint8_t* data, uint64_t n, uint64_t size) {
    return enabled && (data || n == 0) && n <= size;
}

void write_vector(SnapshotWriter& w, const std::vector<uint8_t>& v) {
    w.u32(static_cast<uint32_t>(v.size()));
    w.bytes(v.data(), v.size());
}

// A stored length is never trusted beyond the bytes the section really has.
void read_vector(SnapshotReader& r, std::vector<uint8_t>& v, uint8_t fill) {
    const uint32_t n = r.u32();
    if (n > r.remaining()) {
        r.ok = false;
        return;
    }
    v.assign(n, fill);
    r.bytes(v.data(), n);
}

}  // namespace

GbaSave::GbaSave() { eeprom.fill(0xFF); }

void GbaSave::mark_changed() {
    dirty = true;
    // Configuring or loading clears `dirty` but does not touch the generation, so comparing two
    // generation values still reveals a change made in between.
    ++generation;
}

// ---- SRAM ------------------------------------------------------------------------------

void GbaSave::configure_sram(uint64_t size) {
    // Any size other than 0x10000, zero included, selects the 32 KiB chip.
    sram_size = size == kSramLarge ? kSramLarge : kSramSmall;
    sram.assign(sram_size, 0xFF);
    sram_enabled = true;
    dirty = false;
}

uint8_t GbaSave::sram_read(uint32_t offset) const {
    // The empty check also guards the modulo below against a zero divisor.
    if (!sram_enabled || sram.empty()) return 0xFF;
    // Offsets past the end mirror: on the 32 KiB chip 0x8005 reads cell 5.
    return sram[offset % sram.size()];
}

void GbaSave::sram_write(uint32_t offset, uint8_t value) {
    if (!sram_enabled || sram.empty()) return;
    uint8_t& cell = sram[offset % sram.size()];
    // Storing the value a cell already holds is no change, so it does not make the save dirty.
    if (cell == value) return;
    cell = value;
    mark_changed();
}

bool GbaSave::load_sram_bytes(const uint8_t* data, uint64_t n) {
    if (!load_fits(sram_enabled, data, n, sram_size)) return false;
    // Blanking first means that a file shorter than the chip leaves 0xFF in the rest.
    sram.assign(sram_size, 0xFF);
    if (n) std::memcpy(sram.data(), data, n);
    dirty = false;
    return true;
}

std::vector<uint8_t> GbaSave::sram_bytes() const { return sram_enabled ? sram : std::vector<uint8_t>{}; }

// ---- EEPROM ----------------------------------------------------------------------------

void GbaSave::set_eeprom_geometry(uint64_t size, uint32_t address_bits) {
    eeprom_size = size;
    eeprom_address_bits = address_bits;
    // The mask is in blocks: 512 bytes give 63. A size below 8 gives all ones, and then the
    // comparisons with eeprom_size are what bound each access.
    eeprom_address_mask = static_cast<uint32_t>(size / 8 - 1);
}

void GbaSave::clear_eeprom_request() {
    eeprom_bits.clear();
    eeprom_reading = false;
    eeprom_read_index = 0;
}

void GbaSave::configure_eeprom(uint64_t size) {
    // Zero or an oversized request falls back to the full storage.
    const uint64_t used = size >= 1 && size <= kEepromStorage ? size : kEepromStorage;
    set_eeprom_geometry(used, used > kEepromSmall ? kEepromLargeBits : kEepromSmallBits);
    eeprom_enabled = true;
    dirty = false;
    eeprom.fill(0xFF);
    clear_eeprom_request();
}

uint32_t GbaSave::request_address(uint32_t address_bits) const {
    uint32_t address = 0;
    for (uint32_t i = 0; i < address_bits; ++i) {
        // The address follows the two command bits, highest bit first. Bits that have not arrived
        // count as 0.
        const size_t at = 2 + static_cast<size_t>(i);
        address = (address << 1) | (at < eeprom_bits.size() ? eeprom_bits[at] : 0u);
    }
    return address & eeprom_address_mask;
}

uint32_t GbaSave::command_address() const { return request_address(eeprom_address_bits); }

void GbaSave::finish_eeprom_read() {
    // Turns the block number into a byte offset: block 5 starts at byte 40.
    eeprom_read_base = command_address() * 8;
    eeprom_reading = true;
    eeprom_read_index = 0;
    // The request is complete, so the next written bit starts a new one. The read itself goes on
    // from eeprom_read_base and eeprom_read_index.
    eeprom_bits.clear();
}

void GbaSave::finish_eeprom_write() {
    const uint64_t base = static_cast<uint64_t>(command_address()) * 8;
    // With 6 address bits the data starts at bit 8 and ends at bit 71; bit 72 closes the request
    // and is not stored.
    const size_t data_at = 2 + static_cast<size_t>(eeprom_address_bits);
    for (uint64_t k = 0; k < 8; ++k) {
        uint8_t byte = 0;
        for (size_t b = 0; b < 8; ++b) byte = static_cast<uint8_t>((byte << 1) | eeprom_bits[data_at + k * 8 + b]);
        if (base + k >= eeprom_size) continue;
        if (eeprom[base + k] != byte) {
            eeprom[base + k] = byte;
            mark_changed();
        }
    }
    // Has to come after the loop, which takes the data out of eeprom_bits.
    clear_eeprom_request();
}

void GbaSave::eeprom_write_bit(uint16_t value) {
    if (!eeprom_enabled) return;
    eeprom_bits.push_back(static_cast<uint8_t>(value & 1));
    const uint64_t have = eeprom_bits.size();
    if (have < 2) return;
    const uint64_t n = eeprom_address_bits;
    const unsigned command = eeprom_bits[0] * 2u + eeprom_bits[1];
    // A read request is 2 command bits, the address and one closing bit: 9 bits with 6 address
    // bits, 17 with 14. A write adds 64 data bits, for 73 or 81.
    if (command == 3 && have <= n + 3) {
        if (have == n + 3) finish_eeprom_read();
    } else if (command == 2 && have <= n + 67) {
        if (have == n + 67) finish_eeprom_write();
    } else {
        // Commands 0 and 1 are dropped as soon as their second bit arrives, so the following bit
        // begins a new request.
        clear_eeprom_request();
    }
}

uint16_t GbaSave::eeprom_read_bit() {
    // Writes complete on their last bit, so a caller polling afterwards reads 1 at once.
    if (!eeprom_enabled || !eeprom_reading) return 1;
    const uint32_t i = eeprom_read_index;
    uint16_t bit = 0;
    if (i >= 4) {
        // Past the dummy bits, each byte goes out highest bit first: index 4 is bit 7 of the first
        // byte, index 13 is bit 6 of the second.
        const uint64_t at = static_cast<uint64_t>(eeprom_read_base) + (i - 4) / 8;
        if (at < eeprom_size) bit = (eeprom[at] >> (7 - (i - 4) % 8)) & 1;
    }
    eeprom_read_index = i + 1;
    if (eeprom_read_index >= kEepromReadBits) {
        eeprom_reading = false;
        eeprom_read_index = 0;
    }
    return bit;
}

bool GbaSave::eeprom_observe_request_length(uint32_t bits) {
    if (!eeprom_enabled) return false;
    // The request length reveals the address width: 9 and 73 fit 6 bits, 17 and 81 fit 14. The
    // result is true only if the geometry changed, and a width that already matches leaves a
    // request in progress alone.
    if (bits == 9 || bits == 73) {
        if (eeprom_address_bits == kEepromSmallBits) return false;
        // Bytes beyond the small size are blanked, so they do not reappear if the chip grows
        // again. The minimum covers a configured size below 512.
        std::fill(eeprom.begin() + std::min<uint64_t>(eeprom_size, kEepromSmall), eeprom.end(), 0xFF);
        set_eeprom_geometry(kEepromSmall, kEepromSmallBits);
    } else if (bits == 17 || bits == 81) {
        if (eeprom_address_bits == kEepromLargeBits) return false;
        // Only the newly reachable bytes are blanked; the contents up to the old size stay.
        std::fill(eeprom.begin() + eeprom_size, eeprom.end(), 0xFF);
        set_eeprom_geometry(kEepromStorage, kEepromLargeBits);
    } else {
        return false;
    }
    clear_eeprom_request();
    return true;
}

bool GbaSave::load_eeprom_bytes(const uint8_t* data, uint64_t n) {
    if (!load_fits(eeprom_enabled, data, n, eeprom_size)) return false;
    eeprom.fill(0xFF);
    if (n) std::memcpy(eeprom.data(), data, n);
    clear_eeprom_request();
    dirty = false;
    return true;
}

std::vector<uint8_t> GbaSave::eeprom_bytes() const {
    if (!eeprom_enabled) return {};
    // The array has a fixed capacity, so only the part in use is handed out.
    return std::vector<uint8_t>(eeprom.begin(), eeprom.begin() + eeprom_size);
}

// ---- Flash -----------------------------------------------------------------------------

void GbaSave::configure_flash(uint64_t size) {
    // Any size other than 64 KiB selects the 128 KiB chip with two banks.
    const bool small = size == kFlash64;
    flash_size = small ? kFlash64 : kFlash128;
    flash_banks = small ? 1 : 2;
    flash_device_id = small ? 0x1C : 0x09;
    flash_maker_id = 0xC2;
    flash_enabled = true;
    dirty = false;
    flash_state = kFlashIdle;
    flash_id_mode = false;
    flash_bank = 0;
    flash.assign(flash_size, 0xFF);
}

uint8_t GbaSave::flash_read(uint32_t offset) const {
    if (!flash_enabled) return 0xFF;
    const uint32_t o = offset & 0xFFFF;
    // ID mode hides the stored data: offsets 0 and 1 give the two ID bytes and other offsets 0xFF,
    // until 0xF0 is written.
    if (flash_id_mode) return o == 0 ? flash_maker_id : o == 1 ? flash_device_id : 0xFF;
    const uint64_t at = flash_bank * kFlashBankSize + o;
    return at < flash.size() ? flash[at] : 0xFF;
}

void GbaSave::flash_erase(uint64_t begin, uint64_t count) {
    if (begin < flash.size()) {
        const auto first = flash.begin() + static_cast<std::ptrdiff_t>(begin);
        // The count is cut at the end of the storage so that the fill cannot run past it.
        std::fill(first, first + static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, flash.size() - begin)), 0xFF);
    }
    // An erase is a change even when the sector was blank already: the chip did work.
    mark_changed();
}

void GbaSave::flash_program(uint32_t offset, uint8_t value) {
    const uint64_t at = flash_bank * kFlashBankSize + offset;
    if (at >= flash.size() || flash[at] == value) return;
    flash[at] = value;
    mark_changed();
}

// Advances the command sequence by one write; a write that does not fit sends it back to idle. To
// store a byte the guest writes 0xAA to 0x5555, 0x55 to 0x2AAA and 0xA0 to 0x5555, and the fourth
// write carries the target offset and the value.
void GbaSave::flash_step(uint32_t o, uint8_t v) {
    const bool at5555 = o == 0x5555;
    const bool at2AAA = o == 0x2AAA;
    switch (flash_state) {
    case kFlashUnlocked:
        flash_state = at2AAA && v == 0x55 ? kFlashCommand : kFlashIdle;
        return;
    case kFlashCommand:
        // Idle is set first, so an unknown command ends the sequence. ID mode is a separate flag,
        // which lets new sequences run while it is on.
        flash_state = kFlashIdle;
        if (!at5555) return;
        if (v == 0x80) flash_state = kFlashErasePrefix;
        if (v == 0x90) flash_id_mode = true;
        if (v == 0xA0) flash_state = kFlashProgram;
        if (v == 0xB0) flash_state = kFlashBankSelect;
        return;
    case kFlashErasePrefix:
        // Erasing needs a second 0xAA and 0x55 pair before its final command, so a single unlock
        // is not enough to wipe data.
        flash_state = at5555 && v == 0xAA ? kFlashEraseUnlocked : kFlashIdle;
        return;
    case kFlashEraseUnlocked:
        flash_state = at2AAA && v == 0x55 ? kFlashEraseCommand : kFlashIdle;
        return;
    case kFlashEraseCommand:
        // A whole-chip erase must be addressed to 0x5555, while a sector erase takes its target
        // from the offset: 0x3ABC clears 0x3000 to 0x3FFF of the current bank.
        if (at5555 && v == 0x10) flash_erase(0, flash.size());
        else if (v == 0x30) flash_erase(flash_bank * kFlashBankSize + (o & 0xF000), kFlashSector);
        flash_state = kFlashIdle;
        return;
    case kFlashProgram:
        flash_program(o, v);
        // One unlock allows one byte; the next needs the full sequence again.
        flash_state = kFlashIdle;
        return;
    case kFlashBankSelect:
        // The value's lowest bit picks the bank and the offset is ignored. A single-bank chip
        // stays on bank 0.
        flash_bank = flash_banks == 2 ? (v & 1) : 0;
        flash_state = kFlashIdle;
        return;
    case kFlashIdle:
    default:
        flash_state = at5555 && v == 0xAA ? kFlashUnlocked : kFlashIdle;
        return;
    }
}

void GbaSave::flash_write(uint32_t offset, uint8_t value) {
    if (!flash_enabled) return;
    // 0xF0 resets the sequence and leaves ID mode, except as the data byte of a program.
    if (value == 0xF0 && flash_state != kFlashProgram) {
        flash_state = kFlashIdle;
        flash_id_mode = false;
        return;
    }
    flash_step(offset & 0xFFFF, value);
}

bool GbaSave::load_flash_bytes(const uint8_t* data, uint64_t n) {
    if (!load_fits(flash_enabled, data, n, flash_size)) return false;
    flash.assign(flash_size, 0xFF);
    if (n) std::memcpy(flash.data(), data, n);
    // Bank, sequence and ID mode start afresh, so a command begun before the load cannot act on
    // the new contents.
    flash_bank = 0;
    flash_state = kFlashIdle;
    flash_id_mode = false;
    dirty = false;
    return true;
}

std::vector<uint8_t> GbaSave::flash_bytes() const { return flash_enabled ? flash : std::vector<uint8_t>{}; }

// ---- SAV0 ------------------------------------------------------------------------------

void GbaSave::serialize(SnapshotWriter& w) const {
    // The fields carry no tags, so their order and widths must match read_payload. Flash and SRAM
    // follow the EEPROM in that order because a payload may end after either of the first two
    // blocks.
    w.u8(eeprom_enabled);
    w.u8(dirty);
    w.u64(eeprom_size);
    w.u32(eeprom_address_bits);
    w.u32(eeprom_address_mask);
    w.bytes(eeprom.data(), eeprom.size());
    write_vector(w, eeprom_bits);
    w.u8(eeprom_reading);
    w.u32(eeprom_read_base);
    w.u32(eeprom_read_index);

    w.u8(flash_enabled);
    w.u64(flash_size);
    w.u32(flash_banks);
    w.u8(flash_maker_id);
    w.u8(flash_device_id);
    w.u8(flash_state);
    w.u8(flash_id_mode);
    w.u8(flash_bank);
    write_vector(w, flash);

    w.u8(sram_enabled);
    w.u64(sram_size);
    write_vector(w, sram);
}

// Fields beyond the end of a shorter payload keep the values they had in the copy made by
// deserialize.
bool GbaSave::read_payload(SnapshotReader& r) {
    eeprom_enabled = r.boolean();
    dirty = r.boolean();
    eeprom_size = r.u64();
    eeprom_address_bits = r.u32();
    eeprom_address_mask = r.u32();
    r.bytes(eeprom.data(), eeprom.size());
    read_vector(r, eeprom_bits, 0);
    eeprom_reading = r.boolean();
    eeprom_read_base = r.u32();
    eeprom_read_index = r.u32();
    if (r.at_end()) return r.ok;  // written before Flash and SRAM were saved

    flash_enabled = r.boolean();
    flash_size = r.u64();
    flash_banks = r.u32();
    flash_maker_id = r.u8();
    flash_device_id = r.u8();
    flash_state = r.u8();
    flash_id_mode = r.boolean();
    flash_bank = r.u8();
    read_vector(r, flash, 0xFF);
    if (r.at_end()) return r.ok;  // written before SRAM was saved

    sram_enabled = r.boolean();
    sram_size = r.u64();
    read_vector(r, sram, 0xFF);
    return r.ok;
}

// The sizes bound every later allocation and index; anything a configure call cannot
// produce marks a corrupt payload.
bool GbaSave::in_range() const {
    return eeprom_size <= kEepromStorage && eeprom_address_bits <= kEepromLargeBits &&
           flash_size <= kFlash128 && sram_size <= kSramLarge && flash_state <= kFlashBankSelect;
}

bool GbaSave::deserialize(SnapshotReader& r) {
    // Reading into a copy leaves the live chips untouched if the payload is short or out of range.
    GbaSave next = *this;
    if (!next.read_payload(r) || !next.in_range()) return false;
    // The generation is not part of the payload, so the current count carries on, while `dirty`
    // comes from the snapshot.
    next.generation = generation;
    *this = std::move(next);
    return true;
}

}  // namespace gba
