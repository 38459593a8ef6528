// When the window shows a stepped frame's picture: the delay after the step that nearly every
// frame's drawing fits in, and how it follows drawings that get longer and shorter.
#include "desktop/window_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double kInterval = 1.0 / 60;
constexpr double kEps = 1e-12;

TEST(ShowDelayTest, FollowsTheLongestRecentDrawingUpAtOnceAndDownALittleAFrame) {
    ShowDelay delay;
    EXPECT_DOUBLE_EQ(delay.seconds(kInterval), 0) << "nothing drawn yet";
    for (int i = 0; i < 300; ++i) delay.drawn(0.002);
    EXPECT_NEAR(delay.seconds(kInterval), 0.002 + ShowDelay::kMargin, kEps);

    // One long drawing alone (a board being built) does not hold the others back.
    delay.drawn(0.012);
    EXPECT_NEAR(delay.seconds(kInterval), 0.002 + ShowDelay::kMargin, kEps);
    // A second: the frames after it are shown as late as the shorter of the two, at once.
    delay.drawn(0.006);
    EXPECT_NEAR(delay.seconds(kInterval), 0.006 + ShowDelay::kMargin, kEps);
    for (std::size_t i = 2; i < ShowDelay::kFrames; ++i) {
        delay.drawn(0.002);
        ASSERT_NEAR(delay.seconds(kInterval), 0.006 + ShowDelay::kMargin, kEps)
            << "the long one is still among the remembered, frame " << i;
    }

    // Past it, the delay comes down no faster than kFall a frame, and all the way.
    double last = delay.seconds(kInterval);
    int frames = 0;
    while (delay.seconds(kInterval) > 0.002 + ShowDelay::kMargin + kEps && frames < 1000) {
        delay.drawn(0.002);
        const double now = delay.seconds(kInterval);
        ASSERT_LT(now, last) << "frame " << frames;
        ASSERT_LE(last - now, ShowDelay::kFall + kEps) << "frame " << frames;
        last = now;
        ++frames;
    }
    EXPECT_NEAR(delay.seconds(kInterval), 0.002 + ShowDelay::kMargin, kEps);
    EXPECT_EQ(frames, 40) << "4 ms at 0.1 ms a frame";
}

TEST(ShowDelayTest, StaysWithinTheStepAndNeverBeforeIt) {
    struct Case {
        double took, interval, want;
    } cases[] = {
        // A drawing longer than the step leaves room for the show before the next step.
        {0.030, kInterval, kInterval - ShowDelay::kRoom},
        {0.016, kInterval, kInterval - ShowDelay::kRoom},
        // A slower game's longer steps let the same drawing's delay be whole.
        {0.016, 1.0 / 30, 0.016 + ShowDelay::kMargin},
        // A clock that stepped back counts as no drawing at all.
        {-0.004, kInterval, ShowDelay::kMargin},
        // A step shorter than the room: shown at once.
        {0.001, 0.001, 0},
    };
    for (const Case& c : cases) {
        ShowDelay delay;
        delay.drawn(c.took);
        delay.drawn(c.took);
        EXPECT_NEAR(delay.seconds(c.interval), c.want, kEps)
            << "took " << c.took << " of a step of " << c.interval;
    }
}

}  // namespace
