#!/usr/bin/env bash
# Every compile command of the 32-bit Windows build has SSE2 arithmetic, so
# that no double is computed with the x87 unit's excess precision (x86-64 has
# no other). A CTest test of that build (tests/windows/):
#   check_sse2_flags.sh BUILD/compile_commands.json
set -uo pipefail
database="${1:?usage: check_sse2_flags.sh COMPILE_COMMANDS_JSON}"
[ -f "$database" ] || { echo "FAIL: no $database"; exit 1; }
commands="$(grep -c '"command"' "$database" || true)"
without="$(grep '"command"' "$database" | grep -v -e '-msse2 -mfpmath=sse' | grep -c . || true)"
if [ "$commands" -eq 0 ]; then
  echo "FAIL: $database lists no compile command"
  exit 1
fi
if [ "$without" -ne 0 ]; then
  echo "FAIL: $without of $commands compile commands in $database lack -msse2 -mfpmath=sse"
  exit 1
fi
echo "ok:   every compile command ($commands) has -msse2 -mfpmath=sse"
