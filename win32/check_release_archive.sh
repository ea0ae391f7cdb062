#!/usr/bin/env bash
# The release archive of a Windows build (CPack's .zip): the programs, the
# module, the DLLs and the README in one folder, whose simulator runs from
# there under wine with the module beside it and gives the native output.
# A CTest test of the Windows builds (tests/windows/):
#   check_release_archive.sh CPACK_CONFIG MODULE_FILE WORK NATIVE_SIM WINE_RUN
set -uo pipefail
[ $# -eq 5 ] || { echo "usage: check_release_archive.sh CPACK_CONFIG MODULE_FILE WORK NATIVE_SIM WINE_RUN" >&2; exit 2; }
config="$1" module_file="$2" work="$3" native_sim="$4" wine_run="$5"
fail() { printf 'FAIL: release archive: %s\n' "$*"; exit 1; }

# The archive's name without .zip, also its top folder: korvalin-VERSION-win64.
archive_name="$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$config" 2>/dev/null)"
[ -n "$archive_name" ] || fail "no package file name in $config"

command -v unzip >/dev/null || fail "no unzip to unpack it (Debian package unzip; ./dev deps)"
[ -x "$native_sim" ] || fail "no native $native_sim (cmake --build --preset plain makes it)"
rm -rf "$work" && mkdir -p "$work"
cpack --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || fail "cpack failed: $(tail -5 "$work/cpack.log")"
archive="$work/$archive_name.zip"
top="$work/$archive_name"
[ -f "$archive" ] && (cd "$work" && unzip -q "$archive") || fail "no $archive to unpack: $(ls "$work")"
for file in korvalin-sim.exe "$module_file" libmx.dll libmex.dll libfixedpoint.dll libstdc++-6.dll \
            libwinpthread-1.dll README.md; do
  [ -f "$top/$file" ] || fail "${archive##*/} holds no $file"
done
run=(--kp 1.5 --ki 0.1 --ksat 0.2 --plant first-order:gain=1,tau=4 --steps 50 --state)
(cd "$work" && "$wine_run" "$top/korvalin-sim.exe" "${run[@]}" >"$work/wine.csv" 2>"$work/wine.err") ||
  fail "its simulator failed under wine: $(cat "$work/wine.err")"
"$native_sim" "${run[@]}" >"$work/native.csv" || fail "the native simulator failed"
cmp -s "$work/native.csv" "$work/wine.csv" ||
  fail "its simulator's output differs: cmp $work/native.csv $work/wine.csv"
echo "ok:   release archive ${archive##*/}: its simulator under wine gives the native output"
