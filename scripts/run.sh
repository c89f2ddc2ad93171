#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it with the given arguments. With no
# arguments and no game.toml here, it runs the demo instead (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ] && [ ! -f game.toml ]; then
  exec bash scripts/demo.sh
fi
bash scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)" --target ThornvaleRecomp
exec ./build/ThornvaleRecomp "$@"
