/*
 * Runs the hands helpers, which find nodes, tap, press keys and pick tiles, against scenes the
 * Director is really running. The node and touch cases use a bare scene holding one named layer;
 * the tile cases start a Classic board and move, recolour or retag its tiles to see which one is
 * picked. The helpers take no scene or board argument, so each test must put its screen up before
 * calling them. What a test changes, such as the input switch, is put back where later steps
 * depend on it.
 */
#include "runner/hands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/mode_rules.h"
#include "game/piano_classic.h"
#include "tests/game/game_fixture.h"

namespace {

class HandsTest : public GameTest {
protected:
    // A plain layer as the running screen, for the node and touch cases.
    eng::Layer* showLayer(const std::string& name) {
        // The scene owns the layer and the Director then takes the scene, so the returned pointer
        // is good only while that scene lives.
        auto scene = eng::Scene::create();
        auto layer = std::make_unique<eng::Layer>();
        layer->setName(name);
        eng::Layer* raw = scene->addChild(std::move(layer), 0);
        eng::Director::instance().runWithScene(std::move(scene));
        eng::Director::instance().stepFrame();
        return raw;
    }
    // The parent owns the new node. Siblings all get order 0, so they are searched in the order
    // they were added, which the depth-first check relies on.
    static eng::Node* child(eng::Node* parent, const std::string& name, bool visible = true) {
        auto n = std::make_unique<eng::Node>();
        n->setName(name);
        n->setVisible(visible);
        return parent->addChild(std::move(n), 0);
    }
};

TEST_F(HandsTest, FindsTheFirstNodeThatShows) {
    eng::Layer* layer = showLayer("Probe");
    eng::Node* hiddenParent = child(layer, "group", false);
    child(hiddenParent, "button");  // its parent hides it
    eng::Node* hiddenItself = child(layer, "button", false);
    eng::Node* shown = child(child(layer, "panel"), "button");
    EXPECT_EQ(hands::screen(), "Probe");
    EXPECT_EQ(hands::find("button"), shown);
    EXPECT_EQ(hands::find("nothing"), nullptr);
    // The first button still has a hidden parent, so this one, added before the panel, is now the
    // first that shows.
    hiddenItself->setVisible(true);
    EXPECT_EQ(hands::find("button"), hiddenItself);  // depth first: the earlier one
}

TEST_F(HandsTest, ViewCentreIsTheContentCentreFromTheTopLeft) {
    eng::Node* n = child(showLayer("Probe"), "box");
    n->setAnchorPoint({0, 0});
    n->setPosition(100, 200);
    n->setContentSize({40, 20});
    // With the anchor at the lower left corner, the centre is (100 + 40/2, 200 + 20/2) = (120,
    // 210) with y up, which is 1024 - 210 = 814 from the top.
    const eng::Vec2 c = hands::viewCentre(*n);
    EXPECT_FLOAT_EQ(c.x, 120);
    EXPECT_FLOAT_EQ(c.y, 1024 - 210);
    EXPECT_TRUE(hands::insideWindow(c));
    EXPECT_FALSE(hands::insideWindow({-1, 10}));
    EXPECT_FALSE(hands::insideWindow({10, 1025}));
}

TEST_F(HandsTest, ATapHoldsTheFingerForTheFramesAsked) {
    eng::Node* n = child(showLayer("Probe"), "pad");
    std::vector<std::pair<std::string, unsigned long long>> seen;
    auto at = [] { return eng::Director::instance().frameCount(); };
    eng::TouchListener l;
    l.onBegan = [&](eng::Touch&) {
        seen.push_back({"down", at()});
        return true;
    };
    l.onEnded = [&](eng::Touch&) { seen.push_back({"up", at()}); };
    n->addTouchListener(std::move(l));
    // Held for 0 frames, down and up fall in the same frame; held for 3, the up comes when the
    // frame count is start + 3.
    for (int held : {0, 1, 3}) {
        SCOPED_TRACE(held);
        seen.clear();
        const unsigned long long start = at();
        EXPECT_TRUE(hands::tapView({10, 10}, held));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], std::make_pair(std::string("down"), start));
        EXPECT_EQ(seen[1], std::make_pair(std::string("up"), start + held));
    }
    EXPECT_TRUE(hands::tap("pad"));
    EXPECT_FALSE(hands::tap("absent"));
}

