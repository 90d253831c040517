#!/usr/bin/env bash
# The plant runner passes a plant that compiles as it is and fails with the expected message under
# VLX_PLANT, and fails, saying why, on one that compiles under VLX_PLANT too, fails with another
# message, does not compile as it is, or has no `// expect:` line.
set -euo pipefail
runner=$1
compiler=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
printf '%s\n' "$compiler" -std=c++20 '' -Wall > "$tree/flags"
good='// expect: .y. (was not declared|undeclared identifier)\nint x = 1;\n#ifdef VLX_PLANT\nint z = y;\n#endif\n'
printf "$good" > "$tree/good.cpp"
"$runner" "$tree/flags" clean "$tree/good.cpp" >/dev/null 2>&1 || { echo "FAIL: a plant that compiles failed clean"; exit 1; }
"$runner" "$tree/flags" plant "$tree/good.cpp" >/dev/null 2>&1 || { echo "FAIL: a plant refused as expected failed"; exit 1; }

# A broken plant, one a row: the mode, the expected exit status, what the runner says, the text.
while IFS='|' read -r mode expected text plant; do
  printf '%b' "$plant" > "$tree/bad.cpp"
  status=0
  out=$("$runner" "$tree/flags" "$mode" "$tree/bad.cpp" 2>&1) || status=$?
  [[ $status -eq $expected ]] || { echo "FAIL: $mode of '$plant' gave $status, not $expected: $out"; exit 1; }
  grep -qF "$text" <<<"$out" || { echo "FAIL: unexpected report for '$plant': $out"; exit 1; }
done <<'ROWS'
plant|1|compiles with VLX_PLANT|// expect: error\nint x = 1;\n
plant|1|failed to compile, but not with /no such words/|// expect: no such words\n#ifdef VLX_PLANT\nint z = y;\n#endif\n
clean|1|does not compile without VLX_PLANT|// expect: .y.\nint z = y;\n
plant|2|the first line is not "// expect: <ERE>"|// the compiler refuses this\n#ifdef VLX_PLANT\nint z = y;\n#endif\n
clean|2|the first line is not "// expect: <ERE>"|\n// expect: error\n
ROWS
echo "run-plant: all cases passed"
