#!/usr/bin/env bash
# Builds the module for GNU Octave into build/octave/korvalin.mex and the host
# functions korvalin_run.mex and korvalin_block.mex beside it (./dev octave);
# with the argument "test", runs the Octave suites on them as well; with
# "bench", times the host functions in Octave.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${KORVALIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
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

cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "$JOBS" --target korvalin_octave_all
echo "built $MODULE, korvalin_run.mex and korvalin_block.mex"

if [ "${1:-build}" = test ]; then
  ctest --test-dir "$ROOT/build" --output-on-failure -R '^octave\.'
elif [ "${1:-build}" = bench ]; then
  octave-cli --no-gui --no-window-system --norc --no-history --silent \
    "$ROOT/octave/korvalin_host_bench.m" "$ROOT/build/octave"
else
  echo "call it: octave-cli --path $ROOT/build/octave --eval 'help korvalin_run'"
fi
