#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Volumetra need.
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
