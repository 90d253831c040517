#!/usr/bin/env bash
# The layer check passes on a tree that only includes downwards and names the
# file and the include of an upward one.
set -euo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/commands/pages" "$tree/records" "$tree/json"
printf '#include "json/json.h"\n#include "records/pages.h"\n' > "$tree/commands/pages/get.cpp"
printf '#include "json/json.h"\n' > "$tree/records/pages.h"
printf '#include <string>\n' > "$tree/json/json.h"
printf '#include "error.h"\n' > "$tree/main.cpp"
printf '\n' > "$tree/error.h"
"$script" "$tree" || { echo "FAIL: a clean tree was refused"; exit 1; }

printf '#include "commands/pages/get.h"\n' >> "$tree/records/pages.h"
if out=$("$script" "$tree" 2>&1); then echo "FAIL: an upward include passed"; exit 1; fi
grep -qF 'records/pages.h includes "commands/pages/get.h"' <<<"$out" || { echo "FAIL: unexpected report: $out"; exit 1; }

sed -i '$d' "$tree/records/pages.h"
mkdir -p "$tree/rpc" "$tree/public_api"
printf '#include "public_api/client.h"\n' > "$tree/rpc/client.h"
if "$script" "$tree" 2>/dev/null; then echo "FAIL: an include between layers of one rank passed"; exit 1; fi
echo "check-layers: all cases passed"
