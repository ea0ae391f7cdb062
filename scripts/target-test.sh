#!/usr/bin/env bash
# Replays golden vectors of the block through the portable C step on every
# target there are tools for: the host (gcc -O2 with UBSan, clang with
# UBSan), ARM Linux and big-endian MIPS under qemu-user, Cortex-M3, M4F and
# M0 and 32-bit RISC-V under qemu-system with semihosting, and an 8-bit AVR
# (16-bit int) under simavr. Each vector set replays with q at run time and
# with q fixed at compile time, and on the M4F also under UBSan in trapping
# mode. A run passes only on exit status 0 and its
# PASS line, each under a timeout. A platform without its tools is skipped
# loudly, naming the Debian packages; any failed build or replay fails the
# script.
#
#   scripts/target-test.sh [BUILD_DIR]     (default build/; needs its
#                                           target_golden_generator)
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

# The vector sets: name, scenario, q, width, steps, seed. Those of at most
# 400 rows (steps x width) fit the AVR's 16 KiB of RAM and replay there too.
VECTOR_SETS=(
  "example example 24 2 3 0"
  "random-q1 random 1 5 40 11"
  "random-q7 random 7 16 30 12"
  "random-q15 random 15 1 200 13"
  "random-q16 random 16 33 20 14"
  "random-q24 random 24 4 60 15"
  "random-q29 random 29 9 40 16"
  "full-range-q12 full-range 12 9 40 17"
  "wrap-q24 wrap 24 7 50 18"
  "inverted-limits-q24 inverted-limits 24 3 40 19"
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
  local platform="$1" set="$2" dir="$WORK/$1" name scenario q width steps seed form binary output status
  read -r name scenario q width steps seed <<<"$set"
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
    else
      echo "$name, $form: exit status $status: $(grep -m3 -E 'MISMATCH|FAIL|FAULT|runtime error' <<<"$output" | tr '\n' ' ')" \
        >>"$failures"
    fi
  done
  echo "$passed" >"$dir/$name.passed"
}

# The sets that fit the platform.
sets_for() {
  local platform="$1" set name scenario q width steps seed
  for set in "${VECTOR_SETS[@]}"; do
    read -r name scenario q width steps seed <<<"$set"
    if [ "$platform" = avr ] && [ $((width * steps)) -gt "$AVR_MAX_ROWS" ]; then continue; fi
    printf '%s\n' "$set"
  done
}

generate_vectors() {
  local generator="$BUILD/target_golden_generator" set name scenario q width steps seed
  if [ ! -x "$generator" ]; then
    echo "FAIL: no $generator (build the plain build first: ./dev build)" >&2
    return 1
  fi
  mkdir -p "$WORK/vectors"
  for set in "${VECTOR_SETS[@]}"; do
    read -r name scenario q width steps seed <<<"$set"
    "$generator" "$scenario" "$q" "$width" "$steps" "$seed" "$WORK/vectors/$name.h" || return 1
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
