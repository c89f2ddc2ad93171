/*
 * Records which world position each slot of the 32 x 32 background ring was last drawn for, and
 * reports where a wider view would show slots that belong elsewhere. ws_provenance_init_from_env
 * arms the probe and installs the function-entry hook, the hook fills g_owner from the guest's
 * registers, and ws_provenance_dump compares that grid with the current scroll position and writes
 * the text report. Nothing is recorded before arming. The shared state is plain globals without a
 * lock, so the hook and a dump must not overlap.
 */
#include "debug/ws_provenance.h"

#include <array>
#include <cstdio>
#include <string>

#include "debug/ws_probe_support.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune {

namespace {

using ws_probe::appendf;
using ws_probe::kRingSide;
using ws_probe::kRingSlots;
using ws_probe::OwnerCell;

bool g_armed = false;
// Compared with the hook's entry address, so it is kept with bit 0 clear.
uint32_t g_dm_pc = 0;
uint32_t g_fieldcamera_addr = 0;
uint32_t g_gmain_addr = 0;
uint32_t g_cb2_overworld = 0;
// Counts calls, not slots: redrawing the same place raises it again.
uint64_t g_draws = 0;
// Indexed as row * 32 + column. A later draw overwrites the earlier owner, just as the ring itself
// holds only the latest tile.
ws_probe::OwnerGrid g_owner{};

// The 240-pixel screen is 30 tiles of 8 pixels.
constexpr int kCentralTiles = 30;
constexpr int kCameraWords = 12;
constexpr int kAliasLayer = 1;

// The scroll registers come in pairs, 4 bytes per background, so BG1 has its horizontal offset at
// 0x14 and its vertical one at 0x16.
uint16_t bg_hofs(const gba::GbaBus& bus, int n) { return ws_probe::io16(bus, 0x10 + 4 * n); }
uint16_t bg_vofs(const gba::GbaBus& bus, int n) { return ws_probe::io16(bus, 0x12 + 4 * n); }
// The ring repeats every 256 pixels: offset 260 is tile 32, which wraps to 0.
uint32_t tile_of(uint16_t offset) { return (offset / 8u) % kRingSide; }

void append_registers(std::string& out, const gba::GbaBus& bus, int extra_px) {
    out += "# widescreen tilemap-provenance report\n";
    appendf(out, "DrawMetatileAt=0x%08X  draws_recorded=%llu  extra_px=%d\n", g_dm_pc,
            static_cast<unsigned long long>(g_draws), extra_px);
    const uint16_t dispcnt = ws_probe::io16(bus, 0);
    appendf(out, "DISPCNT=0x%04X  mode=%u\n", dispcnt, dispcnt & 7u);
    for (int n = 0; n < 4; ++n) {
        const uint16_t h = bg_hofs(bus, n);
        const uint16_t v = bg_vofs(bus, n);
        appendf(out, "BG%d HOFS=%u VOFS=%u (tilecol=%u tilerow=%u)\n", n, h, v, tile_of(h), tile_of(v));
    }
}

// Both sections are optional: an address of 0, the value of an unset variable, leaves its section
// out.
void append_guest_records(std::string& out, const gba::GbaBus& bus) {
    if (g_gmain_addr) {
        const uint32_t callback = ws_probe::read32(bus, g_gmain_addr + 4, ws_probe::kIwram);
        // Bit 0 of a function pointer marks Thumb code, so it is cleared before the comparison.
        // With no address configured the answer stays "no/unknown".
        const bool overworld = g_cb2_overworld && g_cb2_overworld == (callback & ~1u);
        appendf(out, "gMain.callback2=0x%08X  overworld=%s\n", callback, overworld ? "YES" : "no/unknown");
    }
    if (g_fieldcamera_addr) {
        appendf(out, "gFieldCamera @0x%08X:", g_fieldcamera_addr);
        for (int i = 0; i < kCameraWords; ++i)
            appendf(out, " %04X", ws_probe::read16(bus, g_fieldcamera_addr + 2 * i, ws_probe::kIwram));
        out += "\n";
    }
}

// Whether the valid cells of one ring column (or row) all name the same world x (or y).
bool coherent(uint32_t line, bool column) {
    // Tells the first valid cell from the later ones, since 0 is a real coordinate. A line with no
    // valid cell counts as coherent.
    bool seen = false;
    int16_t first = 0;
    for (uint32_t i = 0; i < kRingSide; ++i) {
        const OwnerCell& c = column ? g_owner[i * kRingSide + line] : g_owner[line * kRingSide + i];
        if (!c.valid) continue;
        const int16_t value = column ? c.x : c.y;
        if (seen && value != first) return false;
        first = value;
        seen = true;
    }
    return true;
}

void append_coherence(std::string& out) {
    int cols = 0;
    int rows = 0;
    for (uint32_t i = 0; i < kRingSide; ++i) {
        cols += coherent(i, true) ? 0 : 1;
        rows += coherent(i, false) ? 0 : 1;
    }
    out += "\n# owner-grid coherence (valid slots only)\n";
    appendf(out, "valid_slots=%d/1024  incoherent_cols=%d  incoherent_rows=%d\n", ws_probe::valid_cells(g_owner), cols,
            rows);
}

// Each column of the span raises exactly one of the first four counters, so they add up to the
// span. It also counts as central_ok or central_bad, or else in margin_all, with margin_seam
// raised too when it is not green.
struct AliasCounts {
    int green = 0;
    int alias = 0;
    int wrong = 0;
    int untracked = 0;
    int central_ok = 0;
    int central_bad = 0;
    int margin_all = 0;
    int margin_seam = 0;
};

// The span of output columns a view with `margin` tiles per side shows of BG1's row, and which
// world column each slot really holds against the one it should.
AliasCounts append_alias_map(std::string& out, const gba::GbaBus& bus, int margin) {
    const uint32_t base_col = tile_of(bg_hofs(bus, kAliasLayer));
    const uint32_t base_row = tile_of(bg_vofs(bus, kAliasLayer));
    // The slot at the top left of the screen anchors the comparison; the expected world columns
    // are counted from its owner.
    const OwnerCell& ref = g_owner[base_row * kRingSide + base_col];
    const int ref_x = ref.valid ? ref.x : 0;
    appendf(out, "\n# expanded-span alias map: BG%d, base_col=%u base_row=%u ref_world_x=%d extra_tiles=%d\n",
            kAliasLayer, base_col, base_row, ref_x, margin);
    out += "# o  tmap_col  owner(wx,wy)  expected_wx  status\n";
    std::array<bool, kRingSide> visited{};
    AliasCounts n;
    // With margin 2, o runs from -2 to 31, which is 34 columns on a ring of 32, so o = 30 and 31
    // land on the slots already shown for -2 and -1.
    for (int o = -margin; o < kCentralTiles + margin; ++o) {
        const int k = static_cast<int>(base_col) + o;
        const auto col = static_cast<uint32_t>(ws_probe::euclid_mod(k, kRingSide));
        const OwnerCell& cell = g_owner[base_row * kRingSide + col];
        // One world column covers two tile columns. With base_col 5, ref_x 10 and o = -6, k is -1
        // and the slot column 31; the expected value is 10 + (-1) - 2 = 7. Plain division would
        // round -1 / 2 to 0 and give 8.
        const int expected = ref_x + ws_probe::floor_div(k, 2) - ws_probe::floor_div(static_cast<int>(base_col), 2);
        const char* status = "MAGENTA(untracked)";
        // Points at the counter that this column will raise; the later tests compare the pointer
        // to learn which status was chosen.
        int* count = &n.untracked;
        // An unrecorded slot stays untracked even when it is shown a second time. Only the world x
        // decides between ok and wrong; the y is just printed.
        if (cell.valid && visited[col]) {
            status = "YELLOW(alias)";
            count = &n.alias;
        } else if (cell.valid) {
            const bool ok = cell.x == expected;
            status = ok ? "green(ok)" : "RED(wrong-owner)";
            count = ok ? &n.green : &n.wrong;
        }
        ++*count;
        if (count != &n.alias) visited[col] = true;
        const bool central = o >= 0 && o < kCentralTiles;
        const bool good = count == &n.green;
        if (central) {
            ++(good ? n.central_ok : n.central_bad);
        } else {
            ++n.margin_all;
            n.margin_seam += good ? 0 : 1;
        }
        appendf(out, "%4d  %7u   (%d,%d)  %d  %s%s\n", o, col, cell.x, cell.y, expected, status,
                central ? "" : "  <margin>");
    }
    return n;
}

// The closing text is fixed apart from the pixel width, so the finding has to be read from the
// counts. For extra_px 40 the margin is 5, and the span of 40 tiles matches the 320 pixels named
// there.
void append_summary(std::string& out, const AliasCounts& n, int margin, int extra_px) {
    appendf(out, "\nSUMMARY: span=%d tiles  green=%d  alias=%d  wrong=%d  untracked=%d\n", 2 * margin + kCentralTiles,
            n.green, n.alias, n.wrong, n.untracked);
    appendf(out, "  central(30 tiles): correct=%d incorrect=%d   margins(%d tiles): seam(alias|wrong|untracked)=%d\n",
            n.central_ok, n.central_bad, n.margin_all, n.margin_seam);
    appendf(out,
            "  central correct + margin seam confirms: the central 240px view is drawn from the right world tiles,\n"
            "  while the margins of the %dpx span only show what the 256px background ring still holds, so they\n"
            "  need world tiles from outside the ring.\n",
            2 * extra_px + 240);
}

}  // namespace

