/*
 * Runs eng::act actions on nodes and checks where position, scale and rotation end up. A test
 * builds a node, hands it an action through runAction, advances the director with runFrames and
 * reads the node back. Actions advance by whole frames of 1/60 s, so the frame counts carry the
 * meaning: 0.5 s is 30 frames. Together the tests pin down when actions finish, how several on one
 * node combine, how sequences and repeats pass on leftover time, and what stopping by tag leaves
 * running.
 */
#include "engine/action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine_test_util.h"

using enginetest::EngineTest;

namespace {

class ActionTest : public EngineTest {};

TEST_F(ActionTest, ActionsReachTheirEndValuesAndFinish) {
    struct Case {
        const char* what;
        // A factory rather than a ready action: the cases are const and runAction takes over the
        // unique_ptr it is given, so the action is built inside the loop.
        std::function<std::unique_ptr<eng::Action>()> make;
        int framesToFinish;  // 1/60 s frames
        eng::Vec2 pos;
        float scaleX, scaleY, rotation;
    };
    const Case cases[] = {
        {"move",
         [] {
             return eng::act::moveTo(0.5f, {10, -20});
         },
         30,
         {10, -20},
         1,
         1,
         0},
        {"scale", [] { return eng::act::scaleTo(0.25f, 2.0f); }, 15, {100, 100}, 2, 2, 0},
        {"scale per axis",
         [] { return eng::act::scaleTo(0.1f, 1.0f, 0.85f); },
         6,
         {100, 100},
         1,
         0.85f,
         0},
        {"rotate", [] { return eng::act::rotateBy(0.5f, -90); }, 30, {100, 100}, 1, 1, -90},
        {"eased move",
         [] {
             return eng::act::easeBackInOut(eng::act::moveTo(0.5f, {0, 0}));
         },
         30,
         {0, 0},
         1,
         1,
         0},
        {"sequence",
         [] {
             // The parts add up to the frame count of the case: 0.1 + 0.2 + 0.2 = 0.5 s, or 30
             // frames.
             return eng::act::sequence(eng::act::moveTo(0.1f, {50, 50}), eng::act::delay(0.2f),
                                       eng::act::scaleTo(0.2f, 0.0f));
         },
         30,
         {50, 50},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Node n;
        n.setPosition(100, 100);
        n.runAction(c.make());
        // Stopping one frame short pins the end from both sides: the action must still be counted
        // here and be gone after one more frame, so finishing early or late both fail.
        runFrames(c.framesToFinish - 1);
        EXPECT_EQ(n.runningActionCount(), 1u) << "finished early";
        runFrames(1);
        EXPECT_EQ(n.runningActionCount(), 0u);
        EXPECT_NEAR(n.getPositionX(), c.pos.x, 1e-3);
        EXPECT_NEAR(n.getPositionY(), c.pos.y, 1e-3);
        EXPECT_FLOAT_EQ(n.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(n.getScaleY(), c.scaleY);
        EXPECT_NEAR(n.getRotation(), c.rotation, 1e-3);
    }
}

TEST_F(ActionTest, UndisturbedActionsLandExactly) {
    // End points for which start + (end - start) is not exactly end in float arithmetic.
    eng::Node n;
    n.setPosition(96.3f, 523.7f);
    n.setScale(0.7f);
    // 0.37 s is 22.2 frames, so the move ends inside frame 23, the last one run below. The scale
    // ends earlier, at frame 12.
    n.runAction(eng::act::moveTo(0.37f, {-40.7f, 193.7f}));
    n.runAction(eng::act::scaleTo(0.2f, 0.1f));
    runFrames(23);
    // Compared with EXPECT_EQ on purpose. An action nothing else disturbed must land on the very
    // float it was given, without the rounding left by adding up steps.
    EXPECT_EQ(n.getPosition(), (eng::Vec2{-40.7f, 193.7f}));
    EXPECT_EQ(n.getScaleX(), 0.1f);
}

TEST_F(ActionTest, FirstStepComesWithTheNextFrame) {
    eng::Node n;
    // Even a move of zero length waits for a frame: runAction alone leaves the node at (0, 0).
    n.runAction(eng::act::moveTo(0, {5, 5}));
    EXPECT_EQ(n.getPosition(), (eng::Vec2{0, 0}));
    runFrames(1);
    EXPECT_EQ(n.getPosition(), (eng::Vec2{5, 5}));
}

TEST_F(ActionTest, BackEaseInOut) {
    using eng::act::easeBackInOut;
    // The float overload is the bare curve, from progress 0..1 to eased progress. The overload
    // used in the other tests wraps an action in it.
    EXPECT_FLOAT_EQ(easeBackInOut(0), 0);
    EXPECT_FLOAT_EQ(easeBackInOut(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(easeBackInOut(1), 1);
    // The formula at two points worked by hand: s = 2.5949095.
    EXPECT_NEAR(easeBackInOut(0.25f), 0.125f * (3.5949095f * 0.5f - 2.5949095f), 1e-6);
    // The second half uses 2 * 0.75 - 2 = -0.5, whose square halved is 0.125. The result is about
    // 1.0997, as far above 1 as the value at 0.25 is below 0.
    EXPECT_NEAR(easeBackInOut(0.75f), 0.125f * (3.5949095f * -0.5f + 2.5949095f) + 1, 1e-6);
    // It pulls back below 0 near the start and overshoots 1 near the end.
    EXPECT_LT(easeBackInOut(0.1f), 0);
    EXPECT_GT(easeBackInOut(0.9f), 1);
    // Symmetric about the middle.
    for (float t : {0.05f, 0.2f, 0.35f}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(easeBackInOut(t) + easeBackInOut(1 - t), 1.0f, 1e-5);
    }
}

TEST_F(ActionTest, EasedMoveOvershootsOnTheWay) {
    eng::Node n;
    n.runAction(eng::act::easeBackInOut(eng::act::moveTo(1.0f, {0, 100})));
    float lowest = 0, highest = 0;
    // 60 frames cover the full second. The curve gives about -0.0997 at a quarter of the way, so y
    // dips to nearly -10 at frame 15 and reaches nearly 110 at frame 45, well past the limits
    // checked below.
    for (int i = 0; i < 60; ++i) {
        runFrames(1);
        lowest = std::min(lowest, n.getPositionY());
        highest = std::max(highest, n.getPositionY());
    }
    EXPECT_LT(lowest, -1);
    EXPECT_GT(highest, 101);
    EXPECT_NEAR(n.getPositionY(), 100, 1e-3);
}

TEST_F(ActionTest, OverlappingMovesAddUp) {
    {
        SCOPED_TRACE("a jump during a long move is kept");
        eng::Node n;
        n.setPosition(0, 1000);
        n.runAction(eng::act::moveTo(1.0f, {0, 0}));
        runFrames(10);
        // After 10 of 60 frames y is about 833.3, so this jump adds 500. The long move still has
        // its remaining -833.3 to add, which leaves 500 and not its own target of 0.
        n.runAction(eng::act::moveTo(0, {0, n.getPositionY() + 500}));
        runFrames(60);
        EXPECT_NEAR(n.getPositionY(), 500, 1e-2);
    }
    {
        SCOPED_TRACE("a move up during a move down");
        eng::Node n;
        n.setPosition(0, 1000);
        n.runAction(eng::act::moveTo(1.0f, {0, 0}));
        runFrames(30);
        // Halfway down y is 500, so this move goes to 800, a change of +300. The first move's last
        // -500 runs at the same time, and 500 + 300 - 500 = 300.
        n.runAction(eng::act::moveTo(0.5f, {0, n.getPositionY() + 300}));
        runFrames(60);
        EXPECT_NEAR(n.getPositionY(), 300, 1e-2);
    }
    {
        SCOPED_TRACE("a tile's tick: down one row while wrapping to the top");
        eng::Node n;
        n.setPosition(96, -40);
        n.runAction(eng::act::moveTo(0.37f, {96, -370}));
        // Both moves must measure from y = -40, where the node stands when they are started. The
        // first then adds -330 and the jump +1980, giving 1610. Had the jump measured after the
        // first frame's step down, the result would be about 1624.9.
        n.runAction(eng::act::moveTo(0, {96, 1940}));
        runFrames(23);
        EXPECT_NEAR(n.getPositionY(), 1610, 1e-2);
        EXPECT_EQ(n.runningActionCount(), 0u);
    }
    {
        SCOPED_TRACE("overlapping rotations add");
        eng::Node n;
        n.runAction(eng::act::rotateBy(0.5f, 90));
        runFrames(15);
        n.runAction(eng::act::rotateBy(0.25f, 45));
        runFrames(30);
        // 90 + 45: the second turn starts while the first is halfway, and 45 frames in all outlast
        // both.
        EXPECT_NEAR(n.getRotation(), 135, 1e-3);
    }
}

TEST_F(ActionTest, StoppingATagStopsOnlyThoseActionsOfThatNode) {
    constexpr int kGlide = 7;
    eng::Node a, b;
    for (eng::Node* n : {&a, &b}) {
        n->setPosition(0, 1000);
        auto glide = eng::act::moveTo(1.0f, {0, 0});
        // The tag has to be set before runAction, which takes the action away from this function.
        glide->setTag(kGlide);
        n->runAction(std::move(glide));
        // No frame has run yet, so y is still 1000 and this move changes x alone. It can share the
        // node with the glide without disturbing it.
        n->runAction(eng::act::moveTo(1.0f, {100, n->getPositionY()}));  // untagged, sideways
    }
    runFrames(30);
    const float stoppedAt = a.getPositionY();
    a.stopActionsByTag(kGlide);
    a.stopActionsByTag(kGlide + 1);  // a tag nothing carries changes nothing
    EXPECT_EQ(a.runningActionCount(), 1u);
    runFrames(60);
    EXPECT_NEAR(a.getPositionY(), stoppedAt, 1e-3) << "the tagged move stopped where it was";
    EXPECT_NEAR(a.getPositionX(), 100, 1e-2) << "the untagged one ran on";
    EXPECT_NEAR(b.getPositionY(), 0, 1e-2) << "another node's tagged move ran on";
}

TEST_F(ActionTest, SequenceCarriesLeftoverTime) {
    eng::Node n;
    // 0.025 s of delay ends inside frame 2; the rest of that frame goes to the move.
    n.runAction(eng::act::sequence(eng::act::delay(0.025f), eng::act::moveTo(0.025f, {30, 0})));
    runFrames(1);
    EXPECT_EQ(n.getPositionX(), 0);
    runFrames(1);
    // The delay takes 1.5 frames, so half a frame, 1/120 s, is left for the move. That is a third
    // of its 0.025 s, and a third of 30 is 10.
    EXPECT_NEAR(n.getPositionX(), 10, 1e-3);
    runFrames(1);
    EXPECT_EQ(n.runningActionCount(), 0u);
    EXPECT_NEAR(n.getPositionX(), 30, 1e-3);
}

TEST_F(ActionTest, SequenceFinishesZeroLengthActionsInTheStepTheyAreReached) {
    eng::Node n;
    n.runAction(eng::act::sequence(eng::act::moveTo(0, {100, 0}), eng::act::scaleTo(0, 0.5f),
                                   eng::act::moveTo(0, {100, 100})));
    runFrames(1);
    EXPECT_EQ(n.runningActionCount(), 0u);
    EXPECT_EQ(n.getPosition(), (eng::Vec2{100, 100}));
    EXPECT_EQ(n.getScaleX(), 0.5f);

    // A jump after a delay happens in the frame the delay ends.
    eng::Node j;
    j.runAction(eng::act::sequence(eng::act::delay(0.1f), eng::act::moveTo(0, {7, 7})));
    // The delay of 0.1 s is 6 frames, so after 5 the jump must not have happened yet.
    runFrames(5);
    EXPECT_EQ(j.getPosition(), (eng::Vec2{0, 0}));
    runFrames(1);
    EXPECT_EQ(j.getPosition(), (eng::Vec2{7, 7}));
    EXPECT_EQ(j.runningActionCount(), 0u);

    // A move in a sequence takes its start where the node is when the move is reached.
    eng::Node m;
    m.runAction(eng::act::sequence(eng::act::delay(0.1f), eng::act::moveTo(0.1f, {0, 0})));
    runFrames(3);
    // Moved by hand during the delay. A move measured from (0, 0) when the sequence began would
    // have no change to make and would leave the node at (50, 50), so ending at (0, 0) shows the
    // start was read late.
    m.setPosition(50, 50);
    runFrames(4);  // delay over; the move starts from (50, 50)
    runFrames(6);
    EXPECT_EQ(m.getPosition(), (eng::Vec2{0, 0}));
}

TEST_F(ActionTest, RepeatForeverRestartsItsInnerAction) {
    eng::Node n;
    // 1.5 frames a turn: each restart inherits the time the last turn left over.
    n.runAction(eng::act::repeatForever(eng::act::rotateBy(0.025f, 9)));
    // 60 frames are 1 s, which holds 40 turns of 0.025 s, and 40 * 9 = 360. If a turn dropped its
    // leftover time it would take 2 whole frames, giving 30 turns and 270 degrees.
    runFrames(60);
    EXPECT_NEAR(n.getRotation(), 360, 1e-2);
    EXPECT_EQ(n.runningActionCount(), 1u);

    eng::Node m;
    m.runAction(eng::act::repeatForever(
        eng::act::sequence(eng::act::moveTo(0.1f, {60, 0}), eng::act::moveTo(0.1f, {0, 0}))));
    runFrames(6);
    EXPECT_NEAR(m.getPositionX(), 60, 1e-3);
    runFrames(6);
    EXPECT_NEAR(m.getPositionX(), 0, 1e-3);
    runFrames(3);  // the third leg starts from the left again, not from a stale start
    EXPECT_NEAR(m.getPositionX(), 30, 1e-2);
    // A repeat never finishes by itself, so stopping it is what brings the count to 0.
    m.stopAllActions();
    EXPECT_EQ(m.runningActionCount(), 0u);
}

TEST_F(ActionTest, ActionsStepInTheOrderTheyStarted) {
    // Two absolute scales on one node: the one started later writes last each frame.
    eng::Node n;
    n.runAction(eng::act::scaleTo(0.5f, 3.0f));
    n.runAction(eng::act::scaleTo(0.1f, 0.0f));
    // After 3 frames the first action alone would give 1 + 2 * 3/30 = 1.2 and the second 1 - 3/6 =
    // 0.5. A result below 1 therefore shows that the second wrote last.
    runFrames(3);
    EXPECT_LT(n.getScaleX(), 1.0f);
}

}  // namespace
