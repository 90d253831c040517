#!/bin/sh
# Peak memory of reading one 200 MiB answer, against its size: `vlx whoami` and `vlx kelt sql`
# read from a loopback server, beside peers that parse the same bytes from a file (python3's json
# module, and jq when installed, on the numbers). Shapes: a member the command does not read holding a long array
# of small numbers, and (kelt sql) the rows themselves, a long list of rows of one small object.
# Then, each beside both peers on the same bytes: a union answer (`vlx login poll`, the bulk in a
# member its variant does not declare), one line of the exec stream (`vlx workers exec --stream`,
# a log line at the 64 MiB line limit, the largest the program accepts, the bulk in an undeclared
# member), a member kept whole and printed (`vlx files get`, the bulk in the upload's filename)
# and a list printed (`vlx workers capabilities list`, a long list of its smallest capabilities).
# Usage: bench/answer_memory.sh <build directory>
set -eu
build_dir=${1:?usage: bench/answer_memory.sh <build directory>}
vlx="$(cd "$build_dir" && pwd)/vlx"
[ -x "$vlx" ] || { echo "answer_memory.sh: $vlx is not built" >&2; exit 1; }
command -v python3 >/dev/null || { echo "answer_memory.sh: python3 is not installed" >&2; exit 1; }

server_program="$(cd "$(dirname "$0")" && pwd)/answer_memory_server.py"
. "$(dirname "$0")/lib/loopback_server.sh"

# The answers, 200 MiB each.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
size = 200 * 1024 * 1024
def fill(element, room):
    n = max(1, (room - 2) // (len(element) + 1))
    return "[" + ",".join([element] * n) + "]"
user = '{"object":"user","id":"u","name":"Ada","type":"person","x":'
open(f"{work}/users_me.json", "w").write(user + fill("0", size - len(user) - 1) + "}")
sql = '{"columns":[{"name":"a","pgType":"int4"}],"rows":[[1]],"rowCount":1,"durationMs":1,"x":'
open(f"{work}/sql_unused.json", "w").write(sql + fill("0", size - len(sql) - 1) + "}")
rows = '{"columns":[{"name":"a","pgType":"jsonb"}],"rowCount":1,"durationMs":1,"rows":'
open(f"{work}/sql_rows.json", "w").write(rows + fill('[{"a":0}]', size - len(rows) - 1) + "}")
redeem = '{"status":"confirmed","token":"t","spaceId":"w","spaceName":"Acme","x":'
open(f"{work}/login_redeem.json", "w").write(redeem + fill("0", size - len(redeem) - 1) + "}")
line = '{"_tag":"log","event":{"stream":"stdout","data":"hi"},"x":'
line_limit = 64 * 1024 * 1024
open(f"{work}/exec_stream.ndjson", "w").write(line + fill("0", line_limit - len(line) - 1) + "}\n")
upload = '{"object":"file_upload","id":"u1","status":"uploaded","filename":'
open(f"{work}/file_upload.json", "w").write(upload + fill("0", size - len(upload) - 1) + "}")
capabilities = '{"capabilities":'
open(f"{work}/capabilities.json", "w").write(
    capabilities + fill('{"_tag":"tool","key":"k","state":null}', size - len(capabilities) - 1) + "}")
PY

mkdir -p "$work/home"
export VELLIX_HOME="$work/home" VELLIX_API_BASE_URL="http://127.0.0.1:$port" VELLIX_API_TOKEN=bench-token VELLIX_API_VERSION=2025-09-03 \
  VELLIX_CLI_EXPERIMENTS=kelt VELLIX_WORKSPACE_ID=0f8fad5b-d9cb-469f-a165-70867728950e

# One line: the program, its peak RSS and that against the answer's size.
report() {  # $1 name, $2 answer file, then the command
  label=$1 answer=$2
  shift 2
  rss=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
  size=$(wc -c < "$answer")
  echo "$label" "$rss" "$size" | awk '{ printf "%-34s peak RSS %8d KiB  %5.2f x the answer\n", $1, $2, $2 * 1024 / $3 }'
}

# The same with standard output on a terminal (`script`), where a command prints for people.
report_terminal() {  # $1 name, $2 answer file, then the command
  label=$1 answer=$2
  shift 2
  script -qec "/usr/bin/time -o '$work/rss' -f %M $*" /dev/null >/dev/null </dev/null
  size=$(wc -c < "$answer")
  echo "$label" "$(tail -n 1 "$work/rss")" "$size" |
    awk '{ printf "%-34s peak RSS %8d KiB  %5.2f x the answer\n", $1, $2, $2 * 1024 / $3 }'
}

for sql in sql_unused.json sql_rows.json; do
  echo "$sql" > "$work/sql"
  if [ "$sql" = sql_unused.json ]; then
    report "vlx_whoami(unused_numbers)" "$work/users_me.json" "$vlx" whoami --plain
    report "vlx_whoami_--json(unused_numbers)" "$work/users_me.json" "$vlx" whoami --json
    report "vlx_kelt_sql(unused_numbers)" "$work/$sql" "$vlx" kelt sql "select 1" --plain
  else
    report "vlx_kelt_sql(rows_of_objects)" "$work/$sql" "$vlx" kelt sql "select 1" --plain
    report "vlx_kelt_sql_--json(rows_of_objects)" "$work/$sql" "$vlx" kelt sql "select 1" --json
  fi
done
for file in users_me.json sql_rows.json; do
  report "python3_json.load($file)" "$work/$file" python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/$file"
  # jq holds tens of times a list of small objects: the numbers only.
  if command -v jq >/dev/null && [ "$file" = users_me.json ]; then
    report "jq_.($file)" "$work/$file" jq . "$work/$file"
  fi
done

# A pending login to poll, and a worker project to run and list the capabilities of.
mkdir -p "$work/home/cache" "$work/proj"
printf '{"sessionId":"s1","issuedAt":%s}' "$(date +%s)" > "$work/home/cache/pending-login.json"
printf '{"version":"1","environment":"prod","workerId":"55555555-5555-4555-8555-555555555555"}' > "$work/proj/workers.json"
export VELLIX_BASE_URL="http://127.0.0.1:$port" VELLIX_KEYRING=0
report "vlx_login_poll(unused_numbers)" "$work/login_redeem.json" "$vlx" login poll
(cd "$work/proj" && report "vlx_workers_exec_--stream(unused)" "$work/exec_stream.ndjson" \
  "$vlx" workers exec search --data '{}' --stream)
report "vlx_files_get(printed_member)" "$work/file_upload.json" "$vlx" files get u1
report "vlx_files_get_--json(printed_member)" "$work/file_upload.json" "$vlx" files get u1 --json
report_terminal "vlx_files_get_tty(printed_member)" "$work/file_upload.json" "$vlx" files get u1
(cd "$work/proj" && report "vlx_workers_capabilities_list" "$work/capabilities.json" "$vlx" workers capabilities list)
(cd "$work/proj" && report_terminal "vlx_workers_capabilities_list_tty" "$work/capabilities.json" \
  "$vlx" workers capabilities list)
(cd "$work/proj" && report "vlx_workers_capabilities_list_--json" "$work/capabilities.json" \
  "$vlx" workers capabilities list --json)
for file in login_redeem.json exec_stream.ndjson file_upload.json capabilities.json; do
  report "python3_json.load($file)" "$work/$file" python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/$file"
  if command -v jq >/dev/null; then
    report "jq_.($file)" "$work/$file" jq . "$work/$file"
  fi
done
