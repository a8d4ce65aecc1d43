#!/usr/bin/env bash
# Tries the machine check (scripts/machine-state.sh) on changes made for the
# purpose, as root, where they change nothing of the machine's: in a mount
# namespace of its own, on a fresh /tmp and on copies of /etc/passwd and
# /etc/group mounted over the real ones.
#
#   bash .ci/test-machine-state.sh
#
# A clean round passes, though a process of another program, started
# meanwhile, names the source tree. A round that makes /tmp 777, adds an
# account, leaves a serial lock file and two processes, one carrying the run's mark whose parent
# has ended and one without the mark that descends from the run, fails and
# names each; the look at the processes alone (`compare FOLDER processes`)
# passes the clean round and names both processes of the other.
set -euo pipefail
if [ -z "${VLA_OWN_MOUNTS:-}" ]; then
  VLA_OWN_MOUNTS=1 exec unshare --mount --propagation private bash "$0"
fi
cd "$(dirname "$0")/.."
tree=$PWD
say() { echo "test-machine-state: $*"; }
# Never a mount over the machine's own /tmp.
[ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt)" ] || { say "not in a mount namespace of its own"; exit 2; }
mount -t tmpfs -o mode=1777 vla-test-tmp /tmp
mkdir /tmp/accounts
cp /etc/passwd /etc/group /tmp/accounts/
mount --bind /tmp/accounts/passwd /etc/passwd
mount --bind /tmp/accounts/group /etc/group
mkdir /tmp/lock
mount --bind /tmp/lock "$(readlink -f /run/lock)"
unset TMPDIR
notes=$(mktemp -d)

export VLA_RUN_MARK="machine-state-test-$$"
started=()
trap '[ ${#started[@]} -eq 0 ] || kill "${started[@]}" 2>/dev/null || true' EXIT
# Starts "$@" in a process whose parent ends at once, so that it does not
# descend from this script, and prints its pid.
orphan() { bash -c '"$@" >/dev/null 2>&1 & echo $!' orphan "$@"; }

status=0
# $1: what compare must say; the rest: its output.
names() {
  if grep -qF -- "$1" <<<"$2"; then say "compare names: $1"; else say "compare does not name: $1"; status=1; fi
}

say "a clean round, with another program's process naming the source tree started meanwhile"
bash scripts/machine-state.sh snapshot "$notes/clean"
# Its working folder is the source tree: this script's own, entered before
# /tmp was mounted over (the tree may lie below /tmp, now hidden by name).
stranger=$(orphan env -u VLA_RUN_MARK bash -c 'exec -a "$0" sleep 600' "$tree/stranger")
started+=("$stranger")
for what in all processes; do
  if out=$(bash scripts/machine-state.sh compare "$notes/clean" ${what/all/} 2>&1); then
    say "compare $what passes: $out"
  else
    say "compare $what fails a clean round:"; echo "$out"; status=1
  fi
done

say "a round that makes /tmp 777, adds an account, leaves a lock file and two processes"
bash scripts/machine-state.sh snapshot "$notes/changed"
chmod 777 /tmp
account="vla-machine-state-test:x:64999:64999::/nonexistent:/usr/sbin/nologin"
echo "$account" >>/etc/passwd
lock="$(readlink -f /run/lock)/LCK..ttyVLAmachinestate"
printf '%10d\n' $$ >"$lock"
marked=$(orphan sleep 600)
started+=("$marked")
env -u VLA_RUN_MARK sleep 600 &
descendant=$!
started+=("$descendant")
rc=0
out=$(bash scripts/machine-state.sh compare "$notes/changed" 2>&1) || rc=$?
echo "$out" | sed 's/^/    /'
[ $rc -eq 1 ] || { say "compare exits with $rc, not 1"; status=1; }
names "folder changed: /tmp 1777 root:root -> now /tmp 777 root:root" "$out"
names "/etc/passwd: added: $account" "$out"
names "lock file left: $lock" "$out"
names "process $marked (sleep) left running, it carries the run's mark" "$out"
names "process $descendant (sleep) left running, it descends from the run" "$out"
if grep -qF "process $stranger " <<<"$out"; then say "compare names another program's process"; status=1; fi

# The look CI takes right after the suite: the processes only.
rc=0
out=$(bash scripts/machine-state.sh compare "$notes/changed" processes 2>&1) || rc=$?
echo "$out" | sed 's/^/    /'
[ $rc -eq 1 ] || { say "compare processes exits with $rc, not 1"; status=1; }
names "process $marked (sleep) left running, it carries the run's mark" "$out"
names "process $descendant (sleep) left running, it descends from the run" "$out"
if grep -qF "folder changed" <<<"$out"; then say "compare processes looks at the folders"; status=1; fi

[ $status -eq 0 ] && say "passed" || say "FAILED"
exit $status
