#!/usr/bin/env bash
# Shows that a run left the machine as it found it:
#
#   bash scripts/machine-state.sh snapshot FOLDER  # notes the machine's state in FOLDER
#   bash scripts/machine-state.sh compare FOLDER [processes | files]
#                                                  # fails, naming each change, when the
#                                                  # machine differs from the notes (only
#                                                  # its processes, or only its folders and
#                                                  # accounts, when so asked)
#
# What is compared: the mode and owner of /, /tmp, /var/tmp, the home
# folder and the temporary folder (TMPDIR, when set); the accounts and
# groups (/etc/passwd, /etc/group); the serial programs' lock files (a
# program the run killed while it held a port leaves its own, and one of
# root's refuses that port to every other user until the next boot); and
# the processes: none started after
# the snapshot by the run may still be running. A process is the run's when
# it carries the run's mark in its environment (VLA_RUN_MARK, set by the
# snapshot's caller and inherited by all it starts: the tests' X and bus
# servers too), or when it descends from the run: the snapshot's caller,
# while it still runs (a caller that is its processes' child subreaper, as
# CI's run is, keeps as its descendants those whose parents ended first,
# the FTP servers that overwrite their environment with their process title
# among them). Processes of other programs started meanwhile are not the
# run's, whatever they name.
set -euo pipefail

die() { echo "machine-state.sh: $*" >&2; exit 2; }

folders() {
  local f seen=" "
  for f in / /tmp /var/tmp "${HOME:-/root}" ${TMPDIR:+"$TMPDIR"}; do
    [[ "$seen" == *" $f "* ]] && continue
    seen+="$f "
    if [ -e "$f" ]; then stat -c '%n %a %U:%G' -- "$f"; else echo "$f absent"; fi
  done
}

