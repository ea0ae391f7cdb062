// The module exports exactly one symbol, mexFunction; everything else is
// built with hidden visibility.
#pragma once

#if defined(_WIN32)
#define KORVALIN_MODULE_EXPORT __declspec(dllexport)
#else
#define KORVALIN_MODULE_EXPORT __attribute__((visibility("default")))
#endif
