#!/usr/bin/env bash
# The release packages of a build, made by CPack into a temporary folder:
# the .tar.gz and the .deb carry the version in their names; the .deb's
# control fields hold the name, version, architecture and the dependencies
# dpkg-shlibdeps found; unpacked into a temporary root (dpkg-deb -x, as
# dpkg -x does) the installed simulator runs and gives the build's output
# byte for byte, with its man page beside it; the archive holds the same
# programs.
#   package_test.sh BUILD_DIR CPACK VERSION
set -euo pipefail
build="$1" cpack="$2" version="$3"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
unset LD_LIBRARY_PATH

"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/packages/korvalin_${version}_amd64.deb"
archive="$scratch/packages/korvalin-${version}-linux-x86_64.tar.gz"
[ -f "$deb" ] && [ -f "$archive" ] || fail "cpack made: $(ls "$scratch/packages")"
ok "packages: ${deb##*/} ${archive##*/}"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = korvalin ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] ||
  fail "control fields: $(dpkg-deb --field "$deb")"
depends="$(field Depends)"
[[ "$depends" == *libc6* && "$depends" == *libstdc++6* && "$depends" != *octave* ]] ||
  fail "Depends: $depends"
ok "control: korvalin $version amd64, Depends: $depends"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/korvalin-sim usr/lib/korvalin/korvalin.mexa64 usr/lib/korvalin/libmx.so \
            usr/lib/korvalin/libmex.so usr/lib/korvalin/libfixedpoint.so usr/share/doc/korvalin/README.md \
            usr/include/korvalin/korvalin_pid.h usr/include/korvalin/korvalin_pid_inline.h usr/lib/libkorvalin_pid.a \
            usr/share/korvalin/target/korvalin_pid.c usr/share/korvalin/target/harness/korvalin_replay.c; do
  [ -f "$root/$file" ] || fail "the .deb installs no /$file"
done
if [ -f "$build/korvalin-sim.1" ]; then
  for page in korvalin-sim korvalin-sim-sweep korvalin-sim-design korvalin-sim-verify; do
    [ -f "$root/usr/share/man/man1/$page.1" ] || fail "the .deb has no man page $page.1"
  done
fi
[ -e "$root/usr/lib/korvalin/octave" ] && fail "the .deb holds the Octave module"
if [ -f "$build/python/korvalin/__init__.py" ]; then
  ls "$root"/usr/lib/python3/dist-packages/korvalin/_korvalin.*.so >/dev/null 2>&1 ||
    fail "the .deb has no Python extension in /usr/lib/python3/dist-packages/korvalin"
  [[ "$(field Recommends)" == *python3-numpy* ]] || fail "Recommends: $(field Recommends)"
  ok "the Python package in /usr/lib/python3/dist-packages, Recommends: $(field Recommends)"
fi

run=(--width 3 --steps 60 --kp 2 --ki 0.2 --ksat 0.1 --kd 0.5 --out-low -3 --out-high 3
     --plant first-order:gain=1.5,tau=7 --step 0:1@10 --state)
"$build/korvalin-sim" "${run[@]}" >"$scratch/build.csv" || fail "the build's simulator failed"
(cd "$scratch" && "$root/usr/bin/korvalin-sim" "${run[@]}" >"$scratch/deb.csv") ||
  fail "the simulator installed from the .deb failed"
cmp "$scratch/build.csv" "$scratch/deb.csv" || fail "the simulator installed from the .deb wrote other output"
ok "simulator from the .deb: $("$root/usr/bin/korvalin-sim" --version), the build's output ($(wc -l <"$scratch/deb.csv") lines)"

tar -xzf "$archive" -C "$scratch"
top="$scratch/korvalin-${version}-linux-x86_64"
"$top/bin/korvalin-sim" "${run[@]}" >"$scratch/archive.csv" || fail "the simulator from the .tar.gz failed"
cmp "$scratch/build.csv" "$scratch/archive.csv" || fail "the simulator from the .tar.gz wrote other output"
ok "simulator from the .tar.gz: the build's output"
