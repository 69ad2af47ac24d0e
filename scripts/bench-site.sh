#!/usr/bin/env bash
# Benchmark of the site's server: figures only, nothing passes or fails.
#
# wrk on the loopback interface measures requests per second and the 99th percentile of the
# latency for
#   - a static page (how to play), with nginx serving the same page, exported by the site,
#     in the same run as the ceiling;
#   - the high-score list, with 10,000 entries in the store;
#   - score listings (POST), each with a fresh token taken from a score page beforehand;
# on SQLite and on PostgreSQL (a throw-away server, site/tools/pgserver.sh). It prints a table
# and the ratios to nginx's static page, measured before each engine's figures.
#
# Usage: scripts/bench-site.sh [SECONDS]      (each measurement; default 10)
# Environment: BENCH_CONNECTIONS (default 32), BENCH_THREADS (2), BENCH_PORT (QEX_PORT_BENCH_SITE of cmake/ports.env; the next
# three ports are used too), BENCH_BUILD (build/bench-site), BENCH_ENGINES ("sqlite postgresql").
#
# One function per measurement (measure_*), each adding one row with add_row; a new setup
# (another server arrangement) adds its own start_* and measure_* functions and calls them
# from main.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
# shellcheck source=../cmake/ports.env
. cmake/ports.env

seconds=${1:-10}
connections=${BENCH_CONNECTIONS:-32}
threads=${BENCH_THREADS:-2}
base_port=${BENCH_PORT:-$QEX_PORT_BENCH_SITE}
build=${BENCH_BUILD:-build/bench-site}
engines=${BENCH_ENGINES:-sqlite postgresql}
entries=10000
static_path=/hHowToPlay.asp
list_path=/hGetScoreList.asp

nginx_port=$base_port
site_port=$((base_port + 1))
pg_port=$((base_port + 2))

work=$(mktemp -d /tmp/bench-site.XXXXXX)
: >"$work/wrk.log"
# nginx's workers run as nobody and must read the exported pages.
chmod 755 "$work"
site_pid=""
nginx_pid=""
pg_dir=""
rows=()

cleanup() {
  stop_site
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

say() { printf '%s\n' "$*" >&2; }

build_site() {
  for tool in wrk nginx curl; do
    command -v "$tool" >/dev/null || { say "needs $tool (scripts/install-deps.sh installs it)"; exit 1; }
  done
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQEX_WITH_AD_PANE=OFF \
    "${launcher[@]}" >/dev/null
  cmake --build "$build" --target qex-hangman-site >/dev/null
  site="$repo/$build/site/qex-hangman-site"
}

wait_for() { # URL: until it answers 200, for up to 20 s
  local i
  for i in $(seq 1 200); do
    curl -fs -o /dev/null --noproxy '*' "$1" && return 0
    sleep 0.1
  done
  say "no answer from $1"
  return 1
}

# --- servers ---------------------------------------------------------------------------------

start_nginx() { # serves the site's exported static pages, with the site's headers
  local dir=$work/nginx
  mkdir -p "$dir/tmp" "$work/static"
  "$site" export-static "$work/static" >/dev/null
  chmod -R go+rX "$work/static"
  # The same security headers as the site sends, so that both answers weigh the same.
  local headers
  headers=$(curl -s -D - -o /dev/null --noproxy '*' "http://127.0.0.1:$site_port$static_path" |
    tr -d '\r' | awk -F': ' 'tolower($1) ~ /^(content-security-policy|x-content-type-options|referrer-policy)$/ {
      printf "    add_header %s \"%s\" always;\n", $1, $2 }')
  cat >"$dir/nginx.conf" <<EOF
worker_processes $(nproc);
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 4096; }
http {
  # One line per request to a file, as the site writes its log.
  access_log $dir/access.log;
  sendfile on;
  tcp_nopush on;
  open_file_cache max=64;
  keepalive_requests 10000000;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  types { text/html html htm asp; text/css css; image/png png; }
  default_type text/html;
  charset utf-8;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/static;
$headers
  }
}
EOF
  nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" -g 'daemon off;' &
  nginx_pid=$!
  wait_for "http://127.0.0.1:$nginx_port$static_path"
}

