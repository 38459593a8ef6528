// Invariants the code relies on, checked where they are assumed. Active in debug and
// sanitizer builds, free in release builds. Outside input (files, JSON, commands, the host)
// is never asserted on: that is logged and carried past at the edge where it arrives.
//   ENG_ASSERT(view != nullptr && "the platform makes the view before the first frame");
#pragma once

#if !defined(NDEBUG) || defined(QUAVERLY_ASSERTS)
#include <cstdio>
#include <cstdlib>
#define ENG_ASSERT(cond)                                                                    \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (false)
#else
#define ENG_ASSERT(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
