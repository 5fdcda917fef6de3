#!/usr/bin/env bash
# Builds Volumetra with its tests and runs them on both engines; ends with ctest's summary.
# The PostgreSQL runs use a private server that this script starts (scripts/postgres-test-server.sh)
# and stops however the tests end, unless VOLUMETRA_TEST_POSTGRESQL names a server already.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel "$(nproc)"

if [ -z "${VOLUMETRA_TEST_POSTGRESQL:-}" ]; then
    pgdir="$(mktemp -d /tmp/volumetra-test-pg.XXXXXX)"
    cleanup() {
        "$root/scripts/postgres-test-server.sh" stop "$pgdir" || true
        rm -rf "$pgdir"
    }
    # An interrupted run ends through the exit trap too, so no server is left behind.
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    eval "$("$root/scripts/postgres-test-server.sh" start "$pgdir")"
    export PGPASSFILE VOLUMETRA_TEST_POSTGRESQL
fi

cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300
