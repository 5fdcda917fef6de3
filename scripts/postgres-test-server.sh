#!/usr/bin/env bash
# A private PostgreSQL server for a test run, made from Debian's packages without systemd:
#   scripts/postgres-test-server.sh start DIR [durable]
#                                               prints the connection as shell assignments; a test
#                                               server skips the disk flush of each commit unless
#                                               "durable" asks for a laboratory's setting
#                                               (benchmarks)
#   scripts/postgres-test-server.sh stop DIR
# The cluster lives in DIR/cluster, listens only on 127.0.0.1 on a free port and runs as the
# unprivileged user "postgres" when started as root (PostgreSQL refuses to run as root). The test
# role's password is in DIR/pgpass, read by libpq through PGPASSFILE: it is never in a command line.
set -euo pipefail

command="${1:-}"
dir="${2:-}"
flush="-c fsync=off"
[ "${3:-}" = durable ] && flush=""
if [ -z "$command" ] || [ -z "$dir" ]; then
    echo "usage: $0 start DIR [durable] | stop DIR" >&2
    exit 2
fi

bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "PostgreSQL server binaries not found below /usr/lib/postgresql (package postgresql)" >&2
    exit 1
fi

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "$command" in
start)
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    cluster="$dir/cluster"
    if [ -e "$cluster" ]; then
        echo "$cluster exists already; stop that server first" >&2
        exit 1
    fi
    mkdir -p "$cluster" "$dir/socket" "$dir/log"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$cluster" "$dir/socket" "$dir/log"
        chmod o+x "$dir"
    fi
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" > "$dir/superpass"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/superpass"
    as_server_user "$bindir/initdb" -D "$cluster" -U postgres --pwfile="$dir/superpass" \
        --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    as_server_user "$bindir/pg_ctl" -D "$cluster" -l "$dir/log/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/socket $flush -c max_connections=60" start >/dev/null ||
        { cat "$dir/log/server.log" >&2; exit 1; }
    umask 077
    {
        printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$password"
        printf '127.0.0.1:%s:*:volumetra:%s\n' "$port" "$password"
    } > "$dir/pgpass"
    export PGPASSFILE="$dir/pgpass"
    "$bindir/psql" -q -X -v ON_ERROR_STOP=1 "host=127.0.0.1 port=$port user=postgres dbname=postgres" <<SQL >/dev/null
CREATE ROLE volumetra LOGIN PASSWORD '$password';
CREATE DATABASE volumetra_test OWNER volumetra;
SQL
    "$bindir/psql" -q -X -v ON_ERROR_STOP=1 "host=127.0.0.1 port=$port user=postgres dbname=volumetra_test" \
        -c "CREATE EXTENSION IF NOT EXISTS citext" >/dev/null
    rm -f "$dir/superpass"
    echo "export PGPASSFILE='$dir/pgpass'"
    echo "export VOLUMETRA_TEST_POSTGRESQL='host=127.0.0.1 port=$port dbname=volumetra_test user=volumetra'"
    ;;
stop)
    cluster="$dir/cluster"
    if [ -f "$cluster/postmaster.pid" ]; then
        as_server_user "$bindir/pg_ctl" -D "$cluster" -m fast -w stop >/dev/null
    fi
    ;;
*)
    echo "usage: $0 start DIR [durable] | stop DIR" >&2
    exit 2
    ;;
esac
