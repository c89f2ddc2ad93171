#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DKV_BUILD_TESTS=OFF
exec ./build/ThornvaleRecomp "$@"
