#!/usr/bin/env bash
# Installs the Debian packages the program needs, and nothing else:
#
#   bash scripts/deps.sh              # what building and running the program need
#   bash scripts/deps.sh test FOLDER  # that, what the tests need on top, and the three
#                                     # FTP servers the tests run, unpacked into FOLDER
#   bash scripts/deps.sh check [PKG...]  # fails when the program's list (with the packages
#                                     # named added, to try the check itself: names, or .deb
#                                     # files) would bring in a package of the tests' or one
#                                     # that ships a service
#
# Nothing is installed that ships a system service, and nothing the machine
# has is removed: every install is tried first (apt-get -s) and the packages
# it would bring are fetched and looked into before any is installed. The
# FTP servers are never installed: an installed FTP server is a service on
# the user's machine, and the three conflict with each other. Before it
# installs, it names the packages, how many are new and which installed
# ones the new ones need upgraded; apt's own lines show while it works.
set -euo pipefail

# Building and running the program. pkg-config finds the bus and X libraries
# the start-up asks the desktop with; curl: the Firmware tab can fetch
# through it; fonts: a machine without a desktop has none for the windows.
run_pkgs=(cmake ninja-build pkg-config g++ qt6-base-dev qt6-serialport-dev libpugixml-dev zlib1g-dev
          libdbus-1-dev libxcb1-dev libgl1-mesa-dev fonts-dejavu-core curl)
# The tests and benchmarks, on top: their framework, Qt's private headers for
# a few window tests, pyftpdlib and openssl for FTP peers, and an X server, a
# session bus, xdotool and the desktop's accessibility registry (at-spi2-core:
# started by the test on a bus of its own; it holds no machine-wide service)
# for the tests of the desktop, the menu entry's validator for the
# install's test, and the desktops users set up: qt6ct's colour schemes
# and the GTK platform theme's dark palette for the readability tables, and
# a monospace family (Liberation Mono) for the windows' fit.
test_pkgs=(libgtest-dev libgmock-dev qt6-base-private-dev python3-pyftpdlib python3-openssl openssl
           xvfb xdotool x11-utils dbus-daemon at-spi2-core desktop-file-utils qt6ct qt6-gtk-platformtheme
           fonts-liberation)
# The FTP servers the tests run, each with the parts of its own it needs.
ftpd_sets=("vsftpd" "pure-ftpd pure-ftpd-common" "proftpd-core proftpd-mod-crypto")

# Boot-time scripts that start no program of their own: x11-common's makes
# /tmp/.X11-unix for X clients (systemd masks it), and every desktop has it;
# procps's applies the kernel settings of /etc/sysctl.d at boot, as systemd
# itself does (cmake needs procps).
not_a_service=(x11-common procps)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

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

# Those of the packages named that are installed, one a line.
installed_of() {
  dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null | awk '$NF == "installed" && $(NF-1) == "ok" {print $1}'
}

# Those of the packages named that are not installed, one a line.
missing_of() { comm -23 <(printf '%s\n' "$@" | sort -u) <(installed_of "$@" | sort -u); }

# A package's files as listed on stdin (dpkg -L or dpkg -c) name a system
# service: a unit systemd starts for the whole machine, or an init script.
# (grep reads all it is given: with pipefail, one that stops early fails the pipe.)
names_service() { grep -E '(^|[ .])/(usr/)?lib/systemd/system/[^/]+\.(service|socket|timer|path)$|(^|[ .])/etc/init\.d/[^/]+$' >/dev/null; }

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

