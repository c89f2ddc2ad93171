#pragma once

namespace kelvarune {

// SIGTERM, SIGINT and SIGHUP ask the session to stop rather than end the process: the handler
// only raises a flag, which the frame loop, the present hooks and the debug server read, so that
// the session leaves through its normal shutdown and writes the battery save.
class StopSignals {
public:
    // Installs the handlers and lowers the flag.
    StopSignals();
    // Puts back the handlers that were there before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// True once a stop signal came while StopSignals was installed; any thread.
bool stop_signal_received();

}  // namespace kelvarune
