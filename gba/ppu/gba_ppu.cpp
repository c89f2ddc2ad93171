/*
 * Keeps the LCD's line and dot counters, draws rows into a live buffer and turns finished frames
 * into the latched picture. tick moves time on and reports events; render_scanline draws one line;
 * mark_framebuffer_latched swaps the two buffers. After a swap each live row is marked stale,
 * meaning its true content is the latched row, until it is drawn again or settled. A row whose
 * registers and video memory have not changed is not drawn at all. Code that writes the buffers or
 * changes the view must therefore keep the stale flags and the drawn-row records in step.
 */
#include "gba/ppu/gba_ppu.h"

#include <algorithm>
#include <cstring>

#include "base/snapshot.h"
#include "gba/ppu/extended_view.h"
#include "gba/ppu/foreign_presentation.h"
#include "gba/ppu/ppu_regs.h"

namespace gba {

namespace {

constexpr size_t kNativePictureBytes = static_cast<size_t>(kScreenHeight) * kNativeRowBytes;

// Two line register images compared a word at a time, inline: a moving picture differs within
// the first few words (scrolls, the affine references), which a library compare takes longer
// to reach than this does.
bool same_image(const uint8_t* a, const uint8_t* b) {
    // The loop reads eight bytes each time, so a size that is no multiple of 8 would make the last
    // read run past the image.
    static_assert(ppu_io::kLatchedImageBytes % 8 == 0, "whole words");
    for (size_t at = 0; at < ppu_io::kLatchedImageBytes; at += 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

GbaPpu::GbaPpu() : live_(kFrameBufferBytes), latched_(kFrameBufferBytes) { filled_bytes_ = frame_bytes(); }

// Margins, the observer, the rasterization switch and the watched write counter survive a reset.
void GbaPpu::reset() {
    line_ = 0;
    dot_ = 0;
    remainder_ = 0;
    vcount_ = 0;
    frame_counter_ = 0;
    frame_ready_ = false;
    bg2_ = AffineLatch{};
    bg3_ = AffineLatch{};
    foreign_presentation_internal::clear();
    // Both buffers are filled to their full size, not only the current frame, so they agree past
    // its end too and filled_bytes_ can drop back to the frame size.
    std::fill(live_.begin(), live_.end(), 0xFF);
    std::fill(latched_.begin(), latched_.end(), 0xFF);
    forget_stale_rows();
    forget_drawn_rows();
    filled_bytes_ = frame_bytes();
}

// ---- timing ----

uint32_t GbaPpu::tick(uint32_t cycles, uint16_t vcount_compare) {
    // Cycles short of a whole dot are carried to the next call. The sum is 64-bit because
    // remainder plus cycles could wrap in 32.
    const uint64_t total = static_cast<uint64_t>(remainder_) + cycles;
    uint64_t dots = total / kCyclesPerDot;
    remainder_ = static_cast<uint32_t>(total % kCyclesPerDot);
    uint32_t events = 0;
    while (dots > 0) {
        // A step stops at the next boundary, so a call spanning several lines still passes each
        // HBlank start and line end. Events are ORed together: two line ends in one call set a bit
        // only once.
        const uint32_t boundary = dot_ < kHBlankDot ? kHBlankDot : kDotsPerLine;
        const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(dots, boundary - dot_));
        dot_ += step;
        dots -= step;
        // This holds only when a step has just arrived here. A call that starts on this dot aims
        // for the line end and moves at least one dot, so the event is not repeated.
        if (dot_ == kHBlankDot) events |= kPpuHBlankStart;
        if (dot_ == kDotsPerLine) {
            dot_ = 0;
            events |= advance_line(vcount_compare);
        }
    }
    return events;
}

uint32_t GbaPpu::advance_line(uint16_t vcount_compare) {
    uint32_t events = 0;
    // The wrap comes before the checks below, so they see the new line number and a compare value
    // of 0 matches at the start of a frame.
    if (++line_ == kLinesPerFrame) {
        line_ = 0;
        ++frame_counter_;
        events |= kPpuNewFrame;
    }
    if (line_ == kScreenHeight) events |= kPpuVBlankStart;
    vcount_ = static_cast<uint16_t>(line_);
    if (vcount_compare == vcount_) events |= kPpuVCountMatch;
    return events;
}

uint16_t GbaPpu::dispstat_status(uint16_t dispstat) const {
    uint16_t bits = 0;
    if (line_ >= kScreenHeight) bits |= 1;
    if (dot_ >= kHBlankDot) bits |= 2;
    if ((dispstat >> 8) == vcount_) bits |= 4;
    return bits;
}

// ---- drawing ----

void GbaPpu::latch_affine(AffineLatch& latch, uint8_t* image, uint32_t bg, uint32_t line) {
    const BgAffine regs = load_bg_affine(image, bg);
    // The internal reference point reloads from the register at the top of the frame, on first
    // use, or after a write to that axis. Otherwise it keeps the value accumulated from line to
    // line, each axis on its own.
    if (line == 0 || !latch.x_valid || latch.x_written) {
        latch.x = sign_extend28(regs.x);
        latch.x_valid = true;
    }
    if (line == 0 || !latch.y_valid || latch.y_written) {
        latch.y = sign_extend28(regs.y);
        latch.y_valid = true;
    }
    latch.x_written = false;
    latch.y_written = false;
    // The renderers start a line at register + line * PB; pre-subtract so that lands on the latch.
    uint8_t* ref = image + ppu_io::kBg2Affine + 16 * (bg - 2) + 8;
    // Unsigned, so that the products and differences below wrap instead of overflowing; a negative
    // step still works modulo 2^32.
    const uint32_t pb = static_cast<uint32_t>(regs.pb);
    const uint32_t pd = static_cast<uint32_t>(regs.pd);
    store_le32(ref, (static_cast<uint32_t>(latch.x) - line * pb) & 0x0FFFFFFFu);
    store_le32(ref + 4, (static_cast<uint32_t>(latch.y) - line * pd) & 0x0FFFFFFFu);
    // Moves on to the next line's start, so this has to run once for each line and in order.
    latch.x = sign_extend28(static_cast<uint32_t>(latch.x) + pb);
    latch.y = sign_extend28(static_cast<uint32_t>(latch.y) + pd);
}

// Margins and a mod's pictures read more than the registers and video memory, so those rows
// are always drawn.
bool GbaPpu::keeps_rows() const {
    return video_writes_ && !has_margins() && !foreign_presentation_internal::active();
}

[[gnu::always_inline]] inline void GbaPpu::note_video_writes(uint32_t line, const uint8_t* vram, const uint8_t* oam,
                                                             const uint8_t* pal) {
    if (line == 0) {
        palette_content_.begin_frame();
        vram_content_.begin_frame();
        oam_content_.begin_frame();
    }
    const SeenVideo now{*video_writes_, vram, oam, pal};
    // The pointers are compared as well as the count, since another array can hold other contents
    // under an unchanged count.
    if (now.writes == seen_video_.writes && now.vram == seen_video_.vram && now.oam == seen_video_.oam &&
        now.pal == seen_video_.pal)
        return;
    // One counter covers all three memories, so a change in it may mean any of them.
    palette_content_.written();
    vram_content_.written();
    oam_content_.written();
    seen_video_ = now;
}

// The numbers known since the last writes go first, as they tell most changed rows cheaply; then
// the registers; then each memory's number is settled in turn, by a compare only while the row
// may still be kept.
[[gnu::always_inline]] inline bool GbaPpu::row_kept(const DrawnRow& row, uint16_t dispcnt, const uint8_t* image,
                                                    const uint8_t* vram, const uint8_t* oam, const uint8_t* pal,
                                                    VideoVersions* now) {
    const DispCnt disp{dispcnt};
    // Object memory matters only to rows that show objects or the object window. Otherwise
    // now->oam stays as constructed, and so did the stored one, because an equal dispcnt means the
    // same choice was made when the row was drawn.
    const bool objects = disp.obj_enabled() || disp.obj_window();
    bool same = row.valid && row.dispcnt == dispcnt && !palette_content_.known_other_than(row.video.palette) &&
                !vram_content_.known_other_than(row.video.vram) &&
                !(objects && oam_content_.known_other_than(row.video.oam)) && same_image(row.image.data(), image);
    // settle is called even when the row is already known to have changed, because
    // draw_native_line stores these numbers with the new drawing.
    now->palette = palette_content_.settle(pal, same, next_video_version_);
    same = same && now->palette == row.video.palette;
    now->vram = vram_content_.settle(vram, same, next_video_version_);
    same = same && now->vram == row.video.vram;
    if (objects) now->oam = oam_content_.settle(oam, same, next_video_version_);
    return same && now->oam == row.video.oam;
}

[[gnu::always_inline]] inline void GbaPpu::draw_native_line(uint32_t line, uint16_t dispcnt, const uint8_t* image,
                                                            const uint8_t* vram, const uint8_t* oam,
                                                            const uint8_t* pal) {
    DrawnRow& row = drawn_rows_[line];
    const bool keeping = keeps_rows();
    VideoVersions video;
    if (keeping) {
        note_video_writes(line, vram, oam, pal);
        if (row_kept(row, dispcnt, image, vram, oam, pal, &video)) {
            // The live row, or the latched row it reads as while stale, still holds that drawing.
            ++rows_kept_;
            return;
        }
    }
    draw_live_row(static_cast<int32_t>(line), dispcnt, image, vram, oam, pal);
    // This is the image with the affine reference points patched in, so a background that moved
    // only through its latch also counts as changed.
    std::memcpy(row.image.data(), image, row.image.size());
    row.dispcnt = dispcnt;
    row.video = video;
    // A row drawn while rows are not kept has no settled version numbers, so its record must not
    // match later.
    row.valid = keeping;
    ++rows_drawn_;
}

void GbaPpu::render_scanline(uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                             const uint8_t* oam, const uint8_t* pal) {
    // A private copy, because latch_affine rewrites the reference points in it and the guest's
    // registers must stay as they are.
    uint8_t image[ppu_io::kLatchedImageBytes];
    std::memcpy(image, io, sizeof image);
    // Done before the rasterization check: the latches must advance even when nothing is drawn, or
    // drawing would resume from wrong reference points.
    latch_affine(bg2_, image, 2, line);
    latch_affine(bg3_, image, 3, line);
    if (!rasterization_enabled_) return;
    if (line == 0 && (margin_top_ | margin_bottom_) != 0) {
        // Margin rows show the registers as they stand at the start of the frame.
        const int32_t end = static_cast<int32_t>(kScreenHeight + margin_bottom_);
        for (int32_t row = -static_cast<int32_t>(margin_top_); row < end; ++row) {
            // Native rows are skipped here; each is drawn when its own line comes.
            if (row < 0 || row >= static_cast<int32_t>(kScreenHeight)) draw_live_row(row, dispcnt, io, vram, oam, pal);
        }
    }
    if (line < kScreenHeight) {
        draw_native_line(line, dispcnt, image, vram, oam, pal);
    } else {
        draw_live_row(static_cast<int32_t>(line), dispcnt, image, vram, oam, pal);
    }
    // The observer gets the registers as passed in, not the copy with patched reference points.
    if (observer_) observer_->scanline_rendered(*this, line, dispcnt, io, vram, oam, pal);
}

void GbaPpu::forget_drawn_rows() {
    for (DrawnRow& row : drawn_rows_) row.valid = false;
}

// The counter is read through this pointer on later lines, so it must outlive its use here; null
// turns row keeping off. All tracking starts afresh, because a new counter may happen to show the
// old one's value.
void GbaPpu::watch_video_writes(const uint64_t* count) {
    video_writes_ = count;
    seen_video_ = SeenVideo{};
    palette_content_.forget();
    vram_content_.forget();
    oam_content_.forget();
    forget_drawn_rows();
}

void GbaPpu::render_presentation_scanline(const GbaPpu& source, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                                          const uint8_t* vram, const uint8_t* oam, const uint8_t* pal) {
    // Takes over the source's reference points, then advances only this copy. Once the source has
    // rendered the line itself, its latches already stand at the next one.
    bg2_ = source.bg2_;
    bg3_ = source.bg3_;
    render_scanline(line, dispcnt, io, vram, oam, pal);
}

void GbaPpu::render(uint8_t* out, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                    const uint8_t* pal) const {
    // Draws the whole view from one set of registers. The affine latches play no part; the
    // renderer steps the references from the registers alone.
    const int32_t end = static_cast<int32_t>(kScreenHeight + margin_bottom_);
    for (int32_t row = -static_cast<int32_t>(margin_top_); row < end; ++row)
        draw_row(out, row, dispcnt, io, vram, oam, pal);
}

// `row` is the guest line, negative above the native picture when there is a top margin.
void GbaPpu::draw_row(uint8_t* frame, int32_t row, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                      const uint8_t* oam, const uint8_t* pal) const {
    if (row < -static_cast<int32_t>(margin_top_) || row >= static_cast<int32_t>(kScreenHeight + margin_bottom_))
        return;
    if (!has_margins()) {
        // Without margins the check above leaves only rows 0 to 159, so the cast cannot meet a
        // negative row.
        render_scanline_internal(frame, static_cast<uint32_t>(row), dispcnt, io, vram, oam, pal);
        return;
    }
    render_scanline_wide(frame, row, dispcnt, io, vram, oam, pal, frame_width(), margin_left_, margin_top_);
}

void GbaPpu::draw_live_row(int32_t row, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                           const uint8_t* oam, const uint8_t* pal) {
    const int32_t index = row + static_cast<int32_t>(margin_top_);
    if (index < 0 || index >= static_cast<int32_t>(frame_height())) return;
    draw_row(live_.data(), row, dispcnt, io, vram, oam, pal);
    // The row now holds its own drawing, so a later settle must not copy the latched row over it.
    bool& stale = stale_rows_[static_cast<size_t>(index)];
    stale_count_ -= stale ? 1 : 0;
    stale = false;
}

void GbaPpu::settle_live_rows() const {
    // Costs nothing when every row was redrawn. Otherwise the copy uses the current view's row
    // length, so it must happen before the margins change.
    if (stale_count_ == 0) return;
    const size_t stride = static_cast<size_t>(frame_width()) * 3;
    for (size_t row = 0; row < frame_height(); ++row) {
        if (!stale_rows_[row]) continue;
        std::memcpy(live_.data() + row * stride, latched_.data() + row * stride, stride);
        stale_rows_[row] = false;
    }
    stale_count_ = 0;
}

void GbaPpu::forget_stale_rows() {
    stale_rows_.fill(false);
    stale_count_ = 0;
}

const uint8_t* GbaPpu::live_frame() const {
    settle_live_rows();
    // The next latch may swap the buffers, after which this pointer shows the latched picture
    // instead.
    return live_.data();
}

// Only marks the axis; the next latch_affine reloads it from the register. A write to X leaves Y
// accumulating. Backgrounds other than 2 and 3 are ignored.
void GbaPpu::note_affine_reference_write(uint32_t background, bool y) {
    if (background != 2 && background != 3) return;
    AffineLatch& latch = background == 2 ? bg2_ : bg3_;
    (y ? latch.y_written : latch.x_written) = true;
}

void GbaPpu::mark_framebuffer_latched() {
    if (rasterization_enabled_) {
        // Rows skipped during this frame still hold older pixels in the live buffer. They must be
        // filled in before the swap, or the latched picture would show them.
        settle_live_rows();
        // After the view has shrunk, the buffers may differ past the end of the frame. A swap
        // would exchange those bytes too, with no stale flag to cover them, so the frame is copied
        // instead.
        if (filled_bytes_ == frame_bytes()) {
            std::swap(live_, latched_);
            // The live buffer now holds the previous frame, so each row counts as stale until it
            // is drawn.
            std::fill_n(stale_rows_.begin(), frame_height(), true);
            stale_count_ = frame_height();
        } else {
            std::memcpy(latched_.data(), live_.data(), frame_bytes());
        }
    }
    // Set even with rasterization off, so frames keep completing while the picture stays black.
    frame_ready_ = true;
    if (observer_) observer_->frame_latched(*this);
}

void GbaPpu::latch_framebuffer(uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                               const uint8_t* pal) {
    render(live_.data(), dispcnt, io, vram, oam, pal);
    // The render wrote every row, so nothing stale is left to copy. The drawn-row records go too,
    // as they describe what render_scanline drew, not this picture.
    forget_stale_rows();
    forget_drawn_rows();
    mark_framebuffer_latched();
}

// ---- frame buffers and view ----

void GbaPpu::set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
    // Limits come first, so a request that clamps to the present margins changes nothing and keeps
    // the latched frame ready.
    left = std::min(left, kMaxMarginX);
    right = std::min(right, kMaxMarginX);
    top = std::min(top, kMaxMarginY);
    bottom = std::min(bottom, kMaxMarginY);
    if (left == margin_left_ && right == margin_right_ && top == margin_top_ && bottom == margin_bottom_) return;
    frame_ready_ = false;
    // Stale rows are rows of the old view.
    settle_live_rows();
    forget_drawn_rows();
    margin_left_ = left;
    margin_right_ = right;
    margin_top_ = top;
    margin_bottom_ = bottom;
    // Only grows here. Going from 320 x 160 back to 240 x 160 leaves 153600 against a frame of
    // 115200 bytes, so latching copies until the view grows back or both buffers are filled whole.
    filled_bytes_ = std::max(filled_bytes_, frame_bytes());
}

void GbaPpu::set_rasterization_enabled(bool enabled) {
    rasterization_enabled_ = enabled;
    if (enabled) return;
    // Rows stay black after rasterization is enabled again until they are drawn; forgetting the
    // drawn rows makes sure they are.
    std::fill(live_.begin(), live_.end(), 0);
    std::fill(latched_.begin(), latched_.end(), 0);
    forget_stale_rows();
    forget_drawn_rows();
    filled_bytes_ = frame_bytes();
}

size_t GbaPpu::native_offset() const {
    // With margins of 40 left and right and 8 on top, (8 * 320 + 40) * 3 = 7800 bytes precede the
    // first native pixel.
    return (static_cast<size_t>(margin_top_) * frame_width() + margin_left_) * 3;
}

// ---- snapshot payload ----

void GbaPpu::serialize(kelvarune::debug::SnapshotWriter& w) const {
    // The field order must match deserialize.
    w.u32(line_);
    w.u32(dot_);
    w.u32(remainder_);
    w.u16(vcount_);
    w.u32(static_cast<uint32_t>(frame_counter_));
    w.u32(static_cast<uint32_t>(frame_counter_ >> 32));
    w.u8(frame_ready_ ? 1 : 0);
    const size_t stride = static_cast<size_t>(frame_width()) * 3;
    const uint8_t* src = latched_.data() + native_offset();
    // Rows are written without their margins, so the payload has the same size in any view.
    for (uint32_t y = 0; y < kScreenHeight; ++y) w.bytes(src + y * stride, kNativeRowBytes);
}

void GbaPpu::deserialize(kelvarune::debug::SnapshotReader& r) {
    // The records a mod published belong to the session the state was not taken from.
    foreign_presentation_internal::clear();
    const uint32_t line = r.u32();
    const uint32_t dot = r.u32();
    const uint32_t remainder = r.u32();
    const uint16_t vcount = r.u16();
    const uint64_t frames_low = r.u32();
    const uint64_t frames_high = r.u32();
    const uint8_t ready = r.u8();
    // Everything is read into locals first, so a refused state leaves the timing and both buffers
    // as they were.
    std::vector<uint8_t> picture(kNativePictureBytes);
    r.bytes(picture.data(), picture.size());
    // Timing outside the LCD's ranges would never reach the next event; refuse it whole.
    if (line >= kLinesPerFrame || dot >= kDotsPerLine || remainder >= kCyclesPerDot || vcount >= kLinesPerFrame ||
        ready > 1) {
        r.ok = false;
        return;
    }
    line_ = line;
    dot_ = dot;
    remainder_ = remainder;
    vcount_ = vcount;
    frame_counter_ = frames_low | (frames_high << 32);
    // With margins, only the native columns of the live buffer are overwritten below, so the stale
    // margin pixels beside them have to be brought in first.
    settle_live_rows();
    if (!has_margins()) {
        frame_ready_ = ready != 0;
        std::memcpy(latched_.data(), picture.data(), picture.size());
        std::memcpy(live_.data(), picture.data(), picture.size());
    } else {
        // The state holds only the native picture, so the margins of a latched frame cannot be restored.
        const size_t stride = static_cast<size_t>(frame_width()) * 3;
        uint8_t* dst = live_.data() + native_offset();
        for (uint32_t y = 0; y < kScreenHeight; ++y)
            std::memcpy(dst + y * stride, picture.data() + y * kNativeRowBytes, kNativeRowBytes);
        frame_ready_ = false;
        // Margins the state cannot restore show black until something draws them again.
        g_ws_pillarbox_left = 0;
        g_ws_pillarbox_right = 0;
        g_ws_pillarbox = g_ws_authored_margin_layers ? 0 : 1;
    }
    // Fresh latches are not valid, so the next line reloads both reference points from the
    // registers.
    bg2_ = AffineLatch{};
    bg3_ = AffineLatch{};
    forget_drawn_rows();
}

}  // namespace gba
