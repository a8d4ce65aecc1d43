#!/usr/bin/env bash
# Installs what the tests need on top of what the program needs (and
# unpacks the FTP servers and the accessibility registry they run into the
# build folder, installing none),
# builds everything, and runs the whole test suite offscreen.
#
#   bash scripts/test.sh              # into ./build
#   bash scripts/test.sh --sanitize   # into ./build-asan, with AddressSanitizer and
#                                     # UndefinedBehaviorSanitizer; any report fails its test
#
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, when set, say how many
# compiles and how many tests run at once; otherwise the defaults below.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
  echo "test.sh: 1/3 installing what the program and its tests need (scripts/deps.sh)"
  bash scripts/deps.sh test build-asan
  echo "test.sh: 2/3 building everything with the sanitizers into build-asan/"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLA_SANITIZE=ON >/dev/null
  cmake --build build-asan --parallel ${CMAKE_BUILD_PARALLEL_LEVEL:+"$CMAKE_BUILD_PARALLEL_LEVEL"}
  echo "test.sh: 3/3 running the suite"
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  ctest --test-dir build-asan --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 900
  exit 0
fi
echo "test.sh: 1/3 installing what the program and its tests need (scripts/deps.sh)"
bash scripts/deps.sh test build
echo "test.sh: 2/3 building everything into build/ (scripts/build.sh --tests)"
bash scripts/build.sh --tests
echo "test.sh: 3/3 running the suite"
# Most tests spend their time waiting on the serial line's timers, not the
# processor: two more at once than there are cores.
jobs=$(( $(nproc) + 2 ))
ctest --test-dir build --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$jobs}" --timeout 300
