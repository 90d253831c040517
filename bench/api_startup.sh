#!/bin/sh
# `vlx api /v1/users/me` against `curl` with the same headers, on a loopback server (hyperfine):
# 1. with the version given (VELLIX_API_VERSION): the OpenAPI description is neither read nor
#    parsed; prints the ratio of the means (goal: at most 1.5);
# 2. with the version taken from the description kept in the cache directory (read and parsed
#    on every run), for comparison.
# Usage: bench/api_startup.sh <build directory>
set -eu
build_dir=${1:?usage: bench/api_startup.sh <build directory>}
vlx="$build_dir/vlx"
server="$build_dir/bench/vlx_bench_http_server"
for program in "$vlx" "$server"; do
  [ -x "$program" ] || { echo "api_startup.sh: $program is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "api_startup.sh: hyperfine is not installed" >&2; exit 1; }
command -v curl >/dev/null || { echo "api_startup.sh: curl is not installed" >&2; exit 1; }

server_program=$server
. "$(dirname "$0")/lib/loopback_server.sh"
base="http://127.0.0.1:$port"

unset VELLIX_API_VERSION
mkdir -p "$work/home"
export VELLIX_HOME="$work/home" VELLIX_API_BASE_URL="$base" VELLIX_API_DOCS_BASE_URL="$base" VELLIX_API_TOKEN=bench-token

curl_cmd="curl -s -H 'Authorization: Bearer bench-token' -H 'Vellix-Version: 2026-03-11' $base/v1/users/me"

echo "-- vlx api /v1/users/me, version given"
VELLIX_API_VERSION=2026-03-11 hyperfine --warmup 20 --runs 200 --export-json "$work/given.json" \
  --command-name 'vlx api' "$vlx api /v1/users/me" \
  --command-name 'curl' "$curl_cmd"
means=$(grep '"mean"' "$work/given.json" | sed 's/.*"mean": *//; s/,.*//' | tr '\n' ' ')
echo "$means" | awk '{ r = $1 / $2; printf "ratio vlx/curl: %.2f (goal: at most 1.50)%s\n", r, (r <= 1.5 ? "" : "  ABOVE GOAL") }'

echo "-- vlx api /v1/users/me, version from the cached description"
hyperfine --warmup 5 --runs 100 \
  --command-name 'vlx api (cached description)' "$vlx api /v1/users/me" \
  --command-name 'curl' "$curl_cmd"
