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
grep -qF 'records/pages.h:2: includes "commands/pages/get.h": records may not use commands' <<<"$out" || { echo "FAIL: unexpected report: $out"; exit 1; }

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
  at=$(wc -l < "$tree/$1")
  if out=$("$script" "$tree" 2>&1); then echo "FAIL: $1 including $2 passed"; exit 1; fi
  grep -qF "$1:$at: includes \"$2\": $3" <<<"$out" || { echo "FAIL: unexpected report: $out"; exit 1; }
  sed -i '$d' "$tree/$1"
}
refused commands/kelt/sql.h commands/workers/env.h "the kelt group may not use the workers group"
refused commands/shared/ids.h commands/apps/new.h "the shared group may not use the apps group"
refused commands/context.h commands/kelt/sql.h "the shared group may not use the kelt group"
refused commands/workers/env.h commands/tree.h "only main uses the command tree and dispatch"
"$script" "$tree" || { echo "FAIL: the tree was not restored"; exit 1; }

# Every spelling of an include that reaches a header it may not, planted (as lines joined by \n)
# into a file of its own: the file, the plant, the line the report names and what it says there.
# A path is read as the compiler reads it: `.` and `..` resolved, a quoted name looked for beside
# the including file first, spaces around it dropped, and a part (.inc, .ipp) is in the layer of
# its own path; an include in a branch under `#if 0` is no include.
mkdir -p "$tree/util" "$tree/http" "$tree/commands/kelt/tables"
printf '\n' > "$tree/http/client.h"
while IFS='|' read -r file plant at expected; do
  printf '%b\n' "$plant" > "$tree/$file"
  if out=$("$script" "$tree" 2>&1); then echo "FAIL: $file with '$plant' passed"; exit 1; fi
  grep -qF "$file:$at: $expected" <<<"$out" || { echo "FAIL: unexpected report for '$plant' in $file: $out"; exit 1; }
  rm "$tree/$file"
done <<'PLANTS'
util/url.cpp|#include "util/../commands/context.h"|1|includes "util/../commands/context.h" (commands/context.h): util may not use commands
util/url.cpp|#include "./commands/context.h"|1|includes "./commands/context.h" (commands/context.h): util may not use commands
util/url.cpp|#include "../commands/context.h"|1|includes "../commands/context.h" (commands/context.h): util may not use commands
util/url.cpp|#include "../http/client.h"|1|includes "../http/client.h" (http/client.h): util may not use http
util/url.cpp|#include ".//json/../records/pages.h"|1|includes ".//json/../records/pages.h" (records/pages.h): util may not use records
util/url.cpp|#  include   "commands/context.h"  // spaced|1|includes "commands/context.h": util may not use commands
util/url.cpp|#include "../../outside.h"|1|includes "../../outside.h", which is in no layer
util/table.inc|#include "commands/context.h"|1|includes "commands/context.h": util may not use commands
json/parts.ipp|#include "http/client.h"|1|includes "http/client.h": json may not use http
json/values.tcc|#include "http/client.h"|1|includes "http/client.h": json may not use http
json/kinds.def|#include "records/pages.h"|1|includes "records/pages.h": json may not use records
commands/kelt/tables/rows.hpp|#include "../../workers/env.h"|1|includes "../../workers/env.h" (commands/workers/env.h): the kelt group may not use the workers group
commands/kelt/tables/rows.inc|#include "commands/apps/../workers/env.h"|1|includes "commands/apps/../workers/env.h" (commands/workers/env.h): the kelt group may not use the workers group
util/url.cpp|#if 0\n#include "error.h"\n#else\n#include "commands/context.h"\n#endif|4|includes "commands/context.h": util may not use commands
util/url.cpp|#if 0\n#if X\n#else\n#endif\n#elif 1\n#include "http/client.h"\n#endif|6|includes "http/client.h": util may not use http
util/url.cpp|#ifdef X\n#include "json/json.h"\n#else\n#include "http/client.h"\n#endif|4|includes "http/client.h": util may not use http
util/url.cpp|#include <./commands/context.h>|1|includes <./commands/context.h>, a header of the program: include it as "commands/context.h"
util/url.cpp|#include < commands/context.h >|1|includes <commands/context.h>, a header of the program: include it as "commands/context.h"
util/url.cpp|#include <util/../json/json.h>|1|includes <util/../json/json.h>, a header of the program: include it as "json/json.h"
util/url.cpp|#include <commands/context.h>|1|includes <commands/context.h>, a header of the program
util/url.cpp|#include <json/json.h>|1|includes <json/json.h>, a header of the program
http/client.cpp|#include <records/pages.h>|1|includes <records/pages.h>, a header of the program
commands/kelt/tables/tables.cpp|#include <commands/workers/env.h>|1|includes <commands/workers/env.h>, a header of the program
commands/kelt/tables/tables.cpp|#include <error.h>|1|includes <error.h>, a header of the program
util/table.inc|\n#include <commands/context.h>|2|includes <commands/context.h>, a header of the program
PLANTS

# What passes: system and library headers in angle brackets, a quoted name found beside the file,
# and includes that the compiler never reads (in a comment, a literal or a branch under `#if 0`,
# nested groups too).
printf '%s\n' '#include <string>' '#include <curl/curl.h>' '#include <errno.h>' '#include <outputs.h>' \
  '#include "../error.h"' '// #include "commands/context.h"' 'const char* s = "#include <commands/context.h>";' \
  '#if 0' '#include "commands/context.h"' '#if X' '#include <json/json.h>' '#endif' '#elif 0' '#include "http/client.h"' \
  '#endif' '#if 1' '#else' '#include "records/pages.h"' '#endif' > "$tree/util/url.cpp"
printf '#include "../sql.h"\n#include "../../shared/ids.h"\n' > "$tree/commands/kelt/tables/tables.cpp"
printf '#include "error.h"\n' > "$tree/util/table.inc"
"$script" "$tree" || { echo "FAIL: includes the compiler allows or never reads were refused"; exit 1; }
printf '\n' > "$tree/commands/kelt/tables/tables.cpp"
rm "$tree/util/table.inc"

echo "check-layers: all cases passed"

