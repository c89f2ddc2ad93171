/*
 * Turns the [[extra_func]], [[jump_table]] and [[code_copy]] entries of a TOML text into checked
 * records, line by line. A Reader gathers the raw key texts of the open entry; only when the next
 * line starting with '[' or the end of the text closes it are the values parsed, checked and
 * appended to the lists. The first fault stops the reading and leaves a message with path and
 * line. The caller's lists are replaced only after the last entry has passed.
 */
#include "tools/kelvarune/config_lists.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>

#include "base/regular_file.h"
#include "base/text_parse.h"

namespace kvtool {
namespace {

using kelvarune::CpuMode;

enum class ListKind : uint8_t { None, ExtraFunction, JumpTable, CodeCopy };

struct ListSection {
    std::string_view name;
    ListKind kind;
    const char* keys;  // the keys it takes, each followed by a space
};

// A key absent from its section's list is an error when read, so a new key must be added here as
// well as to the method that builds the record. The space after the last key is needed by
// takes_key.
constexpr ListSection kSections[] = {
    {"extra_func", ListKind::ExtraFunction, "addr mode note "},
    {"jump_table", ListKind::JumpTable, "addr stride count format entries_mode note "},
    {"code_copy", ListKind::CodeCopy, "dest source length mode note "},
};

constexpr uint32_t kMaxTableEntries = 1000;

struct WorkRam {
    uint32_t start;
    uint32_t size;
};
constexpr WorkRam kWorkRams[] = {{0x02000000, 0x40000}, {0x03000000, 0x8000}};

// The text right of the '=', still with its quotes, and its line, so that a later complaint can
// point there.
struct Value {
    std::string text;
    int line = 0;
};

// One [[...]] entry as read: its keys with their raw values.
struct Entry {
    // Null while no listed entry is open, and key lines are then skipped. Otherwise it points into
    // kSections.
    const ListSection* section = nullptr;
    int line = 0;
    std::map<std::string, Value> values;
};

class Reader {
public:
    Reader(const std::string& path, TranslationLists* out) : path_(path), out_(out) {}

    // Takes the lines in file order. finish() must follow once after the last one, since no later
    // header closes the final entry.
    bool line(std::string_view raw, int number);
    bool finish() { return close_entry(); }
    const std::string& error() const { return error_; }

private:
    bool fail(int line, const std::string& text);
    bool header(const std::string& text, int number);
    bool key_line(const std::string& text, int number);
    bool close_entry();
    bool number(const char* key, uint32_t* out, bool required);
    bool word(const char* key, std::string* out, const char* fallback);
    bool mode(const char* key, CpuMode* out);
    bool aligned(const char* key, uint32_t address, CpuMode mode);
    bool extra_function();
    bool jump_table();
    bool code_copy();

