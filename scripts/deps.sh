#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its tools need
# (an X server, a session bus and xdotool for the tests of the desktop).
set -euo pipefail
pkgs=(cmake ninja-build g++ qt6-base-dev qt6-base-private-dev qt6-serialport-dev libpugixml-dev zlib1g-dev
      libgtest-dev libgmock-dev fonts-dejavu-core python3-pyftpdlib python3-openssl openssl vsftpd curl libgl1-mesa-dev
      xvfb xdotool dbus-daemon)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# vsftpd serves anonymous logons as the system user "ftp"; its package does
# not always create it (without it the tests against vsftpd are skipped).
if ! getent passwd ftp >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO useradd --system --home-dir /srv/ftp --no-create-home --shell /usr/sbin/nologin ftp
fi
