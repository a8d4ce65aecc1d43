#!/usr/bin/env bash
# Installs what building and running the program need (and nothing of its
# tests'), builds the program and its bundle, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program opens windows: without a desktop session it is built, not
# started (the program itself would say the same and end).
no_display=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    no_display="no graphical display (DISPLAY/WAYLAND_DISPLAY not set): start VLA2200 Utility from a desktop session"
    echo "$no_display" >&2
fi
echo "start.sh: 1/3 installing what building and running the program need (scripts/deps.sh)"
bash scripts/deps.sh
echo "start.sh: 2/3 building the program into build/ (scripts/build.sh)"
bash scripts/build.sh
if [ -n "$no_display" ]; then
    echo "start.sh: 3/3 not starting build/vla2200-utility: $no_display" >&2
    exit 1
fi
echo "start.sh: 3/3 starting build/vla2200-utility"
exec ./build/vla2200-utility "$@"
