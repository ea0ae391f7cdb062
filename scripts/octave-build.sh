#!/usr/bin/env bash
# Builds the module for GNU Octave into build/octave/korvalin.mex and the host
# functions korvalin_run.mex and korvalin_block.mex beside it (./dev octave);
# with the argument "test", runs the Octave suites on them as well; with
# "bench", times the host functions in Octave.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/presets.sh"
cd "$ROOT"
MODULE="$ROOT/build/octave/korvalin.mex"

case "${1:-build}" in
  build | test | bench) ;;
  *) echo "usage: ./dev octave [test | bench]" >&2; exit 2 ;;
esac

for tool in mkoctfile octave-cli; do
  if ! command -v "$tool" >/dev/null; then
    echo "GNU Octave not found: no $tool. Install octave and liboctave-dev (./dev deps, as root)." >&2
    exit 2
  fi
done

configure_preset "$ROOT" plain "$ROOT/build"
cmake --build --preset plain --target korvalin_octave_all
echo "built $MODULE, korvalin_run.mex and korvalin_block.mex"

if [ "${1:-build}" = test ]; then
  ctest --preset plain -L '^octave$'
elif [ "${1:-build}" = bench ]; then
  octave-cli --no-gui --no-window-system --norc --no-history --silent \
    "$ROOT/octave/korvalin_host_bench.m" "$ROOT/build/octave"
else
  echo "call it: octave-cli --path $ROOT/build/octave --eval 'help korvalin_run'"
fi
