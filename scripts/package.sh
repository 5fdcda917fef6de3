#!/usr/bin/env bash
# Builds the Debian package build-release/volumetra_<version>_amd64.deb from a Release build in
# build-release/ and checks it with lintian (any error fails the script).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build-release"
# Debian's hardening flags (stack protector, fortified functions, read-only relocations) without
# the debugging information, which the package strips anyway.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')"
ldflags="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLUMETRA_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target volumetra volumetra-db volumetra-mail volumetra-report volumetra-balance-sim
(cd "$build" && cpack -G DEB >/dev/null)

version="$(sed -n 's/^\(major\|minor\|build\) *= *//p' "$build/bin/version.txt" | paste -sd.)"
deb="$build/volumetra_${version}_amd64.deb"
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
lintian --fail-on error "$deb"
echo "$deb"
