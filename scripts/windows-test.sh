#!/usr/bin/env bash
# The Windows suites of one build, win32 or win64: builds build-win32/ or
# build-win64/, runs its unit and end-to-end tests under wine, checks the
# module file's format, exports, imports and start-up, and compares the
# simulator's output under wine with the native simulator's, byte for byte.
# Without the cross compiler or wine it says loudly what it skips and
# succeeds.
#   windows-test.sh win32|win64
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/windows-targets.sh"
windows_target "${1:-}" || { echo "usage: windows-test.sh win32|win64" >&2; exit 2; }
BUILD="${KORVALIN_WINDOWS_BUILD_DIR:-$ROOT/build-$WINDOWS_TARGET}"
NATIVE="${KORVALIN_NATIVE_BUILD_DIR:-$ROOT/build}"
JOBS="${KORVALIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
WINE_RUN="$ROOT/win32/wine-run.sh"

# The same prefix as the build's tests use (cmake/Windows.cmake).
export WINEPREFIX="$BUILD/wine-prefix"
export WINEDEBUG=-all

failures=()
fail() { printf 'FAIL: %s: %s\n' "$1" "$2" >&2; failures+=("$1"); }
pass() { printf 'ok:   %s\n' "$*" >&2; }

skipped=0
skip_loudly() {
  skipped=1
  {
    printf '\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n'
    printf '!!! SKIPPED: %s\n' "$1"
    shift
    printf '!!!          %s\n' "$@"
    printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n'
  } >&2
}

finish() {
  printf '==> Windows suites (%s): %d s in all\n' "$WINDOWS_TARGET" "$((SECONDS - start_seconds))" >&2
  if [ "${#failures[@]}" -gt 0 ]; then
    printf 'Windows suites (%s) FAILED: %s\n' "$WINDOWS_TARGET" "${failures[*]}" >&2
    exit 1
  fi
  if [ "$skipped" -eq 1 ]; then
    echo "Windows suites ($WINDOWS_TARGET) passed, but only in part: see SKIPPED above" >&2
  else
    echo "Windows suites ($WINDOWS_TARGET) passed" >&2
  fi
  exit 0
}

