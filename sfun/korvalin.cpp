// The S-function korvalin: a discrete PID controller in signed 32-bit Q
// format. The block's methods and the gateway are one compilation unit, so
// the gateway refers to the methods directly; the gateway comes last.
#include "sfun/korvalin.h"

#include "sfun/guards.inc"
#include "sfun/declaration.inc"
#include "sfun/datatype_rules.inc"
#include "sfun/dimensions.inc"
#include "sfun/controller.inc"

#include "gateway/simulink.inc"
