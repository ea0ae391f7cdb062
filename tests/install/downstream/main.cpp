// Uses the installed qmath/qmath.h: converts a gain to Q29 and multiplies in
// Q24, printing the results that the install test compares with its own.
#include <cstdio>

#include "qmath/qmath.h"

int main() {
  const std::int32_t gain = korvalin::toQ(0.1f, 29);
  const std::int32_t product = korvalin::qMul(korvalin::toQ(1.5f, 24), korvalin::toQ(-2.25f, 24), 24);
  std::printf("toQ(0.1, 29) = %d\nqMul(1.5, -2.25) at Q24 = %d\n", gain, product);
  return 0;
}
