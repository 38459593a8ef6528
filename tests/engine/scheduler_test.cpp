#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine_test_util.h"

using enginetest::EngineTest;

namespace {

// Records the frame number of every call of each of its callbacks.
struct Probe : eng::Node {
    std::vector<unsigned long long> a, b;
    std::function<void(Probe&)> onA, onB;
    void tickA(float) {
        a.push_back(eng::Director::instance().frameCount());
        if (onA) onA(*this);
    }
    void tickB(float) {
        b.push_back(eng::Director::instance().frameCount());
        if (onB) onB(*this);
    }
};

using Frames = std::vector<unsigned long long>;

class SchedulerTest : public EngineTest {};

TEST_F(SchedulerTest, FiresOnTheDocumentedFrames) {
    // Frames are 1/60 s; the first frame after scheduling is frame 1.
    struct Case {
        const char* what;
        float interval;
        unsigned repeat;
        float delay;
        int frames;
        Frames expected;  // every call within the first `frames` frames
    };
    const Case cases[] = {
        {"0.1 s repeat", 0.1f, eng::kRepeatForever, 0, 40, {6, 12, 18, 24, 30, 36}},
        {"every frame", 0, eng::kRepeatForever, 0, 5, {1, 2, 3, 4, 5}},
        {"three calls in all", 0.1f, 2, 0, 40, {6, 12, 18}},
        {"first call after the delay", 0.1f, eng::kRepeatForever, 0.5f, 40, {30, 36}},
        // 22.2 frames per call: the time past each call counts toward the next.
        {"0.37 s keeps the remainder", 0.37f, eng::kRepeatForever, 0, 70, {23, 45, 67}},
        {"one-shot, no delay", 0, 0, 0, 40, {1}},
        {"one-shot after 0.5 s", 0, 0, 0.5f, 40, {30}},
        {"one-shot after 1 s", 0, 0, 1.0f, 70, {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Director::instance().reset();
        Probe p;
        p.schedule(&Probe::tickA, c.interval, c.repeat, c.delay);
        runFrames(c.frames);
        EXPECT_EQ(p.a, c.expected);
    }
}

TEST_F(SchedulerTest, SchedulingAPendingCallbackAgainKeepsItsTime) {
    Probe p;
    p.scheduleOnce(&Probe::tickA, 1.0f);
    p.scheduleOnce(&Probe::tickA, 0.8f);  // ignored: already pending
    runFrames(30);
    p.scheduleOnce(&Probe::tickA, 0.1f);  // still ignored half-way through
    runFrames(90);
    EXPECT_EQ(p.a, Frames{60});
    EXPECT_FALSE(p.isScheduled(&Probe::tickA));
}

TEST_F(SchedulerTest, UnscheduleThenScheduleRestartsTheTiming) {
    Probe p;
    p.scheduleOnce(&Probe::tickA, 1.0f);
    runFrames(30);
    p.unschedule(&Probe::tickA);
    p.scheduleOnce(&Probe::tickA, 0.1f);
    runFrames(90);
    EXPECT_EQ(p.a, Frames{36});
}

TEST_F(SchedulerTest, CallbacksCanRescheduleAndCancelThemselves) {
    Probe p;
    // A one-shot that schedules itself again: the new entry starts counting next frame.
    p.onA = [](Probe& self) {
        if (self.a.size() < 3) self.scheduleOnce(&Probe::tickA, 0.1f);
    };
    // A repeat that cancels itself on its third call.
    p.onB = [](Probe& self) {
        if (self.b.size() == 3) self.unschedule(&Probe::tickB);
    };
    p.scheduleOnce(&Probe::tickA, 0.1f);
    p.schedule(&Probe::tickB, 0);
    runFrames(40);
    EXPECT_EQ(p.a, (Frames{6, 12, 18}));
    EXPECT_EQ(p.b, (Frames{1, 2, 3}));
    EXPECT_EQ(eng::Director::instance().scheduler().pendingCount(), 0u);
}

TEST_F(SchedulerTest, ChangesMadeDuringAFrameApplyFromTheNextOne) {
    Probe first, second;
    // first runs before second in each frame; on frame 2 it cancels second (due that
    // frame) and on frame 1 it schedules a per-frame callback on itself.
    first.onA = [&second](Probe& self) {
        if (self.a.size() == 1) self.schedule(&Probe::tickB, 0);
        if (self.a.size() == 2) second.unschedule(&Probe::tickA);
    };
    first.schedule(&Probe::tickA, 0);
    second.schedule(&Probe::tickA, 0);
    runFrames(4);
    EXPECT_EQ(first.b, (Frames{2, 3, 4}));  // not stepped in the frame that scheduled it
    EXPECT_EQ(second.a, Frames{1});         // cancelled before its turn in frame 2
}

TEST_F(SchedulerTest, OneEntryPerCallbackAndTarget) {
    Probe p, q;
    p.schedule(&Probe::tickA, 0.1f);
    p.schedule(&Probe::tickB, 0.1f);
    q.schedule(&Probe::tickA, 0.1f);
    EXPECT_EQ(eng::Director::instance().scheduler().pendingCount(), 3u);
    p.unschedule(&Probe::tickA);
    EXPECT_FALSE(p.isScheduled(&Probe::tickA));
    EXPECT_TRUE(p.isScheduled(&Probe::tickB));
    EXPECT_TRUE(q.isScheduled(&Probe::tickA));
}

TEST_F(SchedulerTest, ADestroyedNodeLeavesNoEntries) {
    auto p = std::make_unique<Probe>();
    p->schedule(&Probe::tickA, 0);
    p->scheduleOnce(&Probe::tickB, 0.5f);
    p.reset();
    EXPECT_EQ(eng::Director::instance().scheduler().pendingCount(), 0u);
    runFrames(40);  // nothing left to call into the dead node
}

}  // namespace
