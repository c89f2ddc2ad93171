// Differential check of the decoders against the GNU toolchain: random members of every
// encoding row, and an assembled corpus, go through arm-none-eabi-objdump, and both
// readings are compared in one notation (gnu_text.h).
//
// Forms left out, because objdump reads them by a later architecture or a
// different convention than this core:
// - ARM condition 15 (objdump: the unconditional extension space of ARMv5).
// - ARM coprocessor space (objdump prints CDP/LDC/MCR; this core has no coprocessor).
// - MRS/MSR with non-zero should-be-zero or should-be-one fields (objdump: banked-register
//   and hint forms of later cores), SWP and register-offset halfword transfers with
//   non-zero bits 8-11, MUL/MLA with bit 22 set (later cores' UMAAL/MLS space), and the
//   halfword-transfer forms with SH = 0, or with Rd = 15 (objdump: data processing, MSR),
//   halfword write-back to R15, and MOV/MVN with a non-zero Rn field.
// - Thumb 0xB100-0xBFFF outside ADD SP/PUSH/POP, and 0xE800-0xEFFF (objdump: CBZ, REV,
//   BKPT, hints, 32-bit Thumb-2 prefixes), the conditional-branch condition 14 (objdump:
//   UDF), BX with bit 7 or bits 0-2 set (objdump: BLX, BXNS) and a lone half of a BL pair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"
#include "encoding_gen.h"
#include "gnu_text.h"
#include "support/files/paths.h"

namespace {

constexpr uint32_t kBase = 0x08000000;

bool on_path(const char* tool) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A private folder for the corpus files, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kv-armv4t-XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~TempDir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool run(const std::string& command, std::string* out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
    return pclose(pipe) == 0;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ObjdumpLine {
    std::string hex;
    std::string text;
};

// " 8000000:\te3a00001 \tmov\tr0, #1" -> {address: {"e3a00001", "mov\tr0, #1"}}.
std::map<uint32_t, ObjdumpLine> parse_objdump(const std::string& listing) {
    std::map<uint32_t, ObjdumpLine> lines;
    std::stringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        char* end = nullptr;
        const unsigned long addr = std::strtoul(line.c_str(), &end, 16);
        if (end != line.c_str() + colon) continue;
        const size_t hex_end = line.find('\t', colon + 2);
        ObjdumpLine out;
        out.hex = line.substr(colon + 2, hex_end == std::string::npos ? std::string::npos : hex_end - colon - 2);
        if (hex_end != std::string::npos) out.text = line.substr(hex_end + 1);
        lines[static_cast<uint32_t>(addr)] = out;
    }
    return lines;
}

// "f7ff ffd7 " is a 32-bit Thumb line, "2001      " a 16-bit one.
bool two_halves(const std::string& hex) {
    const size_t last = hex.find_last_not_of(' ');
    return last != std::string::npos && hex.find(' ') < last;
}

// Collects differing rows and prints the first few like a diff.
class Mismatches {
public:
    void check(uint32_t addr, const std::string& bits, const std::string& ours, const std::string& theirs,
               const std::string& raw_text, const armv4t::Instr& in) {
        ++compared_;
        if (ours == theirs) return;
        if (++count_ <= 40) {
            report_ += "* " + to_hex(addr) + " " + bits + "\n    ours:    " + ours + "\n    objdump: " + theirs +
                       "   [" + raw_text + "]\n    format_ir: " + armv4t::format_ir(in) + "\n";
        }
    }
    int count() const { return count_; }
    int compared() const { return compared_; }
    const std::string& report() const { return report_; }

private:
    static std::string to_hex(uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", v);
        return buf;
    }
    int count_ = 0;
    int compared_ = 0;
    std::string report_;
};

class DecodeOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("arm-none-eabi-objdump") || !on_path("arm-none-eabi-as")) {
            GTEST_SKIP() << "arm-none-eabi binutils not on PATH";
        }
        ASSERT_FALSE(dir_.path().empty()) << "mkdtemp failed";
    }

    // The folder name comes from mkdtemp on a fixed template; the check keeps the commands
    // free of anything a shell would read.
    std::string file(const char* name) const {
        const std::string p = dir_.path() + "/" + name;
        for (char c : p) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.')) {
                ADD_FAILURE() << "unexpected temp path";
                return "/nonexistent";
            }
        }
        return p;
    }

    std::map<uint32_t, ObjdumpLine> disassemble_binary(const std::string& path, bool thumb) {
        const std::string cmd = std::string("arm-none-eabi-objdump -D -b binary -marmv4t -M reg-names-raw") +
                                (thumb ? ",force-thumb" : "") + " --adjust-vma=0x8000000 " + path + " 2>&1";
        std::string out;
        EXPECT_TRUE(run(cmd, &out)) << out;
        return parse_objdump(out);
    }

    TempDir dir_;
};

