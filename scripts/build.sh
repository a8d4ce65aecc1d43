#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, all cores, or as many compiles
# at once as CMAKE_BUILD_PARALLEL_LEVEL says when it is set). Optimised,
# without debug information: that takes about a third off a clean build,
# which CI makes every time.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
# A bare --parallel would override the variable, which cmake reads only
# when no level is given on the command line.
cmake --build build --parallel ${CMAKE_BUILD_PARALLEL_LEVEL:+"$CMAKE_BUILD_PARALLEL_LEVEL"}
