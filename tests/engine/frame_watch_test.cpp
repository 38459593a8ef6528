// Whether a window must draw again: what is drawn changed, whatever the nodes did.
#include "engine/frame_watch.h"

#include <functional>
#include <memory>

#include "engine/files.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "engine_test_util.h"

namespace {

// A running scene with a visible tile, a hidden one and a label. The members are public because
// the tables' lambdas reach them through a FrameWatchTest&, and C++ lets a derived test class use
// protected members only through its own type.
class FrameWatchTest : public enginetest::EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        auto s = eng::Scene::create();
        // The scene owns the nodes. These raw pointers hold only until the director is reset, by
        // TearDown or the next SetUp.
        tile = s->addChild(eng::Sprite::create("White_tile.png"));
        tile->setPosition(200, 300);
        hidden = s->addChild(eng::Sprite::create("White_tile.png"));
        hidden->setVisible(false);
        label = s->addChild(eng::Label::create("0", "fonts/Marker Felt.ttf", 40));
        label->setPosition(384, 950);
        scene = show(std::move(s));
    }

    // Asking has an effect: the watch takes a true answer as a frame drawn, and a held-back move
    // as its one wait. The rectangle and the output both have the design size, so one point is one
    // pixel.
    bool changed() { return watch.changed(scene, overlay.get(), 0, 0, 768, 1024, 768, 1024); }

    eng::FrameWatch watch;
    eng::Scene* scene = nullptr;
    eng::Sprite* tile = nullptr;
    eng::Sprite* hidden = nullptr;
    eng::Label* label = nullptr;
    std::unique_ptr<eng::Node> overlay;
};

TEST_F(FrameWatchTest, FirstFrameDrawsAndAStillOneDoesNot) {
    EXPECT_TRUE(changed());
    EXPECT_FALSE(changed());
    runFrames(30);  // frames that move nothing
    EXPECT_FALSE(changed());
    watch.forget();
    EXPECT_TRUE(changed());
}

