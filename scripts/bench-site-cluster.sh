#!/usr/bin/env bash
# Benchmark of the site in its production shape (scripts/site-cluster.sh): wrk through nginx
# to two instances on PostgreSQL, beside nginx alone serving a static page in the same run.
# Prints figures only; nothing passes or fails on a timing.
#
#   bench-site-cluster.sh [--bin PATH] [--port PORT] [--seconds N] [--dir DIR]
#
# Rows: a static page from nginx (the ceiling), the list (10,000 entries in the store) through
# nginx and from one instance directly, listings (POST) through nginx; the list alone through
# nginx while one instance is killed, while PostgreSQL is stopped, and while it is stuck
# (another session holds every table locked); then the list and listings under load while one
# instance is killed (SIGKILL) and started again, and while PostgreSQL is stopped and started
# again, with their errors. A last table sets each list row beside nginx's static page. The
# listing forms are signed by the benchmark with the store's signing key, so that wrk sends each
# once; the per-address listing limit is lifted for the run (every request comes from 127.0.0.1).
# Ports: PORT (default QEX_PORT_BENCH_CLUSTER of cmake/ports.env) .. PORT+3. Everything stays on loopback.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../cmake/ports.env
. "$repo/cmake/ports.env"
port=$QEX_PORT_BENCH_CLUSTER
seconds=5
bin=${QEX_SITE_BIN:-}
dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
for tool in wrk nginx curl; do
  command -v $tool >/dev/null || { echo "$tool is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
done
temporary=""
[ -n "$dir" ] || { dir=$(mktemp -d /tmp/qex-bench-cluster.XXXXXX); temporary=$dir; }
work=$dir/bench
mkdir -p "$work"
cluster() { "$repo/scripts/site-cluster.sh" "$@" --dir "$dir"; }
# A run directory of its own goes when the benchmark ends; one given with --dir stays.
trap 'cluster stop >/dev/null 2>&1 || true; [ -z "$temporary" ] || rm -rf "$temporary"' EXIT

cluster start --port "$port" --instances 2 ${bin:+--bin "$bin"} --no-listing-limit
# shellcheck source=/dev/null
. "$dir/cluster.env"
base=http://127.0.0.1:$port
threads=2
conns=32

# Listing bodies, one a line, each with a token of its own signed with the store's key.
forms() { # COUNT FILE TAG
  python3 - "$1" "$2" "$3" "$port" "$URI" "$repo/site/tools" <<'EOF'
import sys
count, path, tag, port, uri, tools = sys.argv[1:7]
sys.path.insert(0, tools)
import siteclient
secret = siteclient.signing_key(uri=uri)
with open(path, "w") as out:
    for body in siteclient.forged_forms(int(port), secret, int(count), tag):
        out.write(body + "\n")
EOF
}

cat >"$work/listings.lua" <<'EOF'
-- Each thread posts its own share of the forms, each once; it counts the answers by status.
local threads = {}
local counter = 0
function setup(thread)
  thread:set("id", counter)
  counter = counter + 1
  table.insert(threads, thread)
end
function init(args)
  bodies, pos, answers = {}, 0, {}
  local n, i = tonumber(args[2]), 0
  for line in io.lines(args[1]) do
    if i % n == id then table.insert(bodies, line) end
    i = i + 1
  end
end
function request()
  pos = pos + 1
  if pos > #bodies then pos = 1 end -- out of forms: a used one, refused and counted
  return wrk.format("POST", "/hGetScore.asp", {["Content-Type"] = "application/x-www-form-urlencoded"}, bodies[pos])
end
function response(status, headers, body)
  answers[status] = (answers[status] or 0) + 1
end
function done(summary, latency, requests)
  local total = {}
  for _, t in ipairs(threads) do
    for status, n in pairs(t:get("answers")) do total[status] = (total[status] or 0) + n end
  end
  local parts = {}
  for status, n in pairs(total) do table.insert(parts, status .. "=" .. n) end
  table.sort(parts)
  io.write("answers: " .. table.concat(parts, " ") .. "\n")
end
EOF

entries() { "$BIN" list --database "$URI" --data "$dir/data" | grep -c . || true; }

# wrk NAME URL [FORMS] -> one line of figures in $work/NAME.txt
run_wrk() {
  local name=$1 url=$2 forms_file=${3:-} d=${4:-$seconds}
  if [ -n "$forms_file" ]; then
    wrk -t$threads -c$conns -d"${d}s" --latency -s "$work/listings.lua" "$url" -- "$forms_file" $threads \
      >"$work/$name.out" 2>&1
  else
    wrk -t$threads -c$conns -d"${d}s" --latency "$url" >"$work/$name.out" 2>&1
  fi
}

# Figures from a wrk output: requests/s, p99, requests, errors (socket errors + non-2xx/3xx).
figures() {
  python3 - "$work/$1.out" <<'EOF'
import re, sys
t = open(sys.argv[1]).read()
rps = float(re.search(r"Requests/sec:\s*([\d.]+)", t).group(1))
p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", t)
ms = float(p99.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)]
total = int(re.search(r"(\d+) requests in", t).group(1))
sock = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", t)
socket_errors = sum(map(int, sock.groups())) if sock else 0
non = re.search(r"Non-2xx or 3xx responses: (\d+)", t)
answers = re.search(r"answers: (.*)", t)
print(f"{rps:.0f}|{ms:.2f}|{total}|{socket_errors}|{int(non.group(1)) if non else 0}|{answers.group(1) if answers else ''}")
EOF
}

