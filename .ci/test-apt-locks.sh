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
#   bash .ci/test-apt-locks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "test-apt-locks: $*"; }
[ "$(id -u)" -eq 0 ] || { say "needs root (it runs the command as root and as nobody)"; exit 1; }
work=$(mktemp -d)
chmod 755 "$work" # nobody's rounds reach their folders
holder=""
command=""
trap 'kill $holder $command 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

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

# One round: the lock (lists or dpkg), the user (root or nobody), and the
# bound (600: the lock is freed once the command waits; 3: it is kept).
round() {
  local lock=$1 user=$2 bound=$3 d
  round="$lock lock, as $user, bound $bound s"
  failed=""
  d=$(mktemp -d -p "$work")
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
  # before the command starts.
  /usr/bin/python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a"); fcntl.lockf(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(3600)' \
    "$file" >"$d/held" &
  holder=$!
  await "$d/held" '^held$' $holder || { fail "the holder did not take the lock"; return; }
  local began=$SECONDS
  "${as[@]}" -i PATH="$d/bin:/usr/sbin:/usr/bin:/sbin:/bin" HOME="$d/home" TMPDIR="$d/tmp" APT_CONFIG="$d/apt.conf" \
    VLA_APT_LOCK_WAIT=$bound bash "$d/deps.sh" test "$d/build" at-spi2-core >"$d/said" 2>&1 &
  command=$!
  local waiting="another program is using the package system \\(python3 \\(process $holder\\)\\): waiting up to"
  if ! await "$d/said" "$waiting" $command; then
    fail "the command did not say it waits for python3 (process $holder)"
  elif [ "$bound" -lt 600 ]; then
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
    local next="installing at-spi2-core: " # the plan, made once the lists are read
    [ "$lock" = lists ] || next="looking into the files of " # after the fetch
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

for lock in lists dpkg; do
  for user in root nobody; do
    for bound in 600 3; do
      round "$lock" "$user" "$bound"
    done
  done
done
exit $status
