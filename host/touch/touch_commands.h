#pragma once
#include <string>

#include "host/touch/touch_hub.h"

// The touch commands of the debug connection: one JSON object per request line.
namespace kelvarune {

// True when the line is a touch command; `reply` then holds the whole answer (no line break).
// False, with `reply` untouched, for any other line, malformed JSON included.
bool touch_tcp_command(const std::string& line, std::string& reply);
bool touch_tcp_command(TouchHub& hub, const std::string& line, std::string& reply);

}  // namespace kelvarune
