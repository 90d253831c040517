#!/bin/sh
# Every row of the memory table, run by release builds on larger answers: peak memory and CPU of
# each row, and against an older build.
#
# The end-to-end tests' memory tables (each row one command reading one answer, the bulk of a
# shape in one member; most rows generated from the declarations of the records the answers are
# read into) are run by a tests build with VLX_TABLE_PROGRAM naming the build to measure, at
# VLX_TABLE_BULK_MIB (default 64) MiB of bulk where a row's size is the table's own (a few rows
# have a size of their own). Each measured run is reported to a file (VLX_TABLE_REPORT): its peak
# RSS, the peak of the same command on its good answer, and its CPU seconds (user + sys). The
# tests' own verdicts are not the point here and go to a log.
#
# Prints, for the build under test: the rows past the bound (4 times the answer plus 64 MiB over
# the good answer's peak), the rows of the highest ratio (peak - good answer's peak) / answer
# size, and the ratio's spread. With a reference build: the rows of the highest CPU ratio (this
# build / reference) among those where the reference takes at least 0.05 s, the rows over twice
# the reference, and the spread of the CPU ratio. A row that fails on the reference build (a
# command it lacks, an answer it refuses) has no CPU ratio.
#
# Each test adds a line for every row it is about to run, so the rows that never reported a run
# (a test process that ended early, say killed for the machine's memory) are counted and named, and
# the benchmark then ends with status 1, as it does when two rows have one name; a shard that ended
# by a signal is named with the end of its log.
#
# VLX_TABLE_REPORTS names a directory to keep the reports in (current.tsv, reference.tsv) and the
# tests' logs (current.log.N, reference.log.N); with VLX_TABLE_REFERENCE_REPORT naming a kept
# reference.tsv, the reference build is not run again. Every run gets at most
# VLX_TABLE_ADDRESS_LIMIT_KIB of address space (default 4 GiB), so that a build far past its bound
# ends rather than taking the machine's memory. VLX_TABLE_SHARDS (default 2) runs the table in that
# many processes at once (each runs up to eight rows at a time, or VLX_TABLE_AT_ONCE): more is
# faster and makes the CPU figures noisier. VLX_TABLE_FILTER, a GoogleTest filter, runs only the
# memory tests it matches, as to measure a few rows again one at a time:
#   VLX_TABLE_SHARDS=1 VLX_TABLE_AT_ONCE=1 VLX_TABLE_FILTER='*Memory*.Reading*/views_plan' ...
# and VLX_TABLE_ROWS, a file of rows as the report names them ("mode<TAB>what" a line), runs only
# those rows of the tests that run.
# The tests build is VLX_TABLE_TESTS_BUILD, by default build/debug beside this directory; without
# one the benchmark says so and is skipped.
# Usage: bench/answer_table.sh <build directory> [reference build directory]
set -eu
export LC_ALL=C
bench=answer_table.sh
. "$(dirname "$0")/lib/builds.sh"
here="$(cd "$(dirname "$0")" && pwd)"
tests_dir=${VLX_TABLE_TESTS_BUILD:-$here/../build/debug}
e2e="$tests_dir/tests/vlx_e2e_tests"
if [ ! -x "$e2e" ]; then
  echo "answer_table.sh: skipped: no tests build at $tests_dir (make build, or set VLX_TABLE_TESTS_BUILD)"
  exit 0