TEST_F(FrameWatchTest, OnlyWhatShowsCountsAsAChange) {
    struct Case {
        const char* what;
        std::function<void(FrameWatchTest&)> apply;
        bool shows;
    };
    const Case cases[] = {
        {"moved", [](FrameWatchTest& t) { t.tile->setPosition(210, 300); }, true},
        {"scaled", [](FrameWatchTest& t) { t.tile->setScale(0.9f); }, true},
        {"turned", [](FrameWatchTest& t) { t.tile->setRotation(10); }, true},
        {"recoloured", [](FrameWatchTest& t) { t.tile->setColor(eng::colors::kBlack); }, true},
        {"faded", [](FrameWatchTest& t) { t.tile->setOpacity(254); }, true},
        {"hidden", [](FrameWatchTest& t) { t.tile->setVisible(false); }, true},
        {"image replaced", [](FrameWatchTest& t) { t.tile->setImage("White_Piano_tile.png"); },
         true},
        {"text changed", [](FrameWatchTest& t) { t.label->setString("1"); }, true},
        {"text rimmed", [](FrameWatchTest& t) { t.label->setEdge(0.1f); }, true},
        {"node added",
         [](FrameWatchTest& t) { t.scene->addChild(eng::Sprite::create("Black_line.png")); }, true},
        {"overlay shown",
         [](FrameWatchTest& t) {
             // The overlay belongs to the fixture and not to the scene, so it stays for the cases
             // that follow. They are not disturbed, as the first picture each one takes already
             // has the overlay in it.
             t.overlay = std::make_unique<eng::Node>();
             t.overlay->addChild(eng::Sprite::create("White_tile.png"))->setPosition(100, 20);
         },
         true},
        {"set to what it was", [](FrameWatchTest& t) { t.tile->setPosition(200, 300); }, false},
        {"hidden node moved", [](FrameWatchTest& t) { t.hidden->setPosition(500, 500); }, false},
        {"same text again", [](FrameWatchTest& t) { t.label->setString("0"); }, false},
        {"hidden node recoloured", [](FrameWatchTest& t) { t.hidden->setColor(eng::colors::kRed); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new scene, but the watch is not remade. forget() drops what it knew of
        // the last case, and the first changed() takes the picture to compare with.
        SetUp();
        watch.forget();
        ASSERT_TRUE(changed());
        c.apply(*this);
        EXPECT_EQ(changed(), c.shows);
        EXPECT_FALSE(changed());
        TearDown();
    }
}

TEST_F(FrameWatchTest, ANodeLeavingTheFrameChangesItOnceThenNoMore) {
    ASSERT_TRUE(changed());
    // Leaving has to be drawn once, to clear the place where the tile was. Beyond the frame, going
    // from 3000 to 4000 alters nothing that shows.
    tile->setPosition(200, 3000);  // wholly above the frame
    EXPECT_TRUE(changed());
    tile->setPosition(200, 4000);
    EXPECT_FALSE(changed());
}

// With slack, a move too small to see waits one frame, never two: what shows is at most a
// frame late, and a picture that comes to rest is drawn as it rests.
TEST_F(FrameWatchTest, SlackLetsASmallMoveWaitOneFrameOnly) {
    struct Case {
        const char* what;
        float slack;
        std::function<void(FrameWatchTest&)> apply;
        bool waits;
    };
    // The first nudge is one point along each axis, under the slack of 2, while a move of exactly
    // 2 does not wait. A new colour, text or node in the same frame ends the wait, and with slack
    // 0 there is none.
    const Case cases[] = {
        {"nudged", 2, [](FrameWatchTest& t) { t.tile->setPosition(201, 299); }, true},
        {"scaled a little", 2, [](FrameWatchTest& t) { t.tile->setScale(0.99f); }, true},
        {"moved as far as the slack", 2, [](FrameWatchTest& t) { t.tile->setPosition(202, 300); },
         false},
        {"nudged and recoloured", 2,
         [](FrameWatchTest& t) {
             t.tile->setPosition(201, 300);
             t.tile->setColor(eng::colors::kBlack);
         },
         false},
        {"nudged and its text changed", 2,
         [](FrameWatchTest& t) {
             t.tile->setPosition(201, 300);
             t.label->setString("1");
         },
         false},
        {"nudged as a node is added", 2,
         [](FrameWatchTest& t) {
             t.tile->setPosition(201, 300);
             t.scene->addChild(eng::Sprite::create("Black_line.png"));
         },
         false},
        {"nudged without slack", 0, [](FrameWatchTest& t) { t.tile->setPosition(201, 300); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        watch.setSlack(c.slack);
        watch.forget();
        ASSERT_TRUE(changed());
        c.apply(*this);
        EXPECT_EQ(changed(), !c.waits);
        // The next frame shows it, moved on or at rest; then there is nothing to draw.
        if (c.waits) {
            // Nothing moved between the two calls: it is the held-back move that is drawn now.
            EXPECT_TRUE(changed());
        }
        EXPECT_FALSE(changed());
        TearDown();
    }
}

TEST_F(FrameWatchTest, AMoveThatGoesOnIsDrawnEveryOtherFrameWithinTheSlack) {
    watch.setSlack(1);
    ASSERT_TRUE(changed());
    const bool drawn[] = {false, true, false, true, false, true};
    float x = 200;
    for (bool want : drawn) {
        // At 200.3 the tile waits. At 200.6 it is still within 1 of the drawn 200, but it has
        // waited once and is drawn. 200.9 is then 0.3 from 200.6 and waits again.
        x += 0.3f;  // measured from the frame last drawn: 0.3, 0.6, 0.3, ...
        tile->setPosition(x, 300);
        EXPECT_EQ(changed(), want) << "at x " << x;
    }
    // A nudge away and back to where it was last drawn: nothing to draw either time.
    tile->setPosition(x + 0.2f, 300);
    EXPECT_FALSE(changed());
    tile->setPosition(x, 300);
    // x is the very value last drawn, so the nudge's wait has nothing left to show and lapses.
    EXPECT_FALSE(changed());
}

}  // namespace
