#pragma once
// End-of-run miss reports: how far the run was from fully translated code, and the game.toml
// entries that would close the gap, as a summary on standard output, a TOML fragment for a
// person to review (never merged by the program) and a JSON coverage document.
#include <cstdint>
#include <string>

namespace kelvarune {

// Empties the miss log and the interpreted-instruction count, at session start.
void self_heal_reset();
// Title, game code and ROM SHA-1 text for the reports; null stores "".
void self_heal_set_program_identity(const char* title, const char* code, const char* sha1);

bool self_heal_any_misses();
uint32_t self_heal_distinct_misses();
uint64_t self_heal_interpreted_insns();

// Prints the summary; with misses and a path, also writes the TOML proposal there.
void self_heal_write_report(const char* path);
// One line of JSON, without a newline.
std::string self_heal_misses_json();
// The JSON document and a newline; false for a null path or a file that cannot be written.
bool self_heal_write_coverage_json(const char* path);

}  // namespace kelvarune
