#!/usr/bin/env bash
# Replays golden vectors that korvalin-sim --golden writes from the block
# (closed loops and signals from CSV at several fraction lengths, OutLow
# above OutHigh, full-range inputs, runs that wrap every sum) through the portable C step on every
# target there are tools for: the host (gcc -O2 with UBSan, clang with
# UBSan), ARM Linux and big-endian MIPS under qemu-user, Cortex-M3, M4F and
# M0 and 32-bit RISC-V under qemu-system with semihosting, and an 8-bit AVR
# (16-bit int) under simavr. Each vector set replays with q at run time and
# with q fixed at compile time, and on the M4F also under UBSan in trapping
# mode. A run passes only on exit status 0 and its PASS line, each under a
# timeout. On the host, korvalin-sim verify reads each replay's log back
# against its golden header. A platform without its tools is skipped
# loudly, naming the Debian packages; any failed build or replay fails the
# script.
#
#   scripts/target-test.sh [BUILD_DIR]     (default build/; needs its
#                                           korvalin-sim and module)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
TARGET="$ROOT/target"
BOARDS="$ROOT/tests/target/boards"
WORK="$BUILD/target-replay"
TIMEOUT="${KORVALIN_TARGET_TIMEOUT:-30}"
source "$ROOT/scripts/presets.sh"

# The platforms: name, Debian packages, tools.
PLATFORMS=(host-gcc host-clang arm-linux mips-linux cortex-m3 cortex-m4f cortex-m0 riscv32 avr)
declare -A PACKAGES_OF=(
  [host-gcc]="gcc"
  [host-clang]="clang libclang-rt-14-dev"
  [arm-linux]="gcc-arm-linux-gnueabihf libc6-dev-armhf-cross qemu-user"
  [mips-linux]="gcc-mips-linux-gnu libc6-dev-mips-cross qemu-user"
  [cortex-m3]="gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm"
  [cortex-m4f]="gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm"
  [cortex-m0]="gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm"
  [riscv32]="gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf qemu-system-misc"
  [avr]="gcc-avr avr-libc simavr"
)
declare -A TOOLS_OF=(
  [host-gcc]="gcc"
  [host-clang]="clang"
  [arm-linux]="arm-linux-gnueabihf-gcc qemu-arm"
  [mips-linux]="mips-linux-gnu-gcc qemu-mips"
  [cortex-m3]="arm-none-eabi-gcc qemu-system-arm"
  [cortex-m4f]="arm-none-eabi-gcc qemu-system-arm"
  [cortex-m0]="arm-none-eabi-gcc qemu-system-arm"
  [riscv32]="riscv64-unknown-elf-gcc qemu-system-riscv32"
  [avr]="avr-gcc simavr"
)

# The vector sets: a name, then korvalin-sim's options.
# INPUT:KIND:SEED:WIDTH:STEPS stands for an input CSV of stored integers
# (--input FILE --raw) that raw_inputs writes. Those of at most AVR_MAX_ROWS rows (steps x width) fit the AVR's
# 16 KiB of RAM and replay there too.
VECTOR_SETS=(
  "example INPUT:example:0:2:3 --kp 0.5 --ki 0.25 --ksat 0.125 --kd 0.0625 --out-low -1 --out-high 1"
  "closed-q24 --width 3 --steps 100 --kp 1 --ki 0.12 --ksat 0.1 --kd 2 --out-low -2 --out-high 2 --plant second-order:gain=1,wn=0.15,zeta=0.4 --step 0:1@5"
  "closed-q12 --fraction-length 12 --width 2 --steps 150 --kp 2.5 --ki 0.3 --ksat 0.5 --kd 0.75 --out-low -5 --out-high 5 --plant first-order:gain=2,tau=6 --reference 1.5"
  "closed-q29 --fraction-length 29 --width 1 --steps 300 --kp 0.9 --ki 0.05 --ksat 0.2 --kd 0.1 --out-low -1 --out-high 0.99 --plant first-order:gain=1,tau=4 --step -0.5:0.75@20"
  "closed-inverted-limits --width 4 --steps 60 --kp 1 --ki 0.2 --ksat 0.1 --kd 0.5 --out-low 0.5 --out-high -0.5 --plant first-order:gain=1,tau=3"
  "random-q1 INPUT:random:11:5:40 --fraction-length 1 --kp -3.5 --ki 1.5 --ksat -0.5 --kd 2.5 --out-low -1000 --out-high 1000"
  "random-q7 INPUT:random:12:16:30 --fraction-length 7 --kp 1.7 --ki -0.3 --ksat 0.9 --kd -1.1 --out-low -3.2 --out-high 2.9"
  "random-q16 INPUT:random:14:33:20 --fraction-length 16 --kp 3.9 --ki 0.01 --ksat -2 --kd 0.4 --out-low -0.1 --out-high 0.3"
  "random-q29 INPUT:random:16:9:40 --fraction-length 29 --kp 0.75 --ki 1.25 --ksat -1.5 --kd 1.75 --out-low -2 --out-high 2"
  "full-range-q24 INPUT:full-range:17:9:40 --kp 1.5 --ki -2.5 --ksat 0.25 --kd 3 --out-low -100 --out-high 100"
  "wrap-q24 INPUT:wrap:18:7:60 --kp 1 --ki 1.5 --ksat -0.25 --kd 1.5 --out-low -127 --out-high 127"
  "full-range-inverted-q20 INPUT:full-range:19:3:50 --fraction-length 20 --kp 0.5 --ki 0.25 --ksat 0.125 --kd 0.0625 --out-low 0.5 --out-high -0.5"
)
AVR_MAX_ROWS=400

