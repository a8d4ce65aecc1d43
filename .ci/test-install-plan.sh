#!/usr/bin/env bash
# Works out what each of the README's two commands would install on a
# fresh install of the Debian release this runs on, whatever the machine
# already holds: the packages debootstrap's default variant lays down
# (debootstrap itself,
# and wget where the machine has none, fetched and unpacked here, never
# installed: .ci/debootstrap.sh), each at the version the
# archive has now, as a machine brought up to date holds it. Against that
# machine's dpkg status file (apt-get -s), `deps.sh plan` must pass for
# both commands, and must refuse the test command with at-spi2-core asked
# for as an installed package, naming the chain that brings in the
# system bus.
#
#   bash .ci/test-install-plan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "test-install-plan: $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. .ci/debootstrap.sh
# The archive the machine installs its own release from.
release=$(debian_release)
mirror=$(debian_mirror)
[ -n "$mirror" ] || { say "no archive of Debian $release among apt's sources"; exit 1; }

say "the packages of a fresh Debian $release (debootstrap --print-debs, from $mirror)"
fetch_debootstrap "$work/debootstrap"
# It prints the names on its standard output (the essential ones, then the
# rest), its progress on its standard error; its complaints on either.
fresh=$(debootstrap --print-debs "$release" "$work/target" "$mirror" 2>"$work/said") ||
  { echo "$fresh"; cat "$work/said"; say "debootstrap failed"; exit 1; }
read -ra fresh <<<"$(tr '\n' ' ' <<<"$fresh")"
[ ${#fresh[@]} -gt 100 ] || { say "debootstrap named only ${#fresh[@]} packages: ${fresh[*]}"; exit 1; }

# Their status as dpkg keeps it, each at the archive's version now (the
# stanza apt knows it by, less what only the archive's index holds).
mkdir "$work/admin"
apt-cache show --no-all-versions "${fresh[@]}" | awk '
  /^Package:/ { print; print "Status: install ok installed"; keep = 1; next }
  /^(Filename|Size|MD5sum|SHA1|SHA256|SHA512|Description-md5):/ { keep = 0; next }
  /^ / { if (keep) print; next }
  { keep = 1; print }' >"$work/admin/status"
say "${#fresh[@]} packages: ${fresh[*]}"

status=0
for command in run test; do
  say "the $command command's install on that machine"
  if bash scripts/deps.sh plan "$work/admin" "$command"; then
    say "the $command command's install passes"
  else
    say "the $command command's install would be refused or cannot be worked out"; status=1
  fi
done

say "the test command with at-spi2-core installed, not unpacked: must be refused"
refusal=$(bash scripts/deps.sh plan "$work/admin" test at-spi2-core 2>&1) && {
  echo "$refusal"; say "deps.sh plan let it in"; status=1
}
for said in "dbus, brought in by at-spi2-core -> " "at-spi2-core (asked for)" \
            "the program itself is not concerned"; do
  if grep -qF -- "$said" <<<"$refusal"; then
    say "the refusal says: $said"
  else
    say "the refusal does not say: $said"; status=1
  fi
done
[ $status -eq 0 ] || echo "$refusal" | grep -v '^Get:'
exit $status
