#!/bin/sh
# Start-up cost: `vlx --version` against a bare program (/bin/true).
# Usage: bench/startup.sh <build directory>
set -eu
build_dir=${1:?usage: bench/startup.sh <build directory>}
vlx="$build_dir/vlx"
[ -x "$vlx" ] || { echo "startup.sh: $vlx is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "startup.sh: hyperfine is not installed" >&2; exit 1; }
exec hyperfine --warmup 20 --shell=none \
  --command-name '/bin/true' '/bin/true' \
  --command-name 'vlx --version' "$vlx --version"
