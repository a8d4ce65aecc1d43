#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into ./build-fuzz and, with
# a number of seconds, runs each of them that long, all at once, on a copy
# of its corpus (new inputs land in build-fuzz/corpus/<target>; findings in
# build-fuzz/findings/<target>/).
#
#   bash scripts/fuzz.sh            # build only
#   bash scripts/fuzz.sh 600        # build, then fuzz every target 10 minutes
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(reply_reader rtf_reader prefs_reader memory_reply)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLA_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel --target "${targets[@]/#/fuzz_}"
seconds=${1:-0}
[ "$seconds" -gt 0 ] || exit 0
export QT_QPA_PLATFORM=offscreen
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  cp -n tests/fuzz/corpus/$t/* "build-fuzz/corpus/$t/" 2>/dev/null || true
  "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" >"build-fuzz/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then echo "fuzz_${targets[$i]}: no finding"; else echo "fuzz_${targets[$i]}: FINDING (build-fuzz/fuzz_${targets[$i]}.log)"; status=1; fi
done
exit $status
