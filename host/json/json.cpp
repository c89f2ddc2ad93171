/*
 * Parses JSON text into a tree of Values, reads typed members with fallbacks and builds an error
 * reply. parse() starts Parser::value, which picks a reader from the first byte; array and object
 * call value again for their contents. All readers advance the shared position pos. A reader that
 * cannot go on records a message through fail() and returns false, and its callers return at once.
 */
#include "host/json/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvarune::json {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Wider than a number's real syntax: it only finds where the run ends, and strtod in number()
// decides whether the run is valid.
bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Well-formed UTF-8 lead bytes with the allowed range of the byte after them (no overlong
// forms, no surrogates, nothing above U+10FFFF).
struct Utf8Lead {
    // The range applies to the second byte only; later bytes must be 0x80 to 0xBF.
    uint8_t lead_lo, lead_hi, length, next_lo, next_hi;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// Stray continuation bytes, 0xC0, 0xC1 and 0xF5 upwards match no row and give null.
const Utf8Lead* utf8_lead(uint8_t c) {
    for (const Utf8Lead& row : kUtf8Leads)
        if (c >= row.lead_lo && c <= row.lead_hi) return &row;
    return nullptr;
}

// Splits the code point into groups of six bits behind a length-marking lead byte. U+20AC takes
// the three-byte branch: 0xE2, 0x82, 0xAC.
void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Zero means no such escape. The letter u is not listed because string() handles it first.
char simple_escape(char letter) {
    switch (letter) {
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
    }
}

struct Literal {
    const char* word;
    Kind kind;
    bool boolean;
};
// The first letters differ, so literal() can give up as soon as a word with the right first letter
// fails to match.
constexpr Literal kLiterals[] = {{"true", Kind::boolean, true}, {"false", Kind::boolean, false}, {"null", Kind::null, false}};

}  // namespace

// The pointer refers into this Value's members and is good only while that member exists. Null
// covers both a missing name and a Value that is no object.
const Value* Value::get(const char* name) const {
    if (kind != Kind::object || !name) return nullptr;
    const auto it = members.find(name);
    return it == members.end() ? nullptr : &it->second;
}

// A member of another kind counts as missing: the text "5" gives the fallback, unlike in
// integer().
double Value::num(const char* name, double fallback) const {
    const Value* v = get(name);
    return v && v->kind == Kind::number ? v->number : fallback;
}

std::string Value::str(const char* name, const std::string& fallback) const {
    const Value* v = get(name);
    return v && v->kind == Kind::string ? v->text : fallback;
}

int64_t Value::integer(const char* name, int64_t fallback) const {
    const Value* v = get(name);
    if (!v) return fallback;
    if (v->kind == Kind::number) {
        // Casting a double outside the i64 range is undefined; 1e999 reads as infinity.
        if (std::isnan(v->number)) return fallback;
        // As a double this constant rounds up to 2^63, one above INT64_MAX, so equality must be
        // caught here too and not reach the cast.
        if (v->number >= 9223372036854775807.0) return INT64_MAX;
        if (v->number <= -9223372036854775808.0) return INT64_MIN;
        // The cast cuts towards zero: -2.7 gives -2.
        return static_cast<int64_t>(v->number);
    }
    if (v->kind == Kind::string) {
        const char* begin = v->text.c_str();
        char* end = nullptr;
        // Base 0 reads "0x10" as 16 and "010" as 8. Text after the digits is ignored, and values
        // out of range stop at the type's limits.
        const long long parsed = std::strtoll(begin, &end, 0);
        return end == begin ? fallback : static_cast<int64_t>(parsed);
    }
    return fallback;
}

namespace detail {

void Parser::fail(const char* message) {
    // The first message wins, as it belongs to the innermost reader and the position where parsing
    // stopped.
    if (!error.empty()) return;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at offset %zu", message, pos);
    error = buf;
}

void Parser::skip_blanks() {
    while (pos < length && is_blank(text[pos])) ++pos;
}

// Expects a fresh out, because strings and arrays append to what it already holds. On failure it
// may be left partly filled.
bool Parser::value(Value& out, int depth) {
    // Each nested array or object adds stack frames, so this limit bounds the recursion.
    if (depth > kMaxDepth) {
        fail("nesting too deep");
        return false;
    }
    skip_blanks();
    if (at_end()) {
        fail("unexpected end");
        return false;
    }
    switch (text[pos]) {
    case '"': out.kind = Kind::string; return string(out.text);
    case '[': return array(out, depth);
    case '{': return object(out, depth);
    case 't':
    case 'f':
    case 'n': return literal(out);
    // Any other byte goes to number(), which reports "expected value" if no number starts there.
    default: return number(out);
    }
}

bool Parser::literal(Value& out) {
    for (const Literal& lit : kLiterals) {
        const size_t n = std::strlen(lit.word);
        if (text[pos] != lit.word[0]) continue;
        // The length is compared before memcmp, so a cut-off word at the end of the text is not
        // read past. What follows the word is left to the caller: "truex" fails there.
        if (length - pos < n || std::memcmp(text + pos, lit.word, n) != 0) break;
        out.kind = lit.kind;
        out.boolean = lit.boolean;
        pos += n;
        return true;
    }
    fail("bad literal");
    return false;
}

bool Parser::number(Value& out) {
    const size_t start = pos;
    if (pos < length && (text[pos] == '+' || text[pos] == '-')) ++pos;
    while (pos < length && is_number_byte(text[pos])) ++pos;
    if (pos == start) {
        fail("expected value");
        return false;
    }
    // strtod needs a terminating zero, which the caller's text view need not have, so the run is
    // copied.
    const std::string run(text + start, pos - start);
    char* end = nullptr;
    const double parsed = std::strtod(run.c_str(), &end);
    // The whole run has to be used up. In "1-2" strtod stops at the dash, and the number is
    // refused.
    if (end != run.c_str() + run.size()) {
        fail("bad number");
        return false;
    }
    out.kind = Kind::number;
    out.number = parsed;
    return true;
}

// Leaves pos after the fourth digit. Checking the length first lets the loop read without further
// bounds tests.
bool Parser::hex4(uint32_t& out) {
    if (length - pos < 4) {
        fail("short unicode escape");
        return false;
    }
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(text[pos++]);
        if (digit < 0) {
            fail("bad unicode escape");
            return false;
        }
        out = (out << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// pos is after the letter u. A high surrogate pairs with a following low-surrogate escape;
// any other follower is left for the next round and the high surrogate stands alone.
bool Parser::unicode_escape(std::string& out) {
    uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A second escape takes six bytes, so both the backslash and the u can be read once that many
    // remain.
    if (cp >= 0xD800 && cp <= 0xDBFF && length - pos >= 6 && text[pos] == '\\' && text[pos + 1] == 'u') {
        // Remembers the second escape's backslash, so that string() can read it again if it is no
        // low surrogate. For D83D and DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        const size_t follower = pos;
        pos += 2;
        uint32_t lo = 0;
        // A follower with bad hex digits fails the whole string instead of being put back.
        if (!hex4(lo)) return false;
        if (lo >= 0xDC00 && lo <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        else
            pos = follower;
    }
    put_utf8(out, cp);
    return true;
}

bool Parser::raw_utf8(std::string& out) {
    const Utf8Lead* lead = utf8_lead(static_cast<uint8_t>(text[pos]));
    // The null test comes first, and the loop and the append below rely on ok for a valid lead and
    // enough bytes.
    bool ok = lead && length - pos >= lead->length;
    for (size_t i = 1; ok && i < lead->length; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[pos + i]);
        const uint8_t lo = i == 1 ? lead->next_lo : 0x80;
        const uint8_t hi = i == 1 ? lead->next_hi : 0xBF;
        ok = c >= lo && c <= hi;
    }
    if (!ok) {
        fail("bad utf-8");
        return false;
    }
    // The sequence is copied unchanged, and only after all its bytes have passed.
    out.append(text + pos, lead->length);
    pos += lead->length;
    return true;
}

bool Parser::string(std::string& out) {
    ++pos;  // opening quote
    while (true) {
        if (at_end()) {
            fail("unterminated string");
            return false;
        }
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // char may be signed, so the byte is cast before the comparison; otherwise it could look
        // negative and miss this branch.
        if (static_cast<uint8_t>(c) >= 0x80) {
            if (!raw_utf8(out)) return false;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            ++pos;
            continue;
        }
        // A backslash as the last byte has no letter to read and counts as an unterminated string.
        if (++pos >= length) {
            fail("unterminated string");
            return false;
        }
        const char letter = text[pos];
        if (letter == 'u') {
            ++pos;
            if (!unicode_escape(out)) return false;
        } else if (const char plain = simple_escape(letter)) {
            out.push_back(plain);
            ++pos;
        } else {
            fail("bad escape");
            return false;
        }
    }
}

bool Parser::array(Value& out, int depth) {
    out.kind = Kind::array;
    ++pos;
    skip_blanks();
    // An empty array is accepted only here. After a comma value() must find an element, so "[1,]"
    // fails with "expected value".
    if (pos < length && text[pos] == ']') {
        ++pos;
        return true;
    }
    while (true) {
        // The element is parsed in place. Nested calls fill only that element's own storage, so
        // the reference to back() stays valid throughout.
        out.elements.emplace_back();
        if (!value(out.elements.back(), depth + 1)) return false;
        skip_blanks();
        if (pos < length && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < length && text[pos] == ']') {
            ++pos;
            return true;
        }
        fail("expected , or ]");
        return false;
    }
}

bool Parser::object(Value& out, int depth) {
    out.kind = Kind::object;
    ++pos;
    skip_blanks();
    if (pos < length && text[pos] == '}') {
        ++pos;
        return true;
    }
    while (true) {
        skip_blanks();
        // Also rejects a comma before the closing brace, since a key has to follow it.
        if (at_end() || text[pos] != '"') {
            fail("expected key");
            return false;
        }
        std::string key;
        if (!string(key)) return false;
        skip_blanks();
        if (at_end() || text[pos] != ':') {
            fail("expected :");
            return false;
        }
        ++pos;
        Value member;
        if (!value(member, depth + 1)) return false;
        // A repeated key replaces the earlier member, so the last one counts.
        out.members[std::move(key)] = std::move(member);
        skip_blanks();
        if (pos < length && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < length && text[pos] == '}') {
            ++pos;
            return true;
        }
        fail("expected , or }");
        return false;
    }
}

}  // namespace detail

bool parse(std::string_view text, Value& out, std::string& error) {
    detail::Parser p;
    p.text = text.data();
    p.length = text.size();
    error.clear();
    // Oversized text is refused before any of it is parsed, with offset 0 in the message.
    if (text.size() > kMaxDocumentBytes) {
        p.fail("document too large");
    } else if (p.value(out, 0)) {
        // Blanks may follow the value, but a second value or stray text makes the whole document
        // invalid.
        p.skip_blanks();
        if (p.at_end()) return true;
        p.fail("trailing characters after JSON value");
    }
    // Reached only on failure. The fixed text stands in when no reader has left a message.
    error = p.error.empty() ? "invalid JSON" : p.error;
    return false;
}

// Escapes what JSON forbids inside a string. Bytes from 0x80 up pass unchanged, so the reply is
// valid UTF-8 only if the message is.
std::string error_reply(std::string_view message) {
    std::string out = "{\"ok\":false,\"error\":\"";
    for (const char c : message) {
        const auto byte = static_cast<uint8_t>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", byte);
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    out += "\"}";
    return out;
}

}  // namespace kelvarune::json
