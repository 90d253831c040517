#!/bin/sh
# Unpacking a worker's source archive against `tar xzf`, on a `tar czf` archive of a
# generated tree of 20,000 files and 200 MB (text-like content, 8 to 12 KB per file):
# 1. the driver that unpacks like `vlx workers download` (the archive inflated once, on a
#    thread of its own, every entry checked as it is staged, then moved all or nothing into a
#    new directory) and `tar xzf` of the same archive into a new directory, side by side
#    (hyperfine); prints the ratio of the means (goal: at most 1.2). `tar xzf` inflates in a
#    gzip child process, beside its own writing.
# 2. the same over an existing copy of the tree, where every file is displaced and the move
#    keeps its journal (tar xzf writes over the files in place);
# 3. the driver's peak resident memory on that archive and on one of the same files at twice
#    their size (goal: flat, nothing of the archive is held in memory).
# Everything lives in a temporary directory that is removed at the end.
# Usage: bench/archive_extract.sh <build directory>
set -eu
build_dir=${1:?usage: bench/archive_extract.sh <build directory>}
driver="$build_dir/bench/vlx_bench_archive_extract"
[ -x "$driver" ] || { echo "archive_extract.sh: $driver is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "archive_extract.sh: hyperfine is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
. "$(dirname "$0")/lib/source_tree.sh"

echo "-- generating 20,000 files (200 MB) and packing them with tar czf"
generate "$work/tree" 20000 1
tar czf "$work/small.tar.gz" -C "$work/tree" .
echo "$(du -sh "$work/tree" | cut -f1) in a $(du -sh "$work/small.tar.gz" | cut -f1) archive"

# The driver and tar side by side, each run after `prepare` (hyperfine's report on standard
# error); prints their mean times.
#   race <name> <prepare> <tar arguments after the archive>
race() {
  hyperfine --warmup 1 --runs 5 --shell=none --export-json "$work/$1.json" --prepare "$2" \
    --command-name "vlx source extraction ($1)" "$driver $work/small.tar.gz $work/out" \
    --command-name "tar xzf ($1)" "tar xzf $work/small.tar.gz $3" >&2
  grep '"mean"' "$work/$1.json" | sed 's/.*"mean": *//; s/,.*//' | tr '\n' ' '
}

echo "-- unpacking into a new directory: vlx source extraction vs tar xzf"
means=$(race new "rm -rf $work/out" "--one-top-level=$work/out")
echo "$means" | awk '{ r = $1 / $2; printf "ratio vlx/tar: %.2f (goal: at most 1.20)%s\n", r, (r <= 1.2 ? "" : "  ABOVE GOAL") }'

echo "-- unpacking over an existing copy of the tree: every file displaced, the move journaled"
means=$(race over-a-copy "sh -c 'rm -rf $work/out && cp -a $work/tree $work/out'" "-C $work/out")
echo "$means" | awk '{ printf "ratio vlx/tar over a copy: %.2f\n", $1 / $2 }'

echo "-- peak resident memory: 200 MB archive, then the same files at 400 MB"
rm -rf "$work/out"
small=$("$driver" "$work/small.tar.gz" "$work/out" | cut -d' ' -f1)
rm -rf "$work/out" "$work/small.tar.gz"
generate "$work/tree" 20000 2
tar czf "$work/large.tar.gz" -C "$work/tree" .
large=$("$driver" "$work/large.tar.gz" "$work/out" | cut -d' ' -f1)
echo "$small $large" | awk '{ printf "peak RSS: %.1f MB, %.1f MB with twice the bytes (goal: flat)%s\n", $1/1024, $2/1024, ($2 < $1 * 1.2 + 1024 ? "" : "  GROWS") }'
