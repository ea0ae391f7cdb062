#!/usr/bin/env bash
# cmake --install of a build into a temporary prefix: every part where the
# layout puts it and nothing of the tests; the installed simulator, run from
# another directory and again after the whole tree has moved, giving the
# build's own output byte for byte through its run path alone; its version
# and man page; and a downstream project built against the installed CMake
# package and run.
#   install_test.sh BUILD_DIR SOURCE_DIR CMAKE
set -euo pipefail
build="$1" source="$2" cmake="$3"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
unset LD_LIBRARY_PATH

prefix="$scratch/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install $build --prefix $prefix"; }

expected=(bin/korvalin-sim lib/korvalin/korvalin.mexa64 lib/korvalin/libmx.so lib/korvalin/libmex.so
          lib/korvalin/libfixedpoint.so share/doc/korvalin/README.md share/doc/korvalin/docs/performance.md
          include/qmath/qmath.h include/korvalin/korvalin_pid.h include/korvalin/korvalin_pid_inline.h
          lib/libkorvalin_pid.a share/korvalin/target/korvalin_pid.c share/korvalin/target/korvalin_pid.h
          share/korvalin/target/korvalin_pid_inline.h share/korvalin/target/harness/korvalin_replay.c
          share/korvalin/target/harness/korvalin_replay.h share/korvalin/target/harness/replay_main_stdio.c
          lib/cmake/korvalin/korvalinConfig.cmake
          lib/cmake/korvalin/korvalinConfigVersion.cmake lib/cmake/korvalin/korvalinTargets.cmake)
man_pages=(korvalin-sim korvalin-sim-sweep korvalin-sim-design korvalin-sim-verify)
[ -f "$build/korvalin-sim.1" ] && for page in "${man_pages[@]}"; do expected+=("share/man/man1/$page.1"); done
[ -f "$build/octave/korvalin.mex" ] && expected+=(lib/korvalin/octave/korvalin.mex lib/korvalin/octave/korvalin_run.mex
                                                 lib/korvalin/octave/korvalin_block.mex lib/korvalin/octave/korvalin.m
                                                 lib/korvalin/octave/korvalin_run.m lib/korvalin/octave/korvalin_block.m)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "the installed tree has no $file"
done
ok "installed: ${expected[*]}"
programs="$(ls "$prefix/bin")"
[ "$programs" = korvalin-sim ] || fail "bin/ holds more than the simulator: $programs"

runpath="$(readelf -d "$prefix/bin/korvalin-sim" | sed -n 's/.*(RPATH).*\[\(.*\)\]/\1/p')"
[ "$runpath" = '$ORIGIN/../lib/korvalin' ] || fail "the installed simulator's RPATH is '$runpath'"
! readelf -d "$prefix/bin/korvalin-sim" | grep -q '(RUNPATH)' || fail "the installed simulator has a RUNPATH"

# A closed loop with its state, and the warning path of the block.
run=(--width 2 --steps 40 --kp 1.5 --ki 0.1 --ksat 0.2 --kd 0.5 --plant second-order:gain=1,wn=0.3,zeta=0.5
     --step 1:2@5 --state --data-type-override true-doubles)
"$build/korvalin-sim" "${run[@]}" >"$scratch/build.csv" 2>"$scratch/build.err" || fail "the build's simulator failed"
mkdir "$scratch/elsewhere"
for tree in prefix moved; do
  [ "$tree" = moved ] && mv "$prefix" "$scratch/moved"
  (cd "$scratch/elsewhere" && "../$tree/bin/korvalin-sim" "${run[@]}" >"$scratch/$tree.csv" 2>"$scratch/$tree.err") ||
    fail "the installed simulator ($tree) failed: $(cat "$scratch/$tree.err")"
  cmp "$scratch/build.csv" "$scratch/$tree.csv" || fail "the installed simulator ($tree) wrote other output"
  cmp "$scratch/build.err" "$scratch/$tree.err" || fail "the installed simulator ($tree) warned otherwise"
  ok "installed simulator ($tree tree): the build's output, $(wc -l <"$scratch/$tree.csv") lines"
done
installed="$scratch/moved"

# A closed loop scripted in Octave from the installed tree alone: the host
# functions load the module beside them.
if [ -f "$installed/lib/korvalin/octave/korvalin_block.mex" ] && command -v octave-cli >/dev/null; then
  loop="addpath('$installed/lib/korvalin/octave');
        p = struct('Kp', 0.5, 'Ki', 0.1, 'Ksat', 0, 'Kd', 0, 'OutLow', -1, 'OutHigh', 1);
        h = korvalin_block('create', p, 1); x = 0;
        for k = 1:20, x = 0.9 * x + 0.1 * korvalin_block('step', h, 1, x); end
        korvalin_block('terminate', h);
        y = korvalin_run(p, ones(3, 1), zeros(3, 1));
        ok = x > 0 && x < 1 && y(1) == 0.5 && ~isempty(strfind(evalc('help korvalin_run'), 'KORVALIN_RUN'));
        exit(double(~ok));"
  (cd "$scratch/elsewhere" && HOME="$scratch/elsewhere" octave-cli --norc --no-history --silent --eval "$loop") ||
    fail "a closed loop in Octave from the installed tree failed"
  ok "a closed loop in Octave through the installed korvalin_block and korvalin_run"
fi

# The real host's libraries carry the same names and are often on
# LD_LIBRARY_PATH: decoys there, and a stray module file in bin/, change
# nothing; the tree's own libraries and module are used.
mkdir "$scratch/decoys"
echo 'int korvalin_decoy_library = 1;' >"$scratch/decoy.c"
for library in libmx.so libmex.so libfixedpoint.so; do
  cc -shared -fPIC -o "$scratch/decoys/$library" "$scratch/decoy.c" || fail "cannot build the decoy $library"
