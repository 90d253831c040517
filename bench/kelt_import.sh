#!/bin/sh
# `vlx kelt rows import` of a generated CSV file to the loopback server: 1 million rows (about
# 100 MB) and 10 million rows (about 1 GB), side by side in one hyperfine run with a Python peer
# that parses the same file with its csv module (one run each: the files are large); then rows
# per second, the peak RSS of each import (flat when it does not grow with the file beyond the
# 8-byte hash a row that the duplicate-key check keeps), and the batches the server received.
# A last import of wide rows (8 KB each) shows the batch byte limit at work.
# The pause between batches is set to 0 through the test hook: the real pause (334 ms) would
# bound any import to about 3,000 rows a second whatever the machine.
# The CSV files are made in a temporary directory (TMPDIR) and removed at the end.
# Usage: bench/kelt_import.sh <build directory> [rows of the large file]
set -eu
build_dir=${1:?usage: bench/kelt_import.sh <build directory> [rows]}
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

hyperfine --runs 1 --export-json "$work/runs.json" \
  --command-name "vlx import $small rows" "/usr/bin/time -f %M -o $work/rss-small $vlx kelt rows import t1 $work/small.csv 2>/dev/null" \
  --command-name "python3 csv $small rows" "python3 -c '$peer' $work/small.csv > /dev/null" \
  --command-name "vlx import $large rows" "/usr/bin/time -f %M -o $work/rss-large $vlx kelt rows import t1 $work/large.csv 2>/dev/null" \
  --command-name "python3 csv $large rows" "python3 -c '$peer' $work/large.csv > /dev/null"
echo "batches received (both imports): $(stats)"
python3 - "$work/runs.json" "$small" "$large" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for rows in sys.argv[2:]:
    vlx, peer = runs[f"vlx import {rows} rows"], runs[f"python3 csv {rows} rows"]
    print(f"{rows:>9} rows: vlx {int(rows) / vlx:10.0f} rows/s ({vlx:6.1f} s, two passes and the upload)   "
          f"python3 csv {int(rows) / peer:10.0f} rows/s   vlx/peer time {vlx / peer:5.2f}")
PY
echo "peak RSS: $small rows $(cat "$work/rss-small") KiB, $large rows $(cat "$work/rss-large") KiB"
rm -f "$work/large.csv" "$work/small.csv"

# Wide rows: the byte limit ends each batch before the row limit.
awk 'BEGIN {
  pad = sprintf("%8000s", ""); gsub(/ /, "x", pad)
  print "id,note"
  for (i = 1; i <= 5000; i++) printf "%d,%s\n", i, pad
}' > "$work/wide.csv"
/usr/bin/time -f "wide rows: %e s, peak RSS %M KiB" "$vlx" kelt rows import t1 "$work/wide.csv" --ignore-unmapped 2>&1 | tail -n 1
echo "batches received (5000 rows of 8 KB, limit 5226496 bytes): $(stats)"
