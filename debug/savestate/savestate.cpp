/*
 * Turns the running machine into one tagged byte container and back. Saving writes a header and
 * then the sections one after another into memory; the file variant puts those bytes in a
 * temporary file and commits it. Loading goes through header, section index, catalogue and payload
 * checks before restore touches the live machine, so a refusal can still be reported as an error.
 * After that point a failure aborts, because the machine would be left half replaced. The device
 * table drives writing, checking and restoring alike.
 */
#include "debug/savestate/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/durable_file.h"
#include "base/fail.h"
#include "base/regular_file.h"
#include "debug/savestate/mod_state_registry.h"
#include "debug/savestate/savestate_sections.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/gba_ppu.h"

namespace kelvarune::debug {

namespace {

constexpr size_t kShaField = 40;
constexpr uint32_t kMeta = section_tag("META");
constexpr uint32_t kMods = section_tag("MODS");
constexpr uint32_t kCpu = section_tag("CPU0");
// CPU0, the five device sections and META.
constexpr uint32_t kLegacySections = 7;
// Three u64 counters of 8 bytes each.
constexpr uint64_t kMetaBytes = 24;

// A device section: its tag, how the block writes it, and how a block takes it (true only when
// the payload was whole and in range).
struct DeviceSection {
    uint32_t tag;
    const char* name;
    void (*write)(SnapshotWriter&, const gba::GbaBus&, const gba::GbaPpu&);
    bool (*read)(SnapshotReader&, gba::GbaBus&, gba::GbaPpu&);
};

// Table order is both the order of writing and the order of restoring. Sections are found by tag
// on loading, so their order in the file does not matter.
constexpr DeviceSection kDevices[] = {
    {section_tag("BUS0"), "BUS0", [](SnapshotWriter& w, const gba::GbaBus& b, const gba::GbaPpu&) { b.serialize(w); },
     [](SnapshotReader& r, gba::GbaBus& b, gba::GbaPpu&) { return b.deserialize(r) && r.ok; }},
    {section_tag("IO_0"), "IO_0",
     [](SnapshotWriter& w, const gba::GbaBus& b, const gba::GbaPpu&) { b.io.serialize(w); },
     [](SnapshotReader& r, gba::GbaBus& b, gba::GbaPpu&) {
         const bool ok = b.io.deserialize(r) && r.ok;
         // Must follow the I/O read, since it works on the block that was just replaced.
         b.refresh_waitstates();
         return ok;
     }},
    {section_tag("AUD0"), "AUD0",
     [](SnapshotWriter& w, const gba::GbaBus& b, const gba::GbaPpu&) { write_audio_section(w, b.audio); },
     [](SnapshotReader& r, gba::GbaBus& b, gba::GbaPpu&) { return read_audio_section(r, b.audio); }},
    {section_tag("SAV0"), "SAV0",
     [](SnapshotWriter& w, const gba::GbaBus& b, const gba::GbaPpu&) { b.save.serialize(w); },
     [](SnapshotReader& r, gba::GbaBus& b, gba::GbaPpu&) { return b.save.deserialize(r) && r.ok; }},
    {section_tag("PPU0"), "PPU0", [](SnapshotWriter& w, const gba::GbaBus&, const gba::GbaPpu& p) { p.serialize(w); },
     [](SnapshotReader& r, gba::GbaBus&, gba::GbaPpu& p) {
         p.deserialize(r);
         return r.ok;
     }},
};

// Fills exactly 40 bytes without a terminator: shorter text is padded with zeros, longer text is
// cut, and null leaves the field all zero. Saving and checking both go through here, so the two
// fields can be compared byte by byte.
void sha_field(const char* sha1, uint8_t (&field)[kShaField]) {
    std::memset(field, 0, sizeof field);
    for (size_t i = 0; sha1 && i < kShaField && sha1[i]; ++i) field[i] = static_cast<uint8_t>(sha1[i]);
}

// The tag and size form the eight-byte section header that index_sections steps over.
void append_section(SnapshotWriter& out, uint32_t tag, const SnapshotWriter& payload) {
    out.u32(tag);
    out.u32(static_cast<uint32_t>(payload.data.size()));
    out.bytes(payload.data.data(), payload.data.size());
}

// A counter the caller did not wire is saved as 0, which keeps META at its fixed size.
uint64_t counter(const uint64_t* p) { return p ? *p : 0; }

bool has_providers(const SnapshotContext& ctx) { return ctx.mods && ctx.mods->size() > 0; }

// One parsed container: its version and where each section's payload lies.
struct Span {
    uint64_t offset;
    uint64_t size;
};
// `data` is borrowed, and the index holds offsets into it, so the caller's buffer must stay alive
// and unchanged until loading is done.
struct Container {
    const uint8_t* data = nullptr;
    uint32_t version = 0;
    uint32_t count = 0;
    std::unordered_map<uint32_t, Span> index;

