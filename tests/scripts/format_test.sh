#!/usr/bin/env bash
# The format check passes on a laid-out tree, names the file of one badly laid-out line and fails,
# and `scripts/format` lays that line out so that the check passes again.
set -euo pipefail
script=$1
config=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$config" "$tree/.clang-format"
mkdir -p "$tree/src/util" "$tree/tests/unit" "$tree/bench"
printf 'int twice(int x) { return 2 * x; }\n' > "$tree/src/util/twice.cpp"
printf '#pragma once\n\nint twice(int x);\n' > "$tree/src/util/twice.h"
printf '#include "util/twice.h"\n\nint main() { return twice(0); }\n' > "$tree/tests/unit/twice_test.cpp"
status=0
"$script" --check "$tree" >/dev/null 2>&1 || status=$?
[[ $status -eq 77 ]] && exit 77
[[ $status -eq 0 ]] || { echo "FAIL: a laid-out tree was refused"; exit 1; }

printf 'int  thrice( int x ){return 3*x;}\n' >> "$tree/src/util/twice.cpp"
if out=$("$script" --check "$tree" 2>&1); then echo "FAIL: a badly laid-out line passed"; exit 1; fi
grep -qF -- '--- a/src/util/twice.cpp' <<<"$out" || { echo "FAIL: unexpected report: $out"; exit 1; }
grep -qF '1 file(s) above' <<<"$out" || { echo "FAIL: unexpected count: $out"; exit 1; }
if grep -qF 'twice_test.cpp' <<<"$out"; then echo "FAIL: a laid-out file was named: $out"; exit 1; fi

"$script" "$tree"
"$script" --check "$tree" >/dev/null || { echo "FAIL: the tree is not laid out after formatting"; exit 1; }
grep -qxF 'int thrice(int x) { return 3 * x; }' "$tree/src/util/twice.cpp" || { echo "FAIL: unexpected layout"; exit 1; }
echo "format check: ok"
