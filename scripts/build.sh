#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, all cores, or as many compiles
# at once as CMAKE_BUILD_PARALLEL_LEVEL says when it is set). Optimised,
# without debug information: that takes about a third off a clean build,
# which CI makes every time.
#
#   bash scripts/build.sh            # the program and its bundle only
#   bash scripts/build.sh TARGET...  # these targets (the tests stay out of the build)
#   bash scripts/build.sh --tests    # everything: the program, its tools, tests and benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
targets=(vla2200-utility vla_bundle)
if [ "${1:-}" = "--tests" ]; then
  tests=ON
  targets=()
elif [ $# -gt 0 ]; then
  targets=("$@")
fi
# Without the tests the build needs no test framework: the first command
# installs none.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVLA_BUILD_TESTS=$tests >/dev/null
# A bare --parallel would override the variable, which cmake reads only
# when no level is given on the command line.
cmake --build build --parallel ${CMAKE_BUILD_PARALLEL_LEVEL:+"$CMAKE_BUILD_PARALLEL_LEVEL"} \
  ${targets[@]+--target "${targets[@]}"}