WARNINGS=(-std=c99 -Wall -Wextra -pedantic -Werror)

skip_loudly() {
  {
    printf '\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n'
    printf '!!! SKIPPED: %s\n' "$@"
    printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n'
  } >&2
}

package_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# What the platform lacks: its tools not on the path, its packages not installed.
missing_for() {
  local platform="$1" tool package missing=()
  for tool in ${TOOLS_OF[$platform]}; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  if command -v dpkg-query >/dev/null; then
    for package in ${PACKAGES_OF[$platform]}; do package_installed "$package" || missing+=("$package"); done
  fi
  printf '%s' "${missing[*]}"
}

# build PLATFORM HEADER_DIR HEADER OUTPUT [-DKORVALIN_REPLAY_FIXED_Q]
build() {
  local platform="$1" dir="$2" header="$3" out="$4"; shift 4
  local common=("${WARNINGS[@]}" -O2 "$@" -I"$dir" -I"$TARGET" -I"$TARGET/harness" -I"$BOARDS"
                "-DKORVALIN_GOLDEN_HEADER=\"$header\"")
  local step=("$TARGET/korvalin_pid.c" "$TARGET/harness/korvalin_replay.c")
  local cortex=("${common[@]}" -mthumb -ffreestanding -nostdlib -L"$BOARDS" "${step[@]}"
                "$BOARDS/semihosting_main.c" "$BOARDS/cortex_m_startup.c" "$BOARDS/semihosting_arm.c" -lgcc)
  case "$platform" in
    host-gcc) gcc "${common[@]}" -fsanitize=undefined -fno-sanitize-recover=all "${step[@]}" \
                "$TARGET/harness/replay_main_stdio.c" -o "$out" ;;
    host-clang) clang "${common[@]}" -fsanitize=undefined -fno-sanitize-recover=all "${step[@]}" \
                  "$TARGET/harness/replay_main_stdio.c" -o "$out" ;;
    arm-linux) arm-linux-gnueabihf-gcc "${common[@]}" -static "${step[@]}" "$TARGET/harness/replay_main_stdio.c" \
                 -o "$out" ;;
    mips-linux) mips-linux-gnu-gcc "${common[@]}" -static "${step[@]}" "$TARGET/harness/replay_main_stdio.c" \
                  -o "$out" ;;
    cortex-m3) arm-none-eabi-gcc -mcpu=cortex-m3 -T"$BOARDS/mps2.ld" "${cortex[@]}" -o "$out" ;;
    cortex-m4f) arm-none-eabi-gcc -mcpu=cortex-m4 -mfloat-abi=hard -mfpu=fpv4-sp-d16 -T"$BOARDS/mps2.ld" \
                  "${cortex[@]}" -o "$out" ;;
    cortex-m0) arm-none-eabi-gcc -mcpu=cortex-m0 -T"$BOARDS/microbit.ld" "${cortex[@]}" -o "$out" ;;
    riscv32) riscv64-unknown-elf-gcc -march=rv32imac -mabi=ilp32 -Wa,-march=rv32imac_zicsr -mcmodel=medany \
               -ffreestanding -nostdlib -Wl,--no-warn-rwx-segments -T"$BOARDS/riscv_virt.ld" "${common[@]}" \
               "$BOARDS/riscv_virt_start.S" "$BOARDS/semihosting_riscv.S" "${step[@]}" "$BOARDS/semihosting_main.c" \
               -lgcc -o "$out" ;;
    avr) avr-gcc -mmcu=atmega1284 "${common[@]}" "${step[@]}" "$BOARDS/avr_main.c" -o "$out" ;;
  esac
}

