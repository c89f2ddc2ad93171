#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarune {

// One scripted press of an assist hotkey, fired by the host-service call numbered `pump`.
struct AssistScriptEvent {
    enum Kind : int32_t { kFastOn = 0, kFastOff = 1, kSave = 2, kLoad = 3, kRewind = 4 };
    uint64_t pump = 0;
    Kind kind = kFastOn;
    int32_t slot = 0;  // save and load: 1..10
    std::string action;
};

// What the fired events ask host service to do, as the hotkeys would.
struct AssistRequests {
    bool fast_forward = false;  // stands in for the fast-forward key while that is not held
    int32_t save_slot = 0;
    int32_t load_slot = 0;
    bool rewind = false;
};

// "PUMP:ACTION" entries separated by ';' (one trailing ';' allowed): PUMP a decimal above 0 and
// not below the previous one, ACTION fast_on, fast_off, rewind, or save/load with a slot 1..10.
// False names the first invalid entry in `bad_entry`.
bool parse_assist_script(std::string_view text, std::vector<AssistScriptEvent>& events, std::string& bad_entry);

class AssistScript {
public:
    explicit AssistScript(std::vector<AssistScriptEvent> events) : events_(std::move(events)) {}

    // One host-service call: counts it and applies, in order, every event whose pump it reached.
    void pump(AssistRequests& requests);
    size_t size() const { return events_.size(); }

private:
    std::vector<AssistScriptEvent> events_;
    uint64_t pumps_ = 0;
    size_t next_ = 0;
};

// KELVARUNE_ASSIST_SCRIPT as start-up reads it; the exit code (1) after an invalid entry.
std::optional<int> open_assist_script(bool quiet, std::optional<AssistScript>& script);

}  // namespace kelvarune
