// The invariant checks: what a failed one does by default, and a handler put in its place.
// The checks are on in this file whatever the build, so the release build tests them too.
#ifndef QUAVERLY_ASSERTS
#define QUAVERLY_ASSERTS
#endif
#include "engine/assert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Failure {
    std::string condition;
    std::string file;
    int line = 0;
    int count = 0;
};
Failure seen;

void record(const char* condition, const char* file, int line) {
    seen.condition = condition;
    seen.file = file;
    seen.line = line;
    ++seen.count;
}

TEST(AssertDeathTest, AFailedCheckPrintsWhereAndAborts) {
    const int two = 2;
    EXPECT_DEATH(ENG_ASSERT(two == 3 && "two is three"),
                 "assert_test\\.cpp:[0-9]+: assertion failed: two == 3 && \"two is three\"");
}

TEST(AssertTest, AHandlerPutInSeesTheFailureAndTheCodeGoesOn) {
    seen = {};
    const eng::AssertHandler before = eng::setAssertHandler(&record);
    int reached = 0;
    ENG_ASSERT(reached == 0);  // holds: the handler is not called
    EXPECT_EQ(seen.count, 0);
    const int line = __LINE__ + 1;
    ENG_ASSERT(reached == 1 && "never");
    ++reached;
    EXPECT_EQ(reached, 1) << "a handler that returns lets the code go on";
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.condition, "reached == 1 && \"never\"");
    EXPECT_NE(seen.file.find("assert_test.cpp"), std::string::npos);
    EXPECT_EQ(seen.line, line);
    // Putting the old one back hands over the one that was in.
    EXPECT_EQ(eng::setAssertHandler(before), &record);
}

}  // namespace