# run PLATFORM BINARY: the replay's output on standard output, its status returned.
run() {
  local platform="$1" binary="$2"
  local system=(-nographic -monitor none -serial none -semihosting-config enable=on,target=native)
  case "$platform" in
    host-gcc | host-clang) timeout "$TIMEOUT" "$binary" ;;
    arm-linux) timeout "$TIMEOUT" qemu-arm "$binary" ;;
    mips-linux) timeout "$TIMEOUT" qemu-mips "$binary" ;;
    cortex-m3) timeout "$TIMEOUT" qemu-system-arm -M mps2-an385 "${system[@]}" -kernel "$binary" 2>&1 ;;
    cortex-m4f) timeout "$TIMEOUT" qemu-system-arm -M mps2-an386 "${system[@]}" -kernel "$binary" 2>&1 ;;
    cortex-m0) timeout "$TIMEOUT" qemu-system-arm -M microbit "${system[@]}" -kernel "$binary" 2>&1 ;;
    riscv32) timeout "$TIMEOUT" qemu-system-riscv32 -M virt -bios none "${system[@]}" -kernel "$binary" 2>&1 ;;
    avr) timeout "$TIMEOUT" simavr -m atmega1284 -f 16000000 "$binary" 2>&1 ;;
  esac
}

# replay_set PLATFORM SET: one vector set on one platform, with q at run
# time and fixed; a line per failure in $WORK/PLATFORM/NAME.failures, the
# count of passed replays in .../NAME.passed.
replay_set() {
  local platform="$1" set="$2" dir="$WORK/$1" name form binary output status
  read -r name _ <<<"$set"
  local failures="$dir/$name.failures" passed=0
  : >"$failures"
  local forms=(run-time fixed)
  # On the M4F also under UBSan in trapping mode, which needs no run-time
  # library: a signed overflow, a shift too wide or an out-of-range
  # conversion becomes a fault, where the processor would wrap silently.
  [ "$platform" = cortex-m4f ] && forms+=(trapping)
  for form in "${forms[@]}"; do
    binary="$dir/$name-$form"
    local flags=()
    case "$form" in
      fixed) flags=(-DKORVALIN_REPLAY_FIXED_Q) ;;
      trapping) flags=(-fsanitize=undefined -fsanitize-undefined-trap-on-error) ;;
    esac
    if ! build "$platform" "$WORK/vectors" "$name.h" "$binary" "${flags[@]}" >"$binary.build.log" 2>&1; then
      echo "$name, $form: the build failed: $(head -c 2000 "$binary.build.log")" >>"$failures"
      continue
    fi
    output="$(run "$platform" "$binary")"
    status=$?
    printf '%s\n' "$output" >"$binary.log"
    if [ "$status" -eq 0 ] && grep -q 'PASS checksum 0x' <<<"$output"; then
      passed=$((passed + 1))
      # On the host the harness's log goes back to the simulator, which compares it with the header.
      if [ "$platform" = host-gcc ] && [ "$form" = run-time ] &&
         ! { "$binary" --log >"$binary.csv" &&
             "$BUILD/korvalin-sim" verify "$binary.csv" --golden-header "$WORK/vectors/$name.h" >/dev/null 2>"$binary.verify"; }; then
        echo "$name, $form: korvalin-sim verify of the harness's log: $(cat "$binary.verify")" >>"$failures"
      fi
    else
      echo "$name, $form: exit status $status: $(grep -m3 -E 'MISMATCH|FAIL|FAULT|runtime error' <<<"$output" | tr '\n' ' ')" \
        >>"$failures"
    fi
  done
  echo "$passed" >"$dir/$name.passed"
}

# The sets that fit the platform.
sets_for() {
  local platform="$1" set name
  for set in "${VECTOR_SETS[@]}"; do
    read -r name _ <<<"$set"
    if [ "$platform" = avr ] && [ "$(cat "$WORK/vectors/$name.rows")" -gt "$AVR_MAX_ROWS" ]; then continue; fi
    printf '%s\n' "$set"
  done
}

