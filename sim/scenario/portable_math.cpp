// Logarithm and sine from exactly rounded operations.
#include "sim/scenario/portable_math.h"

#include <cmath>

namespace korvalin::sim {

double naturalLog(double x) {
  // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(f) with
  // f = (m - 1) / (m + 1), |f| <= 0.172, summed as 2 f (1 + f^2/3 + f^4/5 + ...):
  // f^26 / 27 lies below 2^-70, so 13 terms leave nothing a double holds.
  int exponent = 0;
  double m = std::frexp(x, &exponent);
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --exponent;
  }
  const double f = (m - 1.0) / (m + 1.0);
  const double f2 = f * f;
  double series = 1.0 / 25.0;
  for (int k = 11; k >= 0; --k) series = 1.0 / (2 * k + 1) + f2 * series;
  // ln 2 in two parts, the first with its low bits zero so that e * ln2High is exact.
  constexpr double ln2High = 6.93147180369123816490e-01;
  constexpr double ln2Low = 1.90821492927058770002e-10;
  const double e = exponent;
  return e * ln2High + (e * ln2Low + 2.0 * f * series);
}

double sineOfTurns(double x) {
  double turn = std::fmod(x, 1.0);  // exact
  double sign = 1.0;
  if (turn >= 0.5) {
    turn -= 0.5;  // exact: both lie in [0.5, 1)
    sign = -1.0;
  }
  if (turn > 0.25) turn = 0.5 - turn;  // exact, by Sterbenz's lemma
  // The angle is at most pi/2, where a^25 / 25! lies below 2^-70.
  const double angle = 6.283185307179586476925 * turn;
  const double a2 = angle * angle;
  double series = 1.0;
  for (int n = 24; n >= 2; n -= 2) series = 1.0 - a2 / (n * (n + 1)) * series;
  return sign * angle * series;
}

}  // namespace korvalin::sim
