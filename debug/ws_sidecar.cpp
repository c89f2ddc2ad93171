/*
 * Supplies the side margins of a widened view with tilemap entries looked up by world tile instead
 * of by ring slot. Arming clears the state and installs two callbacks: a function-entry hook that
 * notes which world tile went into which ring slot, and a tilemap provider that reads the cache.
 * An active fill computes the camera position, runs the guest's drawing routine for margin
 * metatiles the cache lacks, and stores the results under their world tile. The provider answers
 * nothing until such a fill has set the camera. The slot grid kept by the hook serves the frame
 * refresh and the origin search of the text report.
 */
#include "debug/ws_sidecar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/env_switch.h"
#include "debug/ws_probe_support.h"
#include "gba/bus/gba_bus.h"
#include "gba/ppu/extended_view.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/runtime_yield.h"

namespace kelvarune {

uint64_t g_prov_calls = 0;
uint64_t g_prov_hits = 0;

namespace {

using ws_probe::appendf;
using ws_probe::euclid_mod;
using ws_probe::floor_div;
using ws_probe::kRingSide;
using ws_probe::kRingSlots;
using ws_probe::OwnerCell;

constexpr uint32_t kGuestAreas = ws_probe::kEwram | ws_probe::kIwram | ws_probe::kVram;
constexpr int kLayers = 3;
constexpr int kCacheRows = 32;
constexpr int kCacheCols = 64;
constexpr int kCacheCells = kCacheRows * kCacheCols;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr uint32_t kScratch[kLayers] = {0x0600C000, 0x0600C800, 0x0600D000};
// 128 bytes are two rows of 32 halfword entries, the part of a scratch map that a metatile drawn
// at slot 0 covers. Drawing at another slot would need more of the map saved.
constexpr uint32_t kScratchSaved = 128;
constexpr uint32_t kSentinel = 0xF0000001u;
// Call-return entries left free for the drawing routine's own calls; a fill stops short of them.
constexpr uint32_t kCallHeadroom = 64;
// Tile offsets of the four tiles of a metatile, in the order of ws_probe::kBlk.
constexpr int kTileDx[4] = {0, 1, 0, 1};
constexpr int kTileDy[4] = {0, 0, 1, 1};
// The native view in metatile columns from the camera's left edge, and the rows and columns
// drawn around it.
constexpr int kNativeMetatiles = 15;
// One fill spans 4 + 15 + 5 = 24 metatile columns and 1 + 1 + 11 = 13 rows, which is 48 x 26
// tiles. That fits the 64 x 32 cache, so two metatiles of the same fill cannot claim the same
// cell. More than 32 columns or 16 rows would make them evict each other.
constexpr int kMarginMetatilesLeft = 4;
constexpr int kMarginMetatilesRight = 5;
constexpr int kRowsAbove = 1;
constexpr int kRowsBelow = 11;
constexpr int kReportLine = 80;
constexpr int kCentralTiles = 30;

bool g_enabled = false;
bool g_active_mode = false;
bool g_log_dm = false;
// Raised by FillScope for its whole lifetime. The entry hook tests it, so draws made from the host
// into scratch memory do not enter the slot grid.
bool g_in_active_fill = false;
bool g_recording = false;

uint32_t g_dm_pc = 0;
uint32_t g_tilemap_ptrs = 0;
uint32_t g_mapheader = 0;
uint32_t g_gmain = 0;
uint32_t g_cb2_overworld = 0;
uint32_t g_curcoords = 0;

// Tiles from the view's top-left corner to the tile of the coordinates read at g_curcoords. The
// active fill subtracts them to get the camera origin.
int32_t g_center_x = 14;
int32_t g_center_y = 9;
// Tiles added to the scroll position, in tiles, to get a world tile. The sum is right only up to a
// multiple of 32, which near_camera settles.
int32_t g_center_x_c2 = 12;
int32_t g_center_y_c2 = 14;

// World tile at the top-left of the native view, written by the active fill and read by the
// provider. It means nothing while g_cam_valid is false.
int32_t g_cam_w0x = 0;
int32_t g_cam_w0y = 0;
bool g_cam_valid = false;
// Points into the bus's own register block instead of copying it, so the provider sees the scroll
// values as they stand when it is asked, not as they were at the fill. The bus has to outlive its
// use here.
const uint8_t* g_io_raw = nullptr;

// For each ring slot, the world tile last drawn there by the game, as the entry hook saw it.
ws_probe::OwnerGrid g_owner{};
// The three layers share one valid flag and one key per cell, so a world tile has to be stored for
// all layers together. Otherwise a lookup would succeed and return another tile's entry for the
// layer left out.
uint16_t g_cache[kLayers][kCacheRows][kCacheCols];
bool g_cache_valid[kCacheRows][kCacheCols];
uint32_t g_cache_world[kCacheRows][kCacheCols];

uint64_t g_draws = 0;
uint64_t g_syncs = 0;
uint64_t g_active_calls = 0;
uint64_t g_cache_fills = 0;

uint32_t rd32(const gba::GbaBus& bus, uint32_t address) { return ws_probe::read32_halves(bus, address, kGuestAreas); }
uint16_t rd16(const gba::GbaBus& bus, uint32_t address) { return ws_probe::read16(bus, address, kGuestAreas); }

// Packs y into the upper and x into the lower 16 bits, so tile (-1, 2) becomes 0x0002FFFF. The
// mask on x matters: without it the sign bits of a negative x would overwrite y.
uint32_t world_key(int32_t x, int32_t y) {
    return static_cast<uint32_t>(y) << 16 | (static_cast<uint32_t>(x) & 0xFFFF);
}

// Where world tile (x, y) lives in the cache: left of and above the origin as well.
struct CacheCell {
    int row;
    int col;
};
// The Euclidean remainder keeps indices in range for negative tiles: x = -3 lands in column 61.
// Columns 6 and 70 share a cell, which is why lookups compare the key as well.
CacheCell cache_cell(int32_t x, int32_t y) { return {euclid_mod(y, kCacheRows), euclid_mod(x, kCacheCols)}; }

bool cached(int32_t x, int32_t y) {
    const CacheCell c = cache_cell(x, y);
    return g_cache_valid[c.row][c.col] && g_cache_world[c.row][c.col] == world_key(x, y);
}

// The fill counter moves only when a cell turns valid for the first time. Storing the second and
// third layer of a tile, or replacing an old tile, leaves it unchanged.
void store(int layer, int32_t x, int32_t y, uint16_t entry, bool keyed) {
    const CacheCell c = cache_cell(x, y);
    g_cache[layer][c.row][c.col] = entry;
    if (!g_cache_valid[c.row][c.col]) ++g_cache_fills;
    g_cache_valid[c.row][c.col] = true;
    if (keyed) g_cache_world[c.row][c.col] = world_key(x, y);
}

// Cells are never emptied again, so the cells filled so far are the cells valid now.
int cache_filled() { return static_cast<int>(g_cache_fills); }

// Does not reset g_cache_fills. That holds because the only call comes before arming, when nothing
// can have been stored yet. A caller that clears later has to zero the counter too, or
// cache_filled() would report too many cells.
void clear_cache() {
    g_owner.fill(OwnerCell{});
    std::memset(g_cache, 0, sizeof g_cache);
    std::memset(g_cache_valid, 0, sizeof g_cache_valid);
    std::fill(&g_cache_world[0][0], &g_cache_world[0][0] + kCacheCells, kNoKey);
}

// A result of 0 counts as unset, so a centre keeps its default and cannot be set to 0 this way.
void replace_if_set(int32_t& value, const char* name) {
    if (const uint32_t v = ws_probe::env_number(name)) value = static_cast<int32_t>(v);
}

// Everything a host-driven guest call changes that the game could observe, and the scratch
// tilemaps put in place of the game's own; restored as a whole when the fill ends.
class FillScope {
public:
    // The initialiser list copies the CPU, the call-return stack and the tick state before the
    // body changes anything. The copies have to stay ahead of the changes, since the destructor
    // puts back exactly what they hold.
    explicit FillScope(gba::GbaBus& bus) : bus_(bus), cpu_(g_cpu), calls_(g_machine.calls), tick_(g_runtime_tick) {
        shadow_tick_ = g_machine.timing.shadow_tick;
        shadow_cycles_ = g_machine.timing.shadow_cycles;
        yield_answer_ = g_machine.present.yield_answer;
        resume_pc_ = g_runtime_resume_pc;
        for (int k = 0; k < kLayers; ++k) {
            std::memcpy(scratch_[k], scratch(k), kScratchSaved);
            if (uint8_t* p = pointer_slot(k)) {
                std::memcpy(pointers_[k], p, 4);
                // Writes the scratch address byte by byte in the guest's little-endian order:
                // 0x0600C800 becomes 00 C8 00 06. The game's own pointer was copied out just
                // before.
                for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(kScratch[k] >> (8 * i));
            }
        }
        // Time passes in the shadow counter only; the inline tick must not count it as guest time.
        g_machine.timing.shadow_tick = 1;
        g_runtime_tick.fast = 0;
        runtime_hold_yield(true);
        g_in_active_fill = true;
    }

