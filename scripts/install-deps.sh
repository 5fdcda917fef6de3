#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running, testing and packaging Volumetra need
# (dpkg-dev, file and lintian for the package; man-db, xvfb, x11-utils and imagemagick to try it
# installed).
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-serialport-dev qt6-charts-dev
    libqt6opengl6-dev libgl-dev libsqlite3-dev libx11-dev libxss-dev
    libsodium-dev libxlsxwriter-dev libcurl4-openssl-dev libpq-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    poppler-utils unzip python3 python3-aiosmtpd openssl
    postgresql postgresql-contrib
    dpkg-dev file lintian man-db
    xvfb x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
