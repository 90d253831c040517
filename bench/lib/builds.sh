# Sourced by the benchmarks run as `bench/<name> <build directory> [reference build directory]`,
# with $bench naming the script: sets $vlx to the build's program and $reference to the reference
# build's (empty without one), each an absolute path checked to be built.
usage="usage: bench/$bench <build directory> [reference build directory]"
build_dir=${1:?$usage}
vlx="$(cd "$build_dir" && pwd)/vlx"
[ -x "$vlx" ] || { echo "$bench: $vlx is not built" >&2; exit 1; }
reference=
if [ $# -ge 2 ]; then
  reference="$(cd "$2" && pwd)/vlx"
  [ -x "$reference" ] || { echo "$bench: $reference is not built" >&2; exit 1; }
fi