# Prints those of the packages named after folder $1 that ship a system
# service, leaving out only Debian's essential base (priority required:
# every Debian machine has it) and the boot scripts above. Packages of
# priority important are looked into: a minimal machine or a container
# lacks them, and some (cron, systemd, udev) are services. An installed
# package is looked into with dpkg -L, any other in its .deb in folder $1.
# That takes a second or so a package: it says on stderr when it begins
# and how far it is every few packages.
with_service() {
  local folder=$1 p priority deb have looked=0
  shift
  [ $# -gt 0 ] || return 0
  have=" $(installed_of "$@" | tr '\n' ' ') "
  say "looking into the files of $# packages for a system service" >&2
  while IFS='|' read -r p priority; do
    looked=$((looked + 1))
    [ $((looked % 5)) -ne 0 ] || say "  looked into $looked of $# packages" >&2
    [ "$priority" = required ] || allowed_service "$p" && continue
    if [[ "$have" == *" $p "* ]]; then
      dpkg -L "$p" | names_service && echo "$p"
    else
      deb=$(deb_of "$p" "$folder")
      [ -n "$deb" ] || die "no package file of $p was fetched"
      dpkg -c "$deb" | names_service && echo "$p"
    fi
  done < <(apt-cache show --no-all-versions "$@" | awk -F': ' '/^Package:/ {p=$2} /^Priority:/ {print p "|" $2}')
  [ $((looked % 5)) -eq 0 ] || say "  looked into $looked of $# packages" >&2
  return 0
}

# Installs the packages named that are missing, after refusing any install
# that would remove a package or bring one that ships a service.
install_guarded() {
  local missing=()
  mapfile -t missing < <(missing_of "$@")
  if [ ${#missing[@]} -eq 0 ]; then
    say "all $# packages needed are installed"
    return 0
  fi
  say "reading Debian's package lists (apt-get update)"
  as_root apt-get update -q
  local plan
  plan=$(apt-get -s install --no-install-recommends "${missing[@]}") || die "apt-get cannot install ${missing[*]}"
  if grep -q '^Remv' <<<"$plan"; then
    grep '^Remv' <<<"$plan" >&2
    die "installing ${missing[*]} would remove the packages above; nothing was installed"
  fi
  local new=() upgraded=()
  mapfile -t new < <(awk '/^Inst/ && $3 !~ /^\[/ {print $2}' <<<"$plan")
  mapfile -t upgraded < <(awk '/^Inst/ && $3 ~ /^\[/ {print $2}' <<<"$plan")
  local line="installing ${missing[*]}: ${#new[@]} new packages with what they need"
  [ ${#upgraded[@]} -eq 0 ] || line+=", and ${#upgraded[@]} installed ones upgraded as they need: ${upgraded[*]}"
  say "$line"
  say "fetching them to look into before any is installed"
  as_root apt-get install -d -y -q --no-install-recommends "${missing[@]}"
  local bad
  bad=$(with_service /var/cache/apt/archives "${new[@]}") || exit 1
  [ -z "$bad" ] || die "these packages ship a system service, so nothing was installed: $bad"
  say "none ships a service: installing"
  # dbus-daemon's set-up makes the system bus's folders, whose owner is an
  # account only the system bus's package (a service, left out) makes.
  if [[ " ${new[*]} " == *" dbus-daemon "* ]] && ! getent passwd messagebus >/dev/null; then
    say "dbus-daemon's set-up will say \"Failed to resolve user 'messagebus'\": expected, as the system bus is left out on purpose (the tests start buses of their own)"
  fi
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Fetches the FTP servers and the libraries they need that the machine lacks,
# and unpacks them into folder $1 (never installing them). The folder's
# stamp names the packages unpacked; an up-to-date folder is left alone.
unpack_ftpd() {
  local folder=$1 want=() set p
  # A machine that had nothing to install may never have read the archive's
  # lists.
  apt-cache show vsftpd >/dev/null 2>&1 || as_root apt-get update -q
  for set in "${ftpd_sets[@]}"; do
    # The servers' own packages, and of what installing one would bring,
    # only the libraries (not the service managers its package wants).
    # An installed server of the machine does not stop its copy's unpacking.
    local plan
    plan=$(apt-get -s install --no-install-recommends $set 2>/dev/null) || die "apt-get knows no package of $set"
    want+=($set)
    want+=($(awk '/^Inst/ && $2 ~ /^lib/ {print $2}' <<<"$plan"))
  done
  local stamp
  stamp=$(for p in "${want[@]}"; do echo "$p $(apt-cache policy "$p" | awk '/Candidate:/ {print $2}')"; done | sort -u)
  if [ -f "$folder/.unpacked" ] && [ "$(cat "$folder/.unpacked")" = "$stamp" ]; then
    return 0
  fi
  say "fetching the FTP servers the tests run and their libraries (${#want[@]} packages), to unpack into $folder, never installed"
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

case "${1:-run}" in
  run) install_guarded "${run_pkgs[@]}" ;;
  test)
    [ -n "${2:-}" ] || die "usage: deps.sh test FOLDER"
    install_guarded "${run_pkgs[@]}" "${test_pkgs[@]}"
    unpack_ftpd "$2"
    ;;
  check) shift; check_run_list "$@" ;;
  *) die "usage: deps.sh [run | test FOLDER | check [PKG...]]" ;;
esac
