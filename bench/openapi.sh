#!/bin/sh
# Reading a large OpenAPI description kept in the cache directory (hyperfine, side by side):
# 1. `vlx api /v1/users/me` taking the version from the cached description, against the same
#    with the version given (no description read); prints the ratio of the mean times (goal: at
#    most 1.3) and that of the mean CPU seconds (user + sys); with a reference build given, the
#    same for it (each build with a cache directory of its own, filled by itself);
# 2. completion of `vlx api` paths over the same description, against
#    `jq -c '.paths|keys' FILE`; prints the ratio (goal: at most 0.2).
# The description is GitHub's REST description of the npm package @octokit/openapi 24.0.0
# (some 13 MB) with a version list added; when npm cannot fetch it, a generated one of about
# the same size. Nothing of it is kept after the run.
# The loopback server is always the one of the build under test.
# Usage: bench/openapi.sh <build directory> [reference build directory]
set -eu
build_dir=${1:?usage: bench/openapi.sh <build directory> [reference build directory]}
vlx="$build_dir/vlx"
server="$build_dir/bench/vlx_bench_http_server"
reference=${2:+$2/vlx}
for program in "$vlx" "$server" $reference; do
  [ -x "$program" ] || { echo "openapi.sh: $program is not built" >&2; exit 1; }
done
for tool in hyperfine jq; do
  command -v $tool >/dev/null || { echo "openapi.sh: $tool is not installed" >&2; exit 1; }
done

# The description first: the loopback server serves it as /openapi.json.
desc_dir=$(mktemp -d)
trap 'rm -rf "$desc_dir"' EXIT
trap 'exit 130' INT TERM
description="$desc_dir/openapi.json"
add_versions='.components.parameters.vellixVersion.schema.enum = ["2026-03-11","2025-09-03"]'
if command -v npm >/dev/null &&
   (cd "$desc_dir" && timeout 120 npm pack --silent @octokit/openapi@24.0.0 >/dev/null 2>&1) &&
   tar -xzf "$desc_dir"/octokit-openapi-24.0.0.tgz -C "$desc_dir" package/generated/api.github.com.json 2>/dev/null; then
  jq "$add_versions" "$desc_dir/package/generated/api.github.com.json" > "$description"
  echo "description: @octokit/openapi 24.0.0, api.github.com.json"
else
  # About 1.7 KB per path as printed, 7,800 paths.
  jq -n -c '{openapi: "3.1.0", info: {title: "generated", version: "1"},
    paths: ([range(0; 7800)] | map({key: "/v1/things\(.)/{thing_id}", value: {
      get: {summary: "Get thing \(.)", operationId: "getThing\(.)", tags: ["things"],
            parameters: [{name: "thing_id", in: "path", required: true, schema: {type: "string"}}],
            responses: {"200": {description: "The thing", content: {"application/json": {schema: {
              type: "object", properties: {id: {type: "string"}, name: {type: "string"},
              created_time: {type: "string", format: "date-time"}, size: {type: "integer"}}}}}},
              "404": {description: "Not found"}}},
      patch: {summary: "Update thing \(.)", operationId: "updateThing\(.)", tags: ["things"],
              requestBody: {content: {"application/json": {schema: {type: "object"}}}},
              responses: {"200": {description: "The updated thing"}}}}}) | from_entries)}' |
    jq "$add_versions" > "$description"
  echo "description: generated (npm could not fetch @octokit/openapi)"
fi
echo "description size: $(wc -c < "$description") bytes"

server_program=$server
VLX_BENCH_OPENAPI_FILE=$description
export VLX_BENCH_OPENAPI_FILE
. "$(dirname "$0")/lib/loopback_server.sh"
trap 'cleanup; rm -rf "$desc_dir"' EXIT
base="http://127.0.0.1:$port"

unset VELLIX_API_VERSION
export VELLIX_API_BASE_URL="$base" VELLIX_API_DOCS_BASE_URL="$base" VELLIX_API_TOKEN=bench-token

ratio() {  # <hyperfine json> <goal>
  python3 - "$1" "$2" <<'PY'
import json, sys
runs, goal = json.load(open(sys.argv[1]))["results"], float(sys.argv[2])
r = runs[0]["mean"] / runs[1]["mean"]
cpu = [run["user"] + run["system"] for run in runs]
print(f"ratio: {r:.2f} (goal: at most {goal:.2f}){'' if r <= goal else '  ABOVE GOAL'}"
      f"   CPU: {cpu[0] * 1000:.1f} ms against {cpu[1] * 1000:.1f} ms, ratio {cpu[0] / cpu[1]:.2f}")
PY
}

# The version from the cached description against the version given, for one build.
version_runs() {  # <vlx> <name>
  mkdir -p "$work/home-$2"
  # Fills the cache (fresh for an hour): every run below reads the description from it.
  VELLIX_HOME="$work/home-$2" "$1" api ls > /dev/null
  echo "-- $2: vlx api /v1/users/me: version from the cached description, against the version given"
  VELLIX_HOME="$work/home-$2" hyperfine --warmup 10 --runs 100 --shell=none --export-json "$work/version-$2.json" \
    --command-name 'vlx api (cached description)' "$1 api /v1/users/me" \
    --command-name 'vlx api --vellix-version' "$1 api /v1/users/me --vellix-version 2026-03-11"
  ratio "$work/version-$2.json" 1.3
}

version_runs "$vlx" current
[ -z "$reference" ] || version_runs "$reference" reference
export VELLIX_HOME="$work/home-current"

echo "-- completion of vlx api paths (from the cache), against jq -c '.paths|keys' on the description"
hyperfine --warmup 5 --runs 50 --shell=none --export-json "$work/complete.json" \
  --command-name 'vlx api path completion' "env COMPLETE=fish $vlx -- vlx api /" \
  --command-name "jq -c '.paths|keys'" "jq -c '.paths|keys' $description"
ratio "$work/complete.json" 0.2
