#!/usr/bin/env bash
# The demo: a closed-loop step response of the PID block around a plant,
# its summary on standard output, the plot in docs/ and the CSV in build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KORVALIN_BUILD_DIR:-$ROOT/build}"
SIM="$BUILD/korvalin-sim"
CSV="$BUILD/demo.csv"
PLOT="$ROOT/docs/step-response.svg"

[ -x "$SIM" ] || { echo "no $SIM: build first (./dev build)" >&2; exit 1; }
mkdir -p "$ROOT/docs"

# A lightly damped second-order plant under PID control. The derivative
# term's first kick meets the upper output limit; the integral removes the
# steady-state error.
LOW=-2
HIGH=2
PLANT="second-order:gain=1,wn=0.15,zeta=0.4"
SCENARIO=(--plant "$PLANT"
          --kp 1 --ki 0.12 --ksat 0.1 --kd 2 --out-low "$LOW" --out-high "$HIGH"
          --reference 1 --steps 300 --fraction-length 24)

echo "korvalin-sim ${SCENARIO[*]}"
"$SIM" "${SCENARIO[@]}" --output "$CSV" --plot "$PLOT"

# Columns of the closed-loop CSV: step,y0,r0,fb0. The response is the plant's
# output as the block sees it, fb0; the settling band is 2% of the reference.
awk -F, -v low="$LOW" -v high="$HIGH" '
  NR == 1 { next }
  {
    step = $1; y = $2; r = $3; fb = $4
    if (NR == 2 || y < ylow) ylow = y
    if (NR == 2 || y > yhigh) yhigh = y
    if (NR == 2 || fb > peak) peak = fb
    if (rise == "" && fb >= 0.9 * r) rise = step
    if (fb < 0.98 * r || fb > 1.02 * r) settled = ""
    else if (settled == "") settled = step
    final = fb; reference = r; last = step
  }
  END {
    overshoot = reference != 0 ? 100 * (peak - reference) / reference : 0
    if (overshoot < 0) overshoot = 0
    printf "reference        %g\n", reference
    printf "final value      %.6f (step %d)\n", final, last
    printf "overshoot        %.1f%% (peak %.6f)\n", overshoot, peak
    printf "rise step        %s (first step at 90%% of the reference)\n", rise == "" ? "never" : rise
    printf "settling step    %s (within 2%% of the reference from then on)\n", settled == "" ? "never" : settled
    printf "controller out   %.6f to %.6f (limits %g to %g)\n", ylow, yhigh, low, high
  }' "$CSV"
echo "CSV:  ${CSV#"$ROOT"/}"
echo "plot: ${PLOT#"$ROOT"/}"
