#!/usr/bin/env bash
# The test-name check passes on unit test files named after their modules that include their
# module's header and name something it declares, and names each file that names no module, or
# more than one, or leaves out the header of the module it is named after, or names nothing of it
# (only its namespaces, names that the headers it includes declare, or names that only look alike).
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
# Headers as the tree writes them, in namespaces: the MIME tables (which include the URL parts),
# and two commands' headers that each declare a `run` of their own.
mkdir -p "$tree/src/commands/apps" "$tree/src/commands/files"
cat > "$tree/src/util/url_parts.h" <<'EOF'
#pragma once
#include <string>
namespace vlx {
struct UrlParts {
    std::string host;
};
UrlParts parse_url_parts(std::string_view url);
}  // namespace vlx
EOF
cat > "$tree/src/util/mime_types.h" <<'EOF'
#pragma once
#include <optional>
#include <string_view>
#include "util/url_parts.h"
#define VLX_MIME_MAX_EXTENSION 16
namespace vlx {
namespace detail {
inline constexpr int kSignatureBytes = 16;
}
enum Signature { kPng, kGif };
enum class MimeKind { Text, Binary };
struct MimeType {
    std::string_view name;
    bool operator==(const MimeType& other) const = default;
};
template <typename Table>
std::optional<MimeType> mime_type_for_extension(const Table& table, std::string_view extension);
template <class Table>
class MimeIndex {
public:
    explicit MimeIndex(const Table& table);
};
class MimeTable {
public:
    std::size_t size() const;
    std::optional<MimeType> lookup(std::string_view extension) const;
};
}  // namespace vlx
EOF
printf 'namespace vlx::apps {\nstruct DeployArgs;\nint run(const DeployArgs& args);\n}\n' > "$tree/src/commands/apps/deploy.h"
printf 'namespace vlx::files {\nstruct UploadArgs;\nint run(const UploadArgs& args);\n}\n' > "$tree/src/commands/files/upload.h"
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
mime_types_test.cpp|#include "util/mime_types.h"\n#include "util/url_parts.h"\nnamespace vlx {\nTEST(UrlParts, Host) { EXPECT_EQ(parse_url_parts("http://a/").host, "a"); }\n}|includes "util/mime_types.h" but names nothing it declares: it tests another module
mime_types_test.cpp|#include "util/mime_types.h"\nnamespace vlx {\nTEST(MimeTypes, Parts) { UrlParts parts; EXPECT_TRUE(parts.host.empty()); }\n}|includes "util/mime_types.h" but names nothing it declares
mime_types_test.cpp|#include "util/mime_types.h"\nnamespace vlx {\nusing namespace vlx::detail;\nTEST(MimeTypes, Nothing) { EXPECT_TRUE(true); }\n}  // namespace vlx|includes "util/mime_types.h" but names nothing it declares
mime_types_test.cpp|#include "util/mime_types.h"\nnamespace vlx {\nTEST(MimeTypes, X) { int Table = 0, extension = 1, other = 2, name = 3; }\n}|includes "util/mime_types.h" but names nothing it declares
mime_types_test.cpp|#include "util/mime_types.h"\nTEST(MimeTypes, X) { std::vector<int> v; EXPECT_EQ(v.size(), std::size(v)); }|includes "util/mime_types.h" but names nothing it declares
mime_types_test.cpp|#include "util/mime_types.h"\nTEST(MimeTypes, X) { EXPECT_EQ(other::kPng, other::MimeType()); }|includes "util/mime_types.h" but names nothing it declares
deploy_test.cpp|#include "commands/apps/deploy.h"\n#include "commands/files/upload.h"\nnamespace vlx {\nTEST(Upload, Runs) { EXPECT_EQ(files::run(args), 0); }\n}|includes "commands/apps/deploy.h" but names nothing it declares
deploy_test.cpp|#include "commands/apps/deploy.h"\n#include "commands/files/upload.h"\nnamespace vlx {\nusing namespace files;\nTEST(Upload, Runs) { EXPECT_EQ(run(args), 0); }\n}|includes "commands/apps/deploy.h" but names nothing it declares
deploy_test.cpp|#include "commands/apps/deploy.h"\nnamespace vlx::apps {\nTEST(Deploy, Args) { DeployArgs* args = nullptr; }\n}|includes "commands/apps/deploy.h" but names nothing it declares
PLANTS

# Sound test files, one a row: each names something its module's header declares, and passes.
while IFS='|' read -r file text; do
  printf '%b\n' "$text" > "$tree/tests/unit/$file"
  out=$("$script" "$tree/src" "$tree/tests" 2>&1) || { echo "FAIL: $file with '$text' was refused: $out"; exit 1; }
  rm "$tree/tests/unit/$file"
done <<'SOUND'
mime_types_test.cpp|#include "util/mime_types.h"\nnamespace vlx {\nTEST(MimeTypes, Png) { EXPECT_TRUE(mime_type_for_extension(kTable, "png")); }\n}
mime_types_test.cpp|#include "util/mime_types.h"\nTEST(MimeTypes, Equal) { EXPECT_EQ(vlx::MimeType{"a"}, vlx::MimeType{"a"}); }
mime_types_test.cpp|#include "util/mime_types.h"\nnamespace vlx {\nTEST(MimeTypes, Signature) { EXPECT_NE(kPng, 1); }\n}
mime_types_test.cpp|#include "util/mime_types.h"\nTEST(MimeTypes, Kind) { auto kind = vlx::MimeKind::Binary; }
mime_types_test.cpp|#include "util/mime_types.h"\nTEST(MimeTypes, Index) { vlx::MimeIndex<int> index(3); }
mime_types_test.cpp|#include "util/mime_types.h"\nTEST(MimeTypes, Lookup) { EXPECT_TRUE(table().lookup("png")); }
mime_types_test.cpp|#include "util/mime_types.h"\nstatic_assert(VLX_MIME_MAX_EXTENSION > 0);
mime_types_test.cpp|#include "util/mime_types.h"\nnamespace vlx {\nstatic_assert(detail::kSignatureBytes > 0);\n}
deploy_test.cpp|#include "commands/apps/deploy.h"\n#include "commands/files/upload.h"\nnamespace vlx {\nTEST(Deploy, Runs) { EXPECT_EQ(apps::run(args), 0); }\n}
deploy_test.cpp|#include "commands/apps/deploy.h"\nnamespace vlx::apps {\nTEST(Deploy, Runs) { EXPECT_EQ(run(args), 0); }\n}
deploy_test.cpp|#include "commands/apps/deploy.h"\nnamespace vlx {\nnamespace deploy = vlx::apps;\nTEST(Deploy, Runs) { EXPECT_EQ(deploy::run(args), 0); }\n}
SOUND
"$script" "$tree/src" "$tree/tests" || { echo "FAIL: the tree was not restored"; exit 1; }
echo "check-test-names: all cases passed"
