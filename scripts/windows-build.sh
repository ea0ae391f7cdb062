#!/usr/bin/env bash
# ./dev win32 | ./dev win64: cross-builds the Windows module, the stand-in
# host, the simulator and the test programs with Debian's mingw-w64 into
# build-win32/ (32-bit, korvalin.mexw32) or build-win64/ (64-bit,
# korvalin.mexw64); KORVALIN_WINDOWS_BUILD_DIR overrides the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/windows-targets.sh"
windows_target "${1:-}" || { echo "usage: windows-build.sh win32|win64" >&2; exit 2; }
BUILD="${KORVALIN_WINDOWS_BUILD_DIR:-$ROOT/build-$WINDOWS_TARGET}"
JOBS="${KORVALIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

if ! command -v "$MINGW-g++-posix" >/dev/null; then
  echo "windows-build: $MINGW-g++-posix not found (Debian package $MINGW_PACKAGE)" >&2
  exit 2
fi

cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$TOOLCHAIN.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVALIN_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
