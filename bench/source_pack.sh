#!/bin/sh
# Packing a deploy's source archive against `tar czf`, on a generated tree of
# 20,000 files and 200 MB (text-like content, 8 to 12 KB per file):
# 1. the driver that packs like `vlx workers deploy --no-git` and `tar czf` of the
#    same tree, side by side (hyperfine); prints the ratio of the means (goal: at most 1.0).
# 2. the driver's peak resident memory on that tree and on the same files at twice
#    their size (goal: flat, the archive is streamed to disk).
# The tree lives in a temporary directory that is removed at the end.
# Usage: bench/source_pack.sh <build directory>
set -eu
build_dir=${1:?usage: bench/source_pack.sh <build directory>}
driver="$build_dir/bench/vlx_bench_source_pack"
[ -x "$driver" ] || { echo "source_pack.sh: $driver is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "source_pack.sh: hyperfine is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

. "$(dirname "$0")/lib/source_tree.sh"

echo "-- generating 20,000 files (200 MB)"
generate "$work/tree" 20000 1
du -sh "$work/tree" | cut -f1
export TMPDIR="$work"

echo "-- packing the tree: vlx source archive vs tar czf"
hyperfine --warmup 1 --runs 5 --shell=none --export-json "$work/pack.json" \
  --command-name 'vlx source archive' "$driver $work/tree" \
  --command-name 'tar czf' "tar czf $work/out.tar.gz -C $work/tree ."
means=$(grep '"mean"' "$work/pack.json" | sed 's/.*"mean": *//; s/,.*//' | tr '\n' ' ')
echo "$means" | awk '{ r = $1 / $2; printf "ratio vlx/tar: %.2f (goal: at most 1.00)%s\n", r, (r <= 1.0 ? "" : "  ABOVE GOAL") }'

echo "-- peak resident memory: 200 MB tree, then the same files at 400 MB"
small=$("$driver" "$work/tree" | cut -d' ' -f1)
generate "$work/tree" 20000 2 >/dev/null
large=$("$driver" "$work/tree" | cut -d' ' -f1)
echo "$small $large" | awk '{ printf "peak RSS: %.1f MB, %.1f MB with twice the bytes (goal: flat)%s\n", $1/1024, $2/1024, ($2 < $1 * 1.2 + 1024 ? "" : "  GROWS") }'
