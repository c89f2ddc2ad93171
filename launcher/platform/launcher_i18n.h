#pragma once

extern "C" {

// The translation hook of every text the launcher shows; this build speaks English only.
const char* launcher_i18n_language(void);
// The text itself ("" for null).
const char* launcher_i18n_text(const char* text);

}
