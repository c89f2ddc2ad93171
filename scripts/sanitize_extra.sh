#!/usr/bin/env bash
# The checks that need builds of their own: the touch hub's and the replay writer's two-thread
# stress tests, the mod provider's job-thread commit and the launcher's preparation and build jobs
# under ThreadSanitizer, the JSON reader, the mod manifest reader, the mod archive index and its
# decoder (against zlib), the state.toml reader, the ROM patch engines and the launcher's INI
# readers under libFuzzer (clang) for a bounded time, the debug sessions' hand-shakes and line
# dispatcher in the same two ways, and replay playback and savestates with mod state under
# libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${KV_FUZZ_SECONDS:-45}

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_TOUCH=ON
cmake --build build-tsan --target tsan_touch_hub_stress
(cd build-tsan && ctest --output-on-failure -R '^tsan_touch_hub_stress$' --timeout 600)

# The replay writer's producer against its writer thread, under ThreadSanitizer.
cmake -S . -B build-tsan-replay -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_REPLAY=ON
cmake --build build-tsan-replay --target tsan_replay_writer_stress
(cd build-tsan-replay && ctest --output-on-failure -R '^tsan_replay_writer_stress$' --timeout 600)

# The launcher's mod commit on its job thread, under ThreadSanitizer.
cmake -S . -B build-tsan-mods -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_MODS=ON
cmake --build build-tsan-mods --target tsan_mod_provider
(cd build-tsan-mods && ctest --output-on-failure -R '^tsan_mod_provider$' --timeout 600)

# The launcher's preparation job on its thread against the poll, and the build jobs' starters
# and poll, under ThreadSanitizer.
cmake -S . -B build-tsan-launcher -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_LAUNCHER=ON
cmake --build build-tsan-launcher --target tsan_launcher_prep_job tsan_launcher_build_jobs
(cd build-tsan-launcher && ctest --output-on-failure -R '^tsan_launcher_(prep_job|build_jobs)$' --timeout 600)

# The self-heal compile worker against the game thread's drains, under ThreadSanitizer.
cmake -S . -B build-tsan-selfheal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_SELFHEAL=ON
cmake --build build-tsan-selfheal --target tsan_selfheal_worker
(cd build-tsan-selfheal && ctest --output-on-failure -R '^tsan_selfheal_worker$' --timeout 600)

# One clang build holds the libFuzzer targets, so the library is compiled with clang once.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ_TCP=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz --target fuzz_json fuzz_manifest fuzz_inflate fuzz_zip_index fuzz_tcp_dispatch \
  fuzz_state_toml fuzz_rom_patch fuzz_launcher_ini --parallel "$(nproc)"
corpus=build-fuzz/json-corpus
mkdir -p "$corpus"
printf '%s' '{"cmd":"touch_drag","points":[[10,10],[50,10]],"space":"drawable"}' >"$corpus/drag"
printf '%s' '["\u00e9\uD83D\uDE00",-1.5e3,true,null,{"a":{}}]' >"$corpus/mixed"
(cd build-fuzz && ./tests/host/fuzz_json -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 json-corpus)

manifest_fuzz_seconds=${KV_MANIFEST_FUZZ_SECONDS:-20}
manifest_corpus=build-fuzz/manifest-corpus
mkdir -p "$manifest_corpus"
printf '%s\n' 'format_version = 1' 'id = "example.pack"' 'version = "1.0.0"' 'name = "Example" # shown' \
  '[[target]]' 'game_id = "thornvale-us"' 'rom_sha1 = "0123456789abcdef0123456789abcdef01234567"' \
  '[[feature]]' 'id = "view"' 'name = "Wide \"#\" view"' 'default_enabled = true' \
  '[[plugin]]' 'feature = "view"' 'id = "example.adaptive-view"' >"$manifest_corpus/feature"
printf '%s\r\n' '[[option]]' 'feature = "view"' 'id = "width"' 'label = "Width"' 'type = "integer"' \
  'min = -8' 'max = +64' 'step = 8' 'default = 24' '[[option.choice]]' 'value = "a"' 'label = "A"' \
  >"$manifest_corpus/option"
