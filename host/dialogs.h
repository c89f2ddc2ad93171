#pragma once
#include <string>

namespace kelvarune {

// Modal open-file dialog with no owner window. `filter` is a list of NUL-terminated strings
// alternating a label and a ';'-separated pattern list, ended by an empty string. Returns
// false when the user cancelled or no dialog could be shown; otherwise `chosen` is the path.
bool open_file_dialog(const std::string& filter, const char* title, std::string* chosen);

// Whether open_file_dialog can show a dialog at all: a display and a dialog program.
bool file_dialog_available();

enum class MessageIcon { warning, error };

// Modal message box with no owner window; falls back to standard error when none can be shown.
void message_box(const std::string& text, const std::string& caption, MessageIcon icon);

}  // namespace kelvarune
