#!/bin/sh
# Shell completion answers: the whole process (start-up, tree, engine, answer)
# for the COMPLETE protocol and the PowerShell payload, against a bare program
# started the same way. Compare the "User" + "System" times (process time).
# Usage: bench/completion.sh <build directory>
set -eu
build_dir=${1:?usage: bench/completion.sh <build directory>}
vlx="$build_dir/vlx"
[ -x "$vlx" ] || { echo "completion.sh: $vlx is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "completion.sh: hyperfine is not installed" >&2; exit 1; }
# {"version":1,"args":["vlx","workers",""]}
payload=eyJ2ZXJzaW9uIjoxLCJhcmdzIjpbInZseCIsIndvcmtlcnMiLCIiXX0=
exec hyperfine --warmup 20 --shell=none \
  --command-name 'env /bin/true' 'env /bin/true' \
  --command-name 'COMPLETE=bash vlx -- vlx wor' "env COMPLETE=bash $vlx -- vlx wor" \
  --command-name 'COMPLETE=zsh vlx -- vlx workers --' "env COMPLETE=zsh $vlx -- vlx workers --" \
  --command-name 'VLX_COMPLETE_PAYLOAD (vlx workers <TAB>)' "env VLX_COMPLETE_PAYLOAD=$payload $vlx"
