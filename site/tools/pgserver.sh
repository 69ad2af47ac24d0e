#!/usr/bin/env bash
# A throw-away PostgreSQL 15 server for tests: initdb in a directory of its own, run as the
# unprivileged `postgres` user (or as the caller when that is not root), listening on
# 127.0.0.1 and on a Unix socket in the same directory. Nothing is installed system-wide and
# nothing listens beyond loopback.
#
#   pgserver.sh start DIR [PORT]   creates DIR if needed, starts, prints the connection URI
#   pgserver.sh stop DIR           fast shutdown (open sessions are ended)
#   pgserver.sh restart DIR        stop, then start again on the same port; prints the URI
#   pgserver.sh uri DIR            prints the URI of a server created in DIR
#
# DIR and its parents must be reachable by `postgres` (a directory under /tmp is).
# The database is `qexsite`, owned by the role `qexsite`, reached with a password over TCP.
set -euo pipefail

usage() { echo "usage: $0 start DIR [PORT] | stop DIR | restart DIR | uri DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
cmd=$1
dir=$2
port=${3:-}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL's server programs are missing (Debian package postgresql)" >&2
  exit 1
fi

# Run the server's programs as `postgres` when we are root: PostgreSQL refuses to run as root.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 - <<'EOF'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
EOF
}

uri() {
  local p
  p=$(cat "$dir/port")
  echo "postgresql://qexsite:qexsite@127.0.0.1:$p/qexsite"
}

start() {
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    mkdir -p "$dir"
    [ -n "$port" ] || port=$(free_port)
    echo "$port" >"$dir/port"
    mkdir -p "$dir/data" "$dir/run"
    [ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir" && chmod 0755 "$dir"
    printf 'qexsite\n' >"$dir/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pwfile"
    as_owner "$bindir/initdb" -D "$dir/data" -U postgres -A trust --encoding=UTF8 --locale=C.UTF-8 \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/run'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
log_min_messages = warning
EOF
    # Local socket and loopback only; the role logs in with its password over TCP.
    cat >"$dir/data/pg_hba.conf" <<EOF
local all all trust
host all all 127.0.0.1/32 scram-sha-256
EOF
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
    as_owner "$bindir/psql" -q -h "$dir/run" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE qexsite LOGIN PASSWORD 'qexsite'" \
      -c "CREATE DATABASE qexsite OWNER qexsite" >/dev/null
  else
    port=$(cat "$dir/port")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
  fi
  uri
}

stop() {
  [ -f "$dir/data/PG_VERSION" ] || return 0
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
}

case $cmd in
  start) start ;;
  stop) stop ;;
  restart) stop; start ;;
  uri) uri ;;
  *) usage ;;
esac
