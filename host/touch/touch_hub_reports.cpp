/*
 * Renders the touch hub's state and retained histories as JSON text. Each section is built under
 * the hub's lock, so its counters and entries agree with one another. Events and gestures share
 * one pager keyed by sequence number, while key synthesis walks its ring by running count and
 * filters by frame.
 */
#include <algorithm>
#include <cstdio>

#include "base/text_format.h"
#include "host/touch/touch_hub.h"

namespace kelvarune {
namespace {

constexpr uint64_t kDefaultHistoryLimit = 512;
constexpr uint64_t kDefaultSynthLimit = 1024;

const char* yes_no(bool b) { return b ? "true" : "false"; }

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// The strings go in unescaped, which works because the name functions return fixed words. The
// overloads let history_json pick the format by record type.
void append_entry(std::string& out, const char* sep, const TouchEvent& e) {
    appendf(out,
            "%s{\"seq\":%llu,\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"phase\":\"%s\",\"source\":\"%s\","
            "\"dx\":%.1f,\"dy\":%.1f,\"vx\":%.2f,\"vy\":%.2f,\"in_view\":%s}",
            sep, ull(e.seq), e.t_ms, ull(e.frame), e.pointer, touch_phase_name(e.phase), touch_source_name(e.source),
            double(e.dx), double(e.dy), double(e.vx), double(e.vy), yes_no(e.in_view));
}

void append_entry(std::string& out, const char* sep, const Gesture& g) {
    appendf(out,
            "%s{\"seq\":%llu,\"kind\":\"%s\",\"t_ms\":%u,\"frame\":%llu,\"pointer\":%d,\"x\":%.2f,\"y\":%.2f,"
            "\"start_x\":%.2f,\"start_y\":%.2f,\"velocity_x\":%.1f,\"velocity_y\":%.1f,\"duration_ms\":%u,"
            "\"swipe\":\"%s\",\"fingers\":%u,\"start_in_view\":%s,\"source\":\"%s\"}",
            sep, ull(g.seq), gesture_kind_name(g.kind), g.t_ms, ull(g.frame), g.pointer, double(g.x), double(g.y),
            double(g.start_x), double(g.start_y), double(g.velocity_x), double(g.velocity_y), g.duration_ms,
            swipe_direction_name(g.swipe), unsigned(g.fingers), yes_no(g.start_in_view), touch_source_name(g.source));
}

// Records numbered from 1 whose seq s lives in ring[(s - 1) % size]: the retained ones after
// `after_seq`, oldest first, at most `limit`.
template <typename Record>
std::string history_json(const char* name, const std::vector<Record>& ring, uint64_t next_seq, uint64_t total,
                         uint64_t after_seq, uint64_t limit) {
    // Zero asks for the default page, not for an empty one.
    if (limit == 0) limit = kDefaultHistoryLimit;
    const uint64_t size = ring.size();
    const uint64_t newest = next_seq - 1;
    // Once the ring has wrapped, only the last `size` numbers survive: with size 8192 and newest
    // 10000 the oldest is 1809. With nothing recorded both ends read 0.
    const uint64_t oldest = newest == 0 ? 0 : newest < size ? 1 : newest - (size - 1);
    std::string out;
    appendf(out, "{\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"newest\":%llu,\"%s\":[", ull(total), ull(oldest),
            ull(newest), name);
    // Also keeps after_seq + 1 from wrapping to 0 at the largest value, which would replay the
    // whole ring.
    if (after_seq < newest) {
        uint64_t count = 0;
        // A reader that fell behind resumes at the oldest retained record. The limit cuts off the
        // newer end, so passing the last seq received fetches the next page.
        for (uint64_t seq = std::max({after_seq + 1, oldest, uint64_t{1}}); seq <= newest && count < limit; ++seq, ++count)
            append_entry(out, count ? "," : "", ring[(seq - 1) % size]);
    }
    out += "]}";
    return out;
}

}  // namespace

std::string TouchHub::status_json() {
    std::lock_guard<std::mutex> hold(lock_);
    const TouchPresentation& p = presentation_;
    std::string out;
    // Margins run left, right, top, bottom, but insets run left, top, right, bottom.
    appendf(out,
            "{\"ok\":true,\"claims\":%u,\"active_pointers\":%zu,\"script_pending\":%zu,\"script_clock\":%s,"
            "\"events\":%llu,\"gestures\":%llu,\"synth_frames\":%llu,\"drawable\":[%d,%d],\"layout\":[%d,%d,%d,%d],"
            "\"view\":[%d,%d],\"margins\":[%u,%u,%u,%u],\"px_per_mm\":%.3f,\"insets\":[%d,%d,%d,%d]}",
            claims_, static_cast<size_t>(recognizer_.active_count()), script_.size(), yes_no(script_clock_active_),
            ull(events_total_), ull(gestures_total_), ull(synth_total_), p.drawable_w, p.drawable_h, p.rect_x,
            p.rect_y, p.rect_w, p.rect_h, static_cast<int>(p.view_w), static_cast<int>(p.view_h), p.margin_left,
            p.margin_right, p.margin_top, p.margin_bottom, double(p.px_per_mm), p.inset_left, p.inset_top,
            p.inset_right, p.inset_bottom);
    return out;
}

std::string TouchHub::events_json(uint64_t after_seq, uint64_t limit) {
    std::lock_guard<std::mutex> hold(lock_);
    return history_json("events", event_ring_, next_event_seq_, events_total_, after_seq, limit);
}

std::string TouchHub::gestures_json(uint64_t after_seq, uint64_t limit) {
    std::lock_guard<std::mutex> hold(lock_);
    return history_json("gestures", gesture_ring_, next_gesture_seq_, gestures_total_, after_seq, limit);
}

std::string TouchHub::key_synth_json(uint64_t since_frame, uint64_t limit) {
    std::lock_guard<std::mutex> hold(lock_);
    if (limit == 0) limit = kDefaultSynthLimit;
    std::string out;
    appendf(out, "{\"ok\":true,\"total\":%llu,\"samples\":[", ull(synth_total_));
    const uint64_t retained = std::min<uint64_t>(synth_total_, kSynthRing);
    uint64_t count = 0;
    // n numbers samples from 0, not from 1 as seq does. After 20000 samples the walk starts at n =
    // 3616, the oldest one the 16384 slots still hold.
    for (uint64_t n = synth_total_ - retained; n < synth_total_ && count < limit; ++n) {
        const KeySynthSample& s = synth_ring_[n % kSynthRing];
        // since_frame is inclusive, unlike after_seq, and skipped samples do not use up the limit.
        if (s.frame < since_frame) continue;
        appendf(out, "%s{\"frame\":%llu,\"host\":%u,\"synth\":%u,\"composed\":%u}", count ? "," : "", ull(s.frame),
                unsigned(s.host), unsigned(s.synth), unsigned(s.composed));
        ++count;
    }
    out += "]}";
    return out;
}

// Takes no lock here: the mutex is not recursive and each call below locks it. The sections can
// therefore show slightly different moments.
std::string TouchHub::diagnostics_json() {
    return "{\"status\":" + status_json() + ",\"events\":" + events_json(0, kEventRing) +
           ",\"gestures\":" + gestures_json(0, kGestureRing) + ",\"key_synth\":" + key_synth_json(0, kSynthRing) + "}";
}

}  // namespace kelvarune