fi
for tool in python3 prlimit; do
  command -v $tool >/dev/null || { echo "answer_table.sh: $tool is not installed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "answer_table.sh: /usr/bin/time is not installed" >&2; exit 1; }
shards=${VLX_TABLE_SHARDS:-2}
export VLX_TABLE_BULK_MIB="${VLX_TABLE_BULK_MIB:-64}"
export VLX_TABLE_ADDRESS_LIMIT_KIB="${VLX_TABLE_ADDRESS_LIMIT_KIB:-4194304}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Runs the table with `$1` as the program, reporting to `$2.tsv` and logging to `$2.log.N`. A
# failed test is no failure here (its verdict is in the log); a shard ended by a signal is.
survey() {
  : >"$2.tsv"
  pids=
  i=0
  while [ "$i" -lt "$shards" ]; do
    VLX_TABLE_PROGRAM="$1" VLX_TABLE_REPORT="$2.tsv" GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" \
      "$e2e" --gtest_filter="${VLX_TABLE_FILTER:-*Memory*.Reading*}" >"$2.log.$i" 2>&1 &
    pids="$pids $!"
    i=$((i + 1))
  done
  i=0
  for pid in $pids; do
    status=0
    wait "$pid" || status=$?
    if [ "$status" -gt 128 ]; then
      echo "answer_table.sh: shard $i of the run of $1 ended by signal $((status - 128)); the end of its log:" >&2
      tail -n 5 "$2.log.$i" >&2
    fi
    i=$((i + 1))
  done
}

echo "Memory table at $VLX_TABLE_BULK_MIB MiB: $vlx"
survey "$vlx" "$work/current"
if [ -n "$reference" ]; then
  if [ -n "${VLX_TABLE_REFERENCE_REPORT:-}" ]; then
    echo "Memory table of $reference: $VLX_TABLE_REFERENCE_REPORT"
    cp "$VLX_TABLE_REFERENCE_REPORT" "$work/reference.tsv"
  else
    echo "Memory table at $VLX_TABLE_BULK_MIB MiB: $reference"
    survey "$reference" "$work/reference"
  fi
fi
if [ -n "${VLX_TABLE_REPORTS:-}" ]; then
  mkdir -p "$VLX_TABLE_REPORTS"
  cp "$work"/*.tsv "$work"/*.log.* "$VLX_TABLE_REPORTS"/
fi

python3 - "$work/current.tsv" "${reference:+$work/reference.tsv}" <<'EOF'
import sys
from collections import Counter

MIB = 1024 * 1024

# The runs of a report by row, and the rows planned, each counted as often as it was planned. A
# name planned twice is a fault of the table (two rows the report cannot tell apart): it is
# named, and its runs count as one row, of the higher peak.
def load(path):
    rows, planned = {}, Counter()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[0] == "planned":
                planned[(parts[1], parts[2])] += 1
                continue
            if len(parts) != 7:
                continue
            mode, what, size, base, peak, cpu, ended = parts
            row = dict(size=int(size), base=int(base), peak=int(peak), cpu=float(cpu), ended=ended)
            if (mode, what) not in rows or rows[(mode, what)]["peak"] < row["peak"]:
                rows[(mode, what)] = row
    return rows, planned

current, planned = load(sys.argv[1])
reference = load(sys.argv[2])[0] if len(sys.argv) > 2 and sys.argv[2] else None

def ratio(r):
    return (r["peak"] - r["base"]) * 1024 / r["size"] if r["size"] else 0.0

def name(key):
    return f"{key[0]}, {key[1]}"

def spread(values):
    values = sorted(values)
    if not values:
        return "none"
    pick = lambda q: values[min(len(values) - 1, int(q * len(values)))]
    return f"median {pick(0.5):.2f}, 90th {pick(0.9):.2f}, highest {values[-1]:.2f} over {len(values)} rows"

missing = sorted(planned.keys() - current.keys())
shared = sorted(k for k, n in planned.items() if n > 1)
print(f"\n{len(current)} rows measured of {len(planned)} planned")
if shared:
    print(f"names that more than one row has: {len(shared)}")
    for k in shared[:20]:
        print(f"  {name(k)}")
if missing:
    print(f"rows planned but not run: {len(missing)}")
    for k in missing[:20]:
        print(f"  {name(k)}")
over = [k for k, r in current.items() if (r["peak"] - r["base"]) * 1024 > 4 * r["size"] + 64 * MIB]
print(f"past the bound: {len(over)}")
for k in sorted(over, key=lambda k: -ratio(current[k])):
    r = current[k]
    print(f"  {ratio(r):6.2f}x  {r['size'] // MIB} MiB  {name(k)}")
print("peak ratio: " + spread([ratio(r) for r in current.values()]))
print("highest peak ratios:")
for k in sorted(current, key=lambda k: -ratio(current[k]))[:15]:
    r = current[k]
    print(f"  {ratio(r):6.2f}x  {r['size'] // MIB} MiB  ended {r['ended']}  {name(k)}")

if reference is not None:
    pairs = []
    failed = 0
    for k, r in current.items():
        ref = reference.get(k)
        if ref is None or ref["ended"] != r["ended"]:
            failed += 1
            continue
        if ref["cpu"] >= 0.05:
            pairs.append((r["cpu"] / ref["cpu"], k, r["cpu"], ref["cpu"]))
    pairs.sort(reverse=True)
    print(f"\nCPU against the reference: {len(pairs)} rows compared; {failed} rows ended otherwise there "
          "or were not run; rows where the reference took under 0.05 s are left out")
    print("CPU ratio: " + spread([p[0] for p in pairs]))
    print(f"over twice the reference: {sum(1 for p in pairs if p[0] > 2)}")
    for cpu_ratio, k, mine, theirs in pairs[:20]:
        print(f"  {cpu_ratio:5.2f}  {mine:6.2f} s against {theirs:6.2f} s  {name(k)}")
    missing_there = sorted(k for k in current if k not in reference)
    if missing_there:
        print(f"rows the reference report lacks: {len(missing_there)}")

sys.exit(1 if missing or shared else 0)
EOF
