#!/usr/bin/env bash
# Cross-builds the 32-bit Windows module, stand-in host, simulator and test
# programs into build-win32/ (KORVALIN_WIN32_BUILD_DIR overrides the folder).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KORVALIN_WIN32_BUILD_DIR:-$ROOT/build-win32}"
JOBS="${KORVALIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
COMPILER=i686-w64-mingw32-g++-posix

if ! command -v "$COMPILER" >/dev/null; then
  echo "win32-build: $COMPILER not found (Debian package g++-mingw-w64-i686)" >&2
  exit 2
fi

cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVALIN_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
