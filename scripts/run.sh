#!/usr/bin/env bash
# Builds Volumetra in release mode and starts it on a demonstration data directory, which is
# created at the first run (build-release/data).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOLUMETRA_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target volumetra volumetra-db volumetra-mail volumetra-report

if [ ! -f "$build/data/database/Volumetra.db" ]; then
    "$build/volumetra-db" create "$build/data" --demo
fi
exec "$build/volumetra" "$@"
