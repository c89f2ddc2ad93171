// Writing the game password: a text line, or the twelve-digit record inside the host's save file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/launcher_model_peripherals.h"
#include "launcher/launcher_model_persist.h"
#include "launcher/tools/launcher_password.h"

namespace {

constexpr int32_t kDefaultRecordFileSize = 2048;

// Twelve digits 1..8; blanks, tabs, line ends and '-' between them are skipped.
bool parse_digits(const char* text, uint8_t (&digits)[kPasswordDigits]) {
    size_t n = 0;
    for (const char* p = text; *p; ++p) {
        if (std::strchr(" \t\r\n-", *p)) continue;
        if (*p < '1' || *p > '8' || n == kPasswordDigits) return false;
        digits[n++] = static_cast<uint8_t>(*p - '0');
    }
    return n == kPasswordDigits;
}

void write_text_file(LauncherModel* m, const char* text) {
    if (!m->password_text_path || !*m->password_text_path) return;
    std::FILE* f = std::fopen(m->password_text_path, "wb");
    if (!f) return;
    std::fprintf(f, "%s\n", text ? text : "");
    std::fclose(f);
    launcher_model_password_reload(m);
}

// The record at its offset of the host's save file, which grows with zero bytes to its least size
// first; the file is replaced whole, so a failed write leaves the old one.
void write_record(LauncherModel* m, const uint8_t (&digits)[kPasswordDigits]) {
    std::vector<uint8_t> file;
    lm_read_whole_file(m->password_record_path, &file);
    const size_t offset = static_cast<size_t>(std::max(m->password_record_offset, 0));
    const size_t min_size = m->password_file_min_size > 0 ? m->password_file_min_size : kDefaultRecordFileSize;
    LauncherPasswordRecord r{};
    std::memcpy(r.magic, kPasswordMagic, sizeof r.magic);
    r.version = kPasswordVersion;
    std::memcpy(r.digits, digits, sizeof r.digits);
    r.check = launcher_password_check(r.digits);
    file.resize(std::max({file.size(), min_size, offset + sizeof r}), 0);
    std::memcpy(file.data() + offset, &r, sizeof r);
    if (lm_write_user_file(m->password_record_path, file, nullptr)) launcher_model_password_reload(m);
}

}  // namespace

extern "C" void launcher_model_password_commit(LauncherModel* m, const char* text) {
    if (!m) return;
    if (!m->password_record_path || !*m->password_record_path) {
        write_text_file(m, text);
        return;
    }
    uint8_t digits[kPasswordDigits];
    if (text && *text && parse_digits(text, digits)) write_record(m, digits);
}
