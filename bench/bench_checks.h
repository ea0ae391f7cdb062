// Checks the benchmark program runs before it times anything.
#pragma once

namespace korvalin::bench {

// The dispatched step and every form the processor runs against the
// reference step, bit for bit, over q = 0 to 63 and widths around the lane
// counts; stops the program with a message at the first difference. Names
// the forms it skips.
void checkKernelAgainstReference();

}  // namespace korvalin::bench
