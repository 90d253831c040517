#!/usr/bin/env bash
# The test-name check passes on unit test files named after their modules and names each file
# that names no module, or more than one.
set -euo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/util" "$tree/src/commands/workers/sync" "$tree/src/commands/kelt" "$tree/src/records/kelt" \
         "$tree/tests/unit" "$tree/tests/support"
touch "$tree/src/util/url.h" "$tree/src/util/url.cpp" "$tree/src/commands/workers/args.cpp" \
      "$tree/src/commands/kelt/args.h" "$tree/src/records/kelt/tables.h" "$tree/src/status.cpp" \
      "$tree/src/commands/workers/sync/status.cpp" "$tree/tests/support/fake_service.cpp"
for name in url util_url workers_args kelt_tables status sync_status support_fake_service; do
  touch "$tree/tests/unit/${name}_test.cpp"
done
touch "$tree/tests/unit/scoped_env.h"
"$script" "$tree/src" "$tree/tests" || { echo "FAIL: well-named test files were refused"; exit 1; }

refused() {  # $1: planted file, $2: expected text
  touch "$tree/tests/unit/$1"
  if out=$("$script" "$tree/src" "$tree/tests" 2>&1); then echo "FAIL: $1 passed"; exit 1; fi
  grep -qF "tests/unit/$1: $2" <<<"$out" || { echo "FAIL: unexpected report for $1: $out"; exit 1; }
  rm "$tree/tests/unit/$1"
}
refused worker_records2_test.cpp "names no module under src/"
refused fake_service_test.cpp "names no module under src/"
refused args_test.cpp '"args" names more than one module (src/commands/kelt/args, src/commands/workers/args)'
refused helpers.cpp "a source in tests/unit is a test file named <module>_test.cpp"
"$script" "$tree/src" "$tree/tests" || { echo "FAIL: the tree was not restored"; exit 1; }
echo "check-test-names: all cases passed"
