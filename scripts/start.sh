#!/usr/bin/env bash
# Installs what building and running the program need (and nothing of its
# tests'), builds the program and its bundle, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "start.sh: 1/3 installing what building and running the program need (scripts/deps.sh)"
bash scripts/deps.sh
echo "start.sh: 2/3 building the program into build/ (scripts/build.sh)"
bash scripts/build.sh
echo "start.sh: 3/3 starting build/vla2200-utility"
exec ./build/vla2200-utility "$@"