# raw_inputs KIND SEED WIDTH STEPS FILE: an input CSV of stored integers.
#   example     the controller's example: 1.0 and 3.0 against 0.25 and 0 at q = 24, 3 steps
#   random      half anywhere in 32 bits, half within +-3.0 at the fraction length Q
#   full-range  anywhere in 32 bits: the error, the sum and the integral term wrap
#   wrap        near the largest and the smallest word and near 0, so that the
#               error and the derivative's difference wrap at many steps
raw_inputs() {
  local kind="$1" seed="$2" width="$3" steps="$4" q="$5" file="$6"
  if [ "$kind" = example ]; then
    printf 'r0,r1,fb0,fb1\n16777216,50331648,4194304,0\n16777216,50331648,4194304,0\n16777216,50331648,4194304,0\n' >"$file"
    return
  fi
  awk -v kind="$kind" -v seed="$seed" -v width="$width" -v steps="$steps" -v q="$q" '
    function word() { return int(rand() * 4294967296) - 2147483648 }
    function near(units) { return int((rand() * 2 - 1) * units * 2 ^ q) }
    function value(r) {
      if (kind == "full-range") return word()
      if (kind == "wrap") { r = int(rand() * 3); return (r == 0 ? 2147418112 : r == 1 ? -2147418112 : 0) + int(rand() * 65536) }
      return rand() < 0.5 ? word() : near(3)
    }
    BEGIN {
      srand(seed)
      for (i = 0; i < width; i++) printf "%sr%d", (i ? "," : ""), i
      for (i = 0; i < width; i++) printf ",fb%d", i
      printf "\n"
      for (k = 0; k < steps; k++) {
        for (i = 0; i < 2 * width; i++) printf "%s%d", (i ? "," : ""), value()
        printf "\n"
      }
    }' >"$file"
}

# Every vector set as korvalin-sim writes it with --golden, and its row count.
generate_vectors() {
  local sim="$BUILD/korvalin-sim" set name args i kind seed width steps q
  if [ ! -x "$sim" ]; then
    echo "FAIL: no $sim (build the plain build first: ./dev build)" >&2
    return 1
  fi
  mkdir -p "$WORK/vectors"
  for set in "${VECTOR_SETS[@]}"; do
    read -r name args <<<"$set"
    local options=()
    read -ra options <<<"$args"
    q=24
    for ((i = 0; i < ${#options[@]}; i++)); do
      [ "${options[$i]}" = --fraction-length ] && q="${options[$((i + 1))]}"
    done
    for ((i = 0; i < ${#options[@]}; i++)); do
      if [[ "${options[$i]}" == INPUT:* ]]; then
        IFS=: read -r _ kind seed width steps <<<"${options[$i]}"
        raw_inputs "$kind" "$seed" "$width" "$steps" "$q" "$WORK/vectors/$name.csv"
        options[$i]="--input=$WORK/vectors/$name.csv"
        options+=(--raw)
      fi
    done
    "$sim" "${options[@]}" --output /dev/null --golden "$WORK/vectors/$name.h" 2>"$WORK/vectors/$name.log" || {
      echo "FAIL: korvalin-sim --golden for $name: $(cat "$WORK/vectors/$name.log")" >&2
      return 1
    }
    grep -c '^  {' "$WORK/vectors/$name.h" >"$WORK/vectors/$name.rows"
  done
}

main() {
  local start=$SECONDS platform missing set name failed=() ran=() skipped=()
  rm -rf "$WORK"
  mkdir -p "$WORK"
  generate_vectors || exit 1
  for platform in "${PLATFORMS[@]}"; do
    missing="$(missing_for "$platform")"
    if [ -n "$missing" ]; then
      skip_loudly "target $platform: missing ${missing} (Debian packages: ${PACKAGES_OF[$platform]}; ./dev deps installs them as root)"
      skipped+=("$platform")
      continue
    fi
    ran+=("$platform")
    mkdir -p "$WORK/$platform"
  done
  # Every set on every platform, side by side.
  for platform in "${ran[@]}"; do
    while IFS= read -r set; do
      replay_set "$platform" "$set" &
      while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
    done < <(sets_for "$platform")
  done
  wait
  for platform in "${ran[@]}"; do
    local passed=0 failures=""
    while IFS= read -r set; do
      read -r name _ <<<"$set"
      passed=$((passed + $(cat "$WORK/$platform/$name.passed" 2>/dev/null || echo 0)))
      if [ ! -f "$WORK/$platform/$name.passed" ]; then
        failures+="$name: no result"$'\n'
      elif [ -s "$WORK/$platform/$name.failures" ]; then
        failures+="$(cat "$WORK/$platform/$name.failures")"$'\n'
      fi
    done < <(sets_for "$platform")
    if [ -n "$failures" ] || [ "$passed" -eq 0 ]; then
      echo "FAIL: target $platform:" >&2
      printf '%s' "$failures" | sed 's/^/      /' >&2
      failed+=("$platform")
    else
      echo "ok:   target $platform: $passed replays PASS" >&2
    fi
  done
  echo "target replays: ${#ran[@]} platforms run, ${#skipped[@]} skipped${skipped:+ (${skipped[*]})}, ${#failed[@]} failed, in $((SECONDS - start)) s" >&2
  [ "${#failed[@]}" -eq 0 ] || exit 1
}

main
