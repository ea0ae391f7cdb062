#!/usr/bin/env bash
# Runs a Windows program under wine, headless, in the wine prefix named by
# WINEPREFIX (the build's own): the emulator of the cross build's tests and
# test discovery, and of the checks in tests/windows/. WINEARCH (win32 or win64,
# set by the build) chooses the kind of prefix when it is first made.
set -euo pipefail
: "${WINEPREFIX:?must name the wine prefix of the build}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No mono, gecko or desktop menus: nothing here needs them, and the installers
# would want a display.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

# The prefix is made once, by whichever run comes first.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 8
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init </dev/null >/dev/null 2>&1 8>&-
      wineserver -w 8>&-
    fi
  ) 8>"$WINEPREFIX/.create.lock"
fi

# The wine server and wine's own background programs (services.exe,
# explorer.exe and others), when the first program starts them, inherit its
# output pipes and hold them open after it ends: a caller reading to the end
# of the output (test discovery) would wait for them to go. So they are
# started here without our pipes, once, under a lock so that parallel runs
# wait for them; the server stays 30 s after its last program for the next.
(
  flock 9
  # 9>&-: they must not hold the lock either.
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX/.server.lock"

# wine 8 itself now and then dies of SIGSEGV (status 139) while a program
# ends with a second thread blocked in a wait, as GoogleTest's thread-local
# watcher thread is; more often when many programs run at once. A fault of
# the program ends in a Windows exception status instead (5 for an access
# violation, 253 for a stack overflow), so 139 is wine's own: such a run is
# made again, at most twice, noted in wine-crashes.log in the prefix. Output
# is held until the run that counts, so that a list of tests is never
# doubled; standard input is read by the first run only.
held="$(mktemp -d)"
trap 'rm -rf "$held"' EXIT
for attempt in 1 2 3; do
  status=0
  wine "$@" >"$held/out" 2>"$held/err" || status=$?
  if [ "$status" -ne 139 ] || [ "$attempt" -eq 3 ]; then break; fi
  printf '%s wine died of SIGSEGV running %s; running it again\n' "$(date '+%F %T')" "$*" \
    >>"$WINEPREFIX/wine-crashes.log"
  exec </dev/null
done
cat "$held/out"
cat "$held/err" >&2
exit "$status"
