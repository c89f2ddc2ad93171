#pragma once

namespace kelvarune {

// A switch is on when it is set, non-empty and does not begin with "0".
bool switch_text_on(const char* text);
bool env_switch_on(const char* name);

}  // namespace kelvarune