table=()
row() { # LABEL NAME
  local f
  f=$(figures "$2")
  IFS='|' read -r rps p99 total sock non answers <<<"$f"
  table+=("| $1 | $rps | $p99 | $total | $sock | $non | $answers |")
  eval "rps_$2=$rps"
}

echo "Forms for the listings"
forms 40000 "$work/forms-plain.txt" bench
forms 40000 "$work/forms-kill.txt" killrun
forms 40000 "$work/forms-db.txt" dbrun

echo "Static page from nginx"
curl -s -o /dev/null -w '%{http_code}' "$base/hHowToPlay.asp" | grep -q 200
run_wrk static "$base/hHowToPlay.asp"
row "static page (/hHowToPlay.asp), nginx alone" static

echo "Listings through nginx"
run_wrk listings "$base/hGetScore.asp" "$work/forms-plain.txt"
row "listings (POST) through nginx to 2 instances" listings
after=$(entries)

# The list is read with 10,000 entries in the store.
need=$((10000 - after))
if [ "$need" -gt 0 ]; then
  echo "Adding $need entries"
  forms "$need" "$work/forms-fill.txt" fill
  python3 - "$work/forms-fill.txt" "$port" "$repo/site/tools" <<'EOF'
import sys
sys.path.insert(0, sys.argv[3])
import siteclient
siteclient.post_forms(int(sys.argv[2]), open(sys.argv[1]).read().split())
EOF
fi
echo "The list ($(entries) entries) through nginx and from one instance"
run_wrk list "$base/hGetScoreList.asp"
row "list (/hGetScoreList.asp) through nginx to 2 instances" list
run_wrk list_direct "http://127.0.0.1:$((port + 1))/hGetScoreList.asp"
row "list from one instance directly (no nginx)" list_direct

# The list alone through nginx while something is wrong, the fault held for the whole run.
echo "The list with instance 1 killed"
cluster instance kill 1
run_wrk list_killed "$base/hGetScoreList.asp"
row "list through nginx, instance 1 killed" list_killed
cluster instance start 1
echo "The list with PostgreSQL stopped"
cluster database stop
run_wrk list_dbstopped "$base/hGetScoreList.asp"
row "list through nginx, PostgreSQL stopped" list_dbstopped
cluster database start
wait_answer() { # a bounded wait for the instances to read the list again
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$((port + 1))/healthz")" = 200 ] \
      && [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$((port + 2))/healthz")" = 200 ] && return 0
    sleep 0.1
  done
}
wait_answer
echo "The list with PostgreSQL stuck (every table locked by another session)"
psql_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/psql
"$psql_bin" -q "$URI" -c "BEGIN; LOCK TABLE entries, used_tokens IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep($seconds + 3); COMMIT;" \
  >/dev/null 2>&1 &