// Field values that depend on other fields of the word.
uint32_t objdump_pins(const std::string& row, uint32_t w) {
    const uint32_t opcode = (w >> 21) & 15;
    if (row == "data_processing" && (opcode == 13 || opcode == 15)) w &= ~0x000F0000u;  // MOV/MVN Rn
    if (row == "halfword_transfer") {
        if (((w >> 16) & 15) == 15) w &= ~0x00200000u;  // no write-back to PC
        if (((w >> 12) & 15) == 15) w &= ~0x00001000u;  // Rd 15 reads as MSR to objdump
    }
    return w;
}

// Pins the fields objdump insists on for the rows that need it (see the list at the top).
bool oracle_arm_word(size_t row, std::mt19937& rng, uint32_t* word) {
    const std::string name = armv4t::kArmEncodings[row].name;
    uint32_t mask = 0xF0000000u;
    uint32_t bits = static_cast<uint32_t>(rng() % 15) << 28;
    if (name == "psr_transfer") {
        static const uint32_t forms[3][2] = {
            {0x022F0FFFu, 0x000F0000u},  // MRS
            {0x0220FFF0u, 0x0020F000u},  // MSR register
            {0x0220F000u, 0x0220F000u},  // MSR immediate
        };
        const auto& f = forms[rng() % 3];
        mask |= f[0];
        bits |= f[1];
    } else if (name == "multiply") {
        mask |= 0x00400000u;
    } else if (name == "swap") {
        mask |= 0x00000F00u;
    } else if (name == "halfword_transfer") {
        static const uint32_t sh_values[3] = {0x20, 0x40, 0x60};  // SH 0 is SWP/multiply space to objdump
        mask |= 0x00000060u;
        bits |= sh_values[rng() % 3];
        if (rng() & 1) mask |= 0x00400F00u;  // register offset, bits 8-11 clear
        else {
            mask |= 0x00400000u;
            bits |= 0x00400000u;
        }
    }
    for (int tries = 0; tries < 100; ++tries) {
        uint32_t w = 0;
        if (!kvtest::random_arm_word(row, rng, &w, mask, bits)) return false;
        w = objdump_pins(name, w);
        if (kvtest::arm_row_of(w) == row) {
            *word = w;
            return true;
        }
    }
    return false;
}

TEST_F(DecodeOracle, RandomArmWords) {
    std::mt19937 rng(2024);
    std::vector<uint32_t> words;
    for (size_t row = 0; row < sizeof(armv4t::kArmEncodings) / sizeof(armv4t::kArmEncodings[0]); ++row) {
        if (std::strcmp(armv4t::kArmEncodings[row].name, "coprocessor") == 0) continue;
        for (int n = 0; n < 200; ++n) {
            uint32_t w = 0;
            ASSERT_TRUE(oracle_arm_word(row, rng, &w)) << armv4t::kArmEncodings[row].name;
            words.push_back(w);
        }
    }
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    const std::string bin = file("arm.bin");
    write_file(bin, bytes);
    const auto lines = disassemble_binary(bin, false);
    Mismatches diff;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t addr = kBase + static_cast<uint32_t>(4 * i);
        const auto it = lines.find(addr);
        ASSERT_NE(it, lines.end()) << "no objdump line at " << std::hex << addr;
        const armv4t::Instr in = armv4t::ArmDecoder::decode(words[i], addr);
        diff.check(addr, it->second.hex, kvtest::gnu_text(in), kvtest::normalise_objdump(it->second.text, false),
                   it->second.text, in);
    }
    EXPECT_EQ(diff.compared(), static_cast<int>(words.size()));
    EXPECT_EQ(diff.count(), 0) << diff.report();
}

struct ThumbUnit {
    uint16_t first;
    uint16_t second;  // bl.lo of a pair, else 0
};

bool oracle_thumb_unit(size_t row, std::mt19937& rng, ThumbUnit* unit) {
    const std::string name = armv4t::kThumbEncodings[row].name;
    uint16_t mask = 0;
    uint16_t bits = 0;
    if (name == "fmt5_hi_reg") {
        if (!kvtest::random_thumb_half(row, rng, &unit->first)) return false;
        // BX with bit 7 or bits 0-2 set is BLX or BXNS to objdump.
        if ((unit->first & 0x0300) == 0x0300) unit->first &= 0xFF78;
        unit->second = 0;
        return true;
    }
    if (name == "fmt16_cond_branch") {
        mask = 0x0F00;
        bits = static_cast<uint16_t>((rng() % 14) << 8);
    } else if (name == "fmt19_long_branch") {
        unit->first = static_cast<uint16_t>(0xF000 | (rng() & 0x7FF));
        unit->second = static_cast<uint16_t>(0xF800 | (rng() & 0x7FF));
        return true;
    }
    unit->second = 0;
    return kvtest::random_thumb_half(row, rng, &unit->first, mask, bits);
}