package_missing() {
  command -v dpkg-query >/dev/null &&
    ! dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

start_seconds=$SECONDS
if ! command -v "$MINGW-g++-posix" >/dev/null || ! command -v "$MINGW-objdump" >/dev/null; then
  skip_loudly "the whole Windows build and its suites: no $MINGW-g++-posix / $MINGW-objdump" \
              "(Debian package $MINGW_PACKAGE; ./dev deps installs it as root)"
  exit 0
fi

printf '==> cross build (%s)\n' "$BUILD" >&2
if ! "$ROOT/scripts/windows-build.sh" "$WINDOWS_TARGET"; then
  echo "windows-test: the $WINDOWS_TARGET cross build failed" >&2
  exit 1
fi

# Every source of the 32-bit build compiled with SSE2 arithmetic, so that no
# double is computed with the x87 unit's excess precision (x86-64 has no other).
check_floating_point_flags() {
  local database="$BUILD/compile_commands.json" without
  if [ ! -f "$database" ]; then
    fail "SSE2 flags" "no $database"
    return
  fi
  without="$(grep '"command"' "$database" | grep -v -e '-msse2 -mfpmath=sse' | grep -c . || true)"
  if [ "$without" -eq 0 ]; then
    pass "every compile command has -msse2 -mfpmath=sse"
  else
    fail "SSE2 flags" "$without compile commands in $database lack -msse2 -mfpmath=sse"
  fi
}
[ "$WINDOWS_TARGET" = win32 ] && check_floating_point_flags

# The module file: a DLL of the build's format that exports mexFunction and
# nothing else, takes the host's services from the stand-in host's DLLs,
# and has the start-up of an entry point that turns off the loader's
# per-thread calls (DisableThreadLibraryCalls from KERNEL32.dll).
check_module_file() {
  local module="$BUILD/$MODULE_FILE" dump exports imports dll
  if [ ! -f "$module" ]; then
    fail "module file" "no $module"
    return
  fi
  dump="$("$MINGW-objdump" -p "$module")"
  # objdump names the image format; the characteristics list DLL.
  if grep -Eq "file format $PE_FORMAT\$" <<<"$dump" && grep -q $'^\tDLL$' <<<"$dump" &&
     grep -Fq "$PE_MAGIC" <<<"$(grep '^Magic' <<<"$dump")"; then
    pass "$MODULE_FILE is a $PE_MAGIC DLL ($PE_FORMAT)"
  else
    fail "module format" "$MODULE_FILE is not a $PE_MAGIC $PE_FORMAT DLL"
  fi
  if command -v file >/dev/null && ! file -b "$module" | grep -q "^$FILE_MACHINE"; then
    fail "module format" "file(1) says: $(file -b "$module")"
  fi
  exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
                  table && NF == 0 {table = 0}
                  table {print $NF}' <<<"$dump")"
  if [ "$exports" = "mexFunction" ]; then
    pass "export table: mexFunction alone"
  else
    fail "export table" "$MODULE_FILE exports: ${exports:-nothing}"
  fi
  # One line per imported function: "dll function", the DLL's name in lower case.
  imports="$(awk '/^\tDLL Name: / {dll = tolower($3); next}
                  /^$/ {dll = ""}
                  dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {print dll, $3}' <<<"$dump")"
  for dll in libmx.dll libmex.dll libfixedpoint.dll; do
    if grep -q "^$dll " <<<"$imports"; then
      pass "imports from $dll"
    else
      fail "imports $dll" "$MODULE_FILE does not import from $dll"
    fi
  done
  if grep -q '^kernel32.dll DisableThreadLibraryCalls$' <<<"$imports" &&
     grep -Eq '^AddressOfEntryPoint[[:space:]]+0*[1-9a-f]' <<<"$dump"; then
    pass "start-up: an entry point, and DisableThreadLibraryCalls imported from KERNEL32.dll"
  else
    fail "start-up" "$MODULE_FILE has no entry point calling DisableThreadLibraryCalls (KERNEL32.dll imports: $(grep '^kernel32.dll ' <<<"$imports" | cut -d' ' -f2 | tr '\n' ' '))"
  fi
}
check_module_file

if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  skip_loudly "running the $WINDOWS_TARGET suites and the simulator comparison: no wine" \
              "(Debian packages ${WINE_PACKAGES[*]}; ./dev deps installs them as root)"
  finish
fi
for package in "${WINE_PACKAGES[@]}"; do
  if package_missing "$package"; then
    skip_loudly "running the $WINDOWS_TARGET suites and the simulator comparison: $package is not" \
                "installed, so wine cannot run the build's programs (./dev deps installs it as root;" \
                "wine32:i386 needs dpkg --add-architecture i386 first, which ./dev deps does)"
    finish
  fi
done

# Makes the prefix if it is new, and starts wine's server for the runs below.
printf '==> wine prefix %s\n' "$WINEPREFIX" >&2
if ! "$WINE_RUN" cmd /c exit; then
  fail "wine" "wine does not start in $WINEPREFIX"
  finish
fi
crash_log="$WINEPREFIX/wine-crashes.log"
crashes_before=0
[ -f "$crash_log" ] && crashes_before="$(wc -l <"$crash_log")"

printf '==> unit and end-to-end suites under wine\n' >&2
suite_start=$SECONDS
if ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300; then
  pass "ctest under wine ($((SECONDS - suite_start)) s)"
else
  fail "ctest under wine" "see the output above"
fi

# The simulator under wine and natively on the same scenarios: the CSV
# files, the plots and the CSV on standard output must be the same bytes.
compare_simulators() {
  local windows_sim="$BUILD/korvalin-sim.exe" native_sim="$NATIVE/korvalin-sim"
  if [ ! -f "$windows_sim" ]; then
    fail "simulator comparison" "no $windows_sim"
    return
  fi
  if [ ! -x "$native_sim" ] && [ -f "$NATIVE/CMakeCache.txt" ]; then
    cmake --build "$NATIVE" --target korvalin-sim -j "$JOBS" >/dev/null
  fi
  if [ ! -x "$native_sim" ]; then
    fail "simulator comparison" "no native $native_sim (./dev build makes it)"
    return
  fi

  local work="$BUILD/sim-compare"
  rm -rf "$work" && mkdir -p "$work"
  # The two-element example at Q24: the same inputs at each of six steps.
  {
    echo "r0,r1,fb0,fb1"
    printf '16777216,50331648,4194304,0\n%.0s' 1 2 3 4 5 6
  } >"$work/example_q24_raw.csv"
  {
    echo "r0,fb0,r1,fb1"
    printf '1.0,0.25,3,0\n%.0s' 1 2 3 4 5 6
  } >"$work/example_q24_real.csv"

  local example="--kp 0.5 --ki 0.25 --ksat 0.125 --kd 0.0625 --out-low -1 --out-high 1 --fraction-length 24"
  # name | options | what is compared: file (--output), plot (--plot too), stdout
  # A '~' inside an option stands for a space (the coefficient lists of tf and ctf).
  local scenarios=(
    "example-q24-raw|$example --raw --state --input example_q24_raw.csv|file"
    "example-q24-real|$example --state --input example_q24_real.csv|file"
    "closed-loop-first-order|--kp 2 --ki 0.2 --ksat 0.1 --kd 0.5 --out-low -3 --out-high 3 --plant first-order:gain=1.5,tau=7 --step 0:1@10 --steps 300 --width 3 --state|plot"
    "closed-loop-second-order|--kp 1.2 --ki 0.05 --ksat 0.5 --kd 2 --out-low -0.8 --out-high 0.8 --plant second-order:gain=2,wn=0.15,zeta=0.3 --reference 0.7 --steps 400 --state|plot"
    "closed-loop-raw-flags-q29|--kp 0.9 --ki 0.1 --kd 0.3 --plant second-order:gain=1,wn=0.3,zeta=0.7 --steps 250 --width 2 --state --raw --dispatch flags --fraction-length 29|file"
    "closed-loop-stdout|--kp 1.5 --ki 0.1 --ksat 0.2 --plant first-order:gain=1,tau=4 --steps 50 --state|stdout"
    "gaussian-noise-tf-delay|--kp 0.8 --ki 0.1 --ksat 0.2 --out-low -2 --out-high 2 --plant tf:num=[0.5~0.2],den=[1~-1.2~0.36],delay=3 --noise gaussian:0.05 --seed 42 --disturbance sine:0.2@37 --disturbance ramp:0.001@100 --steps 400 --width 2 --compare-float --state|file"
    "uniform-noise-ctf-adc|--kp 1 --ki 0.05 --kd 0.5 --plant ctf:num=[0.2~1],den=[4~3~1],ts=0.5,delay=2 --noise uniform:0.02 --adc 10:-2:2 --disturbance step:-0.3@150 --step 0:1@20 --steps 300 --compare-float|plot"
  )

  local entry name rest options compared
  for entry in "${scenarios[@]}"; do
    name="${entry%%|*}"
    rest="${entry#*|}"
    options="${rest%|*}"
    compared="${rest##*|}"
    local words=() native_args=() windows_args=() outputs=()
    read -ra words <<<"$options"
    words=("${words[@]//\~/ }")
    case "$compared" in
      file) outputs=(csv) ;;
      plot) outputs=(csv svg) ;;
      stdout) outputs=(stdout) ;;
    esac
    local output
    for output in "${outputs[@]}"; do
      case "$output" in
        csv) native_args+=(--output "$name.native.csv"); windows_args+=(--output "$name.wine.csv") ;;
        svg) native_args+=(--plot "$name.native.svg"); windows_args+=(--plot "$name.wine.svg") ;;
      esac
    done
    if ! (cd "$work" && "$native_sim" "${words[@]}" "${native_args[@]}" >"$name.native.stdout" 2>"$name.native.err"); then
      fail "simulator $name" "native run failed: $(cat "$work/$name.native.err")"
      continue
    fi
    if ! (cd "$work" && "$WINE_RUN" "$windows_sim" "${words[@]}" "${windows_args[@]}" >"$name.wine.stdout" 2>"$name.wine.err"); then
      fail "simulator $name" "run under wine failed: $(cat "$work/$name.wine.err")"
      continue
    fi
    local same=1
    for output in "${outputs[@]}"; do
      if ! cmp -s "$work/$name.native.$output" "$work/$name.wine.$output"; then
        fail "simulator $name" "$output differs under wine: cmp $work/$name.native.$output $work/$name.wine.$output"
        same=0
      fi
    done
    [ "$same" -eq 1 ] && pass "simulator $name: identical ${outputs[*]} ($(wc -l <"$work/$name.native.${outputs[0]}") lines)"
  done
}
compare_simulators

