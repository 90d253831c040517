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

# Command groups: a group uses itself, commands/shared, the context and the listed edges only.
rm -rf "$tree/rpc" "$tree/public_api"
mkdir -p "$tree/commands/shared" "$tree/commands/apps" "$tree/commands/workers" "$tree/commands/kelt"
printf '\n' > "$tree/commands/context.h"
printf '#include "commands/context.h"\n' > "$tree/commands/shared/ids.h"
printf '#include "commands/shared/ids.h"\n#include "commands/context.h"\n' > "$tree/commands/workers/env.h"
printf '#include "commands/workers/env.h"\n#include "commands/apps/new.h"\n' > "$tree/commands/apps/deploy.cpp"
printf '\n' > "$tree/commands/apps/new.h"
printf '#include "commands/apps/deploy.h"\n#include "commands/kelt/sql.h"\n' > "$tree/commands/tree.cpp"
printf '\n' > "$tree/commands/kelt/sql.h"
"$script" "$tree" || { echo "FAIL: a tree with only allowed group includes was refused"; exit 1; }

refused() {  # $1: file, $2: planted include, $3: expected text
  printf '#include "%s"\n' "$2" >> "$tree/$1"
  if out=$("$script" "$tree" 2>&1); then echo "FAIL: $1 including $2 passed"; exit 1; fi
  grep -qF "$1 includes \"$2\": $3" <<<"$out" || { echo "FAIL: unexpected report: $out"; exit 1; }
  sed -i '$d' "$tree/$1"
}
refused commands/kelt/sql.h commands/workers/env.h "the kelt group may not use the workers group"
refused commands/shared/ids.h commands/apps/new.h "the shared group may not use the apps group"
refused commands/context.h commands/kelt/sql.h "the shared group may not use the kelt group"
refused commands/workers/env.h commands/tree.h "only main uses the command tree and dispatch"
"$script" "$tree" || { echo "FAIL: the tree was not restored"; exit 1; }

# A header of the program is never included with angle brackets, whatever layer it is in; system
# headers and headers of libraries are.
mkdir -p "$tree/util" "$tree/http" "$tree/commands/kelt/tables"
printf '#include <string>\n#include <curl/curl.h>\n#include <errno.h>\n#include <outputs.h>\n' > "$tree/util/url.cpp"
printf '\n' > "$tree/commands/kelt/tables/tables.cpp"
"$script" "$tree" || { echo "FAIL: system and library headers in angle brackets were refused"; exit 1; }
while read -r file include; do
  printf '#include %s\n' "$include" >> "$tree/$file"
  at=$(wc -l < "$tree/$file")
  if out=$("$script" "$tree" 2>&1); then echo "FAIL: $file including $include passed"; exit 1; fi
  grep -qF "$file:$at: includes $include, a header of the program" <<<"$out" ||
    { echo "FAIL: unexpected report for $include: $out"; exit 1; }
  sed -i '$d' "$tree/$file"
done <<'PLANTS'
util/url.cpp <commands/context.h>
util/url.cpp <json/json.h>
http/client.cpp <records/pages.h>
commands/kelt/tables/tables.cpp <commands/workers/env.h>
commands/kelt/tables/tables.cpp <error.h>
PLANTS

echo "check-layers: all cases passed"