printf '%s\n' '[[asset]]' 'feature = "view"' 'id = "tiles"' 'name = "Tiles"' 'size = 4' \
  'sha1 = "0123456789abcdef0123456789abcdef01234567"' 'extensions = [ "png", "bin", ]' \
  'purpose = "Needed."' >"$manifest_corpus/asset"
(cd build-fuzz && ./tests/mods/fuzz_manifest -max_total_time="$manifest_fuzz_seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 manifest-corpus)

# The archive decoder against zlib, and the archive index, with seeds that python's zlib and
# zipfile make: a stored, a fixed and a dynamic stream, each behind its three-byte declared size.
archive_fuzz_seconds=${KV_ARCHIVE_FUZZ_SECONDS:-20}
python3 - build-fuzz/inflate-corpus build-fuzz/zip-corpus <<'PY'
import io, os, sys, zipfile, zlib
inflate, archives = sys.argv[1], sys.argv[2]
os.makedirs(inflate, exist_ok=True)
os.makedirs(archives, exist_ok=True)
data = b"thorn vale tile palette " * 40 + bytes(range(256))
for name, level, strategy in (("stored", 0, zlib.Z_DEFAULT_STRATEGY), ("fixed", 6, zlib.Z_FIXED),
                              ("dynamic", 9, zlib.Z_DEFAULT_STRATEGY)):
    z = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    with open(os.path.join(inflate, name), "wb") as f:
        f.write(len(data).to_bytes(3, "little") + z.compress(data) + z.flush())
for name, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED)):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        z.writestr("manifest.toml", 'format_version = 1\nid = "example.pack"\n')
        z.writestr("data/", b"")
        z.writestr("data/tiles.bin", data)
    with open(os.path.join(archives, name), "wb") as f:
        f.write(buf.getvalue())
PY
(cd build-fuzz && ./tests/mods/fuzz_inflate -max_total_time="$archive_fuzz_seconds" -max_len=65536 -timeout=10 \
  -print_final_stats=1 inflate-corpus)
(cd build-fuzz && ./tests/mods/fuzz_zip_index -max_total_time="$archive_fuzz_seconds" -max_len=65536 -timeout=10 \
  -print_final_stats=1 zip-corpus)

# state.toml as a commit writes it, with a damaged line or two.
state_fuzz_seconds=${KV_STATE_FUZZ_SECONDS:-20}
state_corpus=build-fuzz/state-corpus
mkdir -p "$state_corpus"
printf '%s\n' 'format_version = 1' '' '[[package]]' 'id = "example.pack"' 'version = "1.0.0"' '' '[[feature]]' \
  'package_id = "example.pack"' 'id = "view"' 'enabled = true' '' '[feature.values]' 'width = "24"' \
  'mode = "a \"b\" # c"' '' '[[asset]]' 'package_id = "example.pack"' 'id = "tiles"' 'path = "/x/tiles.bin"' \
  >"$state_corpus/full"
printf '%s\r\n' '[[feature]]' 'id = "view"' 'package_id = "p"' 'enabled = yes' '[feature.values]' 'w = 1' \
  >"$state_corpus/damaged"
(cd build-fuzz && ./tests/mods/fuzz_state_toml -max_total_time="$state_fuzz_seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 state-corpus)

# The patch engines: the first byte of an input sizes the source (64 bytes a step), the rest is
# the patch. Seeds: an IPS with a plain and a run record, an IPS32, and a BPS whose checksums hold.
patch_fuzz_seconds=${KV_PATCH_FUZZ_SECONDS:-20}
python3 - build-fuzz/patch-corpus <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
source = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(64))
def write(name, patch):
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"\x01" + patch)
write("ips", b"PATCH" + b"\x00\x00\x10\x00\x04ABCD" + b"\x00\x00\x30\x00\x00\x00\x08Z" + b"EOF")
write("ips32", b"IPS32" + b"\x00\x00\x00\x10\x00\x02AB" + b"EEOF")
def varint(n):
    b = b""
    while True:
        x = n & 0x7F
        n >>= 7
        if n == 0:
            return b + bytes([0x80 | x])
        b += bytes([x])
        n -= 1
