#pragma once
// What must hold for the JSON reader on any input bytes; shared by the libFuzzer target and
// the bounded random-input test. A violation aborts, so both harnesses report it as a crash.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/json/json.h"

namespace kvtest {

inline bool json_equal(const kelvarune::json::Value& a, const kelvarune::json::Value& b) {
    if (a.kind != b.kind || a.boolean != b.boolean || a.number != b.number || a.text != b.text) return false;
    if (a.elements.size() != b.elements.size() || a.members.size() != b.members.size()) return false;
    for (size_t i = 0; i < a.elements.size(); ++i)
        if (!json_equal(a.elements[i], b.elements[i])) return false;
    for (auto ia = a.members.begin(), ib = b.members.begin(); ia != a.members.end(); ++ia, ++ib)
        if (ia->first != ib->first || !json_equal(ia->second, ib->second)) return false;
    return true;
}

// Surrogate code points reach a string only through escapes; they are written back as escapes
// so that the text reads again as the same bytes.
inline void write_json_string(std::string& out, const std::string& s) {
    out.push_back('"');
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        char buf[8];
        if (c == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
            const unsigned cp = 0xD000 | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                                (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            std::snprintf(buf, sizeof buf, "\\u%04X", cp);
            out += buf;
            i += 2;
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

inline void write_json(std::string& out, const kelvarune::json::Value& v) {
    using kelvarune::json::Kind;
    char buf[40];
    switch (v.kind) {
    case Kind::null: out += "null"; break;
    case Kind::boolean: out += v.boolean ? "true" : "false"; break;
    case Kind::number:
        std::snprintf(buf, sizeof buf, "%.17g", v.number);
        out += std::strchr(buf, 'i') ? (v.number < 0 ? "-1e999" : "1e999") : buf;
        break;
    case Kind::string: write_json_string(out, v.text); break;
    case Kind::array:
        out.push_back('[');
        for (size_t i = 0; i < v.elements.size(); ++i) {
            if (i) out.push_back(',');
            write_json(out, v.elements[i]);
        }
        out.push_back(']');
        break;
    case Kind::object:
        out.push_back('{');
        for (auto it = v.members.begin(); it != v.members.end(); ++it) {
            if (it != v.members.begin()) out.push_back(',');
            write_json_string(out, it->first);
            out.push_back(':');
            write_json(out, it->second);
        }
        out.push_back('}');
        break;
    }
}

[[noreturn]] inline void json_check_failed(const char* what, const std::string& detail) {
    std::fprintf(stderr, "json check failed: %s: %s\n", what, detail.c_str());
    std::abort();
}

// A refusal names its position inside the text; an accepted document writes back into text
// that reads as the same tree and writes back identically.
inline void check_json_input(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelvarune::json::Value v;
    std::string error;
    if (!kelvarune::json::parse(text, v, error)) {
        const size_t at = error.rfind(" at offset ");
        if (at == std::string::npos || at == 0) json_check_failed("error without offset", error);
        const unsigned long long offset = std::strtoull(error.c_str() + at + 11, nullptr, 10);
        if (offset > size) json_check_failed("offset past the end", error);
        return;
    }
    std::string written;
    write_json(written, v);
    if (written.size() > kelvarune::json::kMaxDocumentBytes) return;
    kelvarune::json::Value again;
    if (!kelvarune::json::parse(written, again, error)) json_check_failed("written text refused", error + ": " + written);
    if (!json_equal(v, again)) json_check_failed("tree changed", written);
    std::string rewritten;
    write_json(rewritten, again);
    if (rewritten != written) json_check_failed("not a fixed point", written);
}

}  // namespace kvtest
