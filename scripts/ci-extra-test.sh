#!/usr/bin/env bash
# What ./dev test runs after the native suites: every fuzz target for a
# short bounded time (build-fuzz/, clang with ASan and UBSan), valgrind over
# end-to-end simulator runs of the plain build, and the load run of ten
# thousand block instances from the plain and the sanitizer build, side by
# side with the fuzzers. What cannot run here (no clang, no valgrind, no plain build) is
# skipped loudly; a finding or a failed run fails the script.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE="${KORVALIN_NATIVE_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD="${KORVALIN_ASAN_BUILD_DIR:-$ROOT/build-asan}"
FUZZ_SECONDS="${KORVALIN_CI_FUZZ_SECONDS:-45}"

failures=()
fail() { printf 'FAIL: %s\n' "$*" >&2; failures+=("$1"); }
pass() { printf 'ok:   %s\n' "$*" >&2; }

skip_loudly() {
  {
    printf '\n'
    printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n'
    printf '!!! SKIPPED: %s\n' "$@"
    printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n'
    printf '\n'
  } >&2
}

all_start=$SECONDS
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# ---- The load runs, in the background -----------------------------------------
# The plain build's, and the sanitizer build's when there is one: the same
# run under ASan, UBSan and LeakSanitizer over the engine's whole lifecycle.
load_start=$SECONDS
load_names=()
start_load() {
  local name="$1" binary="$2"
  ( ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$binary" >"$scratch/load-$name.log" 2>&1
    echo $? >"$scratch/load-$name.status" ) &
  load_names+=("$name")
}
if [ -x "$NATIVE/many_blocks_load" ]; then
  start_load plain "$NATIVE/many_blocks_load"
else
  skip_loudly "the load run of ten thousand instances: no $NATIVE/many_blocks_load (build the plain build first: ./dev build)"
fi
if [ -x "$ASAN_BUILD/many_blocks_load" ]; then
  start_load sanitizer "$ASAN_BUILD/many_blocks_load"
else
  skip_loudly "the load run under the sanitizers: no $ASAN_BUILD/many_blocks_load (./dev build asan)"
fi

# ---- Fuzzing --------------------------------------------------------------------
fuzz_start=$SECONDS
"$ROOT/scripts/fuzz.sh" all "$FUZZ_SECONDS"
case $? in
  0) pass "fuzz targets, $FUZZ_SECONDS s each ($((SECONDS - fuzz_start)) s with the build)" ;;
  2) skip_loudly "the fuzz targets: no clang with libFuzzer (Debian packages clang-14 libclang-rt-14-dev; ./dev deps)" ;;
  *) fail "fuzz targets" "see the report above" ;;
esac

# ---- Valgrind over end-to-end simulator runs -------------------------------------
if ! command -v valgrind >/dev/null; then
  skip_loudly "valgrind over the simulator: no valgrind (Debian package valgrind; ./dev deps)"
elif [ ! -x "$NATIVE/korvalin-sim" ]; then
  skip_loudly "valgrind over the simulator: no $NATIVE/korvalin-sim (build the plain build first: ./dev build)"
else
  valgrind_start=$SECONDS
  printf 'r0,fb0,r1,fb1\n1,0,0.5,0.25\n1,0.5,-0.5,0\n-2,1,0.125,-0.125\n' >"$scratch/signals.csv"
  # A closed loop through direct calls, and an open loop from CSV through flag calls.
  runs=(
    "closed loop|--steps 60 --width 3 --kp 0.5 --ki 0.1 --ksat 0.05 --kd 0.05 --plant second-order:gain=1,wn=0.5,zeta=0.7 --step 0:1@5 --state --output $scratch/closed.csv --plot $scratch/closed.svg"
    "open loop|--input $scratch/signals.csv --dispatch flags --data-type-override true-doubles --fraction-length 20 --state --output $scratch/open.csv"
  )
  for run in "${runs[@]}"; do
    name="${run%%|*}"
    # shellcheck disable=SC2086
    if valgrind --error-exitcode=1 --leak-check=full --quiet "$NATIVE/korvalin-sim" ${run#*|} \
         >"$scratch/valgrind.log" 2>&1; then
      pass "valgrind, simulator $name"
    else
      cat "$scratch/valgrind.log" >&2
      fail "valgrind, simulator $name" "see the log above"
    fi
  done
  pass "valgrind runs took $((SECONDS - valgrind_start)) s"
fi

# ---- The load runs' outcomes --------------------------------------------------------
wait
for name in "${load_names[@]}"; do
  if [ "$(cat "$scratch/load-$name.status" 2>/dev/null)" = 0 ]; then
    pass "load run ($name build), ten thousand instances for a thousand steps, exact and in flat memory"
  else
    cat "$scratch/load-$name.log" >&2
    fail "load run ($name build)" "see the log above"
  fi
done
[ "${#load_names[@]}" -gt 0 ] && pass "load runs done $((SECONDS - load_start)) s after they began, beside the fuzzers"

printf '\nci-extra took %d s\n' "$((SECONDS - all_start))" >&2
if [ "${#failures[@]}" -gt 0 ]; then
  printf 'FAILED: %s\n' "${failures[*]}" >&2
  exit 1
fi
