#!/bin/sh
# Reading large answers: memory and CPU of `vlx` against peers, and against an older build.
#
# Every answer comes from a loopback server (answer_rows_server.py) and is written by
# answer_rows_answers.py, which describes each shape. A run is measured with /usr/bin/time:
# peak RSS, and CPU seconds (user + sys). "human" runs with its standard output on a terminal
# (`script`), where the command prints for people; "--json" on a pipe.
#
# 1. Memory, 200 MiB answers, the build alone. Each row is one command reading one answer:
#      vellix-as-code apply   the task's status: a result mapping many resources (all kept, written
#                             to the state file and, with --json, printed); and a result with few
#                             resources and the bulk in a member it does not read
#      datasources query      the data source (GET /v1/data_sources/<id>) with many properties
#      kelt sql               many rows of eight cells
#      kelt tables plan       a plan of many column changes
#    Each prints "x size": (peak RSS - the same command's peak on a tiny answer of the same form)
#    / answer size, and the CPU seconds; beside it, `python3 -c json.load` and `jq length` reading
#    the very same bytes from a file, measured alike (their peak on the tiny file subtracted).
# 2. CPU against the reference build (only with a second build directory), 64 MiB answers: the
#    rows above and `apps workflows runs list` (long escaped strings in the runs' input
#    requests), `apps workflows list` (long escaped strings in the manual input schemas),
#    `kelt rows query` (100 rows of long escaped cells), `workers sync status` (many sync tasks)
#    and `datasources query` pages (100 pages of many properties). Prints the CPU seconds and the
#    peak RSS of both builds and the ratios current / reference. A run that fails on the
#    reference build (a command it lacks, an answer it reads otherwise) is shown as failed there.
#
# Exits non-zero when a run of the build under test fails. One 200 MiB measurement at a time.
# Every command gets at most VLX_BENCH_MEMORY_LIMIT_KIB of address space (default 8 GiB), so
# that a run far past its bound ends rather than taking the machine's memory.
# VLX_BENCH_MEMORY_MIB and VLX_BENCH_CPU_MIB change the answer sizes of parts 1 and 2.
# Usage: bench/answer_rows.sh <build directory> [reference build directory]
set -eu
export LC_ALL=C
bench=answer_rows.sh
. "$(dirname "$0")/lib/builds.sh"
for tool in python3 jq script; do
  command -v $tool >/dev/null || { echo "answer_rows.sh: $tool is not installed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "answer_rows.sh: /usr/bin/time is not installed" >&2; exit 1; }
limit_kib=${VLX_BENCH_MEMORY_LIMIT_KIB:-8388608}
memory_mib=${VLX_BENCH_MEMORY_MIB:-200}
cpu_mib=${VLX_BENCH_CPU_MIB:-64}

here="$(cd "$(dirname "$0")" && pwd)"
answers_program="$here/answer_rows_answers.py"
server_program="$here/answer_rows_server.py"
. "$here/lib/loopback_server.sh"

workspace=0f8fad5b-d9cb-469f-a165-70867728950e
source_id=6d8e4f2b-3c5e-4f70-9bac-1d2e3f4a5b6c
worker=55555555-5555-4555-8555-555555555555
base="http://127.0.0.1:$port"
mkdir -p "$work/home" "$work/proj" "$work/vac"
export VELLIX_HOME="$work/home" VELLIX_API_BASE_URL="$base" VELLIX_BASE_URL="$base" VELLIX_API_TOKEN=bench-token \
  VELLIX_API_VERSION=2025-09-03 VELLIX_CLI_EXPERIMENTS=apps,kelt VELLIX_WORKSPACE_ID=$workspace VELLIX_KEYRING=0 \
  NO_COLOR=1

# The project files: a worker and app project, an intents file and a table declaration.
printf '{"version":"1","environment":"prod","workerId":"%s"}' $worker > "$work/proj/workers.json"
printf '{"version":"1","environment":"prod","workspaceId":"%s","workerId":"%s"}' $workspace $worker \
  > "$work/proj/app.json"
printf '{"intents":[{"type":"space","resourceId":"S"},{"type":"page","resourceId":"pg","parent":{"type":"resourceId","resourceId":"S"}}]}' \
  > "$work/proj/intents.json"
printf '{"table":{"name":"orders","title":"Orders","schema":{"columns":[{"name":"order_id","title":"Order","type":"text"}],"uniqueConstraints":[]}}}' \
  > "$work/proj/decl.json"
# The small answers around the bulk.
printf '{"id":"task-1","object":"async_task"}' > "$work/submitted.json"
printf '{"object":"data_source","id":"%s","title":[{"type":"text","text":{"content":"Tasks"},"plain_text":"Tasks"}],"properties":{"Name":{"id":"title","name":"Name","type":"title","title":{}}}}' \
  $source_id > "$work/data_source.json"
printf '{"object":"list","results":[{"object":"page","id":"00000000-0000-4000-8000-000000000001","properties":{"Name":{"id":"title","type":"title","title":[{"type":"text","text":{"content":"One"},"plain_text":"One"}]}}}],"has_more":false,"next_cursor":null}' \
  > "$work/pages.json"

# Each row is named after the shape of its answer (answer_rows_answers.py); here the routes it
# answers, its label and its command line (after `vlx`).
row_routes() {  # $1 row, $2 answer file: the server's routes
  case $1 in
    vac_*) printf 'POST /v1/infra_as_code submitted.json\nGET /v1/async_tasks/task-1 %s\n' "$2" ;;
    ds_properties) printf 'GET /v1/data_sources/%s %s\nPOST /v1/data_sources/%s/query pages.json\n' \
                     $source_id "$2" $source_id ;;
    ds_pages) printf 'GET /v1/data_sources/%s data_source.json\nPOST /v1/data_sources/%s/query %s\n' \
                $source_id $source_id "$2" ;;
    sql_rows) echo "POST /v1/tools/kelt_sql_query $2" ;;
    plan_changes) echo "POST /v1/tools/kelt_plan_table $2" ;;
    runs_escaped) echo "POST /api/v3/workersListWorkflowRuns $2" ;;
    flows_escaped) echo "POST /api/v3/workersListCapabilities $2" ;;
    rows_cells) echo "POST /v1/tools/kelt_query_rows $2" ;;
    sync_tasks) echo "POST /api/v3/workersGetSyncStatus $2" ;;
  esac
}
row_label() {
  case $1 in
    vac_pointers) echo "vellix-as-code apply (many resources)" ;;
    vac_unused) echo "vellix-as-code apply (unread member)" ;;
    ds_properties) echo "datasources query (wide data source)" ;;
    ds_pages) echo "datasources query (wide pages)" ;;
    sql_rows) echo "kelt sql (rows of 8 cells)" ;;
    plan_changes) echo "kelt tables plan (column changes)" ;;
    runs_escaped) echo "apps workflows runs list (escapes)" ;;
    flows_escaped) echo "apps workflows list (escapes)" ;;
    rows_cells) echo "kelt rows query (escaped cells)" ;;
    sync_tasks) echo "workers sync status (sync tasks)" ;;
  esac
}
# Sets the positional parameters of the command of a row in a mode (human or --json).
row_command() {  # $1 row, $2 mode
  case $1 in
    vac_*) set -- vellix-as-code apply intents.json --state "$work/vac/state.json" ;;
    ds_properties) set -- datasources query $source_id ;;
    ds_pages) set -- datasources query $source_id --limit 100 ;;
    sql_rows) set -- kelt sql "select 1" ;;
    plan_changes) set -- kelt tables plan --file decl.json ;;
    runs_escaped) set -- apps workflows runs list ;;
    flows_escaped) set -- apps workflows list ;;
    rows_cells) set -- kelt rows query t1 ;;
    sync_tasks) set -- workers sync status --no-watch ;;
  esac
  [ "$2" = --json ] && set -- "$@" --json
  quoted=
  for arg in "$@"; do quoted="$quoted '$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")'"; done
  echo "$quoted"
}

