#!/bin/sh
# Completion from a warm cache against `vlx --version`, side by side in one
# hyperfine run: workflow keys of an app (app.json + the apps cache) and Kelt
# table IDs (the table cache). Reading a cache should add next to nothing to
# start-up. Runs in a temporary VELLIX_HOME with 200 cached keys and tables.
# Usage: bench/completion_cache.sh <build directory>
set -eu
build_dir=${1:?usage: bench/completion_cache.sh <build directory>}
vlx="$(cd "$build_dir" && pwd)/vlx"
[ -x "$vlx" ] || { echo "completion_cache.sh: $vlx is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "completion_cache.sh: hyperfine is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "completion_cache.sh: python3 is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
worker=0a1b2c3d-0000-4000-8000-000000000001
workspace=0f8fad5b-d9cb-469f-a165-70867728950e
python3 - "$work" "$worker" "$workspace" <<'PY'
import json, os, sys
work, worker, workspace = sys.argv[1:4]
home = os.path.join(work, "vellix")
for d in ("cache/apps", "cache/kelt"):
    os.makedirs(os.path.join(home, d), exist_ok=True)
with open(os.path.join(work, "app.json"), "w") as f:
    json.dump({"version": "1", "environment": "prod", "workerId": worker}, f)
with open(os.path.join(home, "config.json"), "w") as f:
    json.dump({"version": "1", "defaultWorkspaceIds": {}, "experiments": ["apps", "kelt"]}, f)
keys = sorted("workflow-%03d" % i for i in range(200))
with open(os.path.join(home, "cache/apps", "workflow-keys-prod-%s.json" % worker), "w") as f:
    f.write(json.dumps(keys, separators=(",", ":")))
tables = [{"id": "table-%03d" % i, "name": "t%d" % i, "title": "Table %d" % i, "physicalName": "t%d" % i,
           "status": "active", "updatedAt": "2026-01-01T00:00:00Z"} for i in range(200)]
with open(os.path.join(home, "cache/kelt", "tables-%s.json" % workspace), "w") as f:
    f.write(json.dumps(tables, separators=(",", ":")))
PY
cd "$work"
export VELLIX_HOME="$work/vellix" VELLIX_WORKSPACE_ID="$workspace"
# Both completions must answer from their caches before they are timed.
[ "$(COMPLETE=bash "$vlx" -- vlx apps workflows get workflow-19 | wc -l)" -eq 10 ]
[ "$(COMPLETE=bash "$vlx" -- vlx kelt tables get table-19 | wc -l)" -eq 10 ]
exec hyperfine --warmup 20 --shell=none \
  --command-name 'vlx --version' "env $vlx --version" \
  --command-name 'workflow keys (apps workflows get <TAB>)' "env COMPLETE=bash $vlx -- vlx apps workflows get workflow-1" \
  --command-name 'Kelt tables (kelt tables get <TAB>)' "env COMPLETE=bash $vlx -- vlx kelt tables get table-1"
