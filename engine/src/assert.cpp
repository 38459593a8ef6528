/*
 * Routes each failed assertion to one process-wide, replaceable handler, which starts out printing
 * the place and condition to stderr and aborting.
 */
#include "engine/assert.h"

#include <cstdio>
#include <cstdlib>

namespace eng {

namespace {

void printAndAbort(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}

AssertHandler current = &printAndAbort;

}  // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
    AssertHandler before = current;
    // Null restores the printing handler, so current can be called without a check.
    current = handler ? handler : &printAndAbort;
    return before;
}

void assertFailed(const char* condition, const char* file, int line) {
    current(condition, file, line);
}

}  // namespace eng
