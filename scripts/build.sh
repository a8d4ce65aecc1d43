#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, all cores). Optimised, without
# debug information: that takes about a third off a clean build, which CI
# makes every time.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build build --parallel
