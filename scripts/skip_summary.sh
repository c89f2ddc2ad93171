#!/usr/bin/env bash
# skip_summary.sh <ctest log> <build folder>: one line on the tests that skipped, naming the
# outside test-ROM folder when it is missing, so a clone without it says why on its own output.
set -euo pipefail
log=$1
build=$2
skipped=$(grep -c '(Skipped)' "$log" || true)
[ "$skipped" -gt 0 ] || exit 0
folder=$(sed -n 's/^KV_TESTROMS_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -n "$folder" ] && [ ! -d "$folder" ]; then
  echo "skipped=$skipped reason=\"the outside test-ROM folder $folder is missing\""
else
  echo "skipped=$skipped reason=\"see each test's own line (ctest --output-on-failure -R <name>)\""
fi
