/*
 * Hands a menu request across threads through one atomic flag; several requests before the next
 * take count as one.
 */
#include "host/input/settings_request.h"

#include <atomic>

namespace kelvarune {

namespace {

std::atomic<bool> g_settings_menu_requested{false};

}  // namespace

void host_request_settings_menu() { g_settings_menu_requested.store(true); }

namespace input {

bool settings_menu_requested() { return g_settings_menu_requested.exchange(false); }

}  // namespace input

}  // namespace kelvarune
