#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/snapshot.h"

namespace kelvarune::debug {

// State that compiled-in mod code keeps in savestates. All three callbacks are required;
// `validate` checks a payload without changing anything, `restore` applies one it accepted.
struct ModStateProvider {
    const char* id = nullptr;
    uint32_t schema_version = 0;
    void* user = nullptr;
    bool (*save)(void* user, std::vector<uint8_t>* out, std::string* error) = nullptr;
    bool (*validate)(void* user, SnapshotReader& payload, std::string* error) = nullptr;
    void (*restore)(void* user, SnapshotReader& payload) = nullptr;
};

// The providers of the MODS section. A state loads only into a program with the same providers,
// in the same order, with the same schema versions.
class ModStateRegistry {
public:
    static constexpr size_t kMaxProviders = 32;
    static constexpr size_t kMaxIdLength = 64;
    static constexpr uint32_t kMaxPayload = 0x400000;

    // Open until the first save or preflight.
    bool register_provider(const ModStateProvider& provider, std::string* error);
    bool serialize(SnapshotWriter& w, std::string* error);
    // Checks a whole catalogue, letting each provider validate its payload; changes nothing.
    bool preflight(SnapshotReader& r, std::string* error);
    // Applies a catalogue that passed preflight; a provider breaking that contract aborts.
    bool restore(SnapshotReader& r, std::string* error);

    size_t size() const { return entries_.size(); }
    bool closed() const { return closed_; }

private:
    struct Entry {
        ModStateProvider provider;
        std::string id;
    };
    bool parse(SnapshotReader& r, bool restoring, std::string* error);
    bool parse_entry(SnapshotReader& r, const Entry& entry, bool restoring, std::string* error);

    std::vector<Entry> entries_;
    bool closed_ = false;
};

ModStateRegistry* global_mod_state_registry();
bool register_mod_state_provider(const ModStateProvider& provider, std::string* error);

}  // namespace kelvarune::debug
