#!/usr/bin/env bash
# demo.sh: shows the program working without a game: builds it with one of the project's own
# guest programs and a minimal BIOS assembled from the project's sources (tests/guest/demo_bios),
# runs three seconds of guest time headless and saves the final frame as build/demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DKV_BUILD_TESTS=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target ThornvaleRecomp guest_session_demo guest_demo_bios
rom=build/guest/session_demo.gba
bios=build/guest/demo_bios.bin
digest() { sha1sum "$1" | cut -c1-40; }
# No translated code comes with the demo program, so the interpreter runs all of it.
KELVARUNE_FORCE_INTERP=1 ./build/ThornvaleRecomp --no-window --frames 180 \
  --rom "$rom" --rom-sha1 "$(digest "$rom")" --bios "$bios" --bios-sha1 "$(digest "$bios")" \
  --dump-png build/demo.png
echo "demo: the final frame of the guest program is in build/demo.png"
