#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "gba/ppu/ppu_regs.h"
#include "gba/ppu/ppu_render.h"
#include "gba/ppu/video_content.h"
#include "base/zeroed_array.h"

namespace kelvarune::debug {
struct SnapshotWriter;
struct SnapshotReader;
}  // namespace kelvarune::debug

namespace gba {

class GbaPpu;

// Event bits returned by GbaPpu::tick.
constexpr uint32_t kPpuVBlankStart = 1u << 0;
constexpr uint32_t kPpuHBlankStart = 1u << 8;
constexpr uint32_t kPpuVCountMatch = 1u << 16;
constexpr uint32_t kPpuNewFrame = 1u << 24;

constexpr uint32_t kDotsPerLine = 308;
constexpr uint32_t kHBlankDot = 252;
constexpr uint32_t kLinesPerFrame = 228;
constexpr uint32_t kCyclesPerDot = 4;
constexpr uint32_t kCyclesPerLine = kDotsPerLine * kCyclesPerDot;
constexpr uint32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;

constexpr uint32_t kMaxMarginX = 328;
constexpr uint32_t kMaxMarginY = 352;
constexpr uint32_t kMaxFrameWidth = kScreenWidth + 2 * kMaxMarginX;
constexpr uint32_t kMaxFrameHeight = kScreenHeight + 2 * kMaxMarginY;
constexpr uint32_t kFrameBufferBytes = kMaxFrameWidth * kMaxFrameHeight * 3;
constexpr uint32_t kPpuSnapshotBytes = 23 + kScreenHeight * kNativeRowBytes;

// Optional watcher of what the PPU draws.
class GbaPpuObserver {
public:
    virtual ~GbaPpuObserver() = default;
    virtual void scanline_rendered(const GbaPpu& ppu, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                                   const uint8_t* vram, const uint8_t* oam, const uint8_t* pal) = 0;
    virtual void frame_latched(const GbaPpu& ppu) = 0;
};

// LCD timing, affine reference latches and the two RGB888 frame buffers. There is no register
// file here: every render call is handed the I/O bytes, VRAM, OAM and palette by the caller.
class GbaPpu {
public:
    struct AffineLatch {
        int32_t x = 0;  // 28-bit signed, 8 fraction bits
        int32_t y = 0;
        bool x_valid = false;
        bool y_valid = false;
        bool x_written = false;
        bool y_written = false;
    };

    GbaPpu();

    void reset();

    // ---- timing ----
    uint32_t tick(uint32_t cycles, uint16_t vcount_compare);
    uint32_t cycles_until_next_event() const {
        const uint32_t boundary = dot_ < kHBlankDot ? kHBlankDot : kDotsPerLine;
        const uint32_t cycles = (boundary - dot_) * kCyclesPerDot - remainder_;
        return cycles > 1 ? cycles : 1;
    }
    uint32_t line() const { return line_; }
    uint32_t dot() const { return dot_; }
    uint32_t cycle_remainder() const { return remainder_; }
    uint16_t vcount() const { return vcount_; }
    uint64_t frame_counter() const { return frame_counter_; }
    // Live bits 0-2 of DISPSTAT (VBlank, HBlank, VCOUNT match) for the stored value `dispstat`.
    uint16_t dispstat_status(uint16_t dispstat) const;

    // ---- drawing ----
    void render_scanline(uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                         const uint8_t* pal);
    void render_presentation_scanline(const GbaPpu& source, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                                      const uint8_t* vram, const uint8_t* oam, const uint8_t* pal);
    void render(uint8_t* out, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                const uint8_t* pal) const;
    void note_affine_reference_write(uint32_t background, bool y);
    void mark_framebuffer_latched();
    void latch_framebuffer(uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                           const uint8_t* pal);

    // ---- frame buffers and view ----
    const uint8_t* live_frame() const;
    const uint8_t* latched_frame() const { return latched_.data(); }
    bool frame_ready() const { return frame_ready_; }
    uint32_t frame_width() const { return kScreenWidth + margin_left_ + margin_right_; }
    uint32_t frame_height() const { return kScreenHeight + margin_top_ + margin_bottom_; }
    uint32_t margin_left() const { return margin_left_; }
    uint32_t margin_right() const { return margin_right_; }
    uint32_t margin_top() const { return margin_top_; }
    uint32_t margin_bottom() const { return margin_bottom_; }
    void set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);
    void set_rasterization_enabled(bool enabled);
    bool rasterization_enabled() const { return rasterization_enabled_; }
    void set_presentation_observer(GbaPpuObserver* observer) { observer_ = observer; }
    // A count the bus raises on every write that may change the palette, VRAM or OAM. While it
    // is set, a native line whose registers and video memory are as they were when it was last
    // drawn keeps that drawing; the memory is looked at again only after the count moved. Null
    // draws every line.
    void watch_video_writes(const uint64_t* count);
    // Native lines drawn and kept by render_scanline since construction.
    uint64_t rows_drawn() const { return rows_drawn_; }
    uint64_t rows_kept() const { return rows_kept_; }
    const AffineLatch& affine_latch(uint32_t background) const { return background == 3 ? bg3_ : bg2_; }

