/*
 * Picks single values out of a request line by searching its text, without parsing it as a whole,
 * and builds the JSON text of replies. Both extractors find their value through value_start and
 * write `out` only on success, so a caller's default survives a missing or malformed argument.
 * Reply text goes through append_json_text, which keeps quotes and control characters from
 * breaking the JSON.
 */
#include <cstdio>

#include "debug/tcp/tcp_debug_server.h"

namespace kelvarune::debug {

namespace {

// Where the text after the key's first colon begins, or npos.
size_t value_start(std::string_view line, std::string_view key) {
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted.append(1, '"').append(key).append(1, '"');
    const size_t at = line.find(quoted);
    if (at == std::string_view::npos) return at;
    const size_t colon = line.find(':', at);
    return colon == std::string_view::npos ? colon : colon + 1;
}

int digit_value(char c, unsigned base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base != 16) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "HEAD", "OPTIONS", "DELETE", "PATCH", "CONNECT", "TRACE"};

bool is_token_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool extract_uint(std::string_view line, std::string_view key, uint64_t& out) {
    size_t i = value_start(line, key);
    if (i == std::string_view::npos) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '"')) ++i;
    if (i >= line.size()) return false;
    unsigned base = 10;
    // The prefix selects base 16, so 0x10 gives 16 while 10 gives 10, quoted or not.
    if (line.size() - i >= 2 && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    // Stops at the first character that is no digit in this base: 12ab without a prefix gives 12.
    for (int d; i < line.size() && (d = digit_value(line[i], base)) >= 0; ++i, ++digits) {
        value = value * base + static_cast<uint64_t>(d);  // wraps modulo 2^64
    }
    // Catches a bare 0x as well as a negative number, whose minus sign is no digit.
    if (digits == 0) return false;
    out = value;
    return true;
}

bool extract_string(std::string_view line, std::string_view key, std::string& out) {
    size_t i = value_start(line, key);
    if (i == std::string_view::npos) return false;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '"') return false;
    std::string value;
    for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
            out = std::move(value);
            return true;
        }
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the string. A backslash at the end of the line breaks out to the failure below.
        if (line[i] == '\\' && ++i >= line.size()) break;
        value.push_back(line[i]);
    }
    return false;
}

void json_emit_hex(std::string& reply, const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits per byte plus the quotes: 3 bytes add 8 characters.
    reply.reserve(reply.size() + count * 2 + 2);
    reply.push_back('"');
    for (size_t i = 0; i < count; ++i) {
        reply.push_back(kDigits[bytes[i] >> 4]);
        reply.push_back(kDigits[bytes[i] & 15]);
    }
    reply.push_back('"');
}

void append_json_text(std::string& reply, std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters; as unsigned they pass through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            reply.push_back('\\');
            reply.push_back(c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            reply += escaped;
        } else {
            reply.push_back(c);
        }
    }
}

void emit_error(std::string& reply, std::string_view message) {
    // Assigns rather than appends, so a partly built reply is discarded.
    reply = "{\"ok\":false,\"error\":\"";
    append_json_text(reply, message);
    reply += "\"}";
}

// A request line ("POST /x HTTP/1.1") or a header ("Host: 127.0.0.1"): a method and a space,
// a token and a space with an HTTP version later, or a token, a colon and a space. No debug
// request starts that way.
bool looks_like_http(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_token_char(line[i])) ++i;
    if (i == 0 || i >= line.size()) return false;
    // The space is required, so "Host: x" matches and "a:b" does not.
    if (line[i] == ':') return i + 1 < line.size() && line[i + 1] == ' ';
    if (line[i] != ' ') return false;
    for (const std::string_view method : kMethods) {
        if (line.substr(0, i) == method) return true;
    }
    const size_t version = line.rfind(" HTTP/");
    // The version must come after the first space: "FOO /x HTTP/1.1" matches, with positions 6 and
    // 3, but "FOO HTTP/1.1" does not, as both are 3.
    return version != std::string_view::npos && version > i;
}

}  // namespace kelvarune::debug