void push_half(std::vector<uint8_t>& bytes, uint16_t h) {
    bytes.push_back(static_cast<uint8_t>(h));
    bytes.push_back(static_cast<uint8_t>(h >> 8));
}

bool thumb_row_skipped(const char* name) {
    return std::strcmp(name, "undefined_misc") == 0 || std::strcmp(name, "undefined_blx_suffix") == 0;
}

TEST_F(DecodeOracle, RandomThumbHalfwords) {
    std::mt19937 rng(99);
    std::vector<ThumbUnit> units;
    for (size_t row = 0; row < sizeof(armv4t::kThumbEncodings) / sizeof(armv4t::kThumbEncodings[0]); ++row) {
        if (thumb_row_skipped(armv4t::kThumbEncodings[row].name)) continue;
        for (int n = 0; n < 150; ++n) {
            ThumbUnit u{};
            ASSERT_TRUE(oracle_thumb_unit(row, rng, &u)) << armv4t::kThumbEncodings[row].name;
            units.push_back(u);
        }
    }
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> addrs;
    for (const ThumbUnit& u : units) {
        addrs.push_back(kBase + static_cast<uint32_t>(bytes.size()));
        push_half(bytes, u.first);
        if (u.second) push_half(bytes, u.second);
    }
    const std::string bin = file("thumb.bin");
    write_file(bin, bytes);
    const auto lines = disassemble_binary(bin, true);
    Mismatches diff;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t addr = addrs[i];
        const auto it = lines.find(addr);
        ASSERT_NE(it, lines.end()) << "no objdump line at " << std::hex << addr;
        const armv4t::Instr in = armv4t::ThumbDecoder::decode(units[i].first, addr);
        std::string ours = kvtest::gnu_text(in);
        if (units[i].second) {
            const armv4t::Instr lo = armv4t::ThumbDecoder::decode(units[i].second, addr + 2);
            char buf[32];
            std::snprintf(buf, sizeof buf, "bl 0x%x", in.target + lo.imm);
            ours = buf;
        }
        diff.check(addr, it->second.hex, ours, kvtest::normalise_objdump(it->second.text, true), it->second.text,
                   in);
    }
    EXPECT_EQ(diff.compared(), static_cast<int>(units.size()));
    EXPECT_EQ(diff.count(), 0) << diff.report();
}

// Hand-written code in the assembler's own syntax: the encodings a compiler or a person
// produces, including the awkward edge cases, read back by objdump and by the decoders.
const char* const kArmCorpus =
    ".syntax unified\n"
    ".arm\n"
    "1:\n"
    "mov r0, #1\n"
    "movne pc, lr\n"
    "mov r0, r1, rrx\n"
    "mov r0, r1, asr r2\n"
    "movs r0, r1, lsr #32\n"
    "adds r0, r1, r2, lsl #3\n"
    "rsbs r0, r1, #0\n"
    "mvn r0, #0xff000000\n"
    "cmp r5, #0\n"
    "teq r1, r2, lsr #32\n"
    "add pc, pc, r1\n"
    "andeq r1, r2, #0x3fc\n"
    "orrs r3, r4, r5, ror r6\n"
    "bic r7, r8, #0x80000001\n"
    "adc r9, r10, r11\n"
    "sbcs r12, r13, r14, asr #1\n"
    "rsc r0, r0, r0\n"
    "eor r1, r2, r3\n"
    "cmn r0, #1\n"
    "tst r0, #0x100\n"
    "ldr r0, [r1, #-4]!\n"
    "ldr r0, [r1], r2\n"
    "ldr r0, [r1]\n"
    "ldr pc, [pc, #4]\n"
    "ldrb r3, [r4, -r5, ror #7]!\n"
    "strb r2, [r1], #1\n"
    "str r0, [r1, r2, lsl #2]\n"
    "ldrt r0, [r1], #4\n"
    "ldrh r0, [r1, #2]\n"
    "strh r0, [r1], -r2\n"
    "ldrsb r0, [r1, #-255]\n"
    "ldrsh r0, [r1, r2]!\n"
    "stmdb sp!, {r4, lr}\n"
    "ldmia sp!, {r4, pc}\n"
    "ldmib r0, {r1-r3}^\n"
    "stmda r1!, {r0, r2}\n"
    "ldm r0, {r0-r15}\n"
    "swp r0, r1, [r2]\n"
    "swpb r0, r1, [r2]\n"
    "mul r0, r1, r2\n"
    "mlas r3, r1, r2, r4\n"
    "umull r4, r5, r2, r3\n"
    "umlal r4, r5, r2, r3\n"
    "smull r4, r5, r2, r3\n"
    "smlals r4, r5, r2, r3\n"
    "mrs r0, cpsr\n"
    "mrs r1, spsr\n"
    "msr cpsr_fc, r0\n"
    "msr cpsr_f, #0xf0000000\n"
    "msr spsr_fsxc, r3\n"
    "bx lr\n"
    "bx r0\n"
    "bxeq r3\n"
    "b 1b\n"
    "bl 2f\n"
    "blgt 1b\n"
    "swi 0x123456\n"
    "svcne 0\n"
    "2:\n";

