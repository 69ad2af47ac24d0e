#!/usr/bin/env bash
# The high-score site in its production shape, on loopback, everything in one run directory:
# nginx (Debian's, with a prefix and configuration of its own, not the system's) in front,
# serving the static pages itself and passing the rest to N instances of qex-hangman-site,
# which share one PostgreSQL (a throw-away server, site/tools/pgserver.sh) and one data
# directory (the signing secret). The nginx configuration is site/deploy/nginx.conf, rendered
# for the run directory's ports.
#
#   site-cluster.sh start  [--dir DIR] [--port PORT] [--instances N] [--bin PATH] [--listing-rate RATE]
#                          [--no-listing-limit] [--listing-ceiling N]
#   site-cluster.sh stop   [--dir DIR]        stops nginx, the instances and PostgreSQL; keeps DIR
#   site-cluster.sh status [--dir DIR]
#   site-cluster.sh instance start|stop|kill I [--dir DIR]     one instance (1..N)
#   site-cluster.sh database stop|start|restart [--dir DIR]    PostgreSQL, same port and data
#
# Ports: nginx on PORT (default QEX_PORT_SITE of cmake/ports.env, 8080), instance I on PORT+I, PostgreSQL on PORT+N+1.
# DIR defaults to /tmp/qex-hangman-site-cluster; a start on an existing DIR keeps its list.
# DIR and its parents must be reachable by the unprivileged users that PostgreSQL and nginx's
# workers run as (anything under /tmp is).
# RATE overrides the per-address listing limit (nginx's rate=); --no-listing-limit drops the
# limit, for a benchmark whose listings all come from one address. N is each instance's
# site-wide ceiling on listings a minute (--listings-per-minute); by default there is none,
# since the fault tests list thousands a minute from many addresses. The binary defaults to
# QEX_SITE_BIN, else the first of build/test, build/site, build; if none exists it is built
# in build/site.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../cmake/ports.env
. "$repo/cmake/ports.env"

usage() {
  sed -n '9,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 1 ] || usage
cmd=$1
shift
sub=""
index=""
if [ "$cmd" = instance ]; then
  [ $# -ge 2 ] || usage
  sub=$1 index=$2
  shift 2
elif [ "$cmd" = database ]; then
  [ $# -ge 1 ] || usage
  sub=$1
  shift
fi

dir=/tmp/qex-hangman-site-cluster
port=$QEX_PORT_SITE
instances=2
bin=${QEX_SITE_BIN:-}
rate=""
nolimit=""
ceiling=0
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --listing-rate) rate=$2; shift 2 ;;
    --no-listing-limit) nolimit=1; shift ;;
    --listing-ceiling) ceiling=$2; shift 2 ;;
    *) usage ;;
  esac
done
case $port$instances$ceiling in *[!0-9]*) usage ;; esac
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
state=$dir/cluster.env

# What a start decided is kept in the run directory, for the other commands.
if [ "$cmd" != start ]; then
  if [ ! -f "$state" ]; then
    [ "$cmd" = stop ] || [ "$cmd" = status ] || { echo "no cluster in $dir" >&2; exit 1; }
    [ "$cmd" = status ] && echo "no cluster in $dir"
    exit 0
  fi
  # shellcheck source=/dev/null
  . "$state"
fi

find_bin() {
  [ -n "$bin" ] && { echo "$bin"; return; }
  local b
  for b in build/test build/site build; do
    [ -x "$repo/$b/site/qex-hangman-site" ] && { echo "$repo/$b/site/qex-hangman-site"; return; }
  done
  echo "Building qex-hangman-site in build/site" >&2
  cmake -S "$repo" -B "$repo/build/site" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DQEX_WITH_AD_PANE=OFF >&2
  cmake --build "$repo/build/site" --target qex-hangman-site >&2
  echo "$repo/build/site/site/qex-hangman-site"
}

# Waits, a bounded time, for an address to answer 200 on a path.
wait_ok() {
  local url=$1 seconds=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$url" 2>/dev/null || true)" = 200 ] && return 0
    sleep 0.1
  done
  return 1
}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

