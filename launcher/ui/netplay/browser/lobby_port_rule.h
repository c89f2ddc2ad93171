#pragma once
// The port field rule of the host and join dialogs.

namespace kelvarune::launcher {

// True for one or more decimal digits whose value stays within 1..65535 ("007" passes; "0",
// "65536", "" and "77a" do not). The value is checked digit by digit, so no length overflows.
bool np_valid_port(const char* text);

}  // namespace kelvarune::launcher
