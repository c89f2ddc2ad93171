// The game password shown on the dashboard: from the host's save record, else a text file.
#include <cstdio>
#include <cstring>

#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/tools/launcher_password.h"

namespace {

// Closes the file on every way out of the readers; a failed open leaves null, which is skipped.
struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

void read_record(LauncherModel* m) {
    File file{std::fopen(m->password_record_path, "rb")};
    if (!file.f) return;
    // An offset of zero or less reads from the start of the file.
    if (m->password_record_offset > 0 && std::fseek(file.f, m->password_record_offset, SEEK_SET) != 0) return;
    LauncherPasswordRecord r;
    // A short or invalid record leaves the text empty, as the reload cleared it first.
    if (std::fread(&r, 1, sizeof r, file.f) != sizeof r || !launcher_password_valid(r)) return;
    const uint8_t* d = r.digits;
    // Digits 1 to 9 followed by 0, 1, 2 give "1234-5678-9012".
    std::snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3],
                  d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
}

void read_text_line(LauncherModel* m) {
    File file{std::fopen(m->password_text_path, "rb")};
    char line[sizeof m->password_text] = {};
    if (!file.f || !std::fgets(line, sizeof line, file.f)) return;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    launcher_text_set(m->password_text, line);
}

}  // namespace

extern "C" void launcher_model_password_reload(LauncherModel* m) {
    if (!m) return;
    m->password_text[0] = '\0';
    // A configured record path shuts out the text file, even when the record cannot be read.
    if (m->password_record_path && *m->password_record_path) {
        read_record(m);
    } else if (m->password_text_path && *m->password_text_path) {
        read_text_line(m);
    }
}
