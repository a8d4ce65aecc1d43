#!/usr/bin/env bash
# Installs what building and running the program need (and nothing of its
# tests'), builds the program and its bundle, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
exec ./build/vla2200-utility "$@"
