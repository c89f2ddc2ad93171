#!/usr/bin/env bash
# The checks that need builds of their own: the touch hub's two-thread stress test under
# ThreadSanitizer, and the JSON reader under libFuzzer (clang) for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${KV_FUZZ_SECONDS:-45}

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_TOUCH=ON
cmake --build build-tsan --target tsan_touch_hub_stress
(cd build-tsan && ctest --output-on-failure -R '^tsan_touch_hub_stress$' --timeout 600)

# The self-heal compile worker against the game thread's drains, under ThreadSanitizer.
cmake -S . -B build-tsan-selfheal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN_SELFHEAL=ON
cmake --build build-tsan-selfheal --target tsan_selfheal_worker
(cd build-tsan-selfheal && ctest --output-on-failure -R '^tsan_selfheal_worker$' --timeout 600)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz --target fuzz_json
corpus=build-fuzz/json-corpus
mkdir -p "$corpus"
printf '%s' '{"cmd":"touch_drag","points":[[10,10],[50,10]],"space":"drawable"}' >"$corpus/drag"
printf '%s' '["\u00e9\uD83D\uDE00",-1.5e3,true,null,{"a":{}}]' >"$corpus/mixed"
(cd build-fuzz && ./tests/host/fuzz_json -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 json-corpus)
