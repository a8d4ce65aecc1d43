#!/usr/bin/env bash
# Installs the Debian packages the program needs, and nothing else:
#
#   bash scripts/deps.sh              # what building and running the program need
#   bash scripts/deps.sh test FOLDER [PKG...]
#                                     # that, what the tests need on top (with the
#                                     # packages named added, to try the guard); the three
#                                     # FTP servers the tests run unpacked into FOLDER/ftpd,
#                                     # the accessibility registry into FOLDER/a11y,
#                                     # the screen reader into FOLDER/orca
#   bash scripts/deps.sh check [PKG...]  # fails when the program's list (with the packages
#                                     # named added, to try the check itself: names, or .deb
#                                     # files) would bring in a package of the tests' or one
#                                     # that ships a service
#   bash scripts/deps.sh plan ADMINDIR run|test [PKG...]
#                                     # installs nothing: works out what the command would
#                                     # install (with the packages named added) on the
#                                     # machine whose dpkg folder (its status file) is
#                                     # ADMINDIR, and fails where it would refuse
#
# Nothing is installed that starts by itself (a service of the system, a
# service or autostart entry of every user's session), and nothing the
# machine has is removed: every install is tried first (apt-get -s) and the
# packages it would bring are fetched and looked into before any is
# installed. The FTP servers are never installed: an installed FTP server
# is a service on the user's machine, and the three conflict with each
# other. Before it installs, it names the packages, how many are new and
# which installed ones the new ones need upgraded; apt's own lines show
# while it works.
set -euo pipefail

# Building and running the program. pkg-config finds the bus and X libraries
# the start-up asks the desktop with; curl: the Firmware tab can fetch
# through it; fonts: a machine without a desktop has none for the windows.
run_pkgs=(cmake ninja-build pkg-config g++ qt6-base-dev qt6-serialport-dev libpugixml-dev
          zlib1g-dev libdbus-1-dev libxcb1-dev libgl1-mesa-dev fonts-dejavu-core curl)
# The tests and benchmarks, on top: their framework, pyftpdlib and openssl for FTP peers, and an X server, a
# session bus, xdotool, xauth (xvfb-run's, which xvfb only recommends) and
# the desktop's accessibility registry (at-spi2-core,
# unpacked: see below) for the tests of the desktop, the menu entry's
# validator for the install's test, Debian's serial programs a port is
# shared with, and the desktops users set up: qt6ct's colour schemes and the
# GTK platform theme's dark palette (unpacked: see below) for the
# readability tables, a monospace family (Liberation Mono) for the
# windows' fit, and GLib's schema compiler for the unpacked screen reader's
# settings (a fresh Debian 13 has none).
test_pkgs=(libgtest-dev libgmock-dev python3-pyftpdlib python3-openssl openssl
           xvfb xauth xdotool x11-utils dbus-daemon at-spi2-core desktop-file-utils minicom picocom qt6ct
           fonts-liberation libglib2.0-bin)
# The FTP servers the tests run, each with the parts of its own it needs.
ftpd_sets=("vsftpd" "pure-ftpd pure-ftpd-common" "proftpd-core proftpd-mod-crypto")
# Of the tests' packages, those unpacked into the build folder with the
# libraries they need, never installed. at-spi2-core ships a service of
# every user's session (a systemd user unit, an autostart entry), and its
# settings schemas' backend brings the session bus of systemd's logins and,
# on a machine without one, the system bus. The test starts its registry,
# which reads no settings, on a bus of its own.
unpacked_pkgs=(at-spi2-core)
# The GTK platform theme, unpacked too, into a folder of its own: GTK's
# common files want a settings backend, and the only one Debian has (dconf)
# brings the same services. The test runs it with its settings in memory.
gtk_pkgs=(qt6-gtk-platformtheme)
# The desktop's screen reader, whose speech the tests read from its log,
# unpacked too, into a folder of its own: its package starts it in every
# user's session (an autostart entry), and its speech server is a service.
# Its Python, GLib's own bindings (which a fresh Debian 13 lacks), the
# bindings it reads the desktop's tree and GTK with, the
# bus's (Debian 13's orca asks the desktop's clipboard through them) and
# their libraries; not its speech, braille, sound or window lists, which
# it goes without when they are missing.
orca_pkgs=("orca python3-pyatspi python3-gi python3-dbus gsettings-desktop-schemas gir1.2-glib-2.0 gir1.2-atspi-2.0 gir1.2-gtk-3.0 gir1.2-atk-1.0 gir1.2-freedesktop gir1.2-gdkpixbuf-2.0 gir1.2-harfbuzz-0.0 gir1.2-pango-1.0")