locker=$!
sleep 1
run_wrk list_dbstuck "$base/hGetScoreList.asp"
row "list through nginx, PostgreSQL stuck (tables locked)" list_dbstuck
wait $locker || true
wait_answer

# Faults under load: the list and listings at once, with the fault on a clock.
fault_run() { # NAME FORMS ACTION_AT_2S ACTION_AT_5S
  local name=$1 forms_file=$2 a1=$3 a2=$4
  run_wrk "${name}_list" "$base/hGetScoreList.asp" "" 8 &
  local p1=$!
  run_wrk "${name}_listings" "$base/hGetScore.asp" "$forms_file" 8 &
  local p2=$!
  sleep 2; eval "$a1"; sleep 3; eval "$a2"
  wait $p1 $p2
}
echo "Instance 1 killed at 2 s and started again at 5 s, under load"
fault_run kill "$work/forms-kill.txt" "cluster instance kill 1" "cluster instance start 1"
row "list, instance killed at 2 s, back at 5 s" kill_list
row "listings, instance killed at 2 s, back at 5 s" kill_listings
echo "PostgreSQL stopped at 2 s and started at 5 s, under load"
fault_run db "$work/forms-db.txt" "cluster database stop" "cluster database start"
row "list, database stopped at 2 s, back at 5 s" db_list
row "listings, database stopped at 2 s, back at 5 s" db_listings

echo
echo "wrk -t$threads -c$conns, ${seconds} s a row (fault rows 8 s, list and listings at once); $(nproc) cores, load average $(cut -d" " -f1-3 /proc/loadavg)"
echo "| what | requests/s | p99 ms | requests | socket errors | non-2xx/3xx | answers |"
echo "|---|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${table[@]}"
echo
python3 - "$rps_static" "$rps_list_direct" "$rps_list" "$rps_list_killed" "$rps_list_dbstopped" "$rps_list_dbstuck" <<'EOF'
import sys
static, *rows = map(float, sys.argv[1:])
names = ["list from one instance directly", "list through the cluster", "list through the cluster, instance killed",
         "list through the cluster, PostgreSQL stopped", "list through the cluster, PostgreSQL stuck"]
print("| what | requests/s | x nginx's static page |")
print("|---|---:|---:|")
print(f"| nginx's static page | {static:.0f} | 1.00 |")
for name, rps in zip(names, rows):
    print(f"| {name} | {rps:.0f} | {rps / static:.2f} |")
EOF
# Every form carries a name of its own: a name listed twice would be a doubled listing, and
# fewer entries than 303 answers a lost one. wrk stops with up to $conns listings in flight,
# which may be stored without their answer being counted: entries may exceed the 303s by that.
"$BIN" list --database "$URI" --data "$dir/data" >"$work/list.txt"
for run in plain:bench kill:killrun db:dbrun; do
  name=${run%%:*} tag=${run#*:}
  out=$work/$([ "$name" = plain ] && echo listings || echo "${name}_listings").out
  n303=$(grep -o '303=[0-9]*' "$out" | cut -d= -f2 || true)
  entries=$(awk -F'\t' -v t="$tag" 'index($3, t " ") == 1' "$work/list.txt" | wc -l)
  doubled=$(awk -F'\t' -v t="$tag" 'index($3, t " ") == 1 { print $3 }' "$work/list.txt" | sort | uniq -d | wc -l)
  lost=$(( ${n303:-0} > entries ? ${n303:-0} - entries : 0 ))
  echo "listings run '$name': answered 303: ${n303:-0}; entries with its names: $entries; names listed twice: $doubled; 303s without an entry: $lost"
done
