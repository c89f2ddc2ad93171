// The patch engines on synthetic IPS, IPS32 and BPS patches: the records and actions of each
// format, every way a patch can be cut short or lie, and random damage that must never crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "launcher/patch/rom_patch.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Writes the low `bytes` bytes of v, most significant first, and drops anything above them: be(p,
// 0x10, 3) gives 00 00 10. An offset over 0xFFFFFF therefore cannot be expressed in the three-byte
// IPS form.
void be(Bytes& to, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) to.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Least significant byte first, the order of the three sums in a BPS footer: 0x0A0B0C0D becomes 0D
// 0C 0B 0A.
void le32(Bytes& to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Calls zlib directly, so the sums put into a patch do not depend on the engine being tested.
uint32_t zcrc(const Bytes& b) { return static_cast<uint32_t>(::crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// bytes stays empty when ok is 0, so a test must look at ok to tell a refusal from an empty
// output.
struct Result {
    int ok = 0;
    Bytes bytes;
};

// The three engines share this signature, so one wrapper serves them. The output buffer belongs to
// the caller and is released with std::free, hence an engine must allocate it with malloc or
// realloc. After a refusal the pointer is neither read nor freed.
Result apply(int (*engine)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*), const Bytes& source,
             const Bytes& patch) {
    uint8_t* out = nullptr;
    size_t size = 0;
    Result r;
    r.ok = engine(source.data(), source.size(), patch.data(), patch.size(), &out, &size);
    if (r.ok) {
        r.bytes.assign(out, out + size);
        std::free(out);
    }
    return r;
}

// IPS: a record of data, or a run when `run` is set (length then fill byte).
struct IpsRecord {
    uint32_t offset;
    Bytes data;
    bool run = false;
    uint16_t run_length = 0;
    uint8_t fill = 0;
};

// Serialises records in the order given, without sorting or merging. ips({{1, text("bc")}}) is
// "PATCH", 00 00 01, 00 02, "bc", "EOF". The wide form differs in its header, its end marker and
// its four-byte offsets; lengths stay two bytes.
Bytes ips(const std::vector<IpsRecord>& records, bool wide = false, bool end_marker = true) {
    Bytes p = text(wide ? "IPS32" : "PATCH");
    for (const IpsRecord& r : records) {
        be(p, r.offset, wide ? 4 : 3);
        if (r.run) {
            // A length of zero is what tells a reader that a run follows, so a data record must
            // hold at least one byte or it would be read as a run.
            be(p, 0, 2);
            be(p, r.run_length, 2);
            p.push_back(r.fill);
        } else {
            be(p, r.data.size(), 2);
            append(p, r.data);
        }
    }
    if (end_marker) append(p, text(wide ? "EEOF" : "EOF"));
    return p;
}

// BPS, written from the format's description independently of the reader.
void number(Bytes& o, uint64_t v) {
    for (;;) {
        // Seven bits go out per byte, lowest group first, and the high bit marks the last byte.
        // 127 is the single byte FF.
        const uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            o.push_back(0x80 | x);
            return;
        }
        o.push_back(x);
        // A further byte already implies at least one more group, so one is taken off and no value
        // has two spellings. For 128 the first byte is 00, v drops from 1 to 0, and the second
        // byte is 80; 300 becomes 2C 81.
        --v;
    }
}

// The sign sits in bit 0 and the magnitude above it: 14 becomes 28 and -3 becomes 7.
uint64_t relative(int64_t delta) { return (static_cast<uint64_t>(delta < 0 ? -delta : delta) << 1) | (delta < 0); }

// Each action starts with a number holding length minus one above a two-bit kind: 0 source read, 1
// target read, 2 source copy, 3 target copy. source_read(4) is 3 << 2 = 12, written as 8C. Lengths
// must be at least 1, since n - 1 would wrap for zero. The calls append to body in order, and
// patch() adds the header and footer around it.
struct Bps {
    Bytes body;
    void source_read(uint64_t n) { number(body, (n - 1) << 2); }
    void target_read(const Bytes& b) {
        number(body, ((b.size() - 1) << 2) | 1);
        append(body, b);
    }
    // The delta moves a source pointer that carries over from one source copy to the next; it is
    // not an absolute position.
    void source_copy(uint64_t n, int64_t delta) {
        number(body, ((n - 1) << 2) | 2);
        number(body, relative(delta));
    }
    // Works like source_copy, but on a separate pointer into the output written so far.
    void target_copy(uint64_t n, int64_t delta) {
        number(body, ((n - 1) << 2) | 3);
        number(body, relative(delta));
    }
    // declared_target is apart from target so that a test can lie about the size while the target
    // checksum still describes the real bytes.
    Bytes patch(const Bytes& source, const Bytes& target, uint64_t declared_target) const {
        Bytes p = text("BPS1");
        number(p, source.size());
        number(p, declared_target);
        // Three bytes of metadata are declared; "meta" loses its last letter below, leaving "met",
        // which a reader must step over to find the first action.
        number(p, 3);
        append(p, text("meta"));
        p.pop_back();
        append(p, body);
        le32(p, zcrc(source));
        le32(p, zcrc(target));
        // zcrc(p) is evaluated before le32 appends, so this sum covers all bytes before it, the
        // other two sums included. It has to come last.
        le32(p, zcrc(p));
        return p;
    }
    Bytes patch(const Bytes& source, const Bytes& target) const { return patch(source, target, target.size()); }
};

// Sixteen bytes, so 15 is the last valid position and offset 16 is the first that makes an output
// grow.
const Bytes kSource = text("ABCDEFGHIJKLMNOP");

// "xyxyxyGHIJCDEFxy": every action, and a target copy that overlaps its own output.
Bps every_action() {
    Bps b;
    b.target_read(text("xy"));
    b.target_copy(4, 0);   // from target position 0, reading what it writes
    b.source_read(4);      // the source at the output position, 6..9
    b.source_copy(4, 2);   // source position 2
    b.target_copy(2, 0);   // the target pointer goes on from 4
    return b;
}
const std::string kEveryActionTarget = "xyxyxyGHIJCDEFxy";

// The leading bytes alone decide, and case matters. "BPS1" by itself is recognised here although
// bps_apply refuses it as too short.
TEST(RomPatch, DetectsTheThreeHeaders) {
    struct Case {
        std::string bytes;
        int format;
    };
    const Case cases[] = {
        {"PATCH", 1}, {"IPS32x", 2}, {"BPS1", 3}, {"BPS1xyz", 3}, {"PATC", 0}, {"IPS3", 0},
        {"BPS", 0},   {"patch1", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        const Bytes b = text(c.bytes);
        EXPECT_EQ(ips_detect_format(b.data(), b.size()), c.format) << c.bytes;
    }
}

TEST(RomPatch, IpsRecordsReplaceGrowAndNeverShrink) {
    struct Case {
        const char* what;
        Bytes patch;
        std::string expected;
    };
    // Offset 18 on the 16-byte source gives 19 bytes, with zeros at 16 and 17. An empty run at 20
    // writes nothing, yet still extends the output to 20 bytes.
    const std::vector<Case> cases = {
        {"one record", ips({{1, text("bc")}}), "AbcDEFGHIJKLMNOP"},
        {"ends without EOF", ips({{0, text("a")}}, false, false), "aBCDEFGHIJKLMNOP"},
        {"inside does not shrink", ips({{2, text("z")}}), "ABzDEFGHIJKLMNOP"},
        {"past the end zero-fills", ips({{18, text("Q")}}), std::string("ABCDEFGHIJKLMNOP\0\0Q", 19)},
        {"run", ips({{4, {}, true, 3, '*'}}), "ABCD***HIJKLMNOP"},
        {"empty run grows to its offset", ips({{20, {}, true, 0, '*'}}), std::string("ABCDEFGHIJKLMNOP\0\0\0\0", 20)},
        {"IPS32", ips({{0x10, text("!")}}, true), "ABCDEFGHIJKLMNOP!"},
        {"records after EOF are not read", [] {
             // The bytes after the marker form a whole record that would put 'b' at offset 1; the
             // expected text keeps its 'B' there.
             Bytes p = ips({{0, text("a")}});
             be(p, 1, 3);
             be(p, 1, 2);
             p.push_back('b');
             return p;
         }(), "aBCDEFGHIJKLMNOP"},
    };
    for (const Case& c : cases) {
        // Kept to show that the engine patches a copy and leaves the source bytes alone.
        const Bytes before = kSource;
        const Result r = apply(ips_apply, kSource, c.patch);
        EXPECT_EQ(r.ok, 1) << c.what;
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.expected) << c.what;
        EXPECT_EQ(kSource, before);
    }
    const Result from_nothing = apply(ips_apply, {}, ips({{0, text("new")}}));
    EXPECT_EQ(from_nothing.ok, 1);
    EXPECT_EQ(from_nothing.bytes, text("new"));
}

TEST(RomPatch, IpsRefusesCutAndOversizedPatches) {
    // Built without the end marker so that removing a byte cuts the data itself: the record
    // promises four bytes and three are left.
    Bytes cut_data = ips({{0, text("abcd")}}, false, false);
    cut_data.pop_back();
    Bytes cut_length = text("PATCH");
    be(cut_length, 0, 3);
    cut_length.push_back(0);
    Bytes cut_run = text("PATCH");
    be(cut_run, 0, 3);
    be(cut_run, 0, 2);
    // The run has its length, but the patch ends where the fill byte belongs.
    be(cut_run, 5, 2);
    struct Case {
        const char* what;
        Bytes patch;
    };
    // A missing end marker is accepted after a whole record, but a header with no record is
    // refused. The run at the cap minus 1 with length 2 ends exactly one byte over the limit.
    const std::vector<Case> cases = {
        {"no header", text("PATCZ\0\0\0EOF")},
        {"header alone", text("PATCH")},
        {"header and part of an offset", text("PATCHEO")},
        {"data cut short", cut_data},
        {"length cut short", cut_length},
        {"run cut short", cut_run},
        {"IPS32 offset past the output cap", ips({{0x7FFFFFFF, text("x")}}, true)},
        {"run past the output cap", ips({{uint32_t(kRomPatchMaxOutput - 1), {}, true, 2, 'x'}}, true)},
        {"BPS to the IPS engine", text("BPS1........................")},
    };
    for (const Case& c : cases) EXPECT_EQ(apply(ips_apply, kSource, c.patch).ok, 0) << c.what;
    uint8_t* out = nullptr;
    size_t size = 0;
    // A valid patch, so a refusal below can only come from the null argument.
    const Bytes ok = ips({{0, text("a")}});
    EXPECT_EQ(ips_apply(nullptr, 4, ok.data(), ok.size(), &out, &size), 0) << "a sized source needs its bytes";
    EXPECT_EQ(ips_apply(kSource.data(), kSource.size(), ok.data(), ok.size(), nullptr, &size), 0);
}

TEST(RomPatch, BpsRunsEveryActionAndChecksItsSums) {
    const std::string expected = kEveryActionTarget;
    const Bytes target = text(expected);
    const Bytes patch = every_action().patch(kSource, target);
    const Result r = apply(rom_patch_apply, kSource, patch);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), expected);

    Bytes other_source = kSource;
    other_source[0] ^= 1;
    Bytes wrong_target = target;
    wrong_target[3] ^= 1;
    Bytes bad_patch_crc = patch;
    bad_patch_crc.back() ^= 1;
    // Left unchanged: its actions make 16 bytes, and the case table declares 17.
    Bps short_of_target = every_action();
    Bps past_target = every_action();
    past_target.target_read(text("!"));
    Bps leftover = every_action();
    // 80 is the number zero, a source read of one byte. It is a well-formed action, but the target
    // is already full.
    leftover.body.push_back(0x80);
    Bps source_copy_outside;
    // Positions 14 to 17 are wanted, and the source ends at 15.
    source_copy_outside.source_copy(4, 14);
    Bps target_copy_ahead;
    target_copy_ahead.target_read(text("x"));
    // One byte has been written, so position 1 is the output position itself and holds nothing to
    // copy yet.
    target_copy_ahead.target_copy(2, 1);
    Bps source_read_past;
    source_read_past.target_read(Bytes(14, 'x'));
    // The read starts at output position 14 and needs 14 to 16. The declared target of 17 has
    // room, which leaves the source's end as the limit being tested.
    source_read_past.source_read(3);
    Bytes long_number = text("BPS1");
    // 01 lacks the end bit, so the source size runs on past the ten groups that a 64-bit value can
    // need.
    for (int i = 0; i < 11; ++i) long_number.push_back(0x01);
    long_number.push_back(0x80);
    le32(long_number, zcrc(kSource));
    le32(long_number, 0);
    // The patch's own sum is correct, so it cannot be the cause of the refusal.
    le32(long_number, zcrc(long_number));
    struct Case {
        const char* what;
        Bytes source;
        Bytes patch;
    };
    const std::vector<Case> cases = {
        {"another source", other_source, patch},
        {"target checksum", kSource, every_action().patch(kSource, wrong_target)},
        {"patch checksum", kSource, bad_patch_crc},
        {"actions end before the target is full", kSource, short_of_target.patch(kSource, target, target.size() + 1)},
        {"an action past the target", kSource, past_target.patch(kSource, target)},
        {"bytes left before the footer", kSource, leftover.patch(kSource, target)},
        {"source copy outside the source", kSource, source_copy_outside.patch(kSource, text("MNOP"))},
        {"target copy at the output position", kSource, target_copy_ahead.patch(kSource, text("xxx"))},
        {"source read past the source", kSource, source_read_past.patch(kSource, Bytes(17, 'x'))},
        {"target over the cap", kSource, every_action().patch(kSource, target, kRomPatchMaxOutput + 1)},
        {"a number of eleven bytes", kSource, long_number},
        {"too short", kSource, text("BPS1")},
    };
    for (const Case& c : cases) EXPECT_EQ(apply(bps_apply, c.source, c.patch).ok, 0) << c.what;
}