    // ---- snapshot payload "PPU0" ----
    void serialize(kelvarune::debug::SnapshotWriter& w) const;
    void deserialize(kelvarune::debug::SnapshotReader& r);

private:
    bool has_margins() const { return (margin_left_ | margin_right_ | margin_top_ | margin_bottom_) != 0; }
    uint32_t advance_line(uint16_t vcount_compare);
    void latch_affine(AffineLatch& latch, uint8_t* image, uint32_t bg, uint32_t line);
    void draw_row(uint8_t* frame, int32_t row, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                  const uint8_t* oam, const uint8_t* pal) const;
    size_t native_offset() const;
    size_t frame_bytes() const { return static_cast<size_t>(frame_width()) * frame_height() * 3; }
    void draw_live_row(int32_t row, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                       const uint8_t* pal);
    void settle_live_rows() const;
    void forget_stale_rows();
    // What a native row was drawn from: its registers as the renderer read them (the affine
    // references latched) and the numbers of the video memory's contents (OAM's only where
    // objects show, else 0).
    struct VideoVersions {
        uint64_t palette = 0;
        uint64_t vram = 0;
        uint64_t oam = 0;
    };
    struct DrawnRow {
        std::array<uint8_t, ppu_io::kLatchedImageBytes> image{};
        uint16_t dispcnt = 0;
        VideoVersions video;
        bool valid = false;
    };
    void draw_native_line(uint32_t line, uint16_t dispcnt, const uint8_t* image, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* pal);
    bool keeps_rows() const;
    void note_video_writes(uint32_t line, const uint8_t* vram, const uint8_t* oam, const uint8_t* pal);
    bool row_kept(const DrawnRow& row, uint16_t dispcnt, const uint8_t* image, const uint8_t* vram,
                  const uint8_t* oam, const uint8_t* pal, VideoVersions* now);
    void forget_drawn_rows();

    GbaPpuObserver* observer_ = nullptr;
    bool rasterization_enabled_ = true;
    uint32_t line_ = 0;
    uint32_t dot_ = 0;
    uint32_t remainder_ = 0;
    uint16_t vcount_ = 0;
    uint64_t frame_counter_ = 0;
    // The latch swaps the two buffers instead of copying the frame. Rows of the live buffer not
    // drawn since then still hold an older frame: they read as the latched rows, copied in when
    // the live frame is read or partly overwritten.
    mutable ZeroedArray<uint8_t> live_;
    ZeroedArray<uint8_t> latched_;
    mutable std::array<bool, kMaxFrameHeight> stale_rows_{};
    mutable uint32_t stale_count_ = 0;
    // Bytes ever in view since both buffers were last filled alike; beyond them the two are equal,
    // so swapping is the same as copying only while the view is that large.
    size_t filled_bytes_ = 0;
    bool frame_ready_ = false;
    AffineLatch bg2_;
    AffineLatch bg3_;
    uint32_t margin_left_ = 0;
    uint32_t margin_right_ = 0;
    uint32_t margin_top_ = 0;
    uint32_t margin_bottom_ = 0;
    const uint64_t* video_writes_ = nullptr;
    // The write count and the video memory when the PPU last looked: a line after writes, or
    // handed other memory, has each memory's number worked out again.
    struct SeenVideo {
        uint64_t writes = 0;
        const uint8_t* vram = nullptr;
        const uint8_t* oam = nullptr;
        const uint8_t* pal = nullptr;
    };
    SeenVideo seen_video_;
    uint64_t next_video_version_ = 1;
    VideoContent palette_content_{kPaletteBytes};
    VideoContent vram_content_{kVramBytes};
    VideoContent oam_content_{kOamBytes};
    std::array<DrawnRow, kScreenHeight> drawn_rows_{};
    uint64_t rows_drawn_ = 0;
    uint64_t rows_kept_ = 0;
};

}  // namespace gba
