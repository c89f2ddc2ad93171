#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kelvarune::debug {
struct SnapshotReader;
struct SnapshotWriter;
}  // namespace kelvarune::debug

namespace gba {

// The cartridge's battery-backed save chip: SRAM or Flash at 0x0E000000, or an EEPROM spoken
// to one bit at a time through the 0x0Dxxxxxx window. The session enables one kind.
class GbaSave {
public:
    static constexpr uint32_t kEepromStorage = 8192;
    static constexpr uint64_t kFlashBankSize = 0x10000;

    // States of the Flash command sequence, as stored in `flash_state`.
    enum FlashState : uint8_t {
        kFlashIdle = 0,
        kFlashUnlocked = 1,
        kFlashCommand = 2,
        kFlashErasePrefix = 3,
        kFlashEraseUnlocked = 4,
        kFlashEraseCommand = 5,
        kFlashProgram = 6,
        kFlashBankSelect = 7,
    };

    GbaSave();

    void configure_sram(uint64_t size);
    uint8_t sram_read(uint32_t offset) const;
    void sram_write(uint32_t offset, uint8_t value);
    bool load_sram_bytes(const uint8_t* data, uint64_t n);
    std::vector<uint8_t> sram_bytes() const;

    void configure_eeprom(uint64_t size);
    void eeprom_write_bit(uint16_t value);
    uint16_t eeprom_read_bit();
    bool eeprom_observe_request_length(uint32_t bits);
    bool load_eeprom_bytes(const uint8_t* data, uint64_t n);
    std::vector<uint8_t> eeprom_bytes() const;
    uint32_t command_address() const;

    void configure_flash(uint64_t size);
    uint8_t flash_read(uint32_t offset) const;
    void flash_write(uint32_t offset, uint8_t value);
    bool load_flash_bytes(const uint8_t* data, uint64_t n);
    std::vector<uint8_t> flash_bytes() const;

    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    // Reads the SAV0 payload into a copy and takes it only when the payload was whole and its
    // values are in range; otherwise the live chip is left as it was and the result is false.
    bool deserialize(kelvarune::debug::SnapshotReader& r);

    bool sram_enabled = false;
    uint64_t sram_size = 0;
    std::vector<uint8_t> sram;
    bool eeprom_enabled = false;
    bool dirty = false;
    uint64_t generation = 0;
    uint64_t eeprom_size = 0;
    uint32_t eeprom_address_bits = 0;
    uint32_t eeprom_address_mask = 0;
    std::array<uint8_t, kEepromStorage> eeprom;
    std::vector<uint8_t> eeprom_bits;
    bool eeprom_reading = false;
    uint32_t eeprom_read_base = 0;
    uint32_t eeprom_read_index = 0;
    bool flash_enabled = false;
    uint64_t flash_size = 0;
    uint32_t flash_banks = 1;
    uint8_t flash_maker_id = 0xC2;
    uint8_t flash_device_id = 0x09;
    uint8_t flash_state = kFlashIdle;
    bool flash_id_mode = false;
    uint8_t flash_bank = 0;
    std::vector<uint8_t> flash;

private:
    void mark_changed();
    void clear_eeprom_request();
    void set_eeprom_geometry(uint64_t size, uint32_t address_bits);
    uint32_t request_address(uint32_t address_bits) const;
    void finish_eeprom_read();
    void finish_eeprom_write();
    void flash_step(uint32_t offset, uint8_t value);
    void flash_erase(uint64_t begin, uint64_t count);
    void flash_program(uint32_t offset, uint8_t value);
    bool read_payload(kelvarune::debug::SnapshotReader& r);
    bool in_range() const;
};

}  // namespace gba