    std::string path_;
    TranslationLists* out_;
    Entry entry_;
    std::string error_;
};

// The spaces put around both strings keep a part of a key from matching: "add" is looked up as "
// add ", which " addr mode note " does not contain. A line such as "= 5" has an empty key, which
// becomes two spaces and fails too.
bool takes_key(const ListSection& s, const std::string& key) {
    return (" " + std::string(s.keys)).find(" " + key + " ") != std::string::npos;
}

bool Reader::fail(int line, const std::string& text) {
    error_ = path_ + ":" + std::to_string(line) + ": " + text;
    return false;
}

bool Reader::line(std::string_view raw, int number) {
    const std::string text = kelvarune::trim(kelvarune::strip_comment(raw));
    if (text.empty()) return true;
    if (text.front() == '[') return header(text, number);
    return entry_.section ? key_line(text, number) : true;
}

bool Reader::header(const std::string& text, int number) {
    // The previous entry must be built before entry_ is overwritten, or it would be lost. A plain
    // [section] closes it too.
    if (!close_entry()) return false;
    entry_ = Entry{};
    // Four characters are the least that hold both bracket pairs, and the test keeps size() - 4
    // below from wrapping. A plain [rom] returns here with no entry open.
    if (text.size() < 4 || text.compare(0, 2, "[[") != 0 || text.compare(text.size() - 2, 2, "]]") != 0) return true;
    const std::string name = kelvarune::trim(std::string_view(text).substr(2, text.size() - 4));
    for (const ListSection& s : kSections) {
        if (s.name == name) entry_ = Entry{&s, number, {}};
    }
    return true;
}

bool Reader::key_line(const std::string& text, int number) {
    const std::string where = "[[" + std::string(entry_.section->name) + "]] ";
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return fail(number, where + "line has no '=': " + text);
    const std::string key = kelvarune::trim(std::string_view(text).substr(0, equals));
    const std::string value = kelvarune::trim(std::string_view(text).substr(equals + 1));
    if (!takes_key(*entry_.section, key)) return fail(number, where + "has no key \"" + key + "\"");
    if (!entry_.values.emplace(key, Value{value, number}).second) return fail(number, where + "gives \"" + key + "\" twice");
    return true;
}

// Leaves *out untouched when an optional key is absent, which is how the default stride of 4
// survives.
bool Reader::number(const char* key, uint32_t* out, bool required) {
    const std::string where = "[[" + std::string(entry_.section->name) + "]] ";
    const auto it = entry_.values.find(key);
    if (it == entry_.values.end()) return required ? fail(entry_.line, where + "needs " + key) : true;
    const std::string& text = it->second.text;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads 0x10 as 16 and 010 as octal 8. Empty text and a leading minus bypass strtoull,
    // which would wrap -1 to a huge value; end then stays null and the test below rejects them.
    const unsigned long long v = text.empty() || text[0] == '-' ? 0 : std::strtoull(text.c_str(), &end, 0);
    // The number must use up the whole text, so 12k fails. ERANGE catches values beyond 64 bits,
    // the last comparison those beyond 32, such as 0x100000000.
    if (!end || end != text.c_str() + text.size() || errno == ERANGE || v > 0xFFFFFFFFull)
        return fail(it->second.line, where + key + " is not a 32-bit number: " + text);
    *out = static_cast<uint32_t>(v);
    return true;
}

bool Reader::word(const char* key, std::string* out, const char* fallback) {
    const std::string where = "[[" + std::string(entry_.section->name) + "]] ";
    const auto it = entry_.values.find(key);
    if (it == entry_.values.end()) {
        if (!fallback) return fail(entry_.line, where + "needs " + key);
        *out = fallback;
        return true;
    }
    const std::string& text = it->second.text;
    // The length test stops a lone quote from counting as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return fail(it->second.line, where + key + " must be a quoted word: " + text);
    *out = text.substr(1, text.size() - 2);
    return true;
}

bool Reader::mode(const char* key, CpuMode* out) {
    std::string text;
    if (!word(key, &text, nullptr)) return false;
    if (text == "arm" || text == "thumb") {
        *out = text == "thumb" ? CpuMode::Thumb : CpuMode::Arm;
        return true;
    }
    return fail(entry_.values.at(key).line, "[[" + std::string(entry_.section->name) + "]] " + key +
                                                " must be \"arm\" or \"thumb\", not \"" + text + "\"");
}

// Call it only after number() has found the key, because the error path looks up its line with
// at().
bool Reader::aligned(const char* key, uint32_t address, CpuMode m) {
    const uint32_t width = kelvarune::instruction_width(m);
    if (address % width == 0) return true;
    char buf[96];
    std::snprintf(buf, sizeof buf, " 0x%08X is not %u-byte aligned for %s code", address, width,
                  m == CpuMode::Thumb ? "Thumb" : "ARM");
    return fail(entry_.values.at(key).line, "[[" + std::string(entry_.section->name) + "]] " + key + buf);
}

bool Reader::extra_function() {
    ExtraFunction f;
    // The order counts: aligned() needs both the address and the mode, and || stops at the first
    // failure, so that message is the one kept.
    if (!number("addr", &f.address, true) || !mode("mode", &f.mode) || !aligned("addr", f.address, f.mode)) return false;
    out_->extra_functions.push_back(f);
    return true;
}

// A malformed number or unquoted word is reported at the line of its key, a value out of range at
// the header line of the entry.
bool Reader::jump_table() {
    ListedJumpTable t;
    std::string format;
    std::string entries;
    if (!number("addr", &t.address, true) || !number("stride", &t.stride, false) || !number("count", &t.count, true) ||
        !word("format", &format, "abs32") || !word("entries_mode", &entries, "auto"))
        return false;
    const int line = entry_.line;
    if (t.address % 4 != 0) return fail(line, "[[jump_table]] addr must be a multiple of 4");
    if (t.stride < 4 || t.stride % 4 != 0) return fail(line, "[[jump_table]] stride must be a multiple of 4");
    // A count of 0 must not get through, since the span of the table is later computed from count
    // - 1 in unsigned arithmetic.
    if (t.count < 1 || t.count > kMaxTableEntries)
        return fail(line, "[[jump_table]] count must be 1 to " + std::to_string(kMaxTableEntries));
    if (format != "abs32") return fail(line, "[[jump_table]] format \"" + format + "\" is not known (only \"abs32\")");
    if (entries == "auto" || entries == "arm" || entries == "thumb") {
        t.entries = entries == "auto" ? EntriesMode::Auto : entries == "arm" ? EntriesMode::Arm : EntriesMode::Thumb;
    } else {
        return fail(line, "[[jump_table]] entries_mode must be \"auto\", \"arm\" or \"thumb\", not \"" + entries + "\"");
    }
    out_->jump_tables.push_back(t);
    return true;
}

// Works with the offset into one RAM, so dest + length, which could overflow, is never formed. For
// dest 0x03007FF0 the offset is 0x7FF0 and 0x10 bytes remain: a length of 0x10 fits, 0x11 does
// not.
bool in_one_work_ram(uint32_t dest, uint32_t length) {
    for (const WorkRam& r : kWorkRams) {
        if (dest >= r.start && dest - r.start < r.size && length <= r.size - (dest - r.start)) return true;
    }
    return false;
}

bool Reader::code_copy() {
    ListedCodeCopy c;
    if (!number("dest", &c.dest, true) || !number("source", &c.source, true) || !number("length", &c.length, true) ||
        !mode("mode", &c.mode) || !aligned("dest", c.dest, c.mode) || !aligned("source", c.source, c.mode))
        return false;
    // in_one_work_ram would accept a length of 0, so it is refused first.
    if (c.length == 0) return fail(entry_.line, "[[code_copy]] length must not be 0");
    if (!in_one_work_ram(c.dest, c.length))
        return fail(entry_.line, "[[code_copy]] dest and length must lie inside EWRAM or IWRAM");
    out_->code_copies.push_back(c);
    return true;
}

bool Reader::close_entry() {
    if (!entry_.section) return true;
    switch (entry_.section->kind) {
    case ListKind::ExtraFunction: return extra_function();
    case ListKind::JumpTable: return jump_table();
    case ListKind::CodeCopy: return code_copy();
    case ListKind::None: break;
    }
    return true;
}

}  // namespace

// On failure *out keeps its former content; error may be null.
bool read_translation_lists(const std::string& path, TranslationLists* out, std::string* error) {
    std::string whole;
    const kelvarune::ReadResult read = kelvarune::read_regular_text(path, whole);
    if (read != kelvarune::ReadResult::kOk) {
        if (error) {
            *error = read == kelvarune::ReadResult::kNotRegular ? kelvarune::not_regular_message(path)
                                                                 : "cannot read " + path;
        }
        return false;
    }
    std::istringstream in(whole);
    TranslationLists lists;
    Reader reader(path, &lists);
    std::string text;
    int number = 0;
    bool ok = true;
    while (ok && std::getline(in, text)) ok = reader.line(text, ++number);
    if (ok) ok = reader.finish();
    if (!ok) {
        if (error) *error = reader.error();
        return false;
    }
    *out = std::move(lists);
    return true;
}

}  // namespace kvtool