void ws_provenance_init_from_env() {
    // Once armed, another call changes nothing, so the recorded owners survive it.
    if (g_armed) return;
    const uint32_t routine = ws_probe::env_number("KELVARUNE_WS_PROBE_DRAWMETATILE");
    if (routine == 0) return;
    g_dm_pc = routine & ~1u;
    g_fieldcamera_addr = ws_probe::env_number("KELVARUNE_WS_PROBE_FIELDCAMERA");
    g_gmain_addr = ws_probe::env_number("KELVARUNE_WS_PROBE_GMAIN");
    g_cb2_overworld = ws_probe::env_number("KELVARUNE_WS_PROBE_CB2_OVERWORLD") & ~1u;
    g_owner.fill(OwnerCell{});
    // Installed last, when the address to match is set and the grid is cleared. It replaces
    // whatever hook was there before.
    g_runtime_fn_entry_hook = ws_prov_fn_entry_hook;
    g_armed = true;
    std::fprintf(stderr,
                 "[ws-probe] armed: DrawMetatileAt=0x%08X fieldcamera=0x%08X gmain=0x%08X cb2_overworld=0x%08X\n",
                 g_dm_pc, g_fieldcamera_addr, g_gmain_addr, g_cb2_overworld);
}

bool ws_provenance_armed() { return g_armed; }

