#!/bin/sh
# `vlx kelt rows import` of a generated CSV file to the loopback server: 1 million rows (about
# 100 MB) and 10 million rows (about 1 GB). For each file, side by side in one hyperfine run:
# a dry run that maps the key column alone (reading and validating every record, nothing sent)
# against a Python peer that parses the same file with its csv module, and the whole import
# (both passes and the upload). Then rows per second, the ratios to the peer, the peak RSS of
# each whole import (flat: the duplicate-key check keeps a fixed budget in memory and sorted
# runs of hashes in a temporary file), and the batches the server received.
# A last import of wide rows (8 KB each) shows the batch byte limit at work.
# The pause between batches is set to 0 through the test hook: the real pause (334 ms) would
# bound any import to about 3,000 rows a second whatever the machine.
# The CSV files are made in a temporary directory (TMPDIR) and removed at the end.
# Usage: bench/kelt_import.sh <build directory> [rows of the large file] [runs for the small file]
set -eu
build_dir=${1:?usage: bench/kelt_import.sh <build directory> [rows] [runs]}
large=${2:-10000000}
small=$((large / 10))
vlx="$build_dir/vlx"
server="$build_dir/bench/vlx_bench_http_server"
for program in "$vlx" "$server"; do
  [ -x "$program" ] || { echo "kelt_import.sh: $program is not built" >&2; exit 1; }
done
for tool in hyperfine python3 awk; do
  command -v $tool >/dev/null || { echo "kelt_import.sh: $tool is not installed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "kelt_import.sh: /usr/bin/time is not installed" >&2; exit 1; }

server_program=$server
. "$(dirname "$0")/lib/loopback_server.sh"
base="http://127.0.0.1:$port"
mkdir -p "$work/home"
export VELLIX_HOME="$work/home" VELLIX_API_BASE_URL="$base" VELLIX_API_TOKEN=bench-token \
  VELLIX_API_VERSION=2025-09-03 VELLIX_CLI_EXPERIMENTS=kelt VLX_TEST_KELT_IMPORT_LIMITS=5226496,1000,0,0

# id,name,amount,placed,paid,note: about 100 bytes a row.
awk -v n="$large" 'BEGIN {
  print "id,name,amount,placed,paid,note"
  for (i = 1; i <= n; i++)
    printf "%d,customer %d,%d.%02d,2026-%02d-%02d,%s,\"order note %d, with a comma and some padding text\"\n",
      i, i, i % 100000, i % 100, i % 12 + 1, i % 28 + 1, (i % 2 ? "true" : "false"), i
}' > "$work/large.csv"
head -n $((small + 1)) "$work/large.csv" > "$work/small.csv"
echo "files: $(wc -c < "$work/small.csv") bytes ($small rows), $(wc -c < "$work/large.csv") bytes ($large rows)"

peer='import csv, sys
n = -1
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f): n += 1
print(n)'
stats() { python3 -c 'import json, sys, urllib.request; print(json.load(urllib.request.urlopen(sys.argv[1] + "/bench/import-stats")))' "$base"; }

# One hyperfine run a file: the dry run of the key column, the peer, and the whole import.
measure() {
  rows=$1 csv=$2 runs=$3
  hyperfine --runs "$runs" --export-json "$work/runs-$rows.json" \
    --command-name "vlx dry run $rows" "$vlx kelt rows import keys $csv --ignore-unmapped --dry-run 2>/dev/null" \
    --command-name "python3 csv $rows" "python3 -c '$peer' $csv > /dev/null" \
    --command-name "vlx import $rows" "/usr/bin/time -f %M -o $work/rss-$rows $vlx kelt rows import t1 $csv 2>/dev/null"
}
measure "$small" "$work/small.csv" "${3:-3}"
measure "$large" "$work/large.csv" 1
echo "batches received (all imports): $(stats)"
python3 - "$work" "$small" "$large" <<'PY'
import json, sys
work = sys.argv[1]
for rows in sys.argv[2:]:
    runs = {r["command"]: r["mean"] for r in json.load(open(f"{work}/runs-{rows}.json"))["results"]}
    dry, peer, full = runs[f"vlx dry run {rows}"], runs[f"python3 csv {rows}"], runs[f"vlx import {rows}"]
    n = int(rows)
    print(f"{n:>9} rows: python3 csv {n / peer:10.0f} rows/s ({peer:6.2f} s)   "
          f"vlx dry run (key column) {n / dry:10.0f} rows/s ({dry:6.2f} s, {dry / peer:4.2f}x the peer's time)   "
          f"vlx import {n / full:10.0f} rows/s ({full:6.2f} s, two passes and the upload)")
PY
echo "peak RSS of the whole import: $small rows $(cat "$work/rss-$small") KiB, $large rows $(cat "$work/rss-$large") KiB"
rm -f "$work/large.csv" "$work/small.csv"

# Wide rows: the byte limit ends each batch before the row limit.
awk 'BEGIN {
  pad = sprintf("%8000s", ""); gsub(/ /, "x", pad)
  print "id,note"
  for (i = 1; i <= 5000; i++) printf "%d,%s\n", i, pad
}' > "$work/wide.csv"
/usr/bin/time -f "wide rows: %e s, peak RSS %M KiB" "$vlx" kelt rows import t1 "$work/wide.csv" --ignore-unmapped 2>&1 | tail -n 1
echo "batches received (5000 rows of 8 KB, limit 5226496 bytes): $(stats)"
