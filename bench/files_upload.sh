#!/bin/sh
# `vlx files create` of a 1 GB file in parts to a loopback server, side by side with
# `curl -F` of the same file in one request (hyperfine), plus the peak resident memory of vlx
# for a redirected file (sent where it is) and for a pipe (staged on disk first).
# Goals: throughput within 1.5x of curl, peak RSS under 30 MB.
# Usage: bench/files_upload.sh <build directory>
set -eu
build_dir=${1:?usage: bench/files_upload.sh <build directory>}
vlx=$build_dir/vlx
server_program=$build_dir/bench/vlx_bench_http_server
for program in "$vlx" "$server_program"; do
  [ -x "$program" ] || { echo "files_upload.sh: $program is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "files_upload.sh: hyperfine is not installed" >&2; exit 1; }
command -v curl >/dev/null || { echo "files_upload.sh: curl is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "files_upload.sh: /usr/bin/time is not installed" >&2; exit 1; }

. "$(dirname "$0")/lib/loopback_server.sh"
base="http://127.0.0.1:$port"
export VELLIX_HOME="$work/home" VELLIX_API_TOKEN=bench-token VELLIX_API_BASE_URL="$base" \
  VELLIX_API_VERSION=2026-03-11 TMPDIR="$work"
mkdir -p "$VELLIX_HOME"
file=$work/upload.bin
# Real bytes, not a sparse file: 1 GiB of pseudo-random data.
head -c 1073741824 /dev/urandom >"$file"

echo "-- 1 GB upload: vlx files create (200 parts of 5 MiB) against curl -F (one request)"
hyperfine --warmup 1 --runs 5 --export-json "$work/upload.json" \
  --command-name 'vlx files create' "$vlx files create --plain < $file > /dev/null" \
  --command-name 'curl -F' "curl -s -o /dev/null -F file=@$file $base/upload"
means=$(grep '"mean"' "$work/upload.json" | sed 's/.*"mean": *//; s/,.*//' | tr '\n' ' ')
echo "$means" | awk '{ r = $1 / $2; printf "ratio vlx/curl: %.2f (goal: at most 1.50)%s\n", r, (r <= 1.5 ? "" : "  ABOVE GOAL") }'

echo "-- peak RSS of vlx files create"
rss=$(/usr/bin/time -f %M "$vlx" files create --plain <"$file" 2>&1 >/dev/null | tail -n 1)
echo "$rss" | awk '{ mb = $1 / 1024; printf "redirected file: %.1f MB (goal: under 30 MB)%s\n", mb, (mb < 30 ? "" : "  ABOVE GOAL") }'
rss=$(cat "$file" | /usr/bin/time -f %M "$vlx" files create --plain 2>&1 >/dev/null | tail -n 1)
echo "$rss" | awk '{ mb = $1 / 1024; printf "pipe (staged):   %.1f MB (goal: under 30 MB)%s\n", mb, (mb < 30 ? "" : "  ABOVE GOAL") }'
