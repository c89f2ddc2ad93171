#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarune {

// Test-only: KELVARUNE_TEST_EVENTS plays a user's keys into the window so a windowed run can be
// checked unattended. Entries separated by ';' are "FRAME:down:KEY", "FRAME:up:KEY",
// "FRAME:press:KEY" (down and up in the same pump), "FRAME:finger_down:X,Y",
// "FRAME:finger_up:X,Y" (one finger, at fractions 0-1 of the window) and "FRAME:quit"; each
// fires just before the host service of the frame boundary whose PPU frame counter has reached
// FRAME. KEY is an SDL scancode name ("X", "Escape"), for key-downs after "Shift+" when the
// hotkey wants it; held keys show through the pump's key source.
class EventScript {
public:
    enum class Action { kDown, kUp, kPress, kFingerDown, kFingerUp, kQuit };
    struct Step {
        uint64_t frame = 0;
        Action action = Action::kQuit;
        int scancode = 0;
        bool shift = false;
        float x = 0.0f;  // finger steps
        float y = 0.0f;
    };

    EventScript() = default;
    ~EventScript();
    EventScript(const EventScript&) = delete;
    EventScript& operator=(const EventScript&) = delete;

    // False names the first bad entry; frames must not go back.
    static bool parse(std::string_view text, std::vector<Step>& steps, std::string* error);
    // Reads the variable; false (with the error) when it is set but malformed. Unset: inactive.
    bool load_from_env(std::string* error);
    bool active() const { return !steps_.empty(); }
    // Fires every step due by `frame`; takes over the pump's key source on the first call.
    void fire(uint64_t frame);

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool keys_installed_ = false;
};

}  // namespace kelvarune
