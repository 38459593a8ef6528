/*
 * Checks the director's frame loop: when a requested scene takes over, what disappears with the
 * old one, the order of work inside a frame, and how view points map to design points. Screen is
 * the probe for scene changes: it keeps a callback, an action and listeners alive and counts ticks
 * and deaths in statics. A scene passed to replaceScene waits for the next frame, so tests look
 * both before and after runFrames. The view tests replace the fixture's view with one whose frame
 * and design sizes differ.
 */
#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine_test_util.h"

using enginetest::EngineTest;

namespace {

// A screen that counts its deaths and keeps a callback, an action and listeners running.
struct Screen : eng::Layer {
    // Static, because the tests read the counts after the screens themselves are gone.
    static int destroyed;
    static int ticks;
    ~Screen() override { ++destroyed; }
    bool init() override {
        // An interval of 0 ticks once in each frame.
        schedule(&Screen::tick, 0);
        auto child = std::make_unique<eng::Node>();
        // Repeated forever so that it cannot end on its own. It sits on a child, so the action
        // count drops only if clearing a scene reaches the nodes below the layer.
        child->runAction(eng::act::repeatForever(eng::act::rotateBy(1, 90)));
        addChild(std::move(child));
        listenForTouches();
        listenForKeys();
        return true;
    }
    void tick(float) { ++ticks; }
};
int Screen::destroyed = 0;
int Screen::ticks = 0;

// A false init makes createSceneWith return null, which is the failure tested further down.
struct FailingScreen : eng::Layer {
    bool init() override { return false; }
};

class DirectorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Zeroed after the base set-up, which resets the director: a screen that died in that
        // reset must not count, nor may totals from an earlier test.
        Screen::destroyed = 0;
        Screen::ticks = 0;
    }
};

TEST_F(DirectorTest, AReplacedSceneDiesAtTheNextFrameWithItsCallbacksAndActions) {
    auto& d = eng::Director::instance();
    show(eng::createSceneWith<Screen>("First"));
    EXPECT_EQ(Screen::ticks, 1);  // scheduled before the frame that made it run, so ticked in it
    runFrames(2);
    EXPECT_EQ(Screen::ticks, 3);
    EXPECT_EQ(d.actions().size(), 1u);

    d.replaceScene(eng::createSceneWith<Screen>("Second"));
    EXPECT_EQ(Screen::destroyed, 0);  // still running until the next frame
    EXPECT_EQ(d.getRunningScene()->screenName(), "First");
    // The new screen's init ran when it was built, so its callback is already registered beside
    // the old one's.
    EXPECT_EQ(d.scheduler().pendingCount(), 2u);

    // Starts the count again for the frame of the change: 1 means just the new screen ticked,
    // while 2 would mean the old one still did.
    Screen::ticks = 0;
    runFrames(1);
    EXPECT_EQ(Screen::destroyed, 1);
    EXPECT_EQ(d.getRunningScene()->screenName(), "Second");
    EXPECT_EQ(d.scheduler().pendingCount(), 1u);  // only the new screen's
    EXPECT_EQ(d.actions().size(), 1u);
    EXPECT_EQ(Screen::ticks, 1);

    const auto scenes = eventsOf("scene");
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*scenes[0].field("screen")), "First");
    EXPECT_EQ(std::get<std::string>(*scenes[1].field("screen")), "Second");
}

TEST_F(DirectorTest, ASecondRequestBeforeTheFrameDestroysTheFirstUnused) {
    auto& d = eng::Director::instance();
    d.replaceScene(eng::createSceneWith<Screen>("A"));
    d.replaceScene(eng::createSceneWith<Screen>("B"));
    // No frame has run: the second request itself destroys the scene that was waiting.
    EXPECT_EQ(Screen::destroyed, 1);
    runFrames(1);
    EXPECT_EQ(d.getRunningScene()->screenName(), "B");
    // Only B's callback is left, as A's went with its screen.
    EXPECT_EQ(d.scheduler().pendingCount(), 1u);
}

TEST_F(DirectorTest, AFailedBuildGivesNoSceneAndChangesNothing) {
    auto& d = eng::Director::instance();
    show(eng::createSceneWith<Screen>("Kept"));
    EXPECT_EQ(eng::createSceneWith<FailingScreen>("Broken"), nullptr);
    // This passes null to replaceScene, which must leave the running scene in place.
    d.replaceScene(eng::createSceneWith<FailingScreen>("Broken"));
    runFrames(1);
    EXPECT_EQ(d.getRunningScene()->screenName(), "Kept");
    EXPECT_FALSE(logs.empty());
}

TEST_F(DirectorTest, StoppedAnimationRunsNoFrames) {
    auto& d = eng::Director::instance();
    show(eng::createSceneWith<Screen>("S"));
    const auto frames = d.frameCount();
    const int ticks = Screen::ticks;
    d.stopAnimation();
    // A stopped director returns false and leaves both the frame count and the callbacks
    // untouched.
    EXPECT_FALSE(d.stepFrame());
    EXPECT_EQ(d.frameCount(), frames);
    EXPECT_EQ(Screen::ticks, ticks);
    d.startAnimation();
    EXPECT_TRUE(d.stepFrame());
    EXPECT_EQ(d.frameCount(), frames + 1);
    // The refused step added no time either: total time stays at the frames really run, divided by
    // 60.
    EXPECT_NEAR(d.totalTime(), (frames + 1) / 60.0, 1e-6);

    const auto ops = eventsOf("director");
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*ops[0].field("op")), "stop_animation");
    EXPECT_EQ(std::get<std::string>(*ops[1].field("op")), "start_animation");
}

