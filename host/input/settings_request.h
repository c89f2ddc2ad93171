#pragma once

namespace kelvarune {

// Asks the next pump to open the runtime menu; safe from any thread.
void host_request_settings_menu();

namespace input {

// Takes the pending request of host_request_settings_menu, if any.
bool settings_menu_requested();

}  // namespace input

}  // namespace kelvarune
