#!/usr/bin/env bash
# Installs what is needed, builds and runs every test. In CI the tests also run under
# AddressSanitizer and UBSan in a second build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DKV_BUILD_TESTS=ON
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 | tee ctest-run.log)
bash scripts/skip_summary.sh build/ctest-run.log build
if [ "${CI:-}" = "true" ] || [ "${KV_SANITIZE:-}" = "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
  bash scripts/sanitize_extra.sh
fi