    bool has(uint32_t tag) const { return index.count(tag) != 0; }
    SnapshotReader reader(uint32_t tag) const {
        const auto it = index.find(tag);
        return it == index.end() ? SnapshotReader() : SnapshotReader(data + it->second.offset, it->second.size);
    }
};

bool check_header(SnapshotReader& r, const SnapshotContext& ctx, Container& c, std::string* error) {
    if (r.u32() != kStateMagic) return fail(error, "snapshot: bad magic (not a GBAS file)");
    c.version = r.u32();
    if (c.version != 1 && c.version != 2) {
        return fail(error, "snapshot: version mismatch (file v" + std::to_string(c.version) + ", runtime v2)");
    }
    uint8_t stored[kShaField];
    r.bytes(stored, sizeof stored);
    // The stored field has been read past by now, so the reader stands at the section count
    // whether or not the caller supplied a hash to compare.
    if (ctx.rom_sha1 && *ctx.rom_sha1) {
        uint8_t expected[kShaField];
        sha_field(ctx.rom_sha1, expected);
        if (std::memcmp(stored, expected, kShaField) != 0) {
            return fail(error, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
        }
    }
    c.count = r.u32();
    if (!r.ok) return fail(error, "snapshot: truncated header");
    // Every section needs at least 8 bytes for its tag and size, so 80 remaining bytes allow a
    // count of at most 10. Dividing the remainder avoids a product of the count that could
    // overflow.
    if (r.remaining() / 8 < c.count) return fail(error, "snapshot: impossible section count");
    return true;
}

bool index_sections(SnapshotReader& r, Container& c, std::string* error) {
    for (uint32_t i = 0; i < c.count; ++i) {
        if (r.remaining() < 8) return fail(error, "snapshot: truncated section header");
        const uint32_t tag = r.u32();
        const uint32_t size = r.u32();
        // Checked before the cursor moves, so each indexed span lies inside the buffer and later
        // readers need not test it again.
        if (r.remaining() < size) return fail(error, "snapshot: section overruns file");
        if (c.has(tag)) return fail(error, "snapshot: duplicate section");
        // Offsets count from the start of the container. The header takes 4 + 4 + 40 + 4 = 52
        // bytes and the first section header 8, so the first payload starts at 60.
        c.index[tag] = Span{static_cast<uint64_t>(r.cur - c.data), size};
        r.cur += size;
    }
    if (!r.at_end()) return fail(error, "snapshot: trailing container data");
    return true;
}

// In version 2, META may be absent and unknown tags are let through; nothing reads them later. The
// CPU and device sections are required in both versions.
bool check_catalog(const Container& c, const SnapshotContext& ctx, std::string* error) {
    if (!c.has(kCpu)) return fail(error, "snapshot: missing required section");
    for (const DeviceSection& d : kDevices) {
        if (!c.has(d.tag)) return fail(error, "snapshot: missing required section");
    }
    if (c.version == 1) {
        // With the six required sections present, a count of seven and META leave no room for an
        // unknown tag or for MODS.
        if (c.count != kLegacySections || c.index.size() != kLegacySections || !c.has(kMeta)) {
            return fail(error, "snapshot: unsupported legacy v1 section catalog");
        }
        if (has_providers(ctx)) return fail(error, "snapshot: legacy v1 has no MODS migration for active mod catalog");
        return true;
    }
    if (has_providers(ctx) && !c.has(kMods)) return fail(error, "snapshot: missing MODS section for active mod catalog");
    return true;
}

// Every device payload is read once into scratch blocks that start from the live ones, so a
// payload the live block would refuse is found before anything changes.
bool check_devices(const Container& c, const SnapshotContext& ctx, std::string* error) {
    auto bus = std::make_unique<gba::GbaBus>();
    // These parts are copied so that their readers meet the same starting state as on the live
    // bus. All sections then go through this one scratch pair in table order, just as restore does
    // it.
    bus->rtc = ctx.bus->rtc;
    bus->matrix = ctx.bus->matrix;
    bus->audio = ctx.bus->audio;
    bus->save = ctx.bus->save;
    auto ppu = std::make_unique<gba::GbaPpu>(*ctx.ppu);
    for (const DeviceSection& d : kDevices) {
        SnapshotReader r = c.reader(d.tag);
        if (!d.read(r, *bus, *ppu)) return fail(error, std::string("snapshot: section ") + d.name + " rejected");
    }
    return true;
}

bool check_payloads(const Container& c, const SnapshotContext& ctx, std::string* error) {
    // The CPU state is global and has no scratch copy, so its payload is judged from the raw bytes
    // alone. at() cannot throw here because check_catalog has already required the section.
    const Span cpu = c.index.at(kCpu);
    if (!cpu_section_valid(c.data + cpu.offset, cpu.size)) return fail(error, "snapshot: section CPU0 rejected");
    // A longer META is accepted; restore reads just its first 24 bytes.
    if (c.has(kMeta) && c.index.at(kMeta).size < kMetaBytes) return fail(error, "snapshot: section META rejected");
    if (!check_devices(c, ctx, error)) return false;
    if (!c.has(kMods)) return true;
    // Without a registry an empty one stands in, so a MODS section passes only if its catalogue
    // lists zero providers.
    ModStateRegistry empty;
    ModStateRegistry& registry = ctx.mods ? *ctx.mods : empty;
    SnapshotReader r = c.reader(kMods);
    if (registry.preflight(r, error)) return true;
    // Fills in a message only when a provider's refusal left none.
    if (error && error->empty()) *error = "snapshot: MODS preflight failed";
    return false;
}

// Runs only after every check has passed. The live machine changes from the first call on and
// there is no rollback, which is why a refusal here ends the process.
void restore(const Container& c, const SnapshotContext& ctx) {
    read_cpu_section(c.reader(kCpu));
    for (const DeviceSection& d : kDevices) {
        SnapshotReader r = c.reader(d.tag);
        if (!d.read(r, *ctx.bus, *ctx.ppu)) {
            // The same bytes were taken by a scratch copy of this block a moment ago.
            std::fprintf(stderr, "snapshot: section %s refused after it was checked\n", d.name);
            std::abort();
        }
    }
    if (c.has(kMeta)) {
        SnapshotReader r = c.reader(kMeta);
        // The order must match the one in save_state_bytes. Each value is read even when its
        // pointer is null, or the next counter would receive the wrong one.
        for (uint64_t* p : {ctx.steps, ctx.cycles, ctx.sync_frames}) {
            const uint64_t v = r.u64();
            if (p) *p = v;
        }
    }
    if (c.has(kMods) && has_providers(ctx)) {
        SnapshotReader r = c.reader(kMods);
        std::string ignored;
        if (!ctx.mods->restore(r, &ignored)) std::abort();
    }
}

}  // namespace

bool save_state_bytes(std::vector<uint8_t>* out, const SnapshotContext& ctx, std::string* error) {
    if (!out) return fail(error, "snapshot: output buffer not provided");
    if (!ctx.bus || !ctx.ppu) return fail(error, "snapshot: bus/ppu not wired");
    uint8_t sha[kShaField];
    sha_field(ctx.rom_sha1, sha);
    SnapshotWriter mods;
    const bool with_mods = has_providers(ctx);
    // Providers run first, so one that fails ends the save before any section is built.
    if (with_mods && !ctx.mods->serialize(mods, error)) return false;

    SnapshotWriter w;
    w.u32(kStateMagic);
    w.u32(kStateVersion);
    w.bytes(sha, sizeof sha);
    // Must equal the number of append_section calls below: CPU0, five devices and META make 7, and
    // MODS is the eighth. The loader walks exactly this many sections and refuses bytes left over.
    w.u32(with_mods ? 8 : 7);
    SnapshotWriter section;
    write_cpu_section(section);
    append_section(w, kCpu, section);
    for (const DeviceSection& d : kDevices) {
        // The writer is reused, so without clearing it each section would also carry the payload
        // of the one before.
        section.data.clear();
        d.write(section, *ctx.bus, *ctx.ppu);
        append_section(w, d.tag, section);
    }
    section.data.clear();
    // Order matters: restore hands the values back by position.
    for (const uint64_t* p : {ctx.steps, ctx.cycles, ctx.sync_frames}) section.u64(counter(p));
    append_section(w, kMeta, section);
    if (with_mods) append_section(w, kMods, mods);
    // The caller's buffer changes only here, so a failed save leaves its old contents in place.
    out->swap(w.data);
    return true;
}

bool load_state_bytes(const uint8_t* data, uint64_t size, const SnapshotContext& ctx, std::string* error) {
    if (!ctx.bus || !ctx.ppu) return fail(error, "snapshot: bus/ppu not wired");
    if (!data || size == 0) return fail(error, "snapshot: empty/unreadable memory state");
    if (size > kMaxStateBytes) return fail(error, "snapshot: state too large");
    Container c;
    c.data = data;
    SnapshotReader r(data, size);
    // Each step relies on the one before it: indexing needs the header's count, the catalogue
    // check needs the index, and the payload checks look up sections that must exist. The first
    // failure stops the chain and keeps its message.
    if (!check_header(r, ctx, c, error) || !index_sections(r, c, error) || !check_catalog(c, ctx, error) ||
        !check_payloads(c, ctx, error)) {
        return false;
    }
    restore(c, ctx);
    return true;
}

bool save_state(const std::string& path, const SnapshotContext& ctx, std::string* error) {
    std::vector<uint8_t> bytes;
    // The whole state is built in memory first, so a machine or provider that cannot be saved
    // leaves the disk untouched.
    if (!save_state_bytes(&bytes, ctx, error)) return false;
    const std::string tmp = path + ".tmp";
    switch (write_file_synced(tmp, bytes.data(), bytes.size())) {
        case WriteResult::kOpenFailed: return fail(error, "snapshot: cannot open for write: " + tmp);
        case WriteResult::kWriteFailed:
        case WriteResult::kSyncFailed: return fail(error, "snapshot: write failed: " + tmp);
        case WriteResult::kOk: break;
    }
    std::string message;
    // Reached only once the temporary file is completely written and synced, so `path` is not
    // replaced by a partial state.
    if (!commit_replacement(tmp, path, &message)) return fail(error, "snapshot: " + message);
    return true;
}

bool load_state(const std::string& path, const SnapshotContext& ctx, std::string* error) {
    std::vector<uint8_t> bytes;
    // The limit goes to the reader, so an oversized file is refused there instead of after filling
    // memory.
    switch (read_regular_file(path, kMaxStateBytes, bytes)) {
        case ReadResult::kOk: break;
        case ReadResult::kOpenFailed: return fail(error, "snapshot: cannot open for read: " + path);
        case ReadResult::kNotRegular: return fail(error, "snapshot: " + not_regular_message(path));
        case ReadResult::kTooLarge: return fail(error, "snapshot: state too large: " + path);
        case ReadResult::kReadFailed: return fail(error, "snapshot: read failed: " + path);
    }
    if (bytes.empty()) return fail(error, "snapshot: empty/unreadable: " + path);
    return load_state_bytes(bytes.data(), bytes.size(), ctx, error);
}

}  // namespace kelvarune::debug