target = source[:32] + b"ABCD" + source[36:]
body = b"BPS1" + varint(len(source)) + varint(len(target)) + varint(0)
body += varint((32 - 1) << 2 | 0) + varint((4 - 1) << 2 | 1) + b"ABCD" + varint((28 - 1) << 2 | 0)
body += struct.pack("<II", zlib.crc32(source), zlib.crc32(target))
write("bps", body + struct.pack("<I", zlib.crc32(body)))
PY
(cd build-fuzz && ./tests/launcher/fuzz_rom_patch -max_total_time="$patch_fuzz_seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 patch-corpus)

# The launcher's INI readers: one input is given to each of config.ini, keybinds.ini, input.ini,
# input.cfg, settings.ini and the Game Boy preference file.
ini_fuzz_seconds=${KV_INI_FUZZ_SECONDS:-30}
ini_corpus=build-fuzz/ini-corpus
mkdir -p "$ini_corpus"
printf '%s\n' '# mine' '[KeyMap]' 'Pause = Shift+P' 'Fullscreen=Alt+Return' '' '[Launcher]' 'scale = 4' \
  'screen = backlit' '[Solar]' 'zip = "12345"' '[GamepadMap]' 'Controls = A,B,X,Y' >"$ini_corpus/config"
printf '%s\n' '[player1]' 'a      = X' 'b      = Z' 'up     = Up' 'r3     = None' '[player2]' 'a = K' \
  >"$ini_corpus/keybinds"
printf '%s\n' '[controller]' 'enabled = true' 'deadzone = 3277' '[gamepads]' '0300abcd = My Pad' \
  '[mapping.0300abcd]' 'cross = button:0, key:X' >"$ini_corpus/input"
printf '%s\n' 'keyboard.0.0=key:82' 'keyboard.4.1=none' '[Player1]' 'A = 4' >"$ini_corpus/prefs"
(cd build-fuzz && ./tests/launcher/binds/fuzz_launcher_ini -max_total_time="$ini_fuzz_seconds" -max_len=4096 \
  -timeout=10 -print_final_stats=1 ini-corpus)

# The debug sessions: the core thread's and the observe slot's hand-shakes under
# ThreadSanitizer, then the line dispatcher under libFuzzer.
cmake -S . -B build-tsan-debug -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_DEBUG_THREADS=ON
cmake --build build-tsan-debug --target tsan_debug_threads
(cd build-tsan-debug && ctest --output-on-failure -R '^tsan_debug_threads$' --timeout 600)

tcp_fuzz_seconds=${KV_TCP_FUZZ_SECONDS:-30}
tcp_corpus=build-fuzz/tcp-corpus
mkdir -p "$tcp_corpus"
printf '%s' '{"cmd":"run_frames","n":3,"keyinput":1023}' >"$tcp_corpus/frames"
printf '%s' '{"cmd":"write_mem","addr":33554432,"hex":"00ff"}' >"$tcp_corpus/write"
printf '%s' '{"cmd":"read_vram","addr":100663296,"len":16}' >"$tcp_corpus/read"
printf '%s' '{"cmd":"savestate_save","path":"sub/a.state"}' >"$tcp_corpus/save"
printf '%s' '{"cmd":"audio_samples","n":64}' >"$tcp_corpus/audio"
printf '%s' 'ping' >"$tcp_corpus/ping"
(cd build-fuzz && ./tests/debug/tcp/fuzz_tcp_dispatch -max_total_time="$tcp_fuzz_seconds" -max_len=512 \
  -timeout=10 -print_final_stats=1 tcp-corpus)

# Replay playback of damaged recordings and savestates with a MODS section, each from a seed that
# the target writes of its own machine: a two-segment recording, and a whole state.
replay_fuzz_seconds=${KV_REPLAY_FUZZ_SECONDS:-20}
cmake --build build-fuzz --target fuzz_replay_segment fuzz_savestate_mods --parallel "$(nproc)"
mkdir -p build-fuzz/replay-corpus build-fuzz/savestate-corpus
(cd build-fuzz && KV_FUZZ_WRITE_SEED=replay-corpus/recording ./tests/debug/fuzz_replay_segment \
  -max_total_time="$replay_fuzz_seconds" -timeout=10 -close_fd_mask=2 -print_final_stats=1 replay-corpus)
(cd build-fuzz && KV_FUZZ_WRITE_SEED=savestate-corpus/state ./tests/debug/fuzz_savestate_mods \
  -max_total_time="$replay_fuzz_seconds" -timeout=10 -print_final_stats=1 savestate-corpus)
