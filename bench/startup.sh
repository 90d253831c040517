#!/bin/sh
# Start-up cost: `vlx --version` and `vlx workers --help` against a bare program (/bin/true),
# side by side in one hyperfine run (goals: at most 2x and 2.5x).
# Usage: bench/startup.sh <build directory>
set -eu
build_dir=${1:?usage: bench/startup.sh <build directory>}
vlx="$build_dir/vlx"
[ -x "$vlx" ] || { echo "startup.sh: $vlx is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "startup.sh: hyperfine is not installed" >&2; exit 1; }
exec hyperfine --warmup 20 --runs 500 --shell=none \
  --command-name '/bin/true' '/bin/true' \
  --command-name 'vlx --version' "$vlx --version" \
  --command-name 'vlx workers --help' "$vlx workers --help"
