#!/usr/bin/env bash
# Runs CI (.ci/run: the README's test command as written, then the checks
# of the machine and of the package lists) on a really fresh Debian
# RELEASE (trixie for Debian 13, bookworm for Debian 12): a tree
# debootstrap's default variant makes (from the Debian archive apt uses
# here) and brought up to date, with proc, sys, dev and dev/pts bound, the
# repository copied in, as root in a chroot. The tree lies in a temporary
# folder of its own under /var/tmp and goes, its mounts undone, whatever
# the exit.
#
#   bash .ci/test-fresh-debian.sh RELEASE [COMMAND...]
#
# A command named runs in the tree's copy of the repository instead of
# CI's run (bash .ci/test-install-plan.sh, for one). VLA_CI_TURN, when set,
# names a file whose flock the run in the tree waits for once the tree is
# made: two trees are made at once, and their builds and suites, which
# want every processor, take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:?"usage: $0 RELEASE [COMMAND...]"}
shift
say() { echo "test-fresh-debian ($release): $*"; }
[ "$(id -u)" -eq 0 ] || { say "needs root (debootstrap, chroot, mounts)"; exit 1; }
. .ci/debootstrap.sh
start=$SECONDS
minutes() { echo "$(( (SECONDS - $1) / 60 )) min"; }

work=$(mktemp -d -p /var/tmp vla-fresh-debian.XXXXXX)
tree=$work/tree
mounted=()
# The processes whose root is the tree: the run's, had it left one.
in_tree() {
  local d
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/root" 2>/dev/null)" != "$tree" ] || echo "${d#/proc/}"
  done
}
# The mounts below the work folder, innermost last.
mounts_below() { awk -v w="$work/" 'index($5, w) == 1 {print $5}' /proc/self/mountinfo; }
clean_up() {
  local rc=$? i pids
  pids=$(in_tree)
  # shellcheck disable=SC2086 # pids, one a word
  [ -z "$pids" ] || { say "ending what still runs in the tree: $(tr '\n' ' ' <<<"$pids")"; kill -KILL $pids 2>/dev/null || true; sleep 1; }
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  if [ -n "$(mounts_below)" ]; then
    say "still mounted, the tree is left in $work:"; mounts_below
    exit 1
  fi
  rm -rf --one-file-system "$work"
  exit $rc
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mirror=$(debian_mirror)
[ -n "$mirror" ] || { say "no Debian archive among apt's sources"; exit 1; }
fetch_debootstrap "$work/debootstrap"
say "debootstrap's default variant of Debian $release (from $mirror) into $tree"
debootstrap "$release" "$tree" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 40 "$work/debootstrap.log"; say "debootstrap failed"; exit 1; }
say "made in $(minutes $start): $(chroot "$tree" dpkg-query -W | wc -l) packages"

# The tree's root a mount point of its own, as a machine's root is, and
# private: the run's mount namespaces can make their mounts private as on
# a machine (unshare's --propagation private marks the root), and nothing
# mounted inside reaches this machine's mounts.
mount --bind "$tree" "$tree"
mount --make-private "$tree"
mounted+=("$tree")
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$tree/$m"
  mounted+=("$tree/$m")
done
# No package's boot script starts a service on this machine (the tree
# shares its processes and kernel): what a package of the tree would start
# is no part of the run.
printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
chmod 755 "$tree/usr/sbin/policy-rc.d"
# The archive's suites of the release, its updates and security fixes
# among them, as an installed Debian has them.
debian_sources "$release" >"$tree/etc/apt/sources.list"
# A root login's environment, and CI's mark.
in_tree_run() {
  chroot "$tree" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin CI=true "$@"
}
say "made in $(minutes $start); bringing it up to date ($(tr '\n' ';' <"$tree/etc/apt/sources.list"))"
in_tree_run bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get upgrade -y -q' >"$work/upgrade.log" 2>&1 ||
  { tail -n 40 "$work/upgrade.log"; say "the upgrade failed"; exit 1; }
say "$(grep -c '^Setting up' "$work/upgrade.log" || true) packages upgraded"

# The repository as a clone holds it: its files, not its build folders.
say "copying the repository to /root/vla2200-utility in the tree"
mkdir "$tree/root/vla2200-utility"
git ls-files -z --cached --others --exclude-standard | sort -zu |
  tar --null -T - -cf - | tar -xf - -C "$tree/root/vla2200-utility"

[ $# -gt 0 ] || set -- bash .ci/run
exec {turn}>>"${VLA_CI_TURN:-/dev/null}"
if [ -n "${VLA_CI_TURN:-}" ] && ! flock -n "$turn"; then
  say "ready after $(minutes $start); waiting for the other tree's run to end"
  flock "$turn"
fi
say "in the tree, after $(minutes $start): $*"
ran=$SECONDS
run=0
# In the background, so that an interrupt ends it at once (the clean-up
# ends what runs in the tree). The run in the tree lets the turn go once
# its suite has ended (VLA_CI_TURN_FD: the package checks after it wait
# mostly on the archive), and this script at the latest when the run ends.
in_tree_run VLA_CI_FRESH_TREE=no VLA_CI_TURN_FD="$turn" \
  ${VLA_CI_PACKAGE_CHECKS:+VLA_CI_PACKAGE_CHECKS=$VLA_CI_PACKAGE_CHECKS} \
  bash -c 'cd /root/vla2200-utility && exec "$@"' in-tree "$@" &
wait $! || run=$?
exec {turn}>&-
# The processor time the tree's work took (this script's children's),
# against the time it took: how it would fare on fewer processors.
times >"$work/times" # this shell's own, not a pipe's subshell
used=$(awk 'NR == 2 {split($1, u, /[ms]/); split($2, s, /[ms]/); print int((u[1] * 60 + u[2] + s[1] * 60 + s[2]) / 60)}' "$work/times")
say "the run in the tree ended with exit $run after $(minutes $ran) ($(minutes $start) in all), using $used min of processor time"
exit $run