const char* const kThumbCorpus =
    ".syntax unified\n"
    ".thumb\n"
    "1:\n"
    "movs r0, #1\n"
    "lsls r0, r1, #0\n"
    "lsrs r0, r1, #32\n"
    "asrs r0, r1, #32\n"
    "adds r0, r1, r2\n"
    "subs r0, r1, #1\n"
    "cmp r1, #255\n"
    "adds r2, #1\n"
    "subs r3, #1\n"
    "ands r0, r1\n"
    "lsls r2, r3\n"
    "negs r2, r3\n"
    "muls r2, r3, r2\n"
    "mvns r0, r1\n"
    "tst r0, r1\n"
    "add pc, r0\n"
    "cmp r8, lr\n"
    "mov r0, r8\n"
    "mov r8, r8\n"
    "bx lr\n"
    "bx pc\n"
    "ldr r0, [pc, #4]\n"
    "ldr r0, [r1, r2]\n"
    "ldrsh r0, [r1, r2]\n"
    "ldrb r0, [r1, #31]\n"
    "strh r0, [r1, #62]\n"
    "ldr r5, [sp, #1020]\n"
    "add r0, pc, #4\n"
    "add r0, sp, #1020\n"
    "sub sp, #4\n"
    "add sp, #508\n"
    "push {r0, lr}\n"
    "pop {r0, pc}\n"
    "ldmia r1!, {r0, r2}\n"
    "ldmia r1, {r1, r2}\n"
    "stmia r0!, {r1, r2}\n"
    "beq 1b\n"
    "bne 2f\n"
    "b 1b\n"
    "bl 1b\n"
    "bl 2f\n"
    "swi 5\n"
    "swi 255\n"
    "2:\n";

TEST_F(DecodeOracle, AssembledCorpus) {
    if (!on_path("arm-none-eabi-objcopy")) GTEST_SKIP() << "arm-none-eabi-objcopy not on PATH";
    struct Set {
        const char* stem;
        const char* source;
        bool thumb;
        size_t lines;
    };
    const Set sets[] = {{"arm", kArmCorpus, false, 58}, {"thumb", kThumbCorpus, true, 43}};
    for (const Set& set : sets) {
        const std::string stem = std::string("corpus_") + set.stem;
        const std::string src = file((stem + ".s").c_str());
        const std::string obj = file((stem + ".o").c_str());
        const std::string bin = file((stem + ".bin").c_str());
        std::ofstream(src) << set.source;
        std::string out;
        ASSERT_TRUE(run("arm-none-eabi-as -mcpu=arm7tdmi -o " + obj + " " + src + " 2>&1", &out)) << out;
        ASSERT_TRUE(run("arm-none-eabi-objcopy -O binary " + obj + " " + bin + " 2>&1", &out)) << out;
        const std::vector<uint8_t> bytes = kvtest::read_bytes(bin);
        const auto lines = disassemble_binary(bin, set.thumb);
        Mismatches diff;
        for (const auto& [addr, line] : lines) {
            ASSERT_GE(addr, kBase);
            const uint32_t offset = addr - kBase;
            ASSERT_LE(offset + (set.thumb ? 2u : 4u), bytes.size());
            std::string ours;
            armv4t::Instr in;
            if (set.thumb) {
                const auto half_at = [&](uint32_t o) {
                    return static_cast<uint16_t>(bytes[o] | (bytes[o + 1] << 8));
                };
                in = armv4t::ThumbDecoder::decode(half_at(offset), addr);
                ours = kvtest::gnu_text(in);
                if (two_halves(line.hex)) {
                    ASSERT_LE(offset + 4u, bytes.size());
                    const armv4t::Instr lo = armv4t::ThumbDecoder::decode(half_at(offset + 2), addr + 2);
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "bl 0x%x", in.target + lo.imm);
                    ours = buf;
                }
            } else {
                const uint32_t w = bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                                   (static_cast<uint32_t>(bytes[offset + 3]) << 24);
                in = armv4t::ArmDecoder::decode(w, addr);
                ours = kvtest::gnu_text(in);
            }
            diff.check(addr, line.hex, ours, kvtest::normalise_objdump(line.text, set.thumb), line.text, in);
        }
        EXPECT_EQ(static_cast<size_t>(diff.compared()), set.lines) << set.stem;
        EXPECT_EQ(diff.count(), 0) << set.stem << "\n" << diff.report();
    }
}

}  // namespace
