// Invariants the code relies on, checked where they are assumed. Active in debug, sanitizer
// and fuzz builds, free in release builds. Outside input (files, JSON, commands, the host)
// is never asserted on: that is logged and carried past at the edge where it arrives.
//   ENG_ASSERT(view != nullptr && "the platform makes the view before the first frame");
// A failed check goes to the assert handler: by default one line on standard error, then
// abort. A test may put its own handler in to see the failure; if that handler returns, the
// code goes on past the check.
#pragma once

namespace eng {

/// Called with the condition's text and where it stands.
using AssertHandler = void (*)(const char* condition, const char* file, int line);

/// Puts handler in place of the current one (nullptr: the default) and returns the one it
/// replaced, so that a test can put it back.
AssertHandler setAssertHandler(AssertHandler handler);

/// What a failed ENG_ASSERT calls.
void assertFailed(const char* condition, const char* file, int line);

}  // namespace eng

#if !defined(NDEBUG) || defined(QUAVERLY_ASSERTS)
#define ENG_ASSERT(cond)                                             \
    do {                                                             \
        if (!(cond)) ::eng::assertFailed(#cond, __FILE__, __LINE__); \
    } while (false)
#else
#define ENG_ASSERT(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
