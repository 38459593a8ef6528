#include "runner/frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Times are in quarters of a second and the interval is a quarter, so every sum is exact.
constexpr double kInterval = 0.25;

struct ClockCase {
    const char* name;
    std::vector<double> times;  ///< successive readings of the steady clock, from 0
    std::vector<int> steps;     ///< the steps due at each reading
};

TEST(FrameClockTest, RunsTheStepsRealTimeCallsForAndSkipsAStall) {
    const ClockCase cases[] = {
        {"no time, no step", {0, 0}, {0, 0}},
        {"one interval, one step", {0.25, 0.5}, {1, 1}},
        {"halves add up", {0.125, 0.25, 0.375, 0.5}, {0, 1, 0, 1}},
        {"what is left carries over", {0.875, 1.0}, {3, 1}},
        {"at most five at once", {1.5}, {5}},
        {"a stall's remainder is dropped, not replayed", {10, 10.125, 10.25}, {5, 0, 1}},
        {"just over the cap keeps the rest", {1.375, 1.5}, {5, 1}},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock(0);
        std::vector<int> got;
        for (double t : c.times) got.push_back(clock.stepsDue(t, kInterval));
        EXPECT_EQ(got, c.steps);
    }
}

TEST(FrameClockTest, HeldTimeDoesNotCountAndARestartDropsThePartDue) {
    FrameClock clock(0);
    EXPECT_EQ(clock.stepsDue(0.125, kInterval), 0);
    clock.hold(100);  // a long while in the background
    EXPECT_EQ(clock.stepsDue(100.125, kInterval), 1);  // the half before the hold still counts
    EXPECT_EQ(clock.stepsDue(100.25, kInterval), 0);
    EXPECT_EQ(clock.stepsDue(100.375, kInterval), 1);

    FrameClock back(0);
    EXPECT_EQ(back.stepsDue(0.125, kInterval), 0);
    back.restart(100);
    EXPECT_EQ(back.stepsDue(100.125, kInterval), 0);  // the half before is gone
    EXPECT_EQ(back.stepsDue(100.25, kInterval), 1);
}

}  // namespace
