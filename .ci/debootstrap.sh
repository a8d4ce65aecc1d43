# Sourced by CI's fresh-Debian steps: debootstrap, fetched and unpacked,
# never installed, with what it needs that this machine lacks (wget, which
# a fresh Debian does not have, and the libraries wget links with).
#
#   fetch_debootstrap FOLDER     # fetches and unpacks them into FOLDER
#   debootstrap ARGS...          # runs the unpacked debootstrap
#   debian_release               # the codename of the Debian this runs on
#   debian_mirror                # the Debian archive apt installs this machine from
#   debian_sources RELEASE       # the sources.list of a Debian RELEASE (trixie,
#                                # bookworm) installed from that archive: the
#                                # release, its updates and its security fixes

debian_release() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# The archive apt installs this machine's own release from. The same
# archive serves every release: CI makes trees of other releases from it.
debian_mirror() {
  apt-get indextargets --format '$(REPO_URI)' "Codename: $(debian_release)" 'Component: main' 'Created-By: Packages' |
    head -1
}

# The suites this machine is installed from (its release, its updates, its
# security fixes), each named for RELEASE instead.
debian_sources() {
  local release=$1 own
  own=$(debian_release)
  apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Component: main' 'Created-By: Packages' |
    awk -v own="$own" -v want="$release" '
      $2 == own || $2 == own "-updates" || $2 == own "-security" {
        suite = want substr($2, length(own) + 1); print "deb " $1 " " suite " main" }' | sort -u
}

fetch_debootstrap() {
  debootstrap_tools=$1
  local fetched=$1/fetched want=() deb
  mkdir -p "$fetched" "$1/root" "$1/bin"
  # debootstrap and, of what it depends on, what the machine lacks (never
  # a newer copy of an installed library: the machine's own serves).
  mapfile -t want < <(apt-get -s install --no-install-recommends debootstrap 2>/dev/null |
                      awk '/^Inst/ && $3 !~ /^\[/ {print $2}')
  [[ " ${want[*]} " == *" debootstrap "* ]] || want+=(debootstrap)
  chmod 755 "$fetched" # apt's own user writes into it
  (cd "$fetched" && apt-get download -q "${want[@]}" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  for deb in "$fetched"/*.deb; do dpkg -x "$deb" "$1/root"; done
  [ -x "$1/root/usr/sbin/debootstrap" ] || { echo "debootstrap was not fetched"; return 1; }
  # An unpacked wget finds its unpacked libraries; nothing else is given them.
  if [ -x "$1/root/usr/bin/wget" ]; then
    printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s "$@"\n' \
      "$(printf '%s:' "$1"/root/usr/lib/*-linux-gnu* "$1"/root/lib/*-linux-gnu* | sed 's/:$//')" \
      "$1/root/usr/bin/wget" >"$1/bin/wget"
    chmod 755 "$1/bin/wget"
  fi
}

debootstrap() {
  PATH="$debootstrap_tools/bin:$PATH" DEBOOTSTRAP_DIR="$debootstrap_tools/root/usr/share/debootstrap" \
    "$debootstrap_tools/root/usr/sbin/debootstrap" "$@"
}
