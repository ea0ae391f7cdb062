// Builds against qmath/qmath.h alone: the header brings every declaration it needs.
#include "qmath/qmath.h"

static_assert(korvalin::mulHigh32(65536, 65536) == 1, "the word operations are constexpr");

int main() { return korvalin::toQ(0.1f, 29) == 53687092 ? 0 : 1; }
