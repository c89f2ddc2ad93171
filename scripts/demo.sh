#!/usr/bin/env bash
# demo.sh: shows the program working without a game. It builds the program with a translation of
# one of the project's own guest programs (tests/guest/session_demo) and a minimal BIOS assembled
# from the project's sources (tests/guest/demo_bios), then runs the translated program: in the
# window when there is a display (close it to end), else three seconds of guest time headless,
# saving the final frame as build/demo.png. At the end it prints the CPU backend and how many
# guest instructions ran natively, counted against an interpreted run of the same frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DKV_BUILD_TESTS=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target ThornvaleRecomp_demo
program=./build/ThornvaleRecomp_demo
rom=build/guest/session_demo.gba
bios=build/guest/demo_bios.bin
digest() { sha1sum "$1" | cut -c1-40; }
files=(--rom "$rom" --bios "$bios" --bios-sha1 "$(digest "$bios")")
# The value of key=value field $1 in the lines on standard input.
field() { grep -o "\b$1=[^ ]*" | head -n 1 | cut -d= -f2; }

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mode=(--window)
  echo "demo: the translated guest program runs in the window; close it to end the demo"
else
  mode=(--no-window --frames 180 --dump-png build/demo.png)
fi
"$program" "${mode[@]}" "${files[@]}" >build/demo.out 2>build/demo.err || {
  cat build/demo.err >&2
  exit 1
}
backend=$(field cpu_backend <build/demo.err)
frames=$(field ppu_frames <build/demo.out)
interpreted=$(field interpreted_insns <build/demo.out)
# The interpreter counts every instruction it runs; run alone over the same frames it counts them all.
total=$(KELVARUNE_FORCE_INTERP=1 "$program" --no-window --frames "$frames" "${files[@]}" 2>/dev/null |
  field interpreted_insns)
echo "demo: backend=$backend frames=$frames instructions=$total native=$((total - interpreted)) interpreted=$interpreted"
if [ "${mode[0]}" = --no-window ]; then
  echo "demo: no display was found; the final frame of the guest program is in build/demo.png"
fi
