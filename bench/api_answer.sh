#!/bin/sh
# `vlx api` printing a 200 MiB JSON answer of four shapes (an unused member holding a long array
# of small numbers, a long array of small objects, elements nested 80 levels deep, strings of
# 1 MiB with escapes), served from files by a loopback server (api_answer_server.py), side by
# side with `jq -S -c .` (sorted keys, compact: the same work) on the same bytes: seconds and
# peak RSS, and peak RSS against the answer's size. The outputs of the two must match where jq writes numbers alike.
# Usage: bench/api_answer.sh <build directory> [MiB]
set -eu
build_dir=${1:?usage: bench/api_answer.sh <build directory> [MiB]}
mib=${2:-200}
vlx="$build_dir/vlx"
[ -x "$vlx" ] || { echo "api_answer.sh: $vlx is not built" >&2; exit 1; }
for tool in jq python3; do
  command -v $tool >/dev/null || { echo "api_answer.sh: $tool is not installed" >&2; exit 1; }
done

server_program="$(cd "$(dirname "$0")" && pwd)/api_answer_server.py"
. "$(dirname "$0")/lib/loopback_server.sh"

mkdir -p "$work/files" "$work/home"
python3 - "$work/files" "$mib" <<'PY'
import sys
out, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024

def write(name, open_, element, close):
    count = size // (len(element) + 1) + 1
    with open(f"{out}/{name}.json", "w") as f:
        f.write(open_)
        f.write(",".join([element] * min(count, 1 << 20)))
        count -= min(count, 1 << 20)
        while count > 0:
            n = min(count, 1 << 20)
            f.write("," + ",".join([element] * n))
            count -= n
        f.write(close)

write("numbers", '{"items":[],"hasMore":false,"x":[', "0", "]}")
write("objects", "[", '{"b":0,"a":1}', "]")
nested = "0"
for _ in range(40):
    nested = '{"b":0,"a":[' + nested + "]}"
write("nesting", "[", nested, "]")
write("strings", "[", '"' + ("a" * 58 + "\\u00e9") * (1 << 14) + '"', "]")
PY

export VELLIX_HOME="$work/home" VELLIX_API_BASE_URL="http://127.0.0.1:$port" VELLIX_API_TOKEN=bench-token

# Seconds, peak KiB and exit status of a command, its output in $work/out.
measure() {
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || status=$?
  echo "$(tail -n 1 "$work/time") $status"
}

# The peer builds a tree of the whole answer: it gets at most 8 GiB of address space, so that a
# shape it cannot hold ends its run rather than the machine's memory.
peer_limit_kib=$((8 * 1024 * 1024))

printf '%-8s %9s   %-30s   %-30s\n' shape MiB "vlx api: s, peak, x size" "jq -S -c .: s, peak, x size"
for shape in numbers objects nesting strings; do
  file="$work/files/$shape.json"
  size=$(wc -c <"$file")
  set -- $(measure "$vlx" api "/$shape.json" --vellix-version 2026-03-11)
  vlx_s=$1 vlx_kib=$2
  [ "$3" -eq 0 ] || { echo "api_answer.sh: vlx api failed on $shape: $(cat "$work/err")" >&2; exit 1; }
  vlx_sum=$(md5sum <"$work/out")
  set -- $(measure sh -c 'ulimit -v "$1"; exec jq -S -c . "$2"' sh "$peer_limit_kib" "$file")
  jq_s=$1 jq_kib=$2 jq_status=$3
  if [ "$jq_status" -eq 0 ]; then
    # jq writes these strings and integers as vlx does: the bytes must agree.
    [ "$vlx_sum" = "$(md5sum <"$work/out")" ] || { echo "api_answer.sh: vlx and jq differ on $shape" >&2; exit 1; }
    note=""
  else
    note="(jq failed within 8 GiB)"
  fi
  echo "$shape $size $vlx_s $vlx_kib $jq_s $jq_kib" | awk -v note="$note" '{
    printf "%-8s %9.1f   %6.2f s %6.0f MiB %5.2f x       %6.2f s %6.0f MiB %5.2f x %s\n",
      $1, $2 / 1048576, $3, $4 / 1024, $4 * 1024 / $2, $5, $6 / 1024, $6 * 1024 / $2, note }'
done
