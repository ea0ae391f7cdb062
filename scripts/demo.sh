#!/usr/bin/env bash
# The demo: a closed-loop step response of the PID block around a plant,
# the simulator's summary and step metrics on standard output, the plot and
# the CSV in build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KORVALIN_BUILD_DIR:-$ROOT/build}"
SIM="$BUILD/korvalin-sim"
CSV="$BUILD/demo.csv"
PLOT="$BUILD/step-response.svg"

[ -x "$SIM" ] || { echo "no $SIM: build first (./dev build)" >&2; exit 1; }

# A lightly damped second-order plant under PID control. The derivative
# term's first kick meets the upper output limit; the integral removes the
# steady-state error.
LOW=-2
HIGH=2
PLANT="second-order:gain=1,wn=0.15,zeta=0.4"
SCENARIO=(--plant "$PLANT"
          --kp 1 --ki 0.12 --ksat 0.1 --kd 2 --out-low "$LOW" --out-high "$HIGH"
          --reference 1 --steps 300 --fraction-length 24)

# The simulator prints its own summary: the parameters as the block uses
# them, wrap-arounds, time at the limits, ranges and headroom, the
# difference from the double-precision baseline, and the step metrics.
echo "korvalin-sim ${SCENARIO[*]} --compare-float --summary"
"$SIM" "${SCENARIO[@]}" --compare-float --summary --output "$CSV" --plot "$PLOT" 2>&1
echo "CSV:  ${CSV#"$ROOT"/}"
echo "plot: ${PLOT#"$ROOT"/}"
