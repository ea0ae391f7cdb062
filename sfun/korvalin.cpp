// The S-function korvalin: a discrete PID controller in signed 32-bit Q
// format. The block's methods are in the other files of this folder, each
// with its own job; this unit is the gateway's, which is included here, at
// the end of the block's source, and reaches the methods through
// sfun/korvalin.h.
#include "sfun/korvalin.h"

#include "gateway/simulink.inc"
