#!/usr/bin/env bash
# Shows that a run left the machine as it found it:
#
#   bash scripts/machine-state.sh snapshot FOLDER  # notes the machine's state in FOLDER
#   bash scripts/machine-state.sh compare FOLDER   # fails, naming each change, when the
#                                                  # machine differs from the notes
#
# What is compared: the mode and owner of /, /tmp, /var/tmp, the home
# folder and the temporary folder (TMPDIR, when set); the accounts and
# groups (/etc/passwd, /etc/group); and the processes: none started after
# the snapshot by the run may still be running. A process is the run's when
# it carries the run's mark in its environment (VLA_RUN_MARK, set by the
# snapshot's caller and inherited by all it starts: the tests' X and bus
# servers too), or its program, folder or command line lies in the source
# tree (the unpacked FTP servers, which may overwrite their environment
# with their process title, and the amplifier simulator). Processes of
# other programs started meanwhile are not the run's.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd -P)

die() { echo "machine-state.sh: $*" >&2; exit 2; }

folders() {
  local f seen=" "
  for f in / /tmp /var/tmp "${HOME:-/root}" ${TMPDIR:+"$TMPDIR"}; do
    [[ "$seen" == *" $f "* ]] && continue
    seen+="$f "
    if [ -e "$f" ]; then stat -c '%n %a %U:%G' -- "$f"; else echo "$f absent"; fi
  done
}

# One line a process: pid, start time (with the pid, names it across pid
# reuse), parent pid and name.
processes() {
  local d line name rest
  for d in /proc/[0-9]*; do
    { read -r line <"$d/stat"; } 2>/dev/null || continue
    # The name, in parentheses, may hold spaces; the fields after it don't.
    name=${line#*(}
    name=${name%)*}
    rest=(${line##*) }) # numbers and a state letter: nothing to glob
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

# Whether process $1 (named $2) is the run's, and if so, a line that names it.
of_the_run() {
  local pid=$1 name=$2 mark=${VLA_RUN_MARK:-} exe cwd args=() why=""
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || exe=""
  cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || cwd=""
  { mapfile -d '' args <"/proc/$pid/cmdline"; } 2>/dev/null || true
  local cmd="${args[*]}"
  if [ -n "$mark" ] && grep -qzxF "VLA_RUN_MARK=$mark" "/proc/$pid/environ" 2>/dev/null; then
    why="started by the run"
  elif [[ "$exe" == "$tree"/* || "$cwd" == "$tree" || "$cwd" == "$tree"/* || "$cmd" == *"$tree"* ]]; then
    why="from the source tree"
  fi
  [ -n "$why" ] || return 1
  echo "process $pid ($name) left running, $why: ${cmd:-?} (in ${cwd:-?})"
}

# The run's processes still running that the snapshot in $1 did not see.
left_running() {
  local before=$1 pid start ppid name
  local -A seen=()
  while read -r pid start; do seen["$pid $start"]=1; done <"$before"
  while read -r pid; do seen["$pid"]=1; done < <(own_pids)
  while read -r pid start ppid name; do
    [ -n "${seen["$pid $start"]:-}" ] || [ -n "${seen["$pid"]:-}" ] && continue
    of_the_run "$pid" "$name" || true
  done < <(processes)
}

snapshot() {
  local dir=$1
  mkdir -p "$dir"
  folders >"$dir/folders"
  cp /etc/passwd "$dir/passwd"
  cp /etc/group "$dir/group"
  processes | awk '{print $1, $2}' >"$dir/processes"
}

compare() {
  local dir=$1 changes=()
  [ -f "$dir/folders" ] || die "no snapshot in $dir"
  local line
  while read -r line; do
    changes+=("$line")
  done < <(diff <(cat "$dir/folders") <(folders) | awk '/^</ {sub(/^< /, ""); b[++n] = $0} /^>/ {sub(/^> /, ""); a[++m] = $0}
             END {for (i = 1; i <= (n > m ? n : m); i++) print "folder changed: " b[i] " -> now " a[i]}')
  local f
  for f in passwd group; do
    while read -r line; do
      changes+=("/etc/$f: $line")
    done < <(diff <(cat "$dir/$f") "/etc/$f" | sed -n 's/^< /removed: /p; s/^> /added: /p')
  done
  # A process of the run may still be on its way out: each is given ten
  # seconds to end before it counts.
  local left deadline=$((SECONDS + 10))
  left=$(left_running "$dir/processes")
  while [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    left=$(left_running "$dir/processes")
  done
  while read -r line; do
    [ -n "$line" ] && changes+=("$line")
  done <<<"$left"
  if [ ${#changes[@]} -gt 0 ]; then
    echo "machine-state.sh: the run changed the machine:" >&2
    printf '  %s\n' "${changes[@]}" >&2
    exit 1
  fi
  echo "machine-state.sh: the machine is as it was ($(wc -l <"$dir/folders") folders' modes and owners, accounts, no process left)"
}

case "${1:-}" in
  snapshot) [ -n "${2:-}" ] || die "usage: machine-state.sh snapshot FOLDER"; snapshot "$2" ;;
  compare) [ -n "${2:-}" ] || die "usage: machine-state.sh compare FOLDER"; compare "$2" ;;
  *) die "usage: machine-state.sh snapshot FOLDER | compare FOLDER" ;;
esac
