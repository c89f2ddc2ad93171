/*
 * Writes and reads back a catalogue of payloads owned by registered providers, in registration
 * order. Reading walks the registered list in step with the stream, so a record can match only the
 * entry at its own position. preflight and restore share one parser and differ in which callback
 * gets the payload. The first serialize or preflight closes registration, so the list that was
 * checked is still the list that gets restored.
 */
#include "debug/savestate/mod_state_registry.h"

#include <cstdlib>

#include "base/fail.h"

namespace kelvarune::debug {

namespace {

constexpr uint32_t kCatalogFormat = 1;

bool id_char(char c, bool first) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return alnum || (!first && (c == '-' || c == '.' || c == '_'));
}

bool valid_registration(const ModStateProvider& p) {
    if (!p.id || !*p.id || !p.save || !p.validate || !p.restore) return false;
    const std::string id = p.id;
    // The bound also keeps the length within the u16 that serialize writes for it.
    if (id.size() > ModStateRegistry::kMaxIdLength) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        if (!id_char(id[i], i == 0)) return false;
    }
    return true;
}

// A provider's reader must end `ok` and exactly at the end of its payload.
bool consumed(const SnapshotReader& r) { return r.ok && r.at_end(); }

}  // namespace

bool ModStateRegistry::register_provider(const ModStateProvider& provider, std::string* error) {
    if (closed_) return fail(error, "mod state: registration is closed after first snapshot");
    if (entries_.size() >= kMaxProviders) return fail(error, "mod state: provider limit reached");
    // Has to come before the duplicate check, which compares provider.id as a string and so needs
    // it non-null.
    if (!valid_registration(provider)) return fail(error, "mod state: invalid provider registration");
    for (const Entry& e : entries_) {
        if (e.id == provider.id) return fail(error, "mod state: duplicate provider id");
    }
    entries_.push_back(Entry{provider, provider.id});
    entries_.back().provider.id = nullptr;  // the owned copy in `id` is what counts
    return true;
}

bool ModStateRegistry::serialize(SnapshotWriter& w, std::string* error) {
    // Registration closes even when a provider's save fails further down.
    closed_ = true;
    // The catalogue is built aside, so a provider that fails midway leaves nothing of it in `w`.
    SnapshotWriter out;
    out.u32(kCatalogFormat);
    out.u32(static_cast<uint32_t>(entries_.size()));
    for (const Entry& e : entries_) {
        std::vector<uint8_t> payload;
        if (!e.provider.save(e.provider.user, &payload, error)) return false;
        if (payload.size() > kMaxPayload) return fail(error, "mod state: provider payload too large");
        out.u16(static_cast<uint16_t>(e.id.size()));
        out.bytes(e.id.data(), e.id.size());
        out.u32(e.provider.schema_version);
        out.u32(static_cast<uint32_t>(payload.size()));
        out.bytes(payload.data(), payload.size());
    }
    w.bytes(out.data.data(), out.data.size());
    return true;
}

bool ModStateRegistry::preflight(SnapshotReader& r, std::string* error) {
    closed_ = true;
    return parse(r, false, error);
}

bool ModStateRegistry::restore(SnapshotReader& r, std::string* error) { return parse(r, true, error); }

bool ModStateRegistry::parse(SnapshotReader& r, bool restoring, std::string* error) {
    const uint32_t format = r.u32();
    const uint32_t count = r.u32();
    // A registry without providers accepts only a catalogue whose count is zero.
    if (!r.ok || format != kCatalogFormat || count != entries_.size()) {
        return fail(error, "mod state: catalog format or provider count mismatch");
    }
    for (const Entry& e : entries_) {
        if (!parse_entry(r, e, restoring, error)) return false;
    }
    if (!consumed(r)) return fail(error, "mod state: trailing data in MODS section");
    return true;
}

bool ModStateRegistry::parse_entry(SnapshotReader& r, const Entry& e, bool restoring, std::string* error) {
    const uint16_t id_length = r.u16();
    if (!r.ok || id_length > kMaxIdLength || r.remaining() < id_length) {
        return fail(error, "mod state: invalid provider id in snapshot");
    }
    std::string id(id_length, '\0');
    r.bytes(id.data(), id.size());
    const uint32_t schema = r.u32();
    const uint32_t length = r.u32();
    if (!r.ok || length > kMaxPayload || r.remaining() < length) {
        return fail(error, "mod state: invalid provider payload length");
    }
    // Checked before the payload is handed over, so a provider does not see bytes written under
    // another id or schema version.
    if (id != e.id || schema != e.provider.schema_version) return fail(error, "mod state: provider catalog/schema mismatch");
    std::vector<uint8_t> payload(length);
    r.bytes(payload.data(), payload.size());
    // The provider reads from a copy bounded to its own payload. Reading too far cannot run into
    // the next record, and stopping early is caught by consumed, while `r` already stands at the
    // next record either way.
    SnapshotReader own(payload.data(), payload.size());
    std::string message;
    bool accepted = true;
    if (restoring) {
        // The restore callback returns nothing, so the state it leaves `own` in is the one sign
        // that it took the payload.
        e.provider.restore(e.provider.user, own);
    } else {
        accepted = e.provider.validate(e.provider.user, own, &message);
    }
    if (accepted && consumed(own)) return true;
    // The same bytes passed validation, so a provider that refuses them now broke its contract.
    if (restoring) std::abort();
    if (error) *error = message.empty() ? "mod state: provider payload rejected" : message;
    return false;
}

ModStateRegistry* global_mod_state_registry() {
    static ModStateRegistry registry;
    return &registry;
}

bool register_mod_state_provider(const ModStateProvider& provider, std::string* error) {
    return global_mod_state_registry()->register_provider(provider, error);
}

}  // namespace kelvarune::debug