start_site() { # ENGINE: sqlite or postgresql, on an empty store
  local engine=$1 store=()
  rm -rf "$work/data"
  mkdir -p "$work/data"
  if [ "$engine" = postgresql ]; then
    pg_dir=$work/pg
    store=(--database "$(site/tools/pgserver.sh start "$pg_dir" "$pg_port")")
  fi
  store_args=(--data "$work/data" "${store[@]}")
  # One line per request goes to the log, as in production (where the journal takes it).
  "$site" serve --listen "127.0.0.1:$site_port" "${store_args[@]}" 2>"$work/site-$engine.log" &
  site_pid=$!
  wait_for "http://127.0.0.1:$site_port/healthz"
}

stop_site() {
  if [ -n "$site_pid" ]; then
    kill -TERM "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
    site_pid=""
  fi
  if [ -n "$pg_dir" ]; then
    site/tools/pgserver.sh stop "$pg_dir" >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
    pg_dir=""
  fi
}

entries_listed() { "$site" list "${store_args[@]}" 2>/dev/null | tail -n +2 | grep -c . || true; }

# --- wrk -------------------------------------------------------------------------------------

# Lua for wrk: GETs score pages of varied streaks and writes, one a line, the POST body of
# each page's form (its hidden fields and a name) to FILE-<thread>.
write_token_script() {
  cat >"$work/tokens.lua" <<'EOF'
local counter = 0
local threads = {}
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  table.insert(threads, thread)
end
local out, n, paths
function init(args)
  out = io.open(args[1] .. "-" .. id, "w")
  n = 0
  paths = {}
  for i = 1, 500 do
    local s = (i * 37 + id * 11) % 4681 + 1
    local lead = tonumber(tostring(s):sub(1, 1))
    paths[i] = string.format("/hGetScore.asp?score=W%dI%dL%dO%d", 2 * s + 1015, s - lead, 7 * s, s)
  end
end
function request()
  n = n + 1
  return wrk.format("GET", paths[n % #paths + 1])
end
function response(status, headers, body)
  local fields = {}
  for name, value in body:gmatch('<input type="hidden" name="(%w+)" value="([^"]*)"') do
    table.insert(fields, name .. "=" .. value:gsub("[^%w%-%._~]", function(c)
      return string.format("%%%02X", string.byte(c)) end))
  end
  if #fields > 0 then
    table.insert(fields, "name=Bench+" .. id .. "+" .. n)
    out:write(table.concat(fields, "&"), "\n")
  end
end
EOF
}

# Lua for wrk: POSTs the bodies from FILE-<thread>, each once; a thread out of bodies stops.
write_post_script() {
  cat >"$work/post.lua" <<'EOF'
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
end
local bodies, next_body
function init(args)
  bodies, next_body = {}, 0
  for line in io.lines(args[1] .. "-" .. id) do table.insert(bodies, line) end
end
function request()
  next_body = next_body + 1
  if next_body > #bodies then
    wrk.thread:stop()
    next_body = #bodies
    io.stderr:write("out of tokens\n")
  end
  return wrk.format("POST", "/hGetScore.asp",
    { ["Content-Type"] = "application/x-www-form-urlencoded" }, bodies[next_body])
end
EOF
}

# Runs wrk; prints "requests/s p99-ms errors" (errors: non-2xx/3xx answers and socket errors).
run_wrk() { # URL SECONDS [LUA-SCRIPT [SCRIPT-ARGUMENTS...]]
  local url=$1 duration=$2 script=()
  shift 2
  if [ $# -gt 0 ]; then
    script=(-s "$1")
    shift
  fi
  local out
  out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" --timeout 5s --latency "${script[@]}" "$url" "$@" 2>&1)
  printf '%s\n' "$out" >>"$work/wrk.log"
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = ms($2) }
    /Non-2xx or 3xx responses:/ { errors += $NF }
    /Socket errors:/ { gsub(",", ""); errors += $4 + $6 + $8 + $10 }
    END { printf "%.0f %.2f %d\n", rps, p99, errors }' <<<"$out"
}

add_row() { # ENGINE WHAT "rps p99 errors"
  rows+=("$1|$2|$3")
  say "  $1, $2: $3"
}

# Takes tokens for COUNT listings (0: as many as one round gives), in rounds of at most
# SECONDS each (five rounds at most).
take_tokens() { # COUNT
  local round have=0
  write_token_script
  rm -f "$work"/bodies-*
  for round in 1 2 3 4 5; do
    run_wrk "http://127.0.0.1:$site_port/" "$seconds" "$work/tokens.lua" "$work/bodies-r$round" >/dev/null
    have=$(cat "$work"/bodies-r*-* 2>/dev/null | wc -l)
    [ "$have" -ge "$1" ] && break
  done
  if [ "$1" -gt 0 ] && [ "$have" -gt "$1" ]; then have=$1; fi
  # One file per wrk thread again.
  local t
  for t in $(seq 1 "$threads"); do
    cat "$work"/bodies-r*-* | awk -v t="$t" -v n="$threads" -v max="$have" 'NR <= max && NR % n == t % n' >"$work/bodies-$t"
  done
  rm -f "$work"/bodies-r*
  echo "$have"
}

# --- measurements ----------------------------------------------------------------------------

measure_nginx_static() {
  add_row nginx "static page" "$(run_wrk "http://127.0.0.1:$nginx_port$static_path" "$seconds")"
}

measure_static() { # ENGINE
  add_row "$1" "static page" "$(run_wrk "http://127.0.0.1:$site_port$static_path" "$seconds")"
}

# As many listings as the run takes; each body is used once. The tokens are taken first, in
# a run of their own, so that only the POSTs are timed.
measure_listings() { # ENGINE
  local tokens
  tokens=$(take_tokens 0)
  write_post_script
  local figures before
  before=$(wc -l <"$work/wrk.log")
  figures=$(run_wrk "http://127.0.0.1:$site_port/" "$seconds" "$work/post.lua" "$work/bodies")
  tail -n +"$((before + 1))" "$work/wrk.log" | grep -q "out of tokens" && say "  ($tokens tokens ran out before the end: listings/s is a floor)"
  add_row "$1" "listing (POST)" "$figures"
}

# Fills the store with exactly the list's size of entries through the site's own form
# (untimed, in rounds of at most SECONDS, twenty at most), then reads the list.
measure_list() { # ENGINE
  local have round
  have=$(entries_listed)
  for round in $(seq 1 20); do
    [ "$have" -ge "$entries" ] && break
    take_tokens $((entries - have)) >/dev/null
    write_post_script
    run_wrk "http://127.0.0.1:$site_port/" "$seconds" "$work/post.lua" "$work/bodies" >/dev/null
    have=$(entries_listed)
  done
  say "  $have entries in the store"
  add_row "$1" "list ($have entries)" "$(run_wrk "http://127.0.0.1:$site_port$list_path" "$seconds")"
}

# --- report ----------------------------------------------------------------------------------

machine() {
  echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo);" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg); $(wrk -v 2>&1 | head -1 | cut -d' ' -f1-2);" \
    "$(nginx -v 2>&1 | cut -d' ' -f3); $threads wrk threads, $connections connections, ${seconds} s each"
}

# Each row's ratio is to the nginx figure measured last before it, so that a machine whose
# load changes during the run still compares like with like.
print_table() {
  echo
  machine
  printf '%-11s %-22s %12s %10s %8s %9s\n' server measurement "requests/s" "p99 ms" errors "x nginx"
  local row engine what figures rps p99 errors ceiling=0
  for row in "${rows[@]}"; do
    IFS='|' read -r engine what figures <<<"$row"
    read -r rps p99 errors <<<"$figures"
    [ "$engine" = nginx ] && ceiling=$rps
    printf '%-11s %-22s %12s %10s %8s %9s\n' "$engine" "$what" "$rps" "$p99" "$errors" \
      "$(awk -v a="$rps" -v b="$ceiling" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
  done
}

main() {
  build_site
  say "Site: $site; ${seconds} s per measurement"
  local engine
  for engine in $engines; do
    say "$engine:"
    start_site "$engine"
    # nginx starts once (it needs a running site for the headers) and is measured again before
    # each engine.
    [ -n "$nginx_pid" ] || start_nginx
    measure_nginx_static
    measure_static "$engine"
    measure_list "$engine"
    measure_listings "$engine"
    stop_site
  done
  print_table
}

main