instance_port() { echo $((PORT + $1)); }

instance_start() {
  local i=$1 p
  p=$(instance_port "$i")
  if alive "$dir/instance-$i.pid"; then
    echo "instance $i already runs" >&2
    return 0
  fi
  # Its own session, so that it outlives this script and a signal reaches it alone.
  # nginx counts listings per address for all instances together, so the instances do not.
  setsid "$BIN" serve --listen "127.0.0.1:$p" --data "$dir/data" --database "$URI" \
    --trusted-proxy 127.0.0.1 --client-listings-per-minute 0 --listings-per-minute "${CEILING:-0}" \
    </dev/null >>"$dir/instance-$i.log" 2>&1 &
  echo $! >"$dir/instance-$i.pid"
  if ! wait_ok "http://127.0.0.1:$p/healthz" 30; then
    echo "instance $i did not answer on 127.0.0.1:$p; its log:" >&2
    tail -20 "$dir/instance-$i.log" >&2
    return 1
  fi
}

instance_stop() {
  local i=$1 signal=$2 pid n
  alive "$dir/instance-$i.pid" || { rm -f "$dir/instance-$i.pid"; return 0; }
  pid=$(cat "$dir/instance-$i.pid")
  kill -"$signal" "$pid" 2>/dev/null || true
  # Bounded: a server that does not stop within 30 s of SIGTERM is killed.
  for ((n = 0; n < 300; n++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "instance $i ignored SIG$signal for 30 s; killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/instance-$i.pid"
}

render_nginx() {
  local upstreams="" listing="" i
  for ((i = 1; i <= INSTANCES; i++)); do
    upstreams+="    server 127.0.0.1:$(instance_port "$i") max_fails=1 fail_timeout=3s;\n"
    listing+="    server 127.0.0.1:$(instance_port "$i") max_fails=0;\n"
  done
  mkdir -p "$dir/nginx/logs" "$dir/nginx/tmp"
  sed -e "s|^\( *listen \)[^;]*;\( *# cluster: listen\)$|\1127.0.0.1:$PORT;\2|" \
      -e "/# cluster: listen6$/d" \
      -e "s|^\( *server_name \)[^;]*;\( *# cluster: server_name\)$|\1127.0.0.1 localhost;\2|" \
      -e "s|^\( *root \)[^;]*;\( *# cluster: root\)$|\1$dir/static;\2|" \
      -e "s|^\(proxy_cache_path \)[^ ]*\( .*# cluster: cache\)$|\1$dir/nginx/cache\2|" \
      -e "/# cluster: instances begin/,/# cluster: instances end/{/^ *server /d}" \
      -e "s|# cluster: instances begin|&\n$upstreams|" \
      -e "/# cluster: listing instances begin/,/# cluster: listing instances end/{/^ *server /d}" \
      -e "s|# cluster: listing instances begin|&\n$listing|" \
      ${RATE:+-e "s|rate=[^;]*;\( *# cluster: rate\)$|rate=$RATE;\1|"} \
      ${NOLIMIT:+-e "/# cluster: limit$/d"} \
      "$repo/site/deploy/nginx.conf" >"$dir/nginx/site.conf"
  # The rest is what Debian's /etc/nginx/nginx.conf provides around conf.d in production.
  cat >"$dir/nginx/nginx.conf" <<EOF
worker_processes 2;
worker_rlimit_nofile 16384;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/logs/error.log warn;
# As site/deploy/nginx.conf explains.
events { worker_connections 4096; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    sendfile on;
    tcp_nopush on;
    access_log $dir/nginx/logs/access.log;
    client_body_temp_path $dir/nginx/tmp/body;
    proxy_temp_path $dir/nginx/tmp/proxy;
    fastcgi_temp_path $dir/nginx/tmp/fastcgi;
    uwsgi_temp_path $dir/nginx/tmp/uwsgi;
    scgi_temp_path $dir/nginx/tmp/scgi;
    include $dir/nginx/site.conf;
}
EOF
}

nginx_run() { nginx -p "$dir/nginx/" -c "$dir/nginx/nginx.conf" -e "$dir/nginx/logs/error.log" "$@"; }

start() {
  BIN=$(find_bin)
  BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
  PORT=$port INSTANCES=$instances RATE=$rate NOLIMIT=$nolimit CEILING=$ceiling
  command -v nginx >/dev/null || { echo "nginx is missing (Debian package nginx)" >&2; exit 1; }
  # nginx's workers and PostgreSQL run unprivileged: the run directory must be reachable.
  chmod 0755 "$dir"
  mkdir -p "$dir/data" "$dir/static"
  URI=$("$repo/site/tools/pgserver.sh" start "$dir/pg" $((PORT + INSTANCES + 1)))
  cat >"$state" <<EOF
BIN='$BIN'
PORT=$PORT
INSTANCES=$INSTANCES
RATE='$RATE'
NOLIMIT='$NOLIMIT'
CEILING='$CEILING'
URI='$URI'
EOF
  "$BIN" export-static "$dir/static" >/dev/null
  chmod -R a+rX "$dir/static"
  for ((i = 1; i <= INSTANCES; i++)); do instance_start "$i"; done
  render_nginx
  nginx_run -t -q
  alive "$dir/nginx/nginx.pid" && nginx_run -s reload || nginx_run
  if ! wait_ok "http://127.0.0.1:$PORT/healthz" 10; then
    echo "nginx did not answer on 127.0.0.1:$PORT; its log:" >&2
    tail -20 "$dir/nginx/logs/error.log" >&2
    exit 1
  fi
  echo "http://127.0.0.1:$PORT/ (nginx) -> $INSTANCES instances on 127.0.0.1:$((PORT + 1))..$((PORT + INSTANCES)) -> $URI; run directory $dir"
}

stop() {
  if alive "$dir/nginx/nginx.pid"; then
    local pid n
    pid=$(cat "$dir/nginx/nginx.pid")
    nginx_run -s quit 2>/dev/null || kill "$pid"
    for ((n = 0; n < 100; n++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  fi
  for ((i = 1; i <= INSTANCES; i++)); do instance_stop "$i" TERM; done
  "$repo/site/tools/pgserver.sh" stop "$dir/pg"
}

status() {
  local up=0 i
  if alive "$dir/nginx/nginx.pid"; then
    echo "nginx      127.0.0.1:$PORT  pid $(cat "$dir/nginx/nginx.pid")"
  else
    echo "nginx      127.0.0.1:$PORT  stopped"; up=1
  fi
  for ((i = 1; i <= INSTANCES; i++)); do
    if alive "$dir/instance-$i.pid"; then
      echo "instance $i 127.0.0.1:$(instance_port "$i")  pid $(cat "$dir/instance-$i.pid")"
    else
      echo "instance $i 127.0.0.1:$(instance_port "$i")  stopped"; up=1
    fi
  done
  if "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/pg_isready" -q -h 127.0.0.1 \
      -p "$((PORT + INSTANCES + 1))"; then
    echo "postgresql 127.0.0.1:$((PORT + INSTANCES + 1))"
  else
    echo "postgresql 127.0.0.1:$((PORT + INSTANCES + 1))  stopped"; up=1
  fi
  return $up
}

case $cmd in
  start) start ;;
  stop) stop ;;
  status) status ;;
  instance)
    case $index in '' | *[!0-9]*) usage ;; esac
    [ "$index" -ge 1 ] && [ "$index" -le "$INSTANCES" ] || usage
    case $sub in
      start) instance_start "$index" ;;
      stop) instance_stop "$index" TERM ;;
      kill) instance_stop "$index" KILL ;;
      *) usage ;;
    esac ;;
  database)
    case $sub in
      start | restart) "$repo/site/tools/pgserver.sh" "$sub" "$dir/pg" >/dev/null ;;
      stop) "$repo/site/tools/pgserver.sh" stop "$dir/pg" ;;
      *) usage ;;
    esac ;;
  *) usage ;;
esac
