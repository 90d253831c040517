#!/usr/bin/env bash
# The test-name check passes on unit test files named after their modules that include their
# module's header, and names each file that names no module, or more than one, or leaves out the
# header of the module it is named after.
set -euo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/util" "$tree/src/commands/workers/sync" "$tree/src/commands/kelt" "$tree/src/records/kelt" \
         "$tree/tests/unit" "$tree/tests/support"
touch "$tree/src/util/url.h" "$tree/src/util/url.cpp" "$tree/src/commands/workers/args.cpp" \
      "$tree/src/commands/kelt/args.h" "$tree/src/records/kelt/tables.h" "$tree/src/status.cpp" \
      "$tree/src/commands/workers/sync/status.cpp" "$tree/tests/support/fake_service.cpp" \
      "$tree/tests/support/temp_home.h"
# A module without a header (workers/args, status, sync/status, the fake service) asks no include.
for name in workers_args status sync_status support_fake_service; do
  touch "$tree/tests/unit/${name}_test.cpp"
done
mkdir -p "$tree/src/http"
printf '#pragma once\n#include <string>\nstd::string encode_url(std::string_view text);\n' > "$tree/src/util/url.h"
printf 'struct Proxy {};\nProxy proxy_for(const std::string& url);\n' > "$tree/src/http/proxy.h"
printf 'namespace vlx {\nclass TableDeclaration;\nconstexpr int kMaxColumns = 64;\n}\n' > "$tree/src/records/kelt/tables.h"
printf 'class TempHome {\npublic:\n    TempHome();\n};\n' > "$tree/tests/support/temp_home.h"
url_test='#include <gtest/gtest.h>\n\n#include "util/url.h"\n\nTEST(Url, Encodes) { EXPECT_EQ(encode_url("a b"), "a%%20b"); }\n'
printf "$url_test" > "$tree/tests/unit/url_test.cpp"
printf '#include "support/temp_home.h"\n#include "util/url.h"\nTEST(UtilUrl, X) { TempHome home; encode_url(""); }\n' \
  > "$tree/tests/unit/util_url_test.cpp"
printf '  #  include "records/kelt/tables.h"  // the module\nstatic_assert(vlx::kMaxColumns > 0);\n' \
  > "$tree/tests/unit/kelt_tables_test.cpp"
printf '#include "support/temp_home.h"\nTEST(TempHome, Makes) { TempHome home; }\n' > "$tree/tests/unit/support_temp_home_test.cpp"
# A module whose header has another C++ ending.
printf 'struct Table {};\n' > "$tree/src/util/table.hpp"
printf '#include "util/table.hpp"\nTable t;\n' > "$tree/tests/unit/table_test.cpp"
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
refused helpers.cc "a source in tests/unit is a test file named <module>_test.cpp"

# Planted test files, as the compiler reads them, one a row: the file (written afresh, lines joined
# by \n, and put back as it was after), its text and what is reported for it.
while IFS='|' read -r file text expected; do
  [[ -f "$tree/tests/unit/$file" ]] && cp "$tree/tests/unit/$file" "$tree/kept"
  mkdir -p "$(dirname "$tree/tests/unit/$file")"
  printf '%b\n' "$text" > "$tree/tests/unit/$file"
  if out=$("$script" "$tree/src" "$tree/tests" 2>&1); then echo "FAIL: $file with '$text' passed"; exit 1; fi
  grep -qF "tests/unit/$file: $expected" <<<"$out" || { echo "FAIL: unexpected report for $file ('$text'): $out"; exit 1; }
  if [[ -f "$tree/kept" ]]; then mv "$tree/kept" "$tree/tests/unit/$file"; else rm "$tree/tests/unit/$file"; fi
done <<'PLANTS'
url_test.cpp||is named after util/url but does not include "util/url.h"
url_test.cpp|#include "util/url_parts.h"|is named after util/url but does not include "util/url.h"
url_test.cpp|// #include "util/url.h"|is named after util/url but does not include "util/url.h"
url_test.cpp|/*\n#include "util/url.h"\n*/|is named after util/url but does not include "util/url.h"
url_test.cpp|#include <util/url.h>|is named after util/url but does not include "util/url.h"
url_test.cpp|#include "commands/util/url.h"|is named after util/url but does not include "util/url.h"
url_test.cpp|#include "url.h"|is named after util/url but does not include "util/url.h"
url_test.cpp|#if 0\n#include "util/url.h"\n#endif\nTEST(Url, X) { encode_url(""); }|is named after util/url but does not include "util/url.h"
url_test.cpp|#if 1\n#else\n#include "util/url.h"\n#endif\nTEST(Url, X) { encode_url(""); }|is named after util/url but does not include "util/url.h"
url_test.cpp|#include "http/proxy.h"\n#include "util/url.h"\n\nTEST(Proxy, Picks) { EXPECT_TRUE(proxy_for("x").host.empty()); }|includes "util/url.h" but names nothing it declares: it tests another module
url_test.cpp|#include "util/url.h"\n// encode_url is not called here\nTEST(Url, X) { const char* s = "encode_url"; }|includes "util/url.h" but names nothing it declares
support_temp_home_test.cpp|#include "temp_home.h"|is named after support/temp_home but does not include "support/temp_home.h"
support_temp_home_test.cpp|#include "support/temp_home.h"\nTEST(Url, X) { encode_url(""); }|includes "support/temp_home.h" but names nothing it declares
table_test.cpp|#include "util/table.h"\nTable t;|is named after util/table but does not include "util/table.hpp"
more/url_test.cpp|#include "util/url.h"\nTEST(Url, More) { encode_url(""); }|more than one test file has this name (tests/unit/more/url_test.cpp, tests/unit/url_test.cpp)
PLANTS
"$script" "$tree/src" "$tree/tests" || { echo "FAIL: the tree was not restored"; exit 1; }
echo "check-test-names: all cases passed"
