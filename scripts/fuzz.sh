#!/usr/bin/env bash
# ./dev fuzz TARGET [SECONDS]: builds the libFuzzer targets with clang (ASan,
# UBSan, no recovery) into build-fuzz/ and runs one target, or every target
# side by side with 'all', for SECONDS each (default 60). Each target first
# replays its findings kept in fuzz/regressions/<target>/, then fuzzes from
# a working corpus in build-fuzz/work/<target>/corpus/, which starts as a
# copy of fuzz/corpus/<target>/ and keeps growing there; the committed seeds
# are never changed.
#
#
# ./dev fuzz TARGET --runs N [--cores C] [--seconds S]: a campaign by hand.
# The target runs N executions in all, shared among C fuzzing processes
# (default 6) on one corpus, stopping early after S seconds when given; with
# 'all', the targets run one after another. Each reports its executions, its
# coverage over the whole corpus at the end, and findings.
#
# Exit status: 0 when every target ran clean, 1 on a finding or a build
# failure, 2 on a usage error or a missing compiler.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The fuzz preset's folder (fuzz/CMakePresets.json), or KORVALIN_FUZZ_BUILD_DIR.
BUILD="${KORVALIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
source "$ROOT/scripts/presets.sh"
TARGETS=(entry_point data_types propagation_run sim_input text_parsers command_lines golden_header reference_file journal host_arguments)

usage() {
  echo "usage: ./dev fuzz TARGET [SECONDS]   (TARGET: ${TARGETS[*]} or all; SECONDS default 60)" >&2
  echo "       ./dev fuzz TARGET --runs N [--cores C] [--seconds S]   (a campaign of N executions on C cores, default 6)" >&2
  exit 2
}

log() { printf '\n==> %s\n' "$*" >&2; }

find_clang() {
  local candidate
  for candidate in "${KORVALIN_FUZZ_CXX:-}" clang++-14 clang++; do
    [ -n "$candidate" ] && command -v "$candidate" >/dev/null && { echo "$candidate"; return 0; }
  done
  return 1
}

# libFuzzer ships in clang's runtime package; a compiler without it cannot link a target.
has_libfuzzer() {
  local probe
  probe="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' > "$probe/probe.cpp"
  "$1" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}

build() {
  local cxx
  if ! cxx="$(find_clang)"; then
    echo "no clang++ found: the fuzz targets need clang and its runtime (Debian: clang-14 libclang-rt-14-dev; ./dev deps)" >&2
    return 2
  fi
  if ! has_libfuzzer "$cxx"; then
    echo "$cxx cannot link -fsanitize=fuzzer: install clang's runtime (Debian: libclang-rt-14-dev)" >&2
    return 2
  fi
  log "building the fuzz targets with $cxx into $BUILD"
  configure_preset "$ROOT/fuzz" fuzz "$BUILD" -B "$BUILD" -DCMAKE_CXX_COMPILER="$cxx" || return 1
  cmake --build "$BUILD" --target fuzz_all >"$BUILD/build.log" 2>&1 || {
    tail -n 40 "$BUILD/build.log" >&2
    echo "fuzz build failed; the whole log is $BUILD/build.log" >&2
    return 1
  }
}

# Options each target needs: the simulator prints its help and results on
# standard output, which the runs close.
target_options() {
  case "$1" in
    sim_input | text_parsers | command_lines | golden_header) echo "-close_fd_mask=1" ;;
    *) echo "" ;;
  esac
}