// Expects the ring slot in r1 and the world x and y in r2 and r3, as they stand on entry to the
// watched routine.
void ws_prov_fn_entry_hook(uint32_t entry) {
    if (entry != g_dm_pc) return;
    // The low 16 bits are taken as signed, so 0xFFFF becomes -1, a position left of or above the
    // origin.
    const OwnerCell cell{static_cast<int16_t>(g_cpu.r[2] & 0xFFFF), static_cast<int16_t>(g_cpu.r[3] & 0xFFFF), 1};
    // One draw covers the four slots of a metatile: r1 = 66 marks 66, 67, 98 and 99. The remainder
    // keeps the index inside the grid, so 1023 marks 1023, 0, 31 and 32.
    for (uint32_t offset : ws_probe::kBlk) g_owner[(g_cpu.r[1] + offset) % kRingSlots] = cell;
    ++g_draws;
}

// Builds the whole report in memory before writing, and returns false without touching the file
// when the probe is not armed, the path is null or empty, or no bus is active. The recorded grid
// is left as it is, so a later dump goes on from the same data.
bool ws_provenance_dump(const char* path, int extra_px) {
    const gba::GbaBus* bus = active_bus();
    if (!g_armed || !path || !*path || !bus) return false;
    // Rounds up to whole tiles, so that a partly visible column is covered too: 40 pixels give 5
    // tiles and 41 give 6.
    const int margin = (extra_px + 7) / 8;
    std::string out;
    append_registers(out, *bus, extra_px);
    append_guest_records(out, *bus);
    append_coherence(out);
    const AliasCounts n = append_alias_map(out, *bus, margin);
    append_summary(out, n, margin, extra_px);
    if (!ws_probe::write_report(path, out)) return false;
    std::fprintf(stderr, "[ws-probe] wrote %s (draws=%llu alias=%d)\n", path, static_cast<unsigned long long>(g_draws),
                 n.alias);
    return true;
}

}  // namespace kelvarune