# Boot-time scripts that start no program of their own (the README names
# them): x11-common's makes /tmp/.X11-unix for X clients (systemd masks
# it), and every desktop has it; procps's applies the kernel settings of
# /etc/sysctl.d at boot, as systemd itself does (cmake needs procps).
not_a_service=(x11-common procps)

# How long an install waits for another apt or dpkg at work (a desktop's
# update check, a second terminal) to free the package system's locks, in
# seconds (VLA_APT_LOCK_WAIT, to try the wait by hand), all of them
# together.
lock_wait=${VLA_APT_LOCK_WAIT:-600}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

# The folders apt works in (as its configuration names them: APT_CONFIG
# too): its package lists, the fetched packages, and the dpkg folder whose
# packages are counted as installed (for `plan`, the one named instead).
eval "$(apt-config shell apt_status Dir::State::status/f apt_lists Dir::State::Lists/d \
          apt_archives Dir::Cache::Archives/d)"
admindir=$(dirname "$apt_status")
planning=""

die() { echo "deps.sh: $*" >&2; exit 1; }
say() { echo "deps.sh: $*"; }

# Scratch folders (packages fetched to look into) go on every exit, a
# refusal's included, and on an interrupt.
scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Makes a scratch folder and names it in the variable $1.
scratch_folder() {
  local made
  made=$(mktemp -d)
  scratch+=("$made")
  printf -v "$1" '%s' "$made"
}

# Runs a command as root: directly as root, otherwise through sudo, saying
# first what sudo's password is for when sudo will ask for it.
as_root() {
  if [ -z "$SUDO" ]; then
    "$@"
  else
    sudo -n true 2>/dev/null || say "sudo asks for your password to run apt-get as root (installing Debian packages)"
    sudo "$@"
  fi
}

# The lock files apt-get "$1" takes: the package lists' for an update;
# otherwise dpkg's (its front end's and its own) and the fetched packages'.
apt_locks() {
  if [ "$1" = update ]; then
    echo "$apt_lists/lock"
  else
    printf '%s\n' "$admindir/lock-frontend" "$admindir/lock" "$apt_archives/lock"
  fi
}

