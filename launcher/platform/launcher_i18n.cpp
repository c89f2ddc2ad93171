/*
 * Reports the language as "en" and returns text untranslated, without copying.
 */
#include "launcher/platform/launcher_i18n.h"

extern "C" const char* launcher_i18n_language(void) { return "en"; }

extern "C" const char* launcher_i18n_text(const char* text) { return text ? text : ""; }