done
echo 'not a module' >"$installed/bin/korvalin.mexa64"
(cd "$scratch/elsewhere" && LD_LIBRARY_PATH="$scratch/decoys" "../moved/bin/korvalin-sim" "${run[@]}" \
   >"$scratch/decoyed.csv" 2>"$scratch/decoyed.err") ||
  fail "the installed simulator with decoys on LD_LIBRARY_PATH failed: $(cat "$scratch/decoyed.err")"
cmp "$scratch/build.csv" "$scratch/decoyed.csv" || fail "the installed simulator with decoys wrote other output"
rm "$installed/bin/korvalin.mexa64"
ok "decoy libraries on LD_LIBRARY_PATH and a stray module in bin/: the tree's own are used"

version="$("$installed/bin/korvalin-sim" --version)"
[ "$version" = "$("$build/korvalin-sim" --version)" ] || fail "installed --version says '$version'"
[[ "$version" =~ ^korvalin-sim\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "--version says '$version'"
# Built from a git checkout, it names the commit (the one of the last build).
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  [[ "$version" =~ \(git\ [-.A-Za-z0-9_]+\)$ ]] || fail "--version says '$version', without the git description"
fi
ok "$version"
# A man page per command, each with every long option its --help names,
# as roff writes it (\-\-name), titled and named as its file.
if [ -f "$installed/share/man/man1/korvalin-sim.1" ]; then
  for command in "" sweep design verify; do
    page="korvalin-sim${command:+-$command}"
    man_file="$installed/share/man/man1/$page.1"
    [ -f "$man_file" ] || fail "no man page $page.1"
    grep -A1 '^\.SH NAME' "$man_file" | grep -qF "$page \-" || fail "$page.1 does not name $page"
    grep -qF ".TH ${page^^} " "$man_file" || fail "$page.1 is not titled ${page^^}"
    # shellcheck disable=SC2086
    options="$("$installed/bin/korvalin-sim" $command --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)"
    [ -n "$options" ] || fail "korvalin-sim $command --help names no option"
    for option in $options; do
      grep -qF -- "${option//-/\\-}" "$man_file" || fail "$page.1 lacks $option of its command's --help"
    done
  done
  ok "a man page per command, each with its command's options"
fi

# The Python package, where the build made it: imported from the moved
# tree's dist-packages, it loads the tree's own module and runs the same
# closed loop as the build's simulator.
if [ -f "$build/python/korvalin/__init__.py" ]; then
  python="/usr/bin/python3"
  [ -x "$python" ] || python="python3"
  package="$installed/lib/python3/dist-packages"
  [ -f "$package/korvalin/py.typed" ] && [ -f "$package/korvalin/__init__.pyi" ] || fail "no py.typed or stub in $package"
  last="$(tail -n 1 "$scratch/build.csv" | cut -d, -f2)"
  output="$(cd "$scratch/elsewhere" && PYTHONPATH="$package" "$python" -c '
import sys, korvalin
import warnings
warnings.simplefilter("ignore", korvalin.BlockWarning)
print(korvalin.__version__)
print(korvalin.default_module_path())
res = korvalin.simulate(width=2, steps=40, kp=1.5, ki=0.1, ksat=0.2, kd=0.5,
                        plant="second-order:gain=1,wn=0.3,zeta=0.5", step="1:2@5", state=True,
                        data_type_override="true-doubles")
print(res.y.shape, float(res.y[-1, 0]) == float(sys.argv[1]))' "$last")" || fail "the installed Python package failed: $output"
  lines=()
  mapfile -t lines <<<"$output"
  [ "korvalin-sim ${lines[0]}" = "$version" ] || fail "the installed package's __version__ is '${lines[0]}'"
  [ "${lines[1]}" = "$installed/lib/korvalin/korvalin.mexa64" ] || fail "the installed package loads '${lines[1]}'"
  [ "${lines[2]}" = "(40, 2) True" ] || fail "the installed package ran '${lines[2]}', the build's simulator ended at $last"
  ok "Python package from $package: ${lines[0]}, its tree's module, the build's closed loop"
fi

# The downstream project, against the installed package only.
"$cmake" -S "$source/tests/install/downstream" -B "$scratch/downstream" -DCMAKE_PREFIX_PATH="$installed" \
  -DCMAKE_BUILD_TYPE=Release >"$scratch/downstream.log" 2>&1 &&
  "$cmake" --build "$scratch/downstream" >>"$scratch/downstream.log" 2>&1 ||
  { cat "$scratch/downstream.log" >&2; fail "the downstream project did not build against the installed tree"; }
grep -rq -- "$installed/include" "$scratch/downstream/CMakeFiles" ||
  fail "the downstream project did not take qmath/qmath.h from the installed tree"
output="$("$scratch/downstream/downstream")"
[ "$output" = $'toQ(0.1, 29) = 53687092\nqMul(1.5, -2.25) at Q24 = -56623104' ] ||
  fail "the downstream program printed: $output"
ok "downstream project: find_package(korvalin), korvalin::qmath, built and run"
# The C step of the installed static library gives the block's example.
output="$("$scratch/downstream/downstream_pid")"
[ "$output" = $'6291456 16777216 5242880\n8257536 16777216 9633792\n9437184 16777216 13672448' ] ||
  fail "the downstream C program printed: $output"
ok "downstream project: korvalin::pid_c, the example at q = 24 bit for bit"
