#!/usr/bin/env bash
# The format check passes on a laid-out tree, names the file of one badly laid-out line and fails,
# and `scripts/format` lays that line out so that the check passes again. Without clang-format 14
# the check is skipped (77), except under CI, where it fails naming the formatter.
set -euo pipefail
script=$1
config=$2
tree=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$tree" "$bin"' EXIT
cp "$config" "$tree/.clang-format"
mkdir -p "$tree/src/util" "$tree/tests/unit" "$tree/bench"
printf 'int twice(int x) { return 2 * x; }\n' > "$tree/src/util/twice.cpp"
printf '#pragma once\n\nint twice(int x);\n' > "$tree/src/util/twice.h"
printf '#include "util/twice.h"\n\nint main() { return twice(0); }\n' > "$tree/tests/unit/twice_test.cpp"
# A plant keeps its layout: its first line is what the compiler must say, however long.
mkdir -p "$tree/tests/plants"
printf '// expect: a  long  pattern  that  goes  on  well  past  the  column  limit  of  the  layout  rules  here\nint  x ;\n' \
  > "$tree/tests/plants/long.cpp"

# No formatter, or another release of it: a PATH that holds only what the script needs before it
# looks for the formatter, and one with a fake formatter of release 13 in front. ("-": CI unset.)
ln -s "$(command -v dirname)" "$(command -v sed)" "$bin/"
mkdir "$bin/13"
printf '#!%s\necho "Debian clang-format version 13.0.1-6"\n' "$BASH" > "$bin/13/clang-format"
chmod +x "$bin/13/clang-format"
while read -r path ci expected text; do
  [[ $ci == - ]] && ci=
  status=0
  out=$(env -u CLANG_FORMAT PATH="$path" CI="$ci" "$BASH" "$script" --check "$tree" 2>&1) || status=$?
  [[ $status -eq $expected ]] || { echo "FAIL: PATH=$path CI='$ci' gave $status, not $expected: $out"; exit 1; }
  grep -qF "$text" <<<"$out" || { echo "FAIL: PATH=$path CI='$ci': unexpected report: $out"; exit 1; }
done <<ROWS
$bin         true 1  format check failed: clang-format is not installed; CI is set
$bin         1    1  format check failed: clang-format is not installed; CI is set
$bin         -    77 format check skipped: clang-format is not installed
$bin/13:$bin true 1  is version 13, not 14; CI is set, and there the check needs clang-format 14
$bin/13:$bin -    77 format check skipped: $bin/13/clang-format is version 13, not 14
ROWS

status=0
"$script" --check "$tree" >/dev/null 2>&1 || status=$?
[[ $status -eq 77 ]] && exit 77
[[ $status -eq 0 ]] || { echo "FAIL: a laid-out tree was refused"; exit 1; }

printf 'int  thrice( int x ){return 3*x;}\n' >> "$tree/src/util/twice.cpp"
printf 'int  once( int x ){return x;}\n' > "$tree/src/util/twice.ipp"
if out=$("$script" --check "$tree" 2>&1); then echo "FAIL: a badly laid-out line passed"; exit 1; fi
for file in src/util/twice.cpp src/util/twice.ipp; do
  grep -qF -- "--- a/$file" <<<"$out" || { echo "FAIL: $file was not named: $out"; exit 1; }
done
grep -qF '2 file(s) above' <<<"$out" || { echo "FAIL: unexpected count: $out"; exit 1; }
if grep -qE 'twice_test.cpp|plants' <<<"$out"; then echo "FAIL: a laid-out file or a plant was named: $out"; exit 1; fi

"$script" "$tree"
"$script" --check "$tree" >/dev/null || { echo "FAIL: the tree is not laid out after formatting"; exit 1; }
grep -qxF 'int thrice(int x) { return 3 * x; }' "$tree/src/util/twice.cpp" || { echo "FAIL: unexpected layout"; exit 1; }
grep -qF 'int  x ;' "$tree/tests/plants/long.cpp" || { echo "FAIL: a plant was laid out"; exit 1; }
echo "format check: ok"
