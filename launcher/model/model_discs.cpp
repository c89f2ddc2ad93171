// The discs of a multi-disc set: which one is current, the user's path for each, and the paths
// of missing discs guessed from a located one's name ("Game (Disc 1).cue" -> "Game (Disc 2).cue").
#include <cctype>
#include <cstring>
#include <string>

#include "launcher/launcher_text.h"
#include "launcher/model/model_common.h"
#include "launcher/model/model_media.h"

using namespace launcher_model_detail;

namespace {

constexpr const char* kWords[] = {"disc", "cd"};
constexpr const char* kSeparators[] = {" ", ""};

bool valid_disc(const LauncherModel* m, int i) { return m && m->disc_list && i >= 0 && i < m->disc_count; }

// The disc's number as a set counts it: its configured number, else its position + 1.
int number_of(const LauncherModel* m, int i) { return launcher_model_disc_number(m, i); }

bool matches_at(const std::string& s, size_t at, const char* word, const char* separator, int number) {
    const size_t w = std::strlen(word);
    if (at + w > s.size()) return false;
    for (size_t k = 0; k < w; ++k) {
        if (std::tolower(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
    }
    const std::string rest = std::string(separator) + std::to_string(number);
    if (s.compare(at + w, rest.size(), rest) != 0) return false;
    const size_t end = at + w + rest.size();
    return end >= s.size() || !std::isdigit(static_cast<unsigned char>(s[end]));
}

// The source path with every "<word><separator><from>" not followed by a digit given number `to`;
// the source's own letters of the word and separator stay. Empty when nothing was replaced.
std::string renumbered(const std::string& source, const char* word, const char* separator, int from, int to) {
    std::string out;
    bool replaced = false;
    const size_t keep = std::strlen(word) + std::strlen(separator);
    const size_t width = keep + std::to_string(from).size();
    for (size_t i = 0; i < source.size();) {
        if (matches_at(source, i, word, separator, from)) {
            out += source.substr(i, keep) + std::to_string(to);
            i += width;
            replaced = true;
        } else {
            out += source[i++];
        }
    }
    return replaced ? out : std::string();
}

// The first renamed source path for disc number `to` that opens, or empty.
std::string sibling_path(const std::string& source, int from, int to) {
    for (const char* word : kWords) {
        for (const char* separator : kSeparators) {
            const std::string candidate = renumbered(source, word, separator, from, to);
            if (!candidate.empty() && candidate.size() < kLauncherPathSize && opens_for_reading(candidate.c_str())) {
                return candidate;
            }
        }
    }
    return {};
}

}  // namespace

extern "C" {

void launcher_model_select_disc(LauncherModel* m, int i) {
    if (!valid_disc(m, i) || i == m->disc_selected) return;
    m->disc_selected = i;
    launcher_model_set_rom(m, launcher_model_disc_path(m, i));
}

void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path) {
    if (!valid_disc(m, i)) return;
    char paired[kLauncherPathSize];
    if (is_sbi_path(path)) {
        if (!pair_sbi(m, launcher_model_disc_path(m, i), path, paired)) return;
        path = paired;
    }
    launcher_text_set(m->disc_user_path[i], path);
    if (i == m->disc_selected) launcher_model_set_rom(m, launcher_model_disc_path(m, i));
}

int launcher_model_autofill_sibling_discs(LauncherModel* m) {
    if (!m || !m->disc_list || m->disc_count < 2) return 0;
    int source = -1;
    for (int i = 0; i < m->disc_count && source < 0; ++i) {
        if (launcher_model_disc_ready(m, i)) source = i;
    }
    if (source < 0) return 0;
    const std::string source_path = launcher_model_disc_path(m, source);
    const int from = number_of(m, source);
    int filled = 0;
    for (int i = 0; i < m->disc_count; ++i) {
        if (launcher_model_disc_ready(m, i) || number_of(m, i) == from) continue;
        const std::string found = sibling_path(source_path, from, number_of(m, i));
        if (found.empty()) continue;
        launcher_model_set_disc_path(m, i, found.c_str());
        ++filled;
    }
    return filled;
}

}  // extern "C"
