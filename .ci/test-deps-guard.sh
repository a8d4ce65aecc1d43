#!/usr/bin/env bash
# Tries the package check (scripts/deps.sh check) on packages it must
# refuse when added to the program's list: cron (priority important, it
# ships both a systemd unit and an init script), libgtest-dev (a package
# of the tests), and packages made here that each ship one thing only that
# starts by itself: a systemd unit, an init script, a systemd user unit, a
# service the system bus starts on demand, a desktop autostart entry.
#
#   bash .ci/test-deps-guard.sh
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "test-deps-guard: $*"; }
debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT

# Builds package $1 in $debs/$1.deb from the file $2 (its path on the
# machine), of mode $3.
package() {
  local root="$debs/$1"
  mkdir -p "$root/DEBIAN" "$root/$(dirname "$2")"
  printf '#!/bin/sh\nexit 0\n' >"$root/$2"
  chmod "$3" "$root/$2"
  cat >"$root/DEBIAN/control" <<EOF
Package: $1
Version: 1.0
Architecture: all
Maintainer: CI <root@localhost>
Priority: optional
Description: a package made to try the package check
EOF
  dpkg-deb --build --root-owner-group "$root" "$debs/$1.deb" >/dev/null
}
package vla-test-unit-only /lib/systemd/system/vla-test-unit-only.service 644
package vla-test-init-only /etc/init.d/vla-test-init-only 755
package vla-test-user-unit-only /usr/lib/systemd/user/vla-test-user-unit-only.service 644
package vla-test-bus-only /usr/share/dbus-1/system-services/org.example.VlaTestBusOnly.service 644
package vla-test-autostart-only /etc/xdg/autostart/vla-test-autostart-only.desktop 644
made=(unit-only init-only user-unit-only bus-only autostart-only)

status=0
# Run on a terminal, as a user does: its look into the packages says how
# far it is every 5 packages, and its scratch folders go with the refusal.
scratch=$(mktemp -d)
trap 'rm -rf "$debs" "$scratch"' EXIT
refusal=$(TMPDIR=$scratch script -qec "bash scripts/deps.sh check cron libgtest-dev \
            $(printf "$debs/vla-test-%s.deb " "${made[@]}")" /dev/null 2>&1 | tr -d '\r') && {
  say "deps.sh check let them all in"; status=1
}
if [ -n "$(ls -A "$scratch")" ]; then
  say "the refusing deps.sh check left in its temporary folder:"; ls -A "$scratch"; status=1
fi
read -r looked said < <(awk 'match($0, /looking into the files of [0-9]+ packages/) {n = $7}
                             /looked into [0-9]+ of [0-9]+ packages/ {k++} END {print n + 0, k + 0}' <<<"$refusal")
if [ "$looked" -eq 0 ] || [ "$said" -lt $((looked / 5)) ]; then
  say "deps.sh check looked into $looked packages and said how far it was $said times"; status=1
else
  say "deps.sh check said how far it was $said times in $looked packages, and left no scratch folder"
fi
faults=("cron ships a system service" "libgtest-dev is a package of the tests")
for p in "${made[@]}"; do faults+=("vla-test-$p ships a system service"); done
for fault in "${faults[@]}"; do
  if grep -qF "$fault" <<<"$refusal"; then
    say "deps.sh check refuses: $fault"
  else
    say "deps.sh check did not refuse: $fault"; status=1
  fi
done
[ $status -eq 0 ] || echo "$refusal"
exit $status