# Writes the answer of a row, $3 bytes long, to $2.
write_answer() {
  python3 "$answers_program" "$1" "$3" "$2" $workspace $source_id
}

# Runs one command (a quoted word list) under /usr/bin/time in the project directory, standard
# output on a terminal for "human" and on /dev/null otherwise, and sets
# $peak (KiB), $cpu (user + sys seconds) and $status; the error output is in $work/err.
measure() {  # $1 mode, $2 the quoted command
  rm -rf "$work/vac"/* "$work/time" "$work/unknown"
  # shellcheck disable=SC2016
  printf 'cd "%s" && ulimit -v %s && exec /usr/bin/time -o "%s/time" -f "%%M %%U %%S %%x" %s 2>"%s/err"\n' \
    "$work/proj" "$limit_kib" "$work" "$2" "$work" > "$work/run.sh"
  if [ "$1" = human ]; then
    script -qec "sh '$work/run.sh'" /dev/null </dev/null >/dev/null 2>&1 || true
  else
    sh "$work/run.sh" </dev/null >/dev/null || true
  fi
  if [ -s "$work/time" ]; then
    set -- $(tail -n 1 "$work/time")
    peak=$1 cpu=$(echo "$2 $3" | awk '{ printf "%.2f", $1 + $2 }') status=$4
  else
    peak=0 cpu=0 status=255
  fi
}

# The reason a run failed, on one line.
failure() {
  reason=$(grep -v '^Command exited' "$work/err" 2>/dev/null | head -n 2 | tr '\n\t' '  ' | cut -c 1-110)
  [ -s "$work/unknown" ] && reason="$reason [unanswered: $(sort -u "$work/unknown" | tr '\n' ' ')]"
  echo "exit $status: $reason"
}

# (peak - tiny peak) / size, as "x size".
per_size() {  # $1 peak KiB, $2 tiny peak KiB, $3 bytes
  echo "$1 $2 $3" | awk '{ printf "%6.2f", ($1 - $2) * 1024 / $3 }'
}

status_all=0

# Peer figures of a file, as a column: "x size" and CPU seconds of python3 json.load and jq.
peer_columns() {  # $1 answer file, $2 tiny answer file
  columns=
  for peer in python3 jq; do
    if [ $peer = python3 ]; then
      command="python3 -c 'import json,sys; json.load(open(sys.argv[1]))'"
    else
      command="jq length"
    fi
    measure pipe "$command '$2'"
    tiny=$peak
    measure pipe "$command '$1'"
    if [ "$status" -eq 0 ]; then
      columns="$columns $(per_size $peak $tiny "$(wc -c < "$1")") x $(printf '%6.2f' $cpu) s  "
    else
      columns="$columns     failed (exit $status)  "
    fi
  done
  echo "$columns"
}

echo "== 1. Peak RSS over the tiny answer's, / answer size, and CPU seconds: $memory_mib MiB answers"
printf '%-40s %-7s %6s  %-19s  %-19s  %-19s\n' row mode MiB "vlx" "python3 json.load" "jq length"
for row in vac_pointers vac_unused ds_properties sql_rows plan_changes; do
  write_answer $row "$work/answer.json" $((memory_mib * 1024 * 1024))
  write_answer $row "$work/tiny.json" 0
  size=$(wc -c < "$work/answer.json")
  peers=$(peer_columns "$work/answer.json" "$work/tiny.json")
  for mode in human --json; do
    command=$(row_command $row $mode)
    row_routes $row tiny.json > "$work/routes"
    measure $mode "'$vlx' $command"
    tiny=$peak
    if [ "$status" -ne 0 ]; then
      printf '%-40s %-7s tiny answer FAILED: %s\n' "$(row_label $row)" $mode "$(failure)"
      status_all=1
      continue
    fi
    row_routes $row answer.json > "$work/routes"
    measure $mode "'$vlx' $command"
    if [ "$status" -ne 0 ]; then
      printf '%-40s %-7s FAILED: %s\n' "$(row_label $row)" $mode "$(failure)"
      status_all=1
      continue
    fi
    printf '%-40s %-7s %6.1f  %s x %6.2f s   %s\n' "$(row_label $row)" $mode "$(echo "$size" | awk '{ print $1 / 1048576 }')" \
      "$(per_size $peak $tiny $size)" $cpu "$peers"
  done
  rm -f "$work/answer.json" "$work/tiny.json"
done

if [ -n "$reference" ]; then
  echo
  echo "== 2. CPU seconds (user + sys) and peak RSS, this build against $reference: $cpu_mib MiB answers"
  printf '%-40s %-7s %-22s %-22s %s\n' row mode "this build: CPU, peak" "reference: CPU, peak" "ratio CPU, peak"
  for row in vac_pointers vac_unused ds_properties sql_rows plan_changes runs_escaped flows_escaped rows_cells \
             sync_tasks ds_pages; do
    write_answer $row "$work/answer.json" $((cpu_mib * 1024 * 1024))
    row_routes $row answer.json > "$work/routes"
    for mode in human --json; do
      command=$(row_command $row $mode)
      measure $mode "'$vlx' $command"
      if [ "$status" -ne 0 ]; then
        printf '%-40s %-7s FAILED: %s\n' "$(row_label $row)" $mode "$(failure)"
        status_all=1
        continue
      fi
      current_cpu=$cpu current_peak=$peak
      measure $mode "'$reference' $command"
      if [ "$status" -ne 0 ]; then
        printf '%-40s %-7s %6.2f s %7d MiB   reference failed: %s\n' "$(row_label $row)" $mode \
          $current_cpu $((current_peak / 1024)) "$(failure)"
        continue
      fi
      printf '%-40s %-7s %6.2f s %7d MiB    %6.2f s %7d MiB    %5.2f  %5.2f\n' "$(row_label $row)" $mode \
        $current_cpu $((current_peak / 1024)) $cpu $((peak / 1024)) \
        "$(echo "$current_cpu $cpu" | awk '{ print ($2 > 0 ? $1 / $2 : 0) }')" \
        "$(echo "$current_peak $peak" | awk '{ print $1 / $2 }')"
    done
    rm -f "$work/answer.json"
  done
fi
exit $status_all
