# What ./dev and the scripts share to build through the CMake presets
# (CMakePresets.json, fuzz/CMakePresets.json); sourced.
#
# JOBS, the number of parallel jobs of the builds and the test runs:
# KORVALIN_JOBS when set, otherwise the cores this process may run on (nproc
# counts only those that taskset allows). cmake --build and ctest take it
# from the environment.
JOBS="${KORVALIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" CTEST_PARALLEL_LEVEL="$JOBS"

# configure_preset SOURCE PRESET BUILD [CMAKE ARGS...]: configures the preset
# of the project in SOURCE, whose build folder is BUILD, quietly. A folder
# that another generator than the presets' Ninja made is configured afresh.
configure_preset() {
  local source="$1" preset="$2" build="$3" fresh=()
  shift 3
  if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
    printf '\n==> %s was made by another generator than Ninja: configuring it afresh\n' "$build" >&2
    fresh=(--fresh)
  fi
  (cd "$source" && cmake --preset "$preset" "${fresh[@]}" "$@" >/dev/null)
}