# The program holding one of the locks apt-get "$1" takes, as "name
# (process N)"; empty when none does. The kernel's list of locks names
# each lock's file by its inode and its file system's device, and shows it
# to every user (lslocks shows an ordinary user no path of root's locks).
# That device is the one the mount table gives (findmnt), not always the
# file's own: btrfs gives each subvolume's files a device of their own
# (stat's 0:43 where the list says 00:29). And each subvolume numbers its
# files apart, so a snapshot's copy of a lock file has the lock file's
# inode: a process whose open files this user may see is taken for the
# holder only when one of them is the lock file (root sees every process's;
# an ordinary user, only its own programs').
lock_holder() {
  local f id dev files=" " ids=" " pid seen holds name
  while read -r f; do
    id=$(stat -L -c '%d %Hd:%Ld %i' -- "$f" 2>/dev/null) || continue
    read -r -a id <<<"$id"
    files+="${id[0]}:${id[2]} "
    # The file's own device where the mount table shows no mount of it (a
    # chroot that is no mount point).
    dev=$(findmnt -n -o MAJ:MIN -T "$f" 2>/dev/null) || dev=${id[1]}
    ids+="$(awk -F: -v ino="${id[2]}" '{printf "%02x:%02x:%s", $1, $2, ino}' <<<"$dev") "
  done < <(apt_locks "$1")
  for pid in $(awk -v ids="$ids" '$2 != "->" && index(ids, " " $6 " ") && $5 > 0 {print $5}' /proc/locks); do
    if seen=$(stat -L -c ' %d:%i ' /proc/"$pid"/fd/* 2>/dev/null) || [ -n "$seen" ]; then
      holds=""
      for f in $files; do [[ $seen != *" $f "* ]] || holds=1; done
      [ -n "$holds" ] || continue
    fi
    { read -r name <"/proc/$pid/comm"; } 2>/dev/null || name="a program"
    echo "$name (process $pid)"
    return 0
  done
}

# $1 seconds in words.
in_words() {
  if [ "$1" -eq 60 ]; then echo "1 minute"
  elif [ "$1" -gt 60 ] && [ $(($1 % 60)) -eq 0 ]; then echo "$(($1 / 60)) minutes"
  elif [ "$1" -eq 1 ]; then echo "1 second"
  else echo "$1 seconds"; fi
}

# apt-get "$@" as root, once no other apt or dpkg at work (a desktop's
# update check, a second terminal) holds a lock it takes: waits for it, up
# to the bound, and says so, naming it; when it does not end in time, ends
# with what to do. dpkg's lock apt waits for itself, within what is left
# of the bound (the lists' lock it does not wait for): one taken between
# the look and apt's start sends it back to waiting.
apt_root() {
  local began=$SECONDS holder named="" waited errs rc
  scratch_folder errs
  while :; do
    holder=$(lock_holder "$1")
    waited=$((SECONDS - began))
    if [ -n "$holder" ]; then
      if [ -z "$named" ]; then
        say "another program is using the package system ($holder): waiting up to $(in_words "$lock_wait") for it to finish"
      elif [ "$holder" != "$named" ]; then
        say "now $holder is using the package system: still waiting"
      fi
      named=$holder
      [ "$waited" -lt "$lock_wait" ] ||
        die "the package system was still in use after $(in_words "$waited") ($holder); nothing more was installed: run this again once it has finished"
      sleep 0.5
      continue
    fi
    [ -z "$named" ] || say "the package system is free after $(in_words "$waited") of waiting: going on"
    named=""
    rc=0
    as_root apt-get -o DPkg::Lock::Timeout=$((lock_wait - waited)) "$@" 2> >(tee "$errs/said" >&2) || rc=$?
    wait $! 2>/dev/null || true # apt's last words are in the file
    [ $rc -eq 0 ] && return 0
    grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$errs/said" || die "apt-get $* failed (exit $rc)"
    waited=$((SECONDS - began))
    [ "$waited" -lt "$lock_wait" ] ||
      die "the package system was still in use after $(in_words "$waited"); nothing more was installed: run this again once it has finished"
  done
}

# apt-get -s (a simulation, as any user) on the machine counted.
apt_sim() { apt-get -s -o Dir::State::status="$admindir/status" "$@"; }

# Those of the packages named that are installed, one a line.
installed_of() {
  dpkg-query --admindir="$admindir" -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
    awk '$NF == "installed" && $(NF-1) == "ok" {print $1}'
}

# Those of the packages named that are not installed, one a line.
missing_of() { comm -23 <(printf '%s\n' "$@" | sort -u) <(installed_of "$@" | sort -u); }

# A package's files as listed on stdin (dpkg -L or dpkg -c) name something
# that starts by itself: a unit systemd starts for the whole machine or in
# every user's session, an init script, a service the system bus starts on
# demand, or an entry every desktop session starts.
# (grep reads all it is given: with pipefail, one that stops early fails the pipe.)
names_service() {
  grep -E '(^|[ .])/(usr/)?lib/systemd/(system|user)/[^/]+\.(service|socket|timer|path)$|(^|[ .])/etc/init\.d/[^/]+$|(^|[ .])/usr/share/dbus-1/system-services/[^/]+\.service$|(^|[ .])/etc/xdg/autostart/[^/]+\.desktop$' >/dev/null
}

allowed_service() {
  local p
  for p in "${not_a_service[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

# The newest .deb of package $1 in folder $2.
deb_of() { ls -t "$2/$1"_*.deb 2>/dev/null | head -1; }

# Fetches the packages named after folder $1 into it, installing nothing;
# apt's line for each shows.
fetch_into() {
  local folder=$1
  shift
  say "fetching $# packages (apt-get download)" >&2
  chmod 755 "$folder" # apt's own user writes into it
  (cd "$folder" && apt-get download -q "$@" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
}

# Prints those of the packages named after folder $1 that ship a service,
# leaving out only Debian's essential base (priority required: every
# Debian machine has it) and the boot scripts above. Packages of priority
# important are looked into: a minimal machine or a container lacks them,
# and some (cron, systemd, udev) are services. An installed package is
# looked into with dpkg -L, any other in its .deb in folder $1. That takes
# a second or so a package: it says on stderr when it begins and how far
# it is every few packages.
with_service() {
  local folder=$1 p priority deb have looked=0
  shift
  [ $# -gt 0 ] || return 0
  have=" $(installed_of "$@" | tr '\n' ' ') "
  say "looking into the files of $# packages for a service" >&2
  while IFS='|' read -r p priority; do
    looked=$((looked + 1))
    [ $((looked % 5)) -ne 0 ] || say "  looked into $looked of $# packages" >&2
    [ "$priority" = required ] || allowed_service "$p" && continue
    if [[ "$have" == *" $p "* ]]; then
      dpkg --admindir="$admindir" -L "$p" | names_service && echo "$p"
    else
      deb=$(deb_of "$p" "$folder")
      [ -n "$deb" ] || die "no package file of $p was fetched"
      dpkg -c "$deb" | names_service && echo "$p"
    fi
  done < <(apt-cache show --no-all-versions "$@" | awk -F': ' '/^Package:/ {p=$2} /^Priority:/ {print p "|" $2}')
  [ $((looked % 5)) -eq 0 ] || say "  looked into $looked of $# packages" >&2
  return 0
}

# For each service package named in $1 (blank-separated), one line: the
# package, and the chain of dependencies from a package asked for (the
# rest of the arguments) that brings it in, within the packages of the
# plan on stdin (apt-get -s).
chains_to() {
  local services=$1 plan
  shift
  plan=$(awk '/^Inst/ {print $2}')
  apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
      $plan "$@" 2>/dev/null |
    awk -v asked="$*" -v services="$services" -v planned="$(tr '\n' ' ' <<<"$plan")" '
      BEGIN { n = split(planned, a, " "); for (i = 1; i <= n; i++) inplan[a[i]] = 1
              n = split(asked, a, " "); for (i = 1; i <= n; i++) { root[i] = a[i]; inplan[a[i]] = 1 }
              roots = n }
      /^[^ ]/ { from = $1; next }
      /^ [ |](Pre)?Depends: / { dep = $2; if (dep !~ /^</) edge(from, dep); next }
      /^    [^ ]/ { edge(from, $1) }
      function edge(f, t) { if (inplan[t] && !((f, t) in seen)) { seen[f, t] = 1; out[f] = out[f] " " t } }
      END {
        n = split(services, s, " ")
        for (i = 1; i <= n; i++) {
          found = ""
          for (r = 1; r <= roots && found == ""; r++) {
            # Breadth first from the package asked for: the shortest chain.
            delete prev; prev[root[r]] = "-"; head = 1; tail = 1; queue[1] = root[r]
            while (head <= tail && !(s[i] in prev)) {
              cur = queue[head++]; m = split(out[cur], next_, " ")
              for (j = 1; j <= m; j++) if (!(next_[j] in prev)) { prev[next_[j]] = cur; queue[++tail] = next_[j] }
            }
            if (s[i] in prev) {
              found = s[i]
              for (p = prev[s[i]]; p != "-"; p = prev[p]) found = p " -> " found
            }
          }
          if (found == s[i]) print "  " s[i] " (asked for)"
          else print "  " s[i] ", brought in by " (found == "" ? "the packages asked for" : found)
        }
      }'
}

# Works out what installing the packages named would bring onto the
# machine counted (into the variables plan, missing, new and upgraded),
# and refuses (exits) when it would remove a package, or bring one that
# ships a service. The packages are fetched into folder $1 to be looked
# into; $2 says what the user may do instead when refused.
plan_guarded() {
  local folder=$1 instead=$2
  shift 2
  mapfile -t missing < <(missing_of "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  plan=$(apt_sim install --no-install-recommends "${missing[@]}") || die "apt-get cannot install ${missing[*]}"
  if grep -q '^Remv' <<<"$plan"; then
    grep '^Remv' <<<"$plan" >&2
    die "installing ${missing[*]} would remove the packages above; nothing was installed"
  fi
  mapfile -t new < <(awk '/^Inst/ && $3 !~ /^\[/ {print $2}' <<<"$plan")
  mapfile -t upgraded < <(awk '/^Inst/ && $3 ~ /^\[/ {print $2}' <<<"$plan")
  local line="installing ${missing[*]}: ${#new[@]} new packages with what they need"
  [ ${#upgraded[@]} -eq 0 ] || line+=", and ${#upgraded[@]} installed ones upgraded as they need: ${upgraded[*]}"
  say "$line"
  say "fetching them to look into before any is installed"
  if [ -n "$planning" ]; then
    fetch_into "$folder" "${new[@]}"
  else
    apt_root install -d -y -q --no-install-recommends "${missing[@]}"
  fi
  local bad
  bad=$(with_service "$folder" "${new[@]}") || exit 1
  if [ -n "$bad" ]; then
    echo "deps.sh: nothing was installed: these packages would start a service by themselves (of the system, or in every user's session):" >&2
    chains_to "$bad" "${missing[@]}" <<<"$plan" >&2
    die "$instead"
  fi
  say "none ships a service${planning:+: the install would go ahead}"
}

# Installs the packages named that are missing, after refusing any install
# that would remove a package or bring one that ships a service; $1 says
# what the user may do instead when refused.
install_guarded() {
  local instead=$1 plan missing=() new=() upgraded=()
  shift
  if [ -z "$(missing_of "$@")" ]; then
    say "all $# packages needed are installed"
    return 0
  fi
  say "reading Debian's package lists (apt-get update)"
  apt_root update -q
  plan_guarded "$apt_archives" "$instead" "$@"
  say "installing"
  # dbus-daemon's set-up makes the system bus's folders, whose owner is an
  # account only the system bus's package (a service, left out) makes.
  if [[ " ${new[*]} " == *" dbus-daemon "* ]] && ! getent passwd messagebus >/dev/null; then
    say "dbus-daemon's set-up will say \"Failed to resolve user 'messagebus'\": expected, as the system bus is left out on purpose (the tests start buses of their own)"
  fi
  apt_root install -y -q --no-install-recommends "${missing[@]}"
}

# What the user may do when an install is refused.
run_instead="install the packages named yourself, knowingly (apt-get install PACKAGE), if you want them on this machine, then run this again"
test_instead="the program itself is not concerned: the first command (bash scripts/start.sh) installs only its own packages. For the tests, $run_instead"

# The packages named (each set: blank-separated names) and, of what
# installing one would bring, only the libraries (not the service managers
# its package wants), one a line.
unpack_list() {
  local set plan
  for set in "$@"; do
    plan=$(apt_sim install --no-install-recommends $set 2>/dev/null) || die "apt-get knows no package of $set"
    printf '%s\n' $set
    awk '/^Inst/ && $2 ~ /^lib/ {print $2}' <<<"$plan"
  done
}

# Fetches the packages of the sets named after folder $1 and the libraries
# they need that the machine lacks, and unpacks them into it (never
# installing them). The folder's stamp names the packages unpacked; an
# up-to-date folder is left alone. An installed copy on the machine does
# not stop its unpacking.
unpack_into() {
  local folder=$1 want=() p
  shift
  # A machine that had nothing to install may never have read the archive's
  # lists.
  apt-cache show vsftpd >/dev/null 2>&1 || apt_root update -q
  mapfile -t want < <(unpack_list "$@")
  if [ -n "$planning" ]; then
    say "it would unpack $* into $folder, with those of these libraries the machine then lacks: ${want[*]}"
    return 0
  fi
  local stamp
  stamp=$(for p in "${want[@]}"; do echo "$p $(apt-cache policy "$p" | awk '/Candidate:/ {print $2}')"; done | sort -u)
  if [ -f "$folder/.unpacked" ] && [ "$(cat "$folder/.unpacked")" = "$stamp" ]; then
    return 0
  fi
  say "fetching ${want[*]} to unpack into $folder, never installed"
  local fetch
  scratch_folder fetch
  fetch_into "$fetch" "${want[@]}"
  rm -rf "$folder"
  mkdir -p "$folder"
  for p in "${want[@]}"; do
    local deb
    deb=$(deb_of "$p" "$fetch")
    [ -n "$deb" ] || die "apt-get download did not fetch $p"
    dpkg -x "$deb" "$folder"
  done
  echo "$stamp" >"$folder/.unpacked"
}

# The tests' packages that are installed: their list, less those unpacked.
installed_test_pkgs() {
  local p
  for p in "${test_pkgs[@]}"; do
    [[ " ${unpacked_pkgs[*]} " == *" $p "* ]] || echo "$p"
  done
}

# The test command's packages: the program's and the tests', the packages
# named added; then the FTP servers into FOLDER/ftpd, the accessibility
# registry into FOLDER/a11y, the GTK platform theme into FOLDER/gtk and the
# screen reader into FOLDER/orca.
install_for_tests() {
  local folder=$1 tests=()
  shift
  mapfile -t tests < <(installed_test_pkgs)
  install_guarded "$test_instead" "${run_pkgs[@]}" "${tests[@]}" "$@"
  unpack_into "$folder/ftpd" "${ftpd_sets[@]}"
  unpack_into "$folder/a11y" "${unpacked_pkgs[@]}"
  unpack_into "$folder/gtk" "${gtk_pkgs[@]}"
  unpack_into "$folder/orca" "${orca_pkgs[@]}"
  # orca reads the desktop's accessibility settings at its start, and GLib
  # ends a program that asks for a schema none of its folders holds: the
  # unpacked schemas are compiled where the tests point orca.
  glib-compile-schemas "$folder/orca/usr/share/glib-2.0/schemas"
}

# What the run or test command (with the packages named added) would
# install on the machine whose dpkg folder is $1: refused as the command
# would refuse it, installing nothing.
plan_for() {
  admindir=$1
  planning=1
  local command=$2 fetch plan missing=() new=() upgraded=() tests=()
  shift 2
  [ -f "$admindir/status" ] || die "no dpkg status file in $admindir"
  scratch_folder fetch
  case "$command" in
    run)
      plan_guarded "$fetch" "$run_instead" "${run_pkgs[@]}" "$@" ;;
    test)
      mapfile -t tests < <(installed_test_pkgs)
      plan_guarded "$fetch" "$test_instead" "${run_pkgs[@]}" "${tests[@]}" "$@"
      unpack_into "(the build folder)/ftpd" "${ftpd_sets[@]}"
      unpack_into "(the build folder)/a11y" "${unpacked_pkgs[@]}"
      unpack_into "(the build folder)/gtk" "${gtk_pkgs[@]}"
      unpack_into "(the build folder)/orca" "${orca_pkgs[@]}"
      ;;
    *) die "usage: deps.sh plan ADMINDIR run|test [PKG...]" ;;
  esac
  [ ${#missing[@]} -gt 0 ] || say "all the packages needed are installed"
}

# Every package the program's list (and the packages named, which CI adds
# to show the check refuses them) brings onto an empty machine (its whole
# closure, computed as if nothing were installed): none is a package of the
# tests' list or the FTP servers, an X server or an FTP server, and none
# but Debian's essential base ships a service. Installed packages are
# looked into with dpkg -L, the others fetched into a scratch folder.
check_run_list() {
  local listed=("${run_pkgs[@]}") arg
  # A .deb file named is taken by apt as the package it holds; apt wants
  # its path to hold a slash.
  for arg in "$@"; do
    if [[ "$arg" == *.deb ]]; then listed+=("$(realpath -- "$arg")"); else listed+=("$arg"); fi
  done
  local empty
  scratch_folder empty
  : >"$empty/status"
  say "working out what the program's list (${#listed[@]} packages) brings onto an empty machine"
  local closure=()
  mapfile -t closure < <(apt-get -s -o Dir::State::status="$empty/status" install --no-install-recommends \
                           "${listed[@]}" | awk '/^Inst/ {print $2}')
  [ ${#closure[@]} -gt 0 ] || die "apt-get cannot work out what the program's list installs"
  say "it brings ${#closure[@]} packages: looking for the tests' packages and servers among them"
  # A package of a .deb file named is in no archive: it is looked into in a
  # copy of its file, where a fetched one would be, and apt is shown the
  # file rather than its name.
  local from_files=() archived=() deb p
  for deb in "${listed[@]}"; do
    [[ "$deb" == *.deb ]] || continue
    p=$(dpkg-deb -f "$deb" Package)
    cp -- "$deb" "$empty/${p}_local.deb"
    from_files+=("$p")
  done
  for p in "${closure[@]}"; do
    [[ " ${from_files[*]} " == *" $p "* ]] || archived+=("$p")
  done
  local looked=("${archived[@]}")
  for deb in "${listed[@]}"; do [[ "$deb" != *.deb ]] || looked+=("$deb"); done
  local test_only=" ${test_pkgs[*]} ${ftpd_sets[*]} " faults=()
  for p in "${closure[@]}"; do
    [[ "$test_only" == *" $p "* ]] && faults+=("$p is a package of the tests")
  done
  local provides
  while IFS='|' read -r p provides; do
    [[ ", $provides," =~ ,\ (ftp-server|x-server|xserver)[\ ,] ]] && faults+=("$p is an FTP or X server")
  done < <(apt-cache show --no-all-versions "${looked[@]}" |
           awk -F': ' '/^Package:/ {if (n) print n "|" pv; n=$2; pv=""} /^Provides:/ {pv=$2} END {print n "|" pv}')
  local fetch=()
  mapfile -t fetch < <(missing_of "${archived[@]}")
  [ ${#fetch[@]} -eq 0 ] || fetch_into "$empty" "${fetch[@]}"
  local services
  services=$(with_service "$empty" "${looked[@]}") || exit 1
  for p in $services; do faults+=("$p ships a system service"); done
  if [ ${#faults[@]} -gt 0 ]; then
    printf 'deps.sh: the program'"'"'s package list brings in what it must not:\n' >&2
    printf '  %s\n' "${faults[@]}" >&2
    exit 1
  fi
  echo "deps.sh: the program's list brings ${#closure[@]} packages onto an empty machine: no test package, no server, no service"
}

usage="usage: deps.sh [run | test FOLDER [PKG...] | check [PKG...] | plan ADMINDIR run|test [PKG...]]"
case "${1:-run}" in
  run) install_guarded "$run_instead" "${run_pkgs[@]}" ;;
  test)
    [ -n "${2:-}" ] || die "$usage"
    shift
    install_for_tests "$@"
    ;;
  check) shift; check_run_list "$@" ;;
  plan)
    [ $# -ge 3 ] || die "$usage"
    shift
    plan_for "$@"
    ;;
  *) die "$usage" ;;
esac
