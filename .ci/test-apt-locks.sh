#!/usr/bin/env bash
# Tries the test command's wait for another program at work in the package
# system (scripts/deps.sh), as root and as an ordinary user (nobody), on
# two locks apt takes: the package lists' (apt-get update), and dpkg's
# front end's (apt-get install). Each round points apt (APT_CONFIG) at
# folders of its own, a copy of this machine's package lists and of its
# dpkg status less at-spi2-core, and asks for at-spi2-core, which the
# command fetches, looks into and refuses (it brings the system bus):
# nothing is installed. A process of the round's own holds the lock (an
# fcntl lock, as apt's) while the command starts.
#
# With the lock freed once the command has said it waits, the command
# names the holder, says how long it waited and goes on (its next step
# shows). With the bound shortened to 3 seconds and the lock kept, it
# names the holder and ends, saying how long it really waited: no less
# than the bound, no more than the round took.
#
# Then with apt's folders on btrfs (a root file system Debian's installer
# offers), whose files carry a device number other than the one the
# kernel's list of locks names them by: a file system of the test's own,
# an image mounted in a mount namespace of the test's own (mkfs.btrfs
# fetched and unpacked where the machine lacks it, never installed), the
# rounds' folders in a subvolume of it. There the lock freed once waited
# for is named as above; and a snapshot of the subvolume, as backup tools
# keep of a root, whose copy of the lock file has the lock file's own
# number, locked by a program of the command's user, is not taken for
# apt's: the command goes on without waiting.
#
#   bash .ci/test-apt-locks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "test-apt-locks: $*"; }
[ "$(id -u)" -eq 0 ] || { say "needs root (it runs the command as root and as nobody, and mounts a file system)"; exit 1; }
if [ -z "${VLA_OWN_MOUNTS:-}" ]; then
  VLA_OWN_MOUNTS=1 exec unshare --mount --propagation private bash "$0"
fi
work=$(mktemp -d)
chmod 755 "$work" # nobody's rounds reach their folders
holder=""
command=""
trap 'kill $holder $command 2>/dev/null || true; wait 2>/dev/null || true
      umount "$work/btrfs" 2>/dev/null || true; rm -rf --one-file-system "$work"' EXIT