# The release archive (CPack's .zip): the programs, the module, the DLLs and
# the README in one folder, whose simulator runs from there under wine with
# the module beside it and gives the native output.
check_archive() {
  local work="$BUILD/archive-check" version archive top file
  rm -rf "$work" && mkdir -p "$work"
  version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")"
  if ! cpack --config "$BUILD/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    fail "release archive" "cpack failed: $(tail -5 "$work/cpack.log")"
    return
  fi
  archive="$work/korvalin-$version-$WINDOWS_TARGET.zip"
  top="$work/korvalin-$version-$WINDOWS_TARGET"
  if [ ! -f "$archive" ] || ! (cd "$work" && unzip -q "$archive"); then
    fail "release archive" "no $archive to unpack: $(ls "$work")"
    return
  fi
  for file in korvalin-sim.exe "$MODULE_FILE" libmx.dll libmex.dll libfixedpoint.dll libstdc++-6.dll \
              libwinpthread-1.dll README.md; do
    [ -f "$top/$file" ] || { fail "release archive" "${archive##*/} holds no $file"; return; }
  done
  local run=(--kp 1.5 --ki 0.1 --ksat 0.2 --plant first-order:gain=1,tau=4 --steps 50 --state)
  if ! (cd "$work" && "$WINE_RUN" "$top/korvalin-sim.exe" "${run[@]}" >"$work/wine.csv" 2>"$work/wine.err"); then
    fail "release archive" "its simulator failed under wine: $(cat "$work/wine.err")"
    return
  fi
  "$NATIVE/korvalin-sim" "${run[@]}" >"$work/native.csv"
  if cmp -s "$work/native.csv" "$work/wine.csv"; then
    pass "release archive ${archive##*/}: its simulator under wine gives the native output"
  else
    fail "release archive" "its simulator's output differs: cmp $work/native.csv $work/wine.csv"
  fi
}
if command -v unzip >/dev/null; then
  check_archive
else
  skip_loudly "the release archive check: no unzip (Debian package unzip; ./dev deps)"
fi

crashes_now=0
[ -f "$crash_log" ] && crashes_now="$(wc -l <"$crash_log")"
if [ "$crashes_now" -gt "$crashes_before" ]; then
  printf 'note: wine itself died of SIGSEGV %d times and those runs were made again (%s)\n' \
    "$((crashes_now - crashes_before))" "$crash_log" >&2
fi
finish