# The serial programs' lock files, one path a line.
locks() {
  local d
  for d in /run/lock /var/lock; do
    [ -d "$d" ] && find "$(readlink -f "$d")" -maxdepth 1 -name 'LCK..*' 2>/dev/null
  done | sort -u
}
# One line a process: pid, start time (with the pid, names it across pid
# reuse), parent pid and name. A process that has ended and waits only for
# its parent to collect it (a zombie) is not running, and not listed.
processes() {
  local d line name rest
  for d in /proc/[0-9]*; do
    { read -r line <"$d/stat"; } 2>/dev/null || continue
    # The name, in parentheses, may hold spaces; the fields after it don't.
    name=${line#*(}
    name=${name%)*}
    rest=(${line##*) }) # numbers and a state letter: nothing to glob
    [ "${rest[0]}" = Z ] && continue
    echo "${d#/proc/} ${rest[19]} ${rest[1]} $name"
  done
}

# The pids of this script, its parents (the run that called it) and all it
# started (the compare's own work): never counted as left behind.
own_pids() {
  processes | awk -v self=$$ '
    { parent[$1] = $3; pids[++n] = $1 }
    END {
      for (p = self; p != "" && p != 0; p = parent[p]) print p
      for (i = 1; i <= n; i++)
        for (p = parent[pids[i]]; p != "" && p != 0; p = parent[p])
          if (p == self) { print pids[i]; break }
    }'
}

# The pids that descend from the run the snapshot in $1 names (its caller),
# when that same process still runs.
run_descendants() {
  local run start
  read -r run start <"$1/run" || return 0
  processes | awk -v run="$run" -v start="$start" '
    { parent[$1] = $3; began[$1] = $2; pids[++n] = $1 }
    END {
      if (began[run] != start) exit
      for (i = 1; i <= n; i++)
        for (p = parent[pids[i]]; p != "" && p != 0; p = parent[p])
          if (p == run) { print pids[i]; break }
    }'
}

# Whether process $1 (named $2; $3 non-empty when it descends from the run)
# is the run's, and if so, a line that names it.
of_the_run() {
  local pid=$1 name=$2 descends=$3 mark=${VLA_RUN_MARK:-} cwd args=() why=""
  cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || cwd=""
  { mapfile -d '' args <"/proc/$pid/cmdline"; } 2>/dev/null || true
  local cmd="${args[*]}"
  if [ -n "$mark" ] && grep -qzxF "VLA_RUN_MARK=$mark" "/proc/$pid/environ" 2>/dev/null; then
    why="it carries the run's mark"
  elif [ -n "$descends" ]; then
    why="it descends from the run"
  fi
  [ -n "$why" ] || return 1
  echo "process $pid ($name) left running, $why: ${cmd:-?} (in ${cwd:-?})"
}

# The run's processes still running that the snapshot in $1 did not see.
left_running() {
  local dir=$1 pid start ppid name
  local -A seen=() descends=()
  while read -r pid start; do seen["$pid $start"]=1; done <"$dir/processes"
  while read -r pid; do seen["$pid"]=1; done < <(own_pids)
  while read -r pid; do descends["$pid"]=1; done < <(run_descendants "$dir")
  while read -r pid start ppid name; do
    [ -n "${seen["$pid $start"]:-}" ] || [ -n "${seen["$pid"]:-}" ] && continue
    of_the_run "$pid" "$name" "${descends["$pid"]:-}" || true
  done < <(processes)
}

snapshot() {
  local dir=$1
  mkdir -p "$dir"
  folders >"$dir/folders"
  cp /etc/passwd "$dir/passwd"
  cp /etc/group "$dir/group"
  locks >"$dir/locks"
  processes >"$dir/all"
  awk '{print $1, $2}' "$dir/all" >"$dir/processes"
  # The run: the caller, named by its pid and start time.
  awk -v run=$PPID '$1 == run {print $1, $2}' "$dir/all" >"$dir/run"
  rm "$dir/all"
}

# The folders' modes and owners, the accounts and groups, and the lock
# files that differ from the snapshot in $1, one line each.
changed_files() {
  local dir=$1 f
  diff "$dir/folders" <(folders) | awk '/^</ {sub(/^< /, ""); b[++n] = $0} /^>/ {sub(/^> /, ""); a[++m] = $0}
    END {for (i = 1; i <= (n > m ? n : m); i++) print "folder changed: " b[i] " -> now " a[i]}' || true
  for f in passwd group; do
    diff "$dir/$f" "/etc/$f" | sed -n "s|^< |/etc/$f: removed: |p; s|^> |/etc/$f: added: |p" || true
  done
  comm -13 "$dir/locks" <(locks) | sed 's|^|lock file left: |'
}

# The run's processes left running, one line each. A process of the run may
# still be on its way out: each is given ten seconds to end before it counts.
changed_processes() {
  local dir=$1 left deadline=$((SECONDS + 10))
  left=$(left_running "$dir")
  while [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    left=$(left_running "$dir")
  done
  [ -z "$left" ] || echo "$left"
}

compare() {
  local dir=$1 what=$2 changes=() line
  [ -f "$dir/folders" ] || die "no snapshot in $dir"
  if [ "$what" != processes ]; then
    while read -r line; do changes+=("$line"); done < <(changed_files "$dir")
  fi
  if [ "$what" != files ]; then
    while read -r line; do changes+=("$line"); done < <(changed_processes "$dir")
  fi
  if [ ${#changes[@]} -gt 0 ]; then
    echo "machine-state.sh: the run changed the machine:" >&2
    printf '  %s\n' "${changes[@]}" >&2
    exit 1
  fi
  case $what in
    processes) echo "machine-state.sh: no process of the run left running" ;;
    files) echo "machine-state.sh: the machine's files are as they were ($(wc -l <"$dir/folders") folders' modes and owners, accounts)" ;;
    *) echo "machine-state.sh: the machine is as it was ($(wc -l <"$dir/folders") folders' modes and owners, accounts, no process left)" ;;
  esac
}

usage="usage: machine-state.sh snapshot FOLDER | compare FOLDER [processes | files]"
case "${1:-}" in
  snapshot) [ $# -eq 2 ] || die "$usage"; snapshot "$2" ;;
  compare)
    [ $# -ge 2 ] && [ $# -le 3 ] || die "$usage"
    case "${3:-all}" in processes | files | all) ;; *) die "$usage" ;; esac
    compare "$2" "${3:-all}"
    ;;
  *) die "$usage" ;;
esac
