#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into ./build-fuzz and, with
# a number of seconds, runs each of them that long on a copy of its corpus,
# a few at a time (new inputs land in build-fuzz/corpus/<target>; findings
# in build-fuzz/findings/<target>/; the run's log in build-fuzz/fuzz_<target>.log).
#
#   bash scripts/fuzz.sh                    # build only
#   bash scripts/fuzz.sh 600                # build, then fuzz every target 10 minutes
#   bash scripts/fuzz.sh 600 ftp_reply ustar  # only these targets
#
# AT_ONCE (default 3) targets run at the same time; JOBS (default: all
# cores) compile at once.
set -euo pipefail
cd "$(dirname "$0")/.."
all=(reply_reader rtf_reader prefs_reader memory_reply hex_reader config_file ftp_reply ftp_listing help_xml
     page_text ustar fault_entry editor_reply clock_reply firmware_download identification boot_loader)
seconds=${1:-0}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLA_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
[ "$seconds" -gt 0 ] || exit 0
export QT_QPA_PLATFORM=offscreen
at_once=${AT_ONCE:-3}
status=0
run() {
  local t=$1
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  cp -n tests/fuzz/corpus/$t/* "build-fuzz/corpus/$t/" 2>/dev/null || true
  "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" >"build-fuzz/fuzz_$t.log" 2>&1
}
report() {
  local t=$1 code=$2
  local last
  last=$(grep -E '^#[0-9]+' "build-fuzz/fuzz_$t.log" | tail -1 || true)
  if [ "$code" -eq 0 ]; then echo "fuzz_$t: no finding | $last"; else echo "fuzz_$t: FINDING (build-fuzz/fuzz_$t.log)"; status=1; fi
}
pids=()
names=()
for t in "${targets[@]}"; do
  while [ ${#pids[@]} -ge "$at_once" ]; do
    # Wait for the oldest run before starting another.
    code=0; wait "${pids[0]}" || code=$?
    report "${names[0]}" "$code"
    pids=("${pids[@]:1}"); names=("${names[@]:1}")
  done
  run "$t" &
  pids+=($!); names+=("$t")
done
for i in "${!pids[@]}"; do
  code=0; wait "${pids[$i]}" || code=$?
  report "${names[$i]}" "$code"
done
exit $status
