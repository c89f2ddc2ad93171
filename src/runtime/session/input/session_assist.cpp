/*
 * Parses the assist script into an ordered event list, then replays it by counting host-service
 * calls. The order check in parsing is what lets pump keep a single forward index and never look
 * back. Events only write into the caller's AssistRequests; nothing here clears that struct or
 * carries a request out.
 */
#include "runtime/session/input/session_assist.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace kelvarune {

namespace {

constexpr int32_t kSlotMax = 10;
constexpr size_t kDigitsMax = 19;  // every such decimal fits in u64

struct FixedAction {
    std::string_view text;
    AssistScriptEvent::Kind kind;
};

constexpr FixedAction kFixedActions[] = {
    {"fast_on", AssistScriptEvent::kFastOn},
    {"fast_off", AssistScriptEvent::kFastOff},
    {"rewind", AssistScriptEvent::kRewind},
};

constexpr FixedAction kSlotActions[] = {
    {"save", AssistScriptEvent::kSave},
    {"load", AssistScriptEvent::kLoad},
};

// Digits only, with no sign or space; out is untouched on failure.
bool decimal(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > kDigitsMax) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    out = v;
    return true;
}

bool parse_action(std::string_view action, AssistScriptEvent& event) {
    for (const FixedAction& a : kFixedActions) {
        if (action == a.text) {
            event.kind = a.kind;
            return true;
        }
    }
    for (const FixedAction& a : kSlotActions) {
        uint64_t slot = 0;
        // The slot must follow the word directly: save3 splits into save and 3. A bare save fails
        // in decimal, since no digits are left.
        if (action.substr(0, a.text.size()) != a.text || !decimal(action.substr(a.text.size()), slot)) continue;
        if (slot < 1 || slot > kSlotMax) return false;
        event.kind = a.kind;
        event.slot = static_cast<int32_t>(slot);
        return true;
    }
    return false;
}

// An equal pump is accepted, so several actions can share one call. On failure the event may be
// half filled, and the caller drops it.
bool parse_entry(std::string_view entry, uint64_t previous, AssistScriptEvent& event) {
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return false;
    if (!decimal(entry.substr(0, colon), event.pump) || event.pump == 0 || event.pump < previous) return false;
    event.action = std::string(entry.substr(colon + 1));
    // The view passed in points into event.action, so parse_action must not assign that string.
    return parse_action(event.action, event);
}

// A later event overwrites an earlier one: save1 and save2 on the same pump leave only slot 2
// requested.
void apply(const AssistScriptEvent& e, AssistRequests& r) {
    switch (e.kind) {
        case AssistScriptEvent::kFastOn: r.fast_forward = true; break;
        case AssistScriptEvent::kFastOff: r.fast_forward = false; break;
        case AssistScriptEvent::kSave: r.save_slot = e.slot; break;
        case AssistScriptEvent::kLoad: r.load_slot = e.slot; break;
        case AssistScriptEvent::kRewind: r.rewind = true; break;
    }
}

}  // namespace

bool parse_assist_script(std::string_view text, std::vector<AssistScriptEvent>& events, std::string& bad_entry) {
    size_t start = 0;
    while (start < text.size()) {
        // The last entry has no separator, so find returns npos and min cuts it to the text's end.
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        AssistScriptEvent event;
        if (!parse_entry(entry, events.empty() ? 0 : events.back().pump, event)) {
            bad_entry = std::string(entry);
            return false;
        }
        events.push_back(std::move(event));
        // After a trailing separator, start equals the size and the loop ends; a doubled one
        // yields an empty entry, which is rejected.
        start = end + 1;
    }
    return true;
}

void AssistScript::pump(AssistRequests& requests) {
    // Counted before the comparison, so the first call is pump 1, in line with the parser's
    // refusal of 0.
    ++pumps_;
    for (; next_ < events_.size() && pumps_ >= events_[next_].pump; ++next_) {
        const AssistScriptEvent& e = events_[next_];
        apply(e, requests);
        std::printf("assist_script_event pump=%" PRIu64 " action=%s\n", e.pump, e.action.c_str());
        std::fflush(stdout);
    }
}

std::optional<int> open_assist_script(bool quiet, std::optional<AssistScript>& script) {
    const char* text = std::getenv("KELVARUNE_ASSIST_SCRIPT");
    // Empty also means success here; only an invalid entry gives an exit code.
    if (!text || !*text) return std::nullopt;
    std::vector<AssistScriptEvent> events;
    std::string bad;
    if (!parse_assist_script(text, events, bad)) {
        std::fprintf(stderr, "[kelvarune:runtime] invalid Assist script event: %s\n", bad.c_str());
        return 1;
    }
    script.emplace(std::move(events));
    if (!quiet) std::printf("assist_script=ENABLED events=%zu\n", script->size());
    return std::nullopt;
}

}  // namespace kelvarune