# run_target NAME SECONDS [RUNS CORES]: replays the regressions, then fuzzes
# for SECONDS, or for RUNS executions in all on CORES processes (then SECONDS,
# when not 0, bounds the campaign). Writes its
# report to build-fuzz/work/NAME/report.txt and returns nonzero on a finding.
run_target() {
  local name="$1" seconds="$2" total_runs="${3:-}" cores="${4:-1}"
  local binary="$BUILD/fuzz_$name" work="$BUILD/work/$name"
  local report="$work/report.txt"
  mkdir -p "$work/corpus" "$work/artifacts"
  : >"$report"
  if [ ! -x "$binary" ]; then
    echo "$name: SKIPPED, no $binary (the target's sources are missing from the tree)" >>"$report"
    return 0
  fi
  local options
  options="$(target_options "$name")"

  local regressions=("$ROOT/fuzz/regressions/$name"/*)
  if [ -e "${regressions[0]}" ]; then
    local input
    for input in "${regressions[@]}"; do
      case "$input" in *.txt) continue ;; esac
      # shellcheck disable=SC2086
      if ! "$binary" $options -runs=1 "$input" >"$work/regression.log" 2>&1; then
        {
          echo "$name: FINDING STILL OPEN, regression input $(basename "$input") fails"
          echo "  replay: KORVALIN_FUZZ_VERBOSE=1 $binary $options $input"
          echo "  what the target did, and the report:"
          # The target's story up to the fault, then the sanitizer's summary lines.
          KORVALIN_FUZZ_VERBOSE=1 "$binary" $options "$input" 2>&1 |
            grep -vE '^(INFO:|Running|Executed|\*\*\*|MS:|artifact_prefix|Base64|[[:space:]]+#[0-9]|  0x|Shadow|  [A-Z][a-z ]+:)' |
            grep -v "$binary" | grep -v '^$' | head -n 40 | sed 's/^/    /'
        } >>"$report"
        return 1
      fi
    done
  fi

  cp -n "$ROOT/fuzz/corpus/$name"/* "$work/corpus/" 2>/dev/null
  rm -f "$work/artifacts"/*
  if [ -n "$total_runs" ]; then
    run_campaign "$name" "$binary" "$work" "$total_runs" "$cores" "$seconds" "$options"
    return
  fi
  local status=0
  # shellcheck disable=SC2086
  "$binary" $options -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/fuzz.log" 2>&1 || status=$?

  local done_line runs
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/fuzz.log" | tail -n 1)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -n 1)"
  if [ "$status" -eq 0 ]; then
    echo "$name: clean, ${runs:-?} executions in ${seconds} s; ${done_line#*DONE   }" >>"$report"
    return 0
  fi
  {
    echo "$name: FINDING (libFuzzer exit $status); the whole log is $work/fuzz.log"
    local artifact
    for artifact in "$work/artifacts"/*; do
      [ -e "$artifact" ] || continue
      echo "  input: $artifact"
      echo "  replay: KORVALIN_FUZZ_VERBOSE=1 $binary $options $artifact"
    done
    grep -E 'ERROR: |INVARIANT BROKEN|runtime error|SUMMARY' "$work/fuzz.log" | head -n 8
  } >>"$report"
  return 1
}

# run_campaign NAME BINARY WORK RUNS CORES SECONDS OPTIONS: libFuzzer's jobs,
# one per core, each its share of the executions (and at most SECONDS, when
# not 0), all on the one corpus (each picks up what the others add). The
# coverage is that of the whole corpus when the campaign ends, read by one
# more pass over it.
run_campaign() {
  local name="$1" binary="$2" work="$3" total_runs="$4" cores="$5" seconds="$6" options="$7"
  local report="$work/report.txt" per_job=$(( (total_runs + cores - 1) / cores ))
  local campaign="$work/campaign"
  rm -rf "$campaign"
  mkdir -p "$campaign"
  local status=0 start=$SECONDS
  # shellcheck disable=SC2086
  ( cd "$campaign" && "$binary" $options -runs="$per_job" -max_total_time="$seconds" -jobs="$cores" \
      -workers="$cores" -timeout=20 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
      >"$campaign/jobs.log" 2>&1 ) || status=$?
  local elapsed=$((SECONDS - start)) runs
  runs="$(cat "$campaign"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
          awk '{ total += $1 } END { print total + 0 }')"
  # shellcheck disable=SC2086
  "$binary" $options -runs=0 "$work/corpus" >"$campaign/coverage.log" 2>&1
  local coverage
  coverage="$(grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$campaign/coverage.log" | tail -n 1 |
              sed -E 's/^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+//; s/[[:space:]]+exec.*//')"
  if [ "$status" -eq 0 ]; then
    echo "$name: clean, $runs executions on $cores cores in $elapsed s; corpus coverage: $coverage" >>"$report"
    return 0
  fi
  {
    echo "$name: FINDING after $runs executions on $cores cores in $elapsed s; the logs are $campaign/fuzz-*.log"
    local artifact
    for artifact in "$work/artifacts"/*; do
      [ -e "$artifact" ] || continue
      echo "  input: $artifact"
      echo "  replay: KORVALIN_FUZZ_VERBOSE=1 $binary $options $artifact"
    done
    cat "$campaign"/fuzz-*.log | grep -E 'ERROR: |INVARIANT BROKEN|runtime error|SUMMARY' | sort -u | head -n 8
  } >>"$report"
  return 1
}

main() {
  [ $# -ge 1 ] || usage
  local target="$1" seconds=60 runs="" cores=6
  shift
  if [ "${1:-}" = --runs ]; then
    seconds=0
    while [ $# -gt 0 ]; do
      [ $# -ge 2 ] || usage
      case "$1" in
        --runs) runs="$2" ;;
        --cores) cores="$2" ;;
        --seconds) seconds="$2" ;;
        *) usage ;;
      esac
      shift 2
    done
    [[ "$runs" =~ ^[0-9]+$ ]] && [ "$runs" -gt 0 ] || usage
    [[ "$cores" =~ ^[0-9]+$ ]] && [ "$cores" -gt 0 ] || usage
    [[ "$seconds" =~ ^[0-9]+$ ]] || usage
  else
    [ $# -le 1 ] || usage
    seconds="${1:-60}"
    [[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
  fi
  local chosen=()
  if [ "$target" = all ]; then
    chosen=("${TARGETS[@]}")
  else
    local known
    for known in "${TARGETS[@]}"; do [ "$known" = "$target" ] && chosen=("$target"); done
    [ "${#chosen[@]}" -eq 1 ] || usage
  fi

  build
  local built=$?
  [ "$built" -eq 0 ] || exit "$built"

  local name
  if [ -n "$runs" ]; then
    # One after another, each on every core it was given.
    local failed=0
    for name in "${chosen[@]}"; do
      log "campaign: $name, $runs executions on $cores cores"
      run_target "$name" "$seconds" "$runs" "$cores" || failed=1
      cat "$BUILD/work/$name/report.txt" >&2
    done
    exit "$failed"
  fi

  # Side by side: each target is one process, its own corpus and log.
  log "fuzzing ${chosen[*]} for $seconds s each"
  local pids=()
  for name in "${chosen[@]}"; do
    run_target "$name" "$seconds" &
    pids+=($!)
  done
  local failed=0 i
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
  done
  for name in "${chosen[@]}"; do
    cat "$BUILD/work/$name/report.txt" >&2
  done
  exit "$failed"
}

main "$@"
