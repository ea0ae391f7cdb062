// The call trace of a test build of the module.
//
// A test build defines KORVALIN_HOST_TRACE and provides korvalinTraceHostCall,
// which then sees every setter of host/simstruct.h in the order the block
// calls them. The traced operations live in their own inline namespace, so
// traced and untraced code can share one program. Other builds pay nothing.
#pragma once

#include <cstdint>

struct SimStruct;

#if defined(KORVALIN_HOST_TRACE)
void korvalinTraceHostCall(const SimStruct *S, const char *operation, std::int32_t index,
                           double value);
#define KORVALIN_TRACE(S, operation, index, value)                                   \
  korvalinTraceHostCall((S), (operation), static_cast<std::int32_t>(index),          \
                        static_cast<double>(value))
#define KORVALIN_BEGIN_TRACED_OPERATIONS inline namespace host_trace {
#define KORVALIN_END_TRACED_OPERATIONS }
#else
#define KORVALIN_TRACE(S, operation, index, value) ((void)0)
#define KORVALIN_BEGIN_TRACED_OPERATIONS
#define KORVALIN_END_TRACED_OPERATIONS
#endif
