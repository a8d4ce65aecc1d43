#!/usr/bin/env bash
# The README's run command as a new user runs it on a machine without a
# display (a terminal over ssh): it installs what building and running the
# program need, builds it, and says it does not start it; the program it
# built then says in its one line that it needs a desktop session, and
# ends.
#
#   bash .ci/test-run-command.sh
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "test-run-command: $*"; }
line="no graphical display (DISPLAY/WAYLAND_DISPLAY not set): start VLA2200 Utility from a desktop session"
status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/start.sh >"$out" 2>&1; then
  status=1; say "scripts/start.sh ended well without a display: it must say it does not start the program"
fi
cat "$out"
grep -qF "start.sh: 3/3 not starting build/vla2200-utility: $line" "$out" ||
  { status=1; say "scripts/start.sh did not say it does not start the program"; }
[ -x build/vla2200-utility ] || { say "the program was not built"; exit 1; }
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM build/vla2200-utility 2>&1) &&
  { status=1; say "the program ended well without a display"; }
if [ "$said" = "$line" ]; then
  say "the program built says its one line without a display: $said"
else
  status=1; say "the program said, without a display: $said"
fi
[ $status -ne 0 ] || say "the run command installs and builds the program, which says its one line"
exit $status
