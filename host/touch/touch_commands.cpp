/*
 * Turns one JSON request line into an action on the touch hub and a JSON reply. A line passes a
 * cheap text check, is parsed, has its command name checked, and is then matched against a table
 * of handlers. Some handlers read state back from the hub, some submit an event or gesture at
 * once, and the rest build a list of timed steps that the hub plays as its frames are drained. A
 * reply to the last sort confirms queueing, not that the touches have happened.
 */
#include "host/touch/touch_commands.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/json/json.h"

namespace kelvarune {
namespace {

using json::Kind;
using json::Value;

constexpr const char* kOk = "{\"ok\":true}";

// The body is a reference to the value parsed in touch_tcp_command, so a request must not outlive
// that call.
struct Request {
    const Value& body;
    bool drawable;  // positions are drawable pixels, else view units
    int32_t pointer;
    float x, y;
};

using Handler = std::string (*)(TouchHub&, const Request&);

uint32_t frames_at_least_one(const Request& r, const char* name, int64_t fallback) {
    // Narrowed before the zero test, so a value whose low 32 bits are zero also becomes 1. At
    // least one frame then separates a press from its release.
    const auto frames = static_cast<uint32_t>(r.body.integer(name, fallback));
    return frames == 0 ? 1 : frames;
}

std::string queued(TouchHub& hub, std::vector<TouchScriptStep> steps) {
    char buf[96];
    // The count must be taken here, as the list is moved away on the next line. Queueing replaces
    // steps of an earlier script that are still waiting.
    std::snprintf(buf, sizeof buf, "{\"ok\":true,\"queued_steps\":%zu}", steps.size());
    hub.queue_script(std::move(steps));
    return buf;
}

TouchScriptStep step(uint32_t f, uint8_t phase, int32_t pointer, float x, float y, bool drawable) {
    return TouchScriptStep{f, phase, pointer, x, y, static_cast<uint8_t>(drawable)};
}

std::string pointer_event(TouchHub& hub, const Request& r, uint8_t phase) {
    TouchEvent e;
    e.t_ms = touch_clock_ms();
    e.pointer = r.pointer;
    e.phase = phase;
    e.source = kTouchFromTcp;
    // Fills in both coordinate pairs and the in-view flag. A position outside the view is still
    // submitted. Reading the presentation and submitting take the hub lock separately, so it must
    // not be held here.
    touch_place_event(hub.presentation(), r.x, r.y, r.drawable, e);
    hub.submit(e);
    return kOk;
}

std::string down(TouchHub& hub, const Request& r) { return pointer_event(hub, r, kTouchDown); }
std::string move(TouchHub& hub, const Request& r) { return pointer_event(hub, r, kTouchMove); }
std::string up(TouchHub& hub, const Request& r) { return pointer_event(hub, r, kTouchUp); }
std::string cancel(TouchHub& hub, const Request& r) { return pointer_event(hub, r, kTouchCancel); }

std::string back(TouchHub& hub, const Request&) {
    Gesture g;
    g.kind = kGestureBack;
    g.t_ms = touch_clock_ms();
    g.source = kTouchFromTcp;
    // Goes past the recognizer, since this gesture has no pointer and no position.
    hub.submit_gesture(g);
    return kOk;
}

std::string status(TouchHub& hub, const Request&) { return hub.status_json(); }

std::string events(TouchHub& hub, const Request& r) {
    return hub.events_json(static_cast<uint64_t>(r.body.integer("since", 0)),
                           static_cast<uint64_t>(r.body.integer("limit", 512)));
}

std::string gestures(TouchHub& hub, const Request& r) {
    return hub.gestures_json(static_cast<uint64_t>(r.body.integer("since", 0)),
                             static_cast<uint64_t>(r.body.integer("limit", 512)));
}

std::string key_synth(TouchHub& hub, const Request& r) {
    return hub.key_synth_json(static_cast<uint64_t>(r.body.integer("since_frame", 0)),
                              static_cast<uint64_t>(r.body.integer("limit", 1024)));
}

std::string press_and_release(TouchHub& hub, const Request& r, int64_t default_hold) {
    // The press is at frame 0 and the release at frame hold, both at the same position, so the
    // finger never leaves the tap slop.
    const uint32_t hold = frames_at_least_one(r, "hold_frames", default_hold);
    return queued(hub, {step(0, kTouchDown, r.pointer, r.x, r.y, r.drawable),
                        step(hold, kTouchUp, r.pointer, r.x, r.y, r.drawable)});
}

// At the hub's 16.7427 ms per frame, 4 frames last about 67 ms, well below the default long press
// time of 450 ms, while the 40 frames of touch_long_press last about 670 ms.
std::string tap(TouchHub& hub, const Request& r) { return press_and_release(hub, r, 4); }
std::string long_press(TouchHub& hub, const Request& r) { return press_and_release(hub, r, 40); }

// Fingers 12 units apart horizontally, identities from 100.
std::string multi_tap(TouchHub& hub, const Request& r, int fingers) {
    std::vector<TouchScriptStep> steps;
    // The phase is the outer loop so that the fingers are down together before the first one
    // lifts. For two fingers at x 50, pointers 100 and 101 go down at x 50 and 62 on frame 0 and
    // lift on frame 4.
    for (uint8_t phase : {kTouchDown, kTouchUp})
        for (int i = 0; i < fingers; ++i)
            steps.push_back(step(phase == kTouchDown ? 0 : 4, phase, 100 + i, r.x + 12.0f * static_cast<float>(i), r.y,
                                 r.drawable));
    return queued(hub, std::move(steps));
}

std::string two_finger_tap(TouchHub& hub, const Request& r) { return multi_tap(hub, r, 2); }
std::string three_finger_tap(TouchHub& hub, const Request& r) { return multi_tap(hub, r, 3); }

bool is_point(const Value& v) {
    // Elements after the first two are accepted and ignored.
    return v.kind == Kind::array && v.elements.size() >= 2 && v.elements[0].kind == Kind::number &&
           v.elements[1].kind == Kind::number;
}

std::string drag(TouchHub& hub, const Request& r) {
    const Value* points = r.body.get("points");
    if (!points || points->kind != Kind::array || points->elements.size() < 2)
        return json::error_reply("touch_drag needs points:[[x,y],...] (>=2)");
    // Checked before any step is built, so a bad point queues nothing and the number reads below
    // can rely on the shape.
    for (const Value& point : points->elements)
        if (!is_point(point)) return json::error_reply("touch_drag point must be [x,y]");
    // Three points with the defaults 2 and 1 give a down at frame 0, moves at 2 and 4, and the up
    // at 5. The products are formed in 64 bits and then narrowed.
    const uint64_t per_point = frames_at_least_one(r, "frames_per_point", 2);
    const uint64_t hold_end = frames_at_least_one(r, "hold_end_frames", 1);
    std::vector<TouchScriptStep> steps;
    for (size_t k = 0; k < points->elements.size(); ++k) {
        const Value& point = points->elements[k];
        steps.push_back(step(static_cast<uint32_t>(k * per_point), k == 0 ? kTouchDown : kTouchMove, r.pointer,
                             static_cast<float>(point.elements[0].number), static_cast<float>(point.elements[1].number),
                             r.drawable));
    }
    // A reference into the list that is about to grow: its fields are read while the new step is
    // built, before push_back can move the storage, and it must not be used after that.
    const TouchScriptStep& last = steps.back();
    steps.push_back(step(static_cast<uint32_t>((points->elements.size() - 1) * per_point + hold_end), kTouchUp,
                         r.pointer, last.x, last.y, r.drawable));
    return queued(hub, std::move(steps));
}

// The index of a word is sent on as the phase value, so the order here must match the touch phase
// constants.
constexpr const char* kPhaseWords[] = {"down", "move", "up", "cancel"};

int phase_of(const std::string& word) {
    for (size_t i = 0; i < std::size(kPhaseWords); ++i)
        if (word == kPhaseWords[i]) return static_cast<int>(i);
    return -1;
}

std::string script(TouchHub& hub, const Request& r) {
    const Value* list = r.body.get("steps");
    if (!list || list->kind != Kind::array) return json::error_reply("touch_script needs steps:[{f,phase,pointer,x,y}]");
    std::vector<TouchScriptStep> steps;
    for (const Value& s : list->elements) {
        // A step that is not an object gets the same refusal as an unknown phase word. One bad
        // step rejects the whole script, since nothing is queued until the loop has finished.
        const int phase = s.kind == Kind::object ? phase_of(s.str("phase", "")) : -1;
        if (phase < 0) return json::error_reply("touch_script step needs phase down|move|up|cancel");
        // Missing fields count as 0. Steps may come in any order, because queue_script sorts them
        // by frame.
        steps.push_back(step(static_cast<uint32_t>(s.integer("f", 0)), static_cast<uint8_t>(phase),
                             static_cast<int32_t>(s.integer("pointer", 0)), static_cast<float>(s.num("x", 0)),
                             static_cast<float>(s.num("y", 0)), r.drawable));
    }
    return queued(hub, std::move(steps));
}

struct Command {
    const char* name;
    Handler run;
};

constexpr Command kCommands[] = {
    {"touch_status", status},
    {"touch_events", events},
    {"touch_gestures", gestures},
    {"key_synth", key_synth},
    {"touch_down", down},
    {"touch_move", move},
    {"touch_up", up},
    {"touch_cancel", cancel},
    {"touch_back", back},
    {"touch_tap", tap},
    {"touch_long_press", long_press},
    {"touch_two_finger_tap", two_finger_tap},
    {"touch_three_finger_tap", three_finger_tap},
    {"touch_drag", drag},
    {"touch_script", script},
};

// Cheap refusal of the server's own commands before any parsing.
bool mentions_touch(const std::string& line) {
    // Seven is the length of the opening quote plus touch_. A hit may also lie in some other
    // field, so the caller checks the parsed command name again.
    return line.size() >= 7 &&
           (line.find("\"touch_") != std::string::npos || line.find("\"key_synth\"") != std::string::npos);
}

bool is_touch_name(const std::string& cmd) {
    return cmd.size() >= 6 && (cmd.compare(0, 6, "touch_") == 0 || cmd == "key_synth");
}

}  // namespace

bool touch_tcp_command(TouchHub& hub, const std::string& line, std::string& reply) {
    if (!mentions_touch(line)) return false;
    Value body;
    std::string error;
    // Leaves before reply is written, so that the caller can still offer the line to other
    // commands.
    if (!json::parse(line, body, error) || body.kind != Kind::object) return false;
    const std::string cmd = body.str("cmd", "");
    if (!is_touch_name(cmd)) return false;
    // Any space other than "drawable", or none, means view units.
    const Request request{body, body.str("space", "view") == "drawable", static_cast<int32_t>(body.integer("pointer", 0)),
                          static_cast<float>(body.num("x", 0)), static_cast<float>(body.num("y", 0))};
    for (const Command& c : kCommands) {
        if (cmd != c.name) continue;
        reply = c.run(hub, request);
        return true;
    }
    // The name has the touch form but no table entry, so the line is claimed and answered with an
    // error.
    reply = json::error_reply("unknown touch command");
    return true;
}

bool touch_tcp_command(const std::string& line, std::string& reply) {
    return touch_tcp_command(TouchHub::instance(), line, reply);
}

}  // namespace kelvarune
