#!/usr/bin/env bash
# The simulator under wine and natively on one scenario: the outputs named
# must be the same bytes. A CTest test of the Windows builds (tests/windows/):
#   compare_simulator.sh NAME OUTPUTS WORK NATIVE_SIM WINE_RUN WINDOWS_SIM OPTION...
# OUTPUTS: file (the CSV of --output), plot (the CSV and the SVG of --plot)
# or stdout (the CSV on standard output). Both runs start in WORK, where the
# scenario's input files are, and leave their outputs there as
# NAME.native.* and NAME.wine.*. WINEPREFIX names the build's wine prefix.
set -uo pipefail
[ $# -ge 6 ] || { echo "usage: compare_simulator.sh NAME OUTPUTS WORK NATIVE_SIM WINE_RUN WINDOWS_SIM OPTION..." >&2; exit 2; }
name="$1" compared="$2" work="$3" native_sim="$4" wine_run="$5" windows_sim="$6"
shift 6
fail() { printf 'FAIL: simulator %s: %s\n' "$name" "$*"; exit 1; }

[ -f "$windows_sim" ] || fail "no $windows_sim"
[ -x "$native_sim" ] || fail "no native $native_sim (cmake --build --preset plain makes it)"
case "$compared" in
  file) outputs=(csv) ;;
  plot) outputs=(csv svg) ;;
  stdout) outputs=(stdout) ;;
  *) echo "compare_simulator.sh: OUTPUTS is file, plot or stdout, not '$compared'" >&2; exit 2 ;;
esac
native_args=() windows_args=()
for output in "${outputs[@]}"; do
  case "$output" in
    csv) native_args+=(--output "$name.native.csv"); windows_args+=(--output "$name.wine.csv") ;;
    svg) native_args+=(--plot "$name.native.svg"); windows_args+=(--plot "$name.wine.svg") ;;
  esac
done

cd "$work" || fail "no folder $work"
rm -f "$name".native.* "$name".wine.*
"$native_sim" "$@" "${native_args[@]}" >"$name.native.stdout" 2>"$name.native.err" ||
  fail "native run failed: $(cat "$name.native.err")"
"$wine_run" "$windows_sim" "$@" "${windows_args[@]}" >"$name.wine.stdout" 2>"$name.wine.err" ||
  fail "run under wine failed: $(cat "$name.wine.err")"
for output in "${outputs[@]}"; do
  cmp -s "$name.native.$output" "$name.wine.$output" ||
    fail "$output differs under wine: cmp $work/$name.native.$output $work/$name.wine.$output"
done
printf 'ok:   simulator %s: identical %s (%s lines)\n' "$name" "${outputs[*]}" "$(wc -l <"$name.native.${outputs[0]}")"