    // Runs on every way out of draw_margins, including the early return after a refused draw. The
    // saved call stack replaces the current one as a whole, so entries left by a draw that never
    // came back disappear with it.
    ~FillScope() {
        g_in_active_fill = false;
        runtime_hold_yield(false);
        g_machine.timing.shadow_tick = shadow_tick_;
        g_machine.timing.shadow_cycles = shadow_cycles_;
        g_runtime_tick = tick_;
        g_machine.present.yield_answer = yield_answer_;
        g_runtime_resume_pc = resume_pc_;
        for (int k = 0; k < kLayers; ++k) {
            if (uint8_t* p = pointer_slot(k)) std::memcpy(p, pointers_[k], 4);
            std::memcpy(scratch(k), scratch_[k], kScratchSaved);
        }
        // The scratch maps were just restored by a direct copy into VRAM, so the count of video
        // writes is advanced here explicitly.
        ++bus_.video_writes;
        g_machine.calls = calls_;
        g_cpu = cpu_;
    }

    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

    // The CPU state from before the fill, from which each guest call starts afresh.
    const ArmCpuState& cpu() const { return cpu_; }

private:
    uint8_t* scratch(int k) const { return bus_.vram + (kScratch[k] - 0x06000000); }

    // Only pointers kept in IWRAM are redirected.
    uint8_t* pointer_slot(int k) const {
        const uint32_t address = g_tilemap_ptrs + 4 * k;
        if (!ws_probe::guest_span(bus_, address, 4, ws_probe::kIwram)) return nullptr;
        return bus_.iwram + (address - 0x03000000);
    }