// Damage must give a refusal or some output within the cap, never a fault (ASan and UBSan in CI).
TEST(RomPatch, RandomDamageNeverCrashes) {
    const std::vector<Bytes> seeds = {
        every_action().patch(kSource, text(kEveryActionTarget)),
        ips({{1, text("bc")}, {30, {}, true, 4, '*'}}),
        ips({{0x10, text("!")}, {2, text("qq")}}, true),
    };
    // A fixed seed makes mt19937 yield the same sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        Bytes patch = seeds[round % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % patch.size();
            switch (random() % 3) {
                case 0: patch[at] = static_cast<uint8_t>(random()); break;
                // Cuts the patch at a random place; at position 0 nothing is left.
                case 1: patch.erase(patch.begin() + static_cast<long>(at), patch.end()); break;
                default: patch.insert(patch.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (patch.empty()) patch.push_back('P');
        }
        const Result r = apply(rom_patch_apply, kSource, patch);
        if (r.ok) {
            ++accepted;
            EXPECT_LE(r.bytes.size(), kRomPatchMaxOutput);
        }
    }
    // Guards against a test that only sees refusals. The IPS seeds carry no checksum, so a changed
    // data or fill byte can still give a patch that applies.
    EXPECT_GT(accepted, 0);
}

}  // namespace
