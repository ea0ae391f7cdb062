// The texts the gateway sets as the block's error for the two host methods
// the block does not have: the methods the registration installs and the
// flag table's rows for the same calls set the same text.
#pragma once

namespace korvalin {

inline constexpr char kNoNextVarHitText[] =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr char kNoZeroCrossingsText[] =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";

}  // namespace korvalin