    gba::GbaBus& bus_;
    const ArmCpuState cpu_;
    const CallReturnStack calls_;
    const RuntimeTickState tick_;
    uint32_t shadow_tick_ = 0;
    uint64_t shadow_cycles_ = 0;
    int yield_answer_ = 0;
    uint32_t resume_pc_ = 0;
    uint8_t scratch_[kLayers][kScratchSaved] = {};
    uint8_t pointers_[kLayers][4] = {};
};

// One call of the drawing routine for metatile (x, y) into slot 0 of the scratch maps; false
// when it was refused for want of call-return room or did not come back to the sentinel.
bool call_draw(const FillScope& scope, uint32_t header, int32_t x, int32_t y) {
    const uint32_t depth = runtime_call_stack_depth();
    if (depth + kCallHeadroom > kCallReturnStackSize) return false;
    g_cpu = scope.cpu();
    g_cpu.r[0] = header;
    g_cpu.r[1] = 0;
    g_cpu.r[2] = static_cast<uint32_t>(x);
    g_cpu.r[3] = static_cast<uint32_t>(y);
    g_cpu.r[14] = kSentinel;
    // The routine is Thumb code, so the state bit is set here and bit 0 of the dispatched address
    // below. g_dm_pc itself is kept without that bit.
    g_cpu.cpsr |= kCpsrT;
    runtime_call_push_return(kSentinel);
    runtime_dispatch(g_dm_pc | 1);
    // The depth is read before the cancel call below, so the answer depends only on what the guest
    // call did.
    const bool returned = runtime_call_stack_depth() == depth;
    runtime_call_cancel_return(kSentinel);
    return returned;
}

// Has to run straight after its draw, because the next one overwrites the same slot 0. Metatile x
// covers tiles 2x and 2x + 1, also for negative values: -2 gives -4 and -3.
void take_scratch(const gba::GbaBus& bus, int32_t x, int32_t y) {
    for (int k = 0; k < kLayers; ++k) {
        for (int i = 0; i < 4; ++i) {
            const uint16_t entry = rd16(bus, kScratch[k] + 2 * ws_probe::kBlk[i]);
            store(k, 2 * x + kTileDx[i], 2 * y + kTileDy[i], entry, true);
        }
    }
    ++g_active_calls;
}

void draw_margins(gba::GbaBus& bus, uint32_t header, int32_t bx, int32_t by) {
    // One scope covers all draws of the fill, so saving and restoring happen once, not for each
    // metatile.
    const FillScope scope(bus);
    for (int32_t y = by - kRowsAbove; y <= by + kRowsBelow; ++y) {
        for (int32_t x = bx - kMarginMetatilesLeft; x < bx + kNativeMetatiles + kMarginMetatilesRight; ++x) {
            // The 15 columns of the native view are left out. Only the margins are drawn from the
            // host.
            if (x >= bx && x < bx + kNativeMetatiles) continue;
            // Testing the top-left tile is enough, because take_scratch stores all four tiles of a
            // metatile together.
            if (cached(2 * x, 2 * y)) continue;
            // A refused or lost draw ends the whole fill. Metatiles stored before it stay in the
            // cache, and the next fill tries the missing ones again.
            if (!call_draw(scope, header, x, y)) return;
            take_scratch(bus, x, y);
        }
    }
}

// Compares the code pointer stored 4 bytes into the structure at g_gmain, without its Thumb bit,
// since the configured address had that bit removed too. If either address is not configured, the
// test is skipped and the answer is true.
bool in_overworld(const gba::GbaBus& bus) {
    if (!g_gmain || !g_cb2_overworld) return true;
    return (rd32(bus, g_gmain + 4) & ~1u) == g_cb2_overworld;
}

// The ring's world column (or row) at its scroll position, brought within 16 of the camera's.
int32_t near_camera(int32_t value, int32_t camera) {
    while (value - camera > 16) value -= 32;
    while (camera - value > 16) value += 32;
    return value;
}

// The ring repeats every 32 tiles, so scroll alone cannot tell which repeat is shown; the camera
// picks it. With scroll 20, centre 12 and camera 46, 2 + 12 = 14 is moved up to 46. Position -5
// then adds floor(15 / 8) - floor(20 / 8) = -1 and gives tile 45. Rounding down, not toward zero,
// keeps positions left of the view correct.
int32_t world_tile(int32_t scroll, int32_t centre, int32_t camera, int32_t position) {
    const int32_t origin = near_camera(scroll / 8 + centre, camera);
    return origin + floor_div(position + scroll, 8) - floor_div(scroll, 8);
}

constexpr const char* kBgSizes[4] = {"256x256", "512x256", "256x512", "512x512"};

void append_registers(std::string& out, const gba::GbaBus& bus, int extra_px) {
    out += "# widescreen sidecar verify report\n";
    appendf(out, "draws=%llu syncs=%llu active_calls=%llu cache_filled=%d/%d extra_px=%d\n",
            static_cast<unsigned long long>(g_draws), static_cast<unsigned long long>(g_syncs),
            static_cast<unsigned long long>(g_active_calls), cache_filled(), kCacheCells, extra_px);
    appendf(out, "provider_calls=%llu provider_hits=%llu pillarbox=%d\n", static_cast<unsigned long long>(g_prov_calls),
            static_cast<unsigned long long>(g_prov_hits), g_ws_pillarbox);
    const uint16_t dispcnt = ws_probe::io16(bus, 0);
    appendf(out, "DISPCNT=0x%04X mode=%d\n", dispcnt, dispcnt & 7);
    for (int n = 0; n < 4; ++n) {
        // Background control registers are 2 bytes apart. As an example, 0x1D42 splits into
        // priority 2, character base 0, screen base 29 (0xE800 in VRAM) and size 0.
        const uint16_t cnt = ws_probe::io16(bus, 0x08 + 2 * n);
        const int chr = (cnt >> 2) & 3;
        const int scr = (cnt >> 8) & 0x1F;
        const int size = cnt >> 14;
        appendf(out, "BG%dCNT=0x%04X prio=%d charBase=%d(0x%05X) scrBase=%d(0x%05X) size=%d(%s)\n", n, cnt, cnt & 3,
                chr, chr * 0x4000, scr, scr * 0x800, size, kBgSizes[size]);
    }
}

// The signed way from one ring column (or row) to another, the short way round.
int32_t ring_offset(int32_t from, int32_t to) { return euclid_mod(to - from + 16, kRingSide) - 16; }

struct Origin {
    bool found = false;
    int32_t x = 0;
    int32_t y = 0;
};

// The valid owner cell nearest the ring slot at the scroll position, moved back to that slot.
Origin origin_by_scan(int32_t scroll_col, int32_t scroll_row) {
    Origin best;
    int32_t best_distance = 0;
    for (uint32_t s = 0; s < kRingSlots; ++s) {
        const OwnerCell& cell = g_owner[s];
        if (!cell.valid) continue;
        const int32_t dc = ring_offset(scroll_col, static_cast<int32_t>(s % kRingSide));
        const int32_t dr = ring_offset(scroll_row, static_cast<int32_t>(s / kRingSide));
        const int32_t distance = std::abs(dc) + std::abs(dr);
        if (best.found && distance >= best_distance) continue;
        best = {true, cell.x - dc, cell.y - dr};
        best_distance = distance;
    }
    return best;
}

// Cross-checks the scan with a single slot 15 columns and 10 rows into the view. Both methods give
// the same origin when the slots between them were drawn for the same stretch of the world.
void append_centre_sample(std::string& out, const Origin& origin, int32_t scroll_col, int32_t scroll_row) {
    const int32_t rc = (scroll_col + 15) % kRingSide;
    const int32_t rr = (scroll_row + 10) % kRingSide;
    const OwnerCell& centre = g_owner[rr * kRingSide + rc];
    appendf(out, "owner_slots=%d/%d  center_slot(rc=%d,rr=%d) owned=%s ref_world=(%d,%d)\n",
            ws_probe::valid_cells(g_owner), kRingSlots, rc, rr, centre.valid ? "YES" : "NO", centre.x, centre.y);
    if (!centre.valid) {
        out += "world_origin(center-sample)=FALLBACK-TO-ANCHOR\n";
        return;
    }
    const int32_t cx = centre.x - 15;
    const int32_t cy = centre.y - 10;
    appendf(out, "world_origin(center-sample)=(%d,%d)%s\n", cx, cy,
            cx == origin.x && cy == origin.y ? "  == scan" : "  != scan (ORIGIN MISMATCH)");
}

struct Resolution {
    int span = 0;
    int resolved = 0;
    bool consecutive = true;
};

// One output tile row of the expanded view as the cache resolves it. A cache cell that holds
// another world tile than the one asked for is an alias: the columns are then not consecutive.
Resolution append_resolution(std::string& out, const Origin& origin, int margin) {
    appendf(out, "# expanded-span resolution at screen_y=%d (o = output tile col; central 0..29, margins outside)\n",
            kReportLine);
    out += "# o  world_tile(x,y)  cached  entry\n";
    Resolution r;
    // With a margin of 5 the loop runs from -5 to 34, which is 40 columns. Only the first cached
    // layer, BG1, is printed.
    for (int o = -margin; o < kCentralTiles + margin; ++o) {
        const int32_t wx = origin.x + o;
        const int32_t wy = origin.y + 10;
        const CacheCell c = cache_cell(wx, wy);
        const bool hit = cached(wx, wy);
        if (g_cache_valid[c.row][c.col] && !hit) r.consecutive = false;
        r.resolved += hit ? 1 : 0;
        ++r.span;
        appendf(out, "%4d  (%d,%d)  %s  0x%04X%s\n", o, wx, wy, hit ? "YES" : "no", hit ? g_cache[0][c.row][c.col] : 0,
                o >= 0 && o < kCentralTiles ? "" : "  <margin>");
    }
    appendf(out, "\nSUMMARY: span=%d  resolved_from_cache=%d  world_tiles_consecutive(no-alias)=%s\n", r.span,
            r.resolved, r.consecutive ? "YES" : "NO");
    out += "  resolved==span AND consecutive == sidecar supplies the TRUE extended world (Step B seam eliminated).\n";
    return r;
}

}  // namespace

void ws_sidecar_init_from_env() {
    // The variable is read again on a later call as long as arming has not succeeded. Once
    // g_enabled is set, further calls change nothing.
    if (g_enabled || ws_probe::env_number("KELVARUNE_WS_SIDECAR") == 0) return;
    g_dm_pc = ws_probe::env_number("KELVARUNE_WS_SC_DRAWMETATILE") & ~1u;
    g_tilemap_ptrs = ws_probe::env_number("KELVARUNE_WS_SC_TILEMAP_PTRS");
    g_mapheader = ws_probe::env_number("KELVARUNE_WS_SC_MAPHEADER");
    g_gmain = ws_probe::env_number("KELVARUNE_WS_SC_GMAIN");
    g_cb2_overworld = ws_probe::env_number("KELVARUNE_WS_SC_CB2_OVERWORLD") & ~1u;
    g_curcoords = ws_probe::env_number("KELVARUNE_WS_SC_CURCOORDS");
    g_active_mode = env_switch_on("KELVARUNE_WS_SC_ACTIVE");
    g_log_dm = env_switch_on("KELVARUNE_WS_SC_LOGDM");
    replace_if_set(g_center_x, "KELVARUNE_WS_SC_CENTERX");
    replace_if_set(g_center_y, "KELVARUNE_WS_SC_CENTERY");
    replace_if_set(g_center_x_c2, "KELVARUNE_WS_SC_C2X");
    replace_if_set(g_center_y_c2, "KELVARUNE_WS_SC_C2Y");
    // These two addresses are the minimum for arming. The others may be 0, and the active fill
    // then leaves out the work that needs them.
    if (!g_dm_pc || !g_tilemap_ptrs) {
        std::fprintf(stderr, "[ws-sidecar] NOT armed: need KELVARUNE_WS_SC_DRAWMETATILE and _TILEMAP_PTRS\n");
        return;
    }
    clear_cache();
    if (g_runtime_fn_entry_hook && g_runtime_fn_entry_hook != ws_sidecar_fn_entry_hook)
        std::fprintf(stderr,
                     "[ws-sidecar] WARNING: fn-entry hook already installed by another probe; sidecar overriding\n");
    g_runtime_fn_entry_hook = ws_sidecar_fn_entry_hook;
    g_enabled = true;
    g_ws_tilemap_provider = ws_sidecar_provider_adapter;
    std::fprintf(stderr, "[ws-sidecar] armed: DrawMetatileAt=0x%08X tilemap_ptrs=0x%08X cache=%dx%d\n", g_dm_pc,
                 g_tilemap_ptrs, kCacheCols, kCacheRows);
}

bool ws_sidecar_enabled() { return g_enabled; }
bool ws_sidecar_active_mode() { return g_active_mode; }
void ws_sidecar_set_recording(bool recording) { g_recording = recording; }

// Reads the routine's arguments at its entry: r1 is the ring slot, r2 and r3 the metatile
// position. Metatile (10, 7) claims tiles (20, 14) to (21, 15). Slots past the end of the ring
// wrap round to its start.
void ws_sidecar_fn_entry_hook(uint32_t entry) {
    if (entry != g_dm_pc || g_in_active_fill) return;
    const uint32_t slot = g_cpu.r[1] % kRingSlots;
    // Tile positions in unsigned arithmetic: the registers may hold anything.
    const uint32_t tx = 2 * g_cpu.r[2];
    const uint32_t ty = 2 * g_cpu.r[3];
    if (g_log_dm) {
        std::fprintf(stderr, "[ws-dm] off=%u col=%u row=%u mtx=%d mty=%d wtileTL=(%d,%d)\n", slot, slot % kRingSide,
                     slot / kRingSide, static_cast<int32_t>(g_cpu.r[2]), static_cast<int32_t>(g_cpu.r[3]),
                     static_cast<int32_t>(tx), static_cast<int32_t>(ty));
        std::fflush(stderr);
    }
    for (int i = 0; i < 4; ++i) {
        g_owner[(g_cpu.r[1] + ws_probe::kBlk[i]) % kRingSlots] = {static_cast<int16_t>(tx + kTileDx[i]),
                                                                  static_cast<int16_t>(ty + kTileDy[i]), 1};
    }
    ++g_draws;
}

void ws_sidecar_sync_frame() {
    const gba::GbaBus* bus = active_bus();
    if (!g_enabled || !bus) return;
    uint32_t maps[kLayers];
    for (int k = 0; k < kLayers; ++k) maps[k] = rd32(*bus, g_tilemap_ptrs + 4 * k);
    // A null first map pointer ends the refresh before anything is stored or counted.
    if (maps[0] == 0) return;
    for (uint32_t s = 0; s < kRingSlots; ++s) {
        const OwnerCell& cell = g_owner[s];
        if (!cell.valid) continue;
        for (int k = 0; k < kLayers; ++k) store(k, cell.x, cell.y, rd16(*bus, maps[k] + 2 * s), false);
    }
    ++g_syncs;
}

// Does not test g_active_mode; that choice is left to the caller, as in ws_sidecar_dump. The
// recording test comes before any change, so a refused fill touches neither the pillarbox flag nor
// the camera.
void ws_sidecar_active_fill() {
    gba::GbaBus* bus = active_bus();
    if (!g_enabled || g_recording || !g_mapheader || !bus) return;
    if (!in_overworld(*bus)) {
        g_ws_pillarbox = 1;
        return;
    }
    g_ws_pillarbox = 0;
    const uint32_t header = rd32(*bus, g_mapheader);
    // Without coordinates or a map header there is no usable camera, so the provider is switched
    // off by the flag until a later fill succeeds.
    if (!g_curcoords || header == 0) {
        g_cam_valid = false;
        return;
    }
    const auto sx = static_cast<int16_t>(rd16(*bus, g_curcoords));
    const auto sy = static_cast<int16_t>(rd16(*bus, g_curcoords + 2));
    // Coordinates count metatiles, hence the doubling. For sx = 10 the left edge is tile 20 - 14 =
    // 6, so the native view starts at metatile column 3.
    g_cam_w0x = 2 * sx - g_center_x;
    g_cam_w0y = 2 * sy - g_center_y;
    g_io_raw = bus->io.regs;
    g_cam_valid = true;
    draw_margins(*bus, header, floor_div(g_cam_w0x, 2), floor_div(g_cam_w0y, 2));
}

// The call counter moves before any test, so refused questions count as calls and the hit rate
// covers them too.
bool ws_sidecar_tilemap_entry(int layer, int x, int y, uint16_t* entry) {
    ++g_prov_calls;
    if (!g_enabled || layer < 1 || layer > kLayers || !entry || !g_io_raw || !g_cam_valid) return false;
    // The low byte of each scroll register is enough: it drops multiples of 256 pixels, which are
    // 32 tiles, and near_camera restores those from the camera.
    const int32_t e = g_io_raw[0x10 + 4 * layer];
    const int32_t f = g_io_raw[0x12 + 4 * layer];
    const int32_t wx = world_tile(e, g_center_x_c2, g_cam_w0x, x);
    const int32_t wy = world_tile(f, g_center_y_c2, g_cam_w0y, y);
    if (!cached(wx, wy)) return false;
    const CacheCell c = cache_cell(wx, wy);
    *entry = g_cache[layer - 1][c.row][c.col];
    ++g_prov_hits;
    return true;
}

int ws_sidecar_provider_adapter(int layer, int x, int y, uint16_t* entry) {
    return ws_sidecar_tilemap_entry(layer, x, y, entry) ? 1 : 2;
}

bool ws_sidecar_dump(const char* path, int extra_px) {
    if (!g_enabled || !path || !*path) return false;
    // In active mode the cache is filled for the current camera first, so that the report shows
    // the margins as the provider would answer now.
    if (g_active_mode) ws_sidecar_active_fill();
    const gba::GbaBus* bus = active_bus();
    if (!bus) return false;
    // Rounds up to whole tiles: 40 pixels give 5 tiles per side, 41 give 6.
    const int margin = (extra_px + 7) / 8;
    std::string out;
    append_registers(out, *bus, extra_px);
    const uint16_t hofs = ws_probe::io16(*bus, 0x14);
    const uint16_t vofs = ws_probe::io16(*bus, 0x16);
    const auto scroll_col = static_cast<int32_t>((hofs / 8u) % kRingSide);
    const auto scroll_row = static_cast<int32_t>((vofs / 8u) % kRingSide);
    const Origin origin = origin_by_scan(scroll_col, scroll_row);
    Resolution r;
    // Set in advance so that the closing message has the right span even when no origin is found
    // and the table is skipped.
    r.span = 2 * margin + kCentralTiles;
    if (!origin.found) {
        out += "central slot not owned yet (no field draw seen)\n";
    } else {
        appendf(out, "BG1 hofs=%d vofs=%d  world_origin(scan)=(%d,%d)\n", hofs, vofs, origin.x, origin.y);
        append_centre_sample(out, origin, scroll_col, scroll_row);
        r = append_resolution(out, origin, margin);
    }
    if (!ws_probe::write_report(path, out)) return false;
    std::fprintf(stderr, "[ws-sidecar] wrote %s (cache_filled=%d resolved=%d/%d)\n", path, cache_filled(), r.resolved,
                 r.span);
    return true;
}

}  // namespace kelvarune
