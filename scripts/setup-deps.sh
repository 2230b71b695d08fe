#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql libqt6opengl6-dev
  libgl-dev
  unixodbc-dev tdsodbc
  libjpeg62-turbo-dev libjpeg-turbo-progs libtiff-dev libtiff-tools libpng-dev zlib1g-dev libopenjp2-7-dev
  libsodium-dev libzip-dev libxlsxwriter-dev
  googletest libgtest-dev libgmock-dev
  fonts-nanum fonts-dejavu-core fontconfig poppler-utils cups-client xdg-utils sqlite3
  xvfb xauth qt6-translations-l10n strace
  postgresql
)
export DEBIAN_FRONTEND=noninteractive
# A second set-up at the same time (two test runs side by side) waits for this one: apt-get
# refuses at once when another holds its package lists. The package database's lock is waited
# for, and an update that met another program's apt-get is tried again.
exec 9>"${TMPDIR:-/tmp}/revozod-setup-deps.lock"
flock -w 1800 9 || true
LOCK=(-o DPkg::Lock::Timeout=600)
for attempt in 1 2 3 4 5; do
  if $SUDO apt-get "${LOCK[@]}" update; then break; fi
  if [ "$attempt" -eq 5 ]; then exit 1; fi
  sleep 10
done
$SUDO apt-get "${LOCK[@]}" install -y --no-install-recommends "${PKGS[@]}"
