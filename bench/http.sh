#!/bin/sh
# The HTTP client against curl, on a loopback server:
# 1. GET of a 1 KB JSON answer by a driver that uses build_http_client, against `curl -s` on
#    the same URL (hyperfine); prints the ratio of the means (goal: at most 1.2).
# 2. Upload of a 1 GB file through the presigned-upload code, and the same file as a multipart
#    upload of the public API client; prints the peak resident memory of each (goal: under 30 MB).
# 3. `vlx api` printing a 300 MB answer that is not JSON, against `curl -s` (goal: at most 1.5),
#    and its peak resident memory (goal: under 30 MB).
# 4. Refusing a 300 MiB answer sent without a length, read whole by the client: peak resident
#    memory as a ratio to the 256 MiB answer cap (goal: at most 1.25), beside `curl -s` on the
#    same URL (which keeps nothing).
# Usage: bench/http.sh <build directory>
set -eu
build_dir=${1:?usage: bench/http.sh <build directory>}
bin="$build_dir/bench"
for program in vlx_bench_http_server vlx_bench_http_get vlx_bench_presigned_upload vlx_bench_public_api_upload; do
  [ -x "$bin/$program" ] || { echo "http.sh: $bin/$program is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "http.sh: hyperfine is not installed" >&2; exit 1; }
command -v curl >/dev/null || { echo "http.sh: curl is not installed" >&2; exit 1; }

server_program=$bin/vlx_bench_http_server
. "$(dirname "$0")/lib/loopback_server.sh"
url="http://127.0.0.1:$port/data.json"

echo "-- GET of a 1 KB JSON answer"
hyperfine --warmup 20 --runs 300 --shell=none --export-json "$work/get.json" \
  --command-name 'vlx client' "$bin/vlx_bench_http_get $url" \
  --command-name 'curl -s' "curl -s $url"
# The two means, in the order of the commands.
means=$(grep '"mean"' "$work/get.json" | sed 's/.*"mean": *//; s/,.*//' | tr '\n' ' ')
echo "$means" | awk '{ r = $1 / $2; printf "ratio vlx/curl: %.2f (goal: at most 1.20)%s\n", r, (r <= 1.2 ? "" : "  ABOVE GOAL") }'

echo "-- upload of a 1 GB file through the presigned-upload code"
truncate -s 1G "$work/archive.tar.gz"
rss_kib=$("$bin/vlx_bench_presigned_upload" "http://127.0.0.1:$port/upload" "$work/archive.tar.gz")
echo "$rss_kib" | awk '{ mb = $1 / 1024; printf "peak RSS: %.1f MB (goal: under 30 MB)%s\n", mb, (mb < 30 ? "" : "  ABOVE GOAL") }'

echo "-- multipart upload of a 1 GB file through the public API client"
rss_kib=$("$bin/vlx_bench_public_api_upload" "http://127.0.0.1:$port" "$work/archive.tar.gz")
echo "$rss_kib" | awk '{ mb = $1 / 1024; printf "peak RSS: %.1f MB (goal: under 30 MB)%s\n", mb, (mb < 30 ? "" : "  ABOVE GOAL") }'

echo "-- vlx api: a 300 MB answer that is not JSON, against curl -s (output to /dev/null)"
blob="http://127.0.0.1:$port/v1/blob/314572800"
mkdir -p "$work/home"
vlx_api="env VELLIX_HOME=$work/home VELLIX_API_BASE_URL=http://127.0.0.1:$port VELLIX_API_TOKEN=bench VELLIX_API_VERSION=2026-03-11 $build_dir/vlx api /v1/blob/314572800"
hyperfine --warmup 1 --runs 5 --shell=none --output=null --export-json "$work/blob.json" \
  --command-name 'vlx api (300 MB)' "$vlx_api" \
  --command-name 'curl -s (300 MB)' "curl -s $blob"
means=$(grep '"mean"' "$work/blob.json" | sed 's/.*"mean": *//; s/,.*//' | tr '\n' ' ')
echo "$means" | awk '{ r = $1 / $2; printf "ratio vlx/curl: %.2f (goal: at most 1.50)%s\n", r, (r <= 1.5 ? "" : "  ABOVE GOAL") }'
rss_kib=$(/usr/bin/time -f %M $vlx_api 2>&1 >/dev/null | tail -n 1)
echo "$rss_kib" | awk '{ mb = $1 / 1024; printf "vlx api peak RSS: %.1f MB (goal: under 30 MB)%s\n", mb, (mb < 30 ? "" : "  ABOVE GOAL") }'

echo "-- refusing a 300 MiB answer sent without a length (the cap is 256 MiB)"
unsized="http://127.0.0.1:$port/v1/unsized/314572800"
rss_kib=$(/usr/bin/time -f %M "$bin/vlx_bench_http_get" "$unsized" 2>&1 >/dev/null | tail -n 1)
curl_kib=$(/usr/bin/time -f %M curl -s "$unsized" 2>&1 >/dev/null | tail -n 1)
echo "$rss_kib $curl_kib" | awk '{ r = $1 / (256 * 1024); printf "vlx client peak RSS: %.1f MB, %.2f times the cap (goal: at most 1.25)%s; curl -s: %.1f MB\n", $1 / 1024, r, (r <= 1.25 ? "" : "  ABOVE GOAL"), $2 / 1024 }'
