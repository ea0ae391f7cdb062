// Checks the benchmark program runs before it times anything.
#pragma once

namespace korvalin::bench {

// The dispatched kernel and its baseline build against the reference step,
// bit for bit, over q = 0 to 32 and widths around the vector lengths; stops
// the program with a message at the first difference.
void checkKernelAgainstReference();

}  // namespace korvalin::bench
