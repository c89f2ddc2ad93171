#pragma once
// One key of one section of a hand-edited settings file, changed in place: comments, blank
// lines, unknown keys, their order and their letter case stay as the user wrote them.

extern "C" {

// Sets "key = value" (a null value is empty) in [section] of the file at `path`: the first live
// line of the key is replaced, else the first commented one, else the line goes after the
// section's last non-blank line; a missing section is appended. Section and key match without
// regard to case, the key only when '=' follows it. The file is written with '\n' line ends. A
// file that is there but cannot be read is left alone; no failure is reported.
void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);
}
