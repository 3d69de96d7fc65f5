#!/usr/bin/env bash
# Runs a command with a private PostgreSQL 15 server with PostGIS, for the tests of the
# multi-user database:
#   scripts/with-test-database.sh ctest --output-on-failure
# The server lives in a fresh temporary folder, listens on a free port of 127.0.0.1 only (trust
# authentication there and nowhere else, no password anywhere) and is stopped and removed when the
# command ends, whatever happens. The command's exit status is kept. The connection is exported as
#   QV_TEST_PG="host=127.0.0.1 port=<port> dbname=qv_test user=<user>"
# PostgreSQL refuses to run as root; as root the server runs as the system user "postgres".
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi

pg_bin=${QV_PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$pg_bin/initdb" ]; then
    echo "with-test-database: PostgreSQL 15 is not installed in $pg_bin (run scripts/install-deps.sh)" >&2
    exit 1
fi

as_server_user=()
server_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    server_user=postgres
    as_server_user=(runuser -u postgres --)
fi

data_root=$(mktemp -d "${TMPDIR:-/tmp}/qv-test-pg.XXXXXX")
chmod 700 "$data_root"
if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$data_root"
fi
data_dir="$data_root/data"
log_file="$data_root/server.log"

stop_server() {
    if [ -f "$data_dir/postmaster.pid" ]; then
        "${as_server_user[@]}" "$pg_bin/pg_ctl" -D "$data_dir" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$data_root"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${as_server_user[@]}" "$pg_bin/initdb" -D "$data_dir" -U "$server_user" --auth=trust \
    --no-instructions -E UTF8 --locale=C.UTF-8 >"$data_root/initdb.log" 2>&1 || {
    cat "$data_root/initdb.log" >&2
    exit 1
}
# Only TCP on the loopback address; the socket goes into our own folder.
cat >"$data_dir/pg_hba.conf" <<'EOF'
host all all 127.0.0.1/32 trust
EOF

# A free port: try random ones until the server starts on one.
port=""
for _ in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 40000))
    if "${as_server_user[@]}" "$pg_bin/pg_ctl" -D "$data_dir" -l "$log_file" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$candidate -c unix_socket_directories=$data_root -c fsync=off -c max_connections=200" \
        start >/dev/null 2>&1; then
        port=$candidate
        break
    fi
done
if [ -z "$port" ]; then
    echo "with-test-database: the server did not start; its log follows" >&2
    cat "$log_file" >&2 || true
    exit 1
fi

psql=("$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$server_user")
"${psql[@]}" -d postgres -c "CREATE DATABASE qv_test" >/dev/null
"${psql[@]}" -d qv_test -c "CREATE EXTENSION postgis" >/dev/null

export QV_TEST_PG="host=127.0.0.1 port=$port dbname=qv_test user=$server_user"
status=0
"$@" || status=$?
exit "$status"