TEST_F(DirectorTest, AFrameStepsActionsBeforeCallbacks) {
    struct Watcher : eng::Node {
        // Starts at a value the test never produces. (-1, -1) afterwards would mean the callback
        // did not run, and (0, 0) that it ran before the action.
        eng::Vec2 seen{-1, -1};
        void look(float) { seen = getPosition(); }
    };
    // The node belongs to no scene, yet its action and its callback are both stepped.
    Watcher w;
    w.runAction(eng::act::moveTo(0, {5, 5}));
    w.scheduleOnce(&Watcher::look, 0);
    runFrames(1);
    EXPECT_EQ(w.seen, (eng::Vec2{5, 5}));
}

TEST_F(DirectorTest, ViewPointsConvertWithTheExactFitScales) {
    auto& d = eng::Director::instance();
    auto v = eng::View::create("Quaverly");
    v->setFrameSize({384, 2048});  // x squeezed by 2, y stretched by 2
    v->setDesignResolutionSize(768, 1024, eng::ResolutionPolicy::ExactFit);
    d.setView(std::move(v));
    EXPECT_EQ(d.getWinSize(), (eng::Size{768, 1024}));
    struct Case {
        eng::Vec2 view, design;
    };
    // View y counts down from the top and design y up from the bottom. For (96, 1000): x is 96 /
    // 0.5 = 192, and y is 1000 / 2 = 500 below the top, so 1024 - 500 = 524.
    const Case cases[] = {{{0, 0}, {0, 1024}}, {{384, 2048}, {768, 0}}, {{96, 1000}, {192, 524}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.x << "," << c.view.y);
        EXPECT_EQ(d.convertToGL(c.view), c.design);
        EXPECT_EQ(d.convertToUI(c.design), c.view);
    }
}

TEST_F(DirectorTest, AViewShowsItsOneKnownSizeUnscaled) {
    // The engine knows no screen size of its own: a view with one size set uses it for both.
    struct Case {
        const char* what;
        eng::Size frame, design;        // what is set (0 x 0: left unset)
        eng::Size seenFrame, seenDesign;
        float scaleX, scaleY;
    };
    // With both sizes set, each axis scales by frame over design: 1280 / 640 = 2 and 480 / 960 =
    // 0.5. With one size or none, the scale stays 1.
    const Case cases[] = {
        {"frame only", {1080, 2340}, {}, {1080, 2340}, {1080, 2340}, 1, 1},
        {"design only", {}, {640, 960}, {640, 960}, {640, 960}, 1, 1},
        {"both", {1280, 480}, {640, 960}, {1280, 480}, {640, 960}, 2, 0.5f},
        {"neither", {}, {}, {}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::View v("v");
        // A width of 0 marks a size the case leaves unset, so its setter is not called at all.
        if (c.frame.width > 0) v.setFrameSize(c.frame);
        if (c.design.width > 0)
            v.setDesignResolutionSize(c.design.width, c.design.height, eng::ResolutionPolicy::ExactFit);
        EXPECT_EQ(v.getFrameSize(), c.seenFrame);
        EXPECT_EQ(v.getDesignSize(), c.seenDesign);
        EXPECT_FLOAT_EQ(v.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(v.getScaleY(), c.scaleY);
    }
    auto& d = eng::Director::instance();
    // The reset drops the fixture's view, and the window size falls back to 0 x 0.
    d.reset();
    EXPECT_EQ(d.getWinSize(), eng::Size()) << "no view, no size";
}

TEST_F(DirectorTest, TouchesArriveInDesignPoints) {
    struct Catcher : eng::Layer {
        eng::Vec2 at{-1, -1};
        bool onTouchBegan(eng::Touch& t) override {
            at = t.getLocation();
            return true;
        }
    };
    auto& d = eng::Director::instance();
    auto v = eng::View::create("Quaverly");
    v->setFrameSize({1536, 2048});
    v->setDesignResolutionSize(768, 1024, eng::ResolutionPolicy::ExactFit);
    d.setView(std::move(v));
    auto scene = eng::Scene::create();
    auto layer = std::make_unique<Catcher>();
    layer->listenForTouches();
    // The scene owns the layer from here on. The pointer stays good while that scene is running,
    // which lasts to the end of the test.
    Catcher* c = scene->addChild(std::move(layer));
    show(std::move(scene));
    d.dispatcher().dispatchTouch(eng::TouchPhase::Down, {768, 48});
    // The frame is twice the design size, so x is 768 / 2 = 384 and y is 1024 - 48 / 2 = 1000.
    EXPECT_EQ(c->at, (eng::Vec2{384, 1000}));
}

}  // namespace
