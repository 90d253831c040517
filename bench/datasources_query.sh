#!/bin/sh
# `vlx datasources query` of 10,000 pages over 100 answers from the loopback server, in its
# three output modes, side by side with a Python peer that sends the same requests and writes
# two columns (hyperfine); then rows per second and the peak RSS of each mode against the size
# of the answers. The human table needs a terminal: `script` gives it one.
# Usage: bench/datasources_query.sh <build directory>
set -eu
build_dir=${1:?usage: bench/datasources_query.sh <build directory>}
vlx="$build_dir/vlx"
server="$build_dir/bench/vlx_bench_http_server"
for program in "$vlx" "$server"; do
  [ -x "$program" ] || { echo "datasources_query.sh: $program is not built" >&2; exit 1; }
done
for tool in hyperfine python3 script; do
  command -v $tool >/dev/null || { echo "datasources_query.sh: $tool is not installed" >&2; exit 1; }
done
peer="$(cd "$(dirname "$0")" && pwd)/datasources_query_peer.py"

server_program=$server
. "$(dirname "$0")/lib/loopback_server.sh"
base="http://127.0.0.1:$port"
id=6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c
mkdir -p "$work/home"
export VELLIX_HOME="$work/home" VELLIX_API_BASE_URL="$base" VELLIX_API_TOKEN=bench-token \
  VELLIX_API_VERSION=2025-09-03
query="$vlx datasources query $id --limit 10000"

# Every mode must print all rows.
[ "$($query --plain | wc -l)" -eq 10000 ] || { echo "datasources_query.sh: plain output is short" >&2; exit 1; }

hyperfine --warmup 2 --runs 10 --export-json "$work/runs.json" \
  --command-name 'vlx --plain' "$query --plain > /dev/null" \
  --command-name 'vlx --json' "$query --json > /dev/null" \
  --command-name 'vlx (table)' "script -qec '$query' /dev/null > /dev/null < /dev/null" \
  --command-name 'python3 peer' "python3 $peer $base $id > /dev/null"
python3 - "$work/runs.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
peer = next(r["mean"] for r in runs if r["command"] == "python3 peer")
for r in runs:
    print(f"{r['command']:14} {10000 / r['mean']:10.0f} rows/s   {r['mean'] / peer:5.2f} x peer time")
PY

answers=$(python3 - "$base" "$id" <<'PY'
import json, sys, urllib.request
base, source = sys.argv[1], sys.argv[2]
total, cursor = 0, None
while True:
    body = {"page_size": 100}
    if cursor: body["start_cursor"] = cursor
    req = urllib.request.Request(f"{base}/v1/data_sources/{source}/query", data=json.dumps(body, separators=(",", ":")).encode(), method="POST")
    data = urllib.request.urlopen(req).read()
    total += len(data)
    answer = json.loads(data)
    if not answer["has_more"]: break
    cursor = answer["next_cursor"]
print(total)
PY
)
echo "answers: $((answers / 1024)) KiB in 100 answers"
for mode in --plain --json table; do
  if [ "$mode" = table ]; then
    rss=$(/usr/bin/time -f %M script -qec "$query" /dev/null 2>&1 >/dev/null </dev/null | tail -n 1)
  else
    rss=$(/usr/bin/time -f %M $query $mode 2>&1 >/dev/null | tail -n 1)
  fi
  echo "$mode" "$rss" "$answers" | awk '{ printf "peak RSS %-8s %7d KiB  (%.2f x the answers)\n", $1, $2, $2 * 1024 / $3 }'
done
