#pragma once

namespace kelvarune {

// A switch is on when it is set, non-empty and does not begin with "0".
bool switch_text_on(const char* text);
bool env_switch_on(const char* name);

// The variable's text when it is set and not empty, else nullptr: an empty variable counts as
// unset, so `VAR=` cannot silently switch an option off.
const char* env_text(const char* name);

}  // namespace kelvarune
