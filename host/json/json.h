#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small reader for one JSON document of untrusted text (a debug request line, a file).
namespace kelvarune::json {

enum class Kind : int32_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

// Owns its whole tree; copies are deep.
struct Value {
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> elements;
    std::map<std::string, Value> members;  // byte-wise key order, each key once

    // Member accessors; a value that is not an object has no members.
    const Value* get(const char* name) const;
    double num(const char* name, double fallback) const;
    std::string str(const char* name, const std::string& fallback) const;
    // A number truncated toward zero (saturated to the i64 range), or a string read as an
    // integer literal of automatic base when at least one character converts.
    int64_t integer(const char* name, int64_t fallback) const;
};

// Documents above this size are refused before parsing.
inline constexpr size_t kMaxDocumentBytes = 1u << 20;
// Values may nest this many levels below the top-level value.
inline constexpr int kMaxDepth = 64;

namespace detail {

struct Parser {
    size_t length = 0;
    const char* text = nullptr;  // not owned, not NUL-terminated
    size_t pos = 0;
    std::string error;

    bool value(Value& out, int depth);
    bool object(Value& out, int depth);
    bool array(Value& out, int depth);
    bool string(std::string& out);
    bool number(Value& out);
    void fail(const char* message);

    void skip_blanks();
    bool at_end() const { return pos >= length; }
    bool literal(Value& out);
    bool unicode_escape(std::string& out);
    bool hex4(uint32_t& out);
    bool raw_utf8(std::string& out);
};

}  // namespace detail

// One whole document: a value, then nothing but blanks. False with "<what> at offset <n>".
bool parse(std::string_view text, Value& out, std::string& error);

// {"ok":false,"error":"<message>"} with the message escaped, no blanks.
std::string error_reply(std::string_view message);

}  // namespace kelvarune::json