TEST_F(HandsTest, ATapWithTheInputSwitchedOffSaysSo) {
    eng::Node* n = child(showLayer("Probe"), "pad");
    int heard = 0;
    eng::TouchListener l;
    l.onBegan = [&](eng::Touch&) {
        ++heard;
        return true;
    };
    n->addTouchListener(std::move(l));
    eng::setInputEnabled(false);
    EXPECT_FALSE(hands::tapView({10, 10}));
    EXPECT_FALSE(hands::tap("pad"));
    EXPECT_FALSE(hands::key(eng::KeyCode::Back));
    EXPECT_EQ(heard, 0);
    eng::setInputEnabled(true);
    EXPECT_TRUE(hands::tap("pad"));
    EXPECT_TRUE(hands::key(eng::KeyCode::Back));
    // The Back key is not a touch, so only the last tap is counted.
    EXPECT_EQ(heard, 1);
}

TEST_F(HandsTest, PicksTheLowestBlackTileInsideTheWindow) {
    PianoBoard* b = start(&Piano_Classic::createScene);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(hands::board(), b);
    eng::Sprite* lowest = lowestBlack(b);
    ASSERT_NE(lowest, nullptr);
    EXPECT_EQ(hands::lowestBlackTile(), lowest);

    // Below the window it is no longer a player's pick; the next row's black tile is.
    const eng::Vec2 was = lowest->getPosition();
    lowest->setPosition(was.x, -2000);
    eng::Node* next = hands::lowestBlackTile();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, lowest);
    EXPECT_EQ(next->getOpacity(), board::kBlackOpacity);
    EXPECT_TRUE(hands::insideWindow(hands::viewCentre(*next)));
    // Back in the window, so that below only the colour can rule the tile out.
    lowest->setPosition(was);

    // A red tile with the black mark (a decoy) is not a black tile.
    lowest->setColor(eng::colors::kRed);
    EXPECT_NE(hands::lowestBlackTile(), lowest);
}

TEST_F(HandsTest, APlainTileIsNeitherBlackNorAFinishAndTappingItLoses) {
    PianoBoard* b = start(&Piano_Classic::createScene);
    ASSERT_NE(b, nullptr);
    eng::Node* plain = hands::plainTile();
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->getOpacity(), board::kBlackOpacity);
    EXPECT_NE(plain->getTag(), board::kFinishTag);
    EXPECT_TRUE(hands::insideWindow(hands::viewCentre(*plain)));
    // Every plain tile marked as a finish: none left to lose on.
    std::vector<std::pair<eng::Sprite*, int>> tags;
    // Slots of the array can be null. Black tiles keep their tags, since their opacity already
    // rules them out.
    for (eng::Sprite* t : b->tile)
        if (t && t->getOpacity() != board::kBlackOpacity) {
            tags.push_back({t, t->getTag()});
            t->setTag(board::kFinishTag);
        }
    EXPECT_EQ(hands::plainTile(), nullptr);
    // The real tags return before the tap, which must land on a plain tile and not on one marked
    // as a finish.
    for (auto& [t, tag] : tags) t->setTag(tag);

    hands::tapView(hands::viewCentre(*plain));
    // The popup is looked for only after these frames, which give the lost game time to show it.
    hands::frames(120);
    EXPECT_NE(b->popup()->popup_layer, nullptr) << "a plain tile did not end the game";
}

// With a screen that is no board, the pickers answer null, so callers must check before using a
// tile.
TEST_F(HandsTest, NoBoardNoTiles) {
    showLayer("Probe");
    EXPECT_EQ(hands::board(), nullptr);
    EXPECT_EQ(hands::lowestBlackTile(), nullptr);
    EXPECT_EQ(hands::plainTile(), nullptr);
}

}  // namespace