# Waits (up to 5 minutes: a round that hangs fails) until file $1 holds a
# line matching $2, or process $3 has ended.
await() {
  local until=$((SECONDS + 300))
  until grep -qE -- "$2" "$1"; do
    kill -0 "$3" 2>/dev/null && [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

status=0
failed=""
fail() { say "$round: $*"; failed=1; status=1; }

# Runs btrfs-progs' program "$1" with the arguments that follow: the
# machine's, or the one unpacked into $btrfs_progs.
btrfs_progs=""
progs() {
  if [ -z "$btrfs_progs" ]; then
    "$@"
  else
    env PATH="$btrfs_progs/usr/sbin:$btrfs_progs/sbin:$btrfs_progs/usr/bin:$btrfs_progs/bin:$PATH" \
      LD_LIBRARY_PATH="$(printf '%s:' "$btrfs_progs"/usr/lib/*-linux-gnu "$btrfs_progs"/lib/*-linux-gnu)" "$@"
  fi
}

# One round: the lock (lists or dpkg), the user (root or nobody), and how
# it is held: freed a while after the command says it waits (bound 600 s),
# kept (bound 3 s), or a decoy (a snapshot's copy of the lock file held,
# bound 600 s). The round's folders go in $base, on file system $fs.
round() {
  local lock=$1 user=$2 how=$3 bound=600 d
  [ "$how" != kept ] || bound=3
  round="$fs: $lock lock, as $user, $how, bound $bound s"
  failed=""
  d=$(mktemp -d -p "$base")
  mkdir -p "$d/lists/partial" "$d/admin/updates" "$d/archives/partial" "$d/cache" "$d/log" "$d/tmp" "$d/home" "$d/bin"
  cp -p /var/lib/apt/lists/*_* "$d/lists/" 2>/dev/null || true
  awk -v RS= -v ORS='\n\n' '!/^Package: at-spi2-core\n/' /var/lib/dpkg/status >"$d/admin/status"
  cp scripts/deps.sh "$d/deps.sh"
  cat >"$d/apt.conf" <<EOF
Dir::State::Lists "$d/lists/";
Dir::State::status "$d/admin/status";
Dir::Cache "$d/cache/";
Dir::Cache::Archives "$d/archives/";
Dir::Log "$d/log/";
DPkg::Pre-Invoke { "false"; };
EOF
  # An ordinary user's sudo: apt works in the round's own folders, which
  # the user owns, so the command runs as the user.
  printf '#!/bin/sh\nwhile [ "${1#-}" != "$1" ]; do shift; done\nexec "$@"\n' >"$d/bin/sudo"
  chmod 755 "$d/bin/sudo"
  local file=$d/lists/lock
  [ "$lock" = lists ] || file=$d/admin/lock-frontend
  touch "$file"
  local as=(env)
  if [ "$user" = nobody ]; then
    chown -R nobody:nogroup "$d"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
  fi
  # The holder (root's, as a desktop's update check is) takes the lock
  # before the command starts; a decoy is a program of the command's user.
  local held=$file holder_as=(env)
  if [ "$how" = decoy ]; then
    local snapshot=$work/btrfs/snapshot-${d##*/}
    progs btrfs subvolume snapshot "$base" "$snapshot" >/dev/null
    held=$snapshot/${file#"$base"/}
    holder_as=("${as[@]}")
    [ "$(stat -c %i "$held")" = "$(stat -c %i "$file")" ] ||
      { fail "the snapshot's copy of the lock file has a number of its own: the round proves nothing"; return; }
  elif [ "$fs" = btrfs ] && [ "$(stat -c %Hd:%Ld "$file")" = "$(findmnt -n -o MAJ:MIN -T "$file" | tr -d ' ')" ]; then
    fail "the lock file's device is its mount's: the round proves nothing"
    return
  fi
  "${holder_as[@]}" /usr/bin/python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a"); fcntl.lockf(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(3600)' \
    "$held" >"$d/held" &
  holder=$!
  await "$d/held" '^held$' $holder || { fail "the holder did not take the lock"; return; }
  local began=$SECONDS
  "${as[@]}" -i PATH="$d/bin:/usr/sbin:/usr/bin:/sbin:/bin" HOME="$d/home" TMPDIR="$d/tmp" APT_CONFIG="$d/apt.conf" \
    VLA_APT_LOCK_WAIT=$bound bash "$d/deps.sh" test "$d/build" at-spi2-core >"$d/said" 2>&1 &
  command=$!
  local waiting="another program is using the package system \\(python3 \\(process $holder\\)\\): waiting up to"
  local next="installing at-spi2-core: " # the plan, made once the lists are read
  [ "$lock" = lists ] || next="looking into the files of " # after the fetch
  if [ "$how" = decoy ]; then
    if ! await "$d/said" "$next" $command; then
      fail "the command did not go on to \"$next\""
    elif grep -q 'another program is using the package system' "$d/said"; then
      fail "the command took the lock on the snapshot's copy for apt's"
    else
      say "$round: goes on without waiting"
    fi
  elif ! await "$d/said" "$waiting" $command; then
    fail "the command did not say it waits for python3 (process $holder)"
  elif [ "$how" = kept ]; then
    local rc=0
    wait $command || rc=$?
    command=""
    local took=$((SECONDS - began)) words waited
    words=$(grep -oE 'still in use after [0-9]+ seconds? \(python3 \(process [0-9]+\)\); nothing more was installed' "$d/said" || true)
    waited=$(grep -oE '[0-9]+' <<<"$words" | head -1)
    if [ $rc -eq 0 ] || [ -z "$words" ]; then
      fail "the command (exit $rc) did not end saying how long it waited for the holder"
    elif [ "$waited" -lt "$bound" ] || [ "$waited" -gt "$took" ]; then
      fail "the command says it waited $waited s, with a bound of $bound s, in a round of $took s"
    else
      say "$round: ends with exit $rc: $words"
    fi
  else
    # Freed a while after the command said it waits.
    sleep 1
    kill $holder
    wait $holder 2>/dev/null || true
    holder=""
    if ! await "$d/said" "the package system is free after [0-9]+ seconds? of waiting: going on" $command; then
      fail "the command did not say it goes on"
    elif ! await "$d/said" "$next" $command; then
      fail "the command did not go on to \"$next\""
    else
      say "$round: waits, names the holder, goes on: $(grep -oE 'free after [0-9]+ seconds?' "$d/said")"
    fi
  fi
  [ -z "$command" ] || { kill $command 2>/dev/null || true; wait $command 2>/dev/null || true; command=""; }
  [ -z "$holder" ] || { kill $holder; wait $holder 2>/dev/null || true; holder=""; }
  grep -q '^Setting up\|^Unpacking' "$d/said" && fail "the command installed something"
  [ -z "$failed" ] || sed 's/^/    /' "$d/said"
  return 0
}

# A btrfs file system of the test's own on $work/btrfs, with the subvolume
# $work/btrfs/system. False, saying why, where none can be made.
btrfs_made() {
  if ! command -v mkfs.btrfs >/dev/null; then
    # btrfs-progs and, of what it needs, what the machine lacks (never a
    # newer copy of an installed library: the machine's own serves).
    local fetched=$work/btrfs-progs.debs want=() deb
    mkdir "$fetched"
    chmod 755 "$fetched" # apt's own user writes into it
    mapfile -t want < <(apt-get -s install --no-install-recommends btrfs-progs 2>/dev/null |
                        awk '/^Inst/ && $3 !~ /^\[/ {print $2}')
    (cd "$fetched" && apt-get download -q "${want[@]}" >/dev/null 2>&1) || { say "btrfs-progs could not be fetched"; return 1; }
    btrfs_progs=$work/btrfs-progs
    for deb in "$fetched"/*.deb; do dpkg -x "$deb" "$btrfs_progs"; done
  fi
  truncate -s 1G "$work/btrfs.img"
  progs mkfs.btrfs -q "$work/btrfs.img" >/dev/null || { say "mkfs.btrfs failed"; return 1; }
  mkdir "$work/btrfs"
  mount -o loop "$work/btrfs.img" "$work/btrfs" || { say "a btrfs image cannot be mounted here"; return 1; }
  progs btrfs subvolume create "$work/btrfs/system" >/dev/null || { say "no subvolume could be made"; return 1; }
}

base=$work
fs=$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || true)
fs=${fs:-/tmp}
for lock in lists dpkg; do
  for user in root nobody; do
    for how in freed kept; do
      round "$lock" "$user" "$how"
    done
  done
done
if btrfs_made; then
  base=$work/btrfs/system
  fs=btrfs
  round dpkg root freed
  round lists nobody freed
  round lists root decoy
  round dpkg nobody decoy
else
  say "no round on btrfs"
  # Under CI every round runs.
  [ "${CI:-}" != true ] || status=1
fi
exit $status
