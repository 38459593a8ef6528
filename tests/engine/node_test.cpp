/*
 * Checks the geometry and child order of nodes against numbers worked out by hand. Points go from
 * a node's content space through its own transform into its parent's, and through every ancestor
 * to the screen; most mappings are also run backwards through the inverse. The Board struct gives
 * two tests the same squeezed and lowered layer, whose net effect is that a height y appears at
 * 0.85 * y - 13.2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_util.h"

using enginetest::EngineTest;

namespace {

class NodeTest : public EngineTest {};

// Compares with a small tolerance, because scaling and rotating in floats seldom gives exact
// results.
void expectNear(eng::Vec2 got, eng::Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
}

void expectRect(const eng::Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.minX(), x, 1e-3);
    EXPECT_NEAR(r.minY(), y, 1e-3);
    EXPECT_NEAR(r.size.width, w, 1e-3);
    EXPECT_NEAR(r.size.height, h, 1e-3);
}

// A board layer squeezed to 0.85 and lowered by 90, holding one 192 x 330 tile.
struct Board {
    std::unique_ptr<eng::Scene> scene = eng::Scene::create();
    eng::Layer* layer = nullptr;
    eng::Node* tile = nullptr;
    Board() {
        layer = scene->addChild(std::make_unique<eng::Layer>());
        auto t = std::make_unique<eng::Node>();
        t->setContentSize({192, 330});
        t->setAnchorPoint({0.5f, 0.5f});
        t->setPosition(96, 620);
        tile = layer->addChild(std::move(t));
        // The layer keeps its centre as pivot, so squeezing alone moves its origin up by 512 -
        // 0.85 * 512 = 76.8.
        layer->setScaleY(0.85f);
        // Lowers the layer from wherever it stands. With the 76.8 from the squeeze the shift is
        // -13.2, so the tile's centre at 620 shows at 527 - 13.2 = 513.8.
        layer->setPosition(layer->getPositionX(), layer->getPositionY() - 90);
    }
};

TEST_F(NodeTest, SqueezedLoweredLayerMapsBoardPointsToTheScreen) {
    Board b;
    struct Case {
        eng::Vec2 board;
    };
    const Case cases[] = {{{96, 290}},   {{288, 620}}, {{480, 950}},
                          {{672, 1280}}, {{0, 0}},     {{768, 1610}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.board.x << "," << c.board.y);
        const eng::Vec2 screen{c.board.x, 0.85f * c.board.y - 13.2f};
        expectNear(b.layer->convertToWorldSpace(c.board), screen);
        // The way back must undo both squeeze and shift; touches are matched to tiles in this
        // direction.
        expectNear(b.layer->convertToNodeSpace(screen), c.board);
    }
}

TEST_F(NodeTest, BoundingBoxesThroughTheSqueezedLayer) {
    Board b;
    // In the layer's own space the tile's box ignores the layer's squeeze.
    expectRect(b.tile->getBoundingBox(), 0, 455, 192, 330);
    // Screen height 513.8 is the tile's centre. It has to be brought into the layer's space first,
    // since the box is given there.
    EXPECT_TRUE(b.tile->getBoundingBox().containsPoint(b.layer->convertToNodeSpace({96, 513.8f})));
    // On screen it is squeezed and lowered: rows 620 +- 165 appear at 0.85 y - 13.2.
    const eng::Rect onScreen = b.tile->nodeToWorldTransform().applyToRect({0, 0, 192, 330});
    // The bottom edge goes from 455 to 373.55 and the height from 330 to 280.5; the width is
    // untouched, as only y is squeezed.
    expectRect(onScreen, 0, 0.85f * 455 - 13.2f, 192, 0.85f * 330);
    // The layer's own box covers the design area, squeezed about its centre, lowered by 90.
    expectRect(b.layer->getBoundingBox(), 0, 512 - 0.85f * 512 - 90, 768, 0.85f * 1024);
}

TEST_F(NodeTest, TransformsPlaceTheAnchorAndPivotAboutIt) {
    struct Case {
        const char* what;
        eng::Vec2 anchor;
        bool ignoreAnchor;
        float sx, sy, rotation;
        // For the scale of 2 and 3, the corner (100, 50) is (50, 25) from the anchor, which grows
        // to (100, 75) and lands at (300, 375). With the anchor ignored, the pivot sits at (250,
        // 325), so the origin scaled by 2 lands at (150, 275). A clockwise quarter turn with y up
        // sends (10, 0) to (0, -10), hence (200, 290).
        eng::Vec2 local, parent;  // a content point and where it lands in the parent
    };
    // A 100 x 50 node at (200, 300).
    const Case cases[] = {
        {"anchor placed at the position", {0.5f, 0.5f}, false, 1, 1, 0, {50, 25}, {200, 300}},
        {"origin anchor", {0, 0}, false, 1, 1, 0, {0, 0}, {200, 300}},
        {"ignored anchor places the origin", {0.5f, 0.5f}, true, 1, 1, 0, {0, 0}, {200, 300}},
        {"scale pivots about the anchor", {0.5f, 0.5f}, false, 2, 3, 0, {100, 50}, {300, 375}},
        {"ignored anchor still pivots about it", {0.5f, 0.5f}, true, 2, 2, 0, {0, 0}, {150, 275}},
        {"rotation is clockwise", {0, 0}, false, 1, 1, 90, {10, 0}, {200, 290}},
        {"rotation about the centre", {0.5f, 0.5f}, false, 1, 1, 90, {100, 25}, {200, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Node n;
        n.setContentSize({100, 50});
        n.setAnchorPoint(c.anchor);
        n.setIgnoreAnchorForPosition(c.ignoreAnchor);
        n.setPosition(200, 300);
        n.setScale(c.sx, c.sy);
        n.setRotation(c.rotation);
        expectNear(n.nodeToParentTransform().apply(c.local), c.parent);
        expectNear(n.nodeToParentTransform().inverse().apply(c.parent), c.local);
    }
}

TEST_F(NodeTest, WorldTransformGoesThroughEveryAncestor) {
    eng::Node root;
    auto* mid = root.addChild(std::make_unique<eng::Node>());
    auto* leaf = mid->addChild(std::make_unique<eng::Node>());
    root.setPosition(10, 0);
    mid->setScale(2);
    mid->setPosition(0, 100);
    leaf->setPosition(5, 5);
    // The leaf's offset makes (1, 1) into (6, 6), the middle node doubles that and adds 100 to y,
    // and the root adds 10 to x: (22, 112).
    expectNear(leaf->convertToWorldSpace({1, 1}), {10 + 2 * 6, 100 + 2 * 6});
    expectNear(leaf->convertToNodeSpace({22, 112}), {1, 1});
}

TEST_F(NodeTest, ChildrenAreOrderedByZThenArrival) {
    eng::Node parent;
    auto add = [&parent](const char* name, int z) {
        auto n = std::make_unique<eng::Node>();
        n->setName(name);
        parent.addChild(std::move(n), z);
    };
    add("a", 5);
    add("b", -1);
    add("c", 0);
    add("d", 5);
    add("e", 0);
    std::string order;
    for (eng::Node* n : parent.getChildren()) order += n->getName();
    // Equal z keeps the order of adding: c before e at 0, a before d at 5.
    EXPECT_EQ(order, "bcead");
}

// A map that flattens everything to one point has no true inverse. Only finite results are
// required, not a particular point, so that nothing infinite spreads into later sums.
TEST_F(NodeTest, AffineInverseOfACollapsedMapIsHarmless) {
    eng::Affine zero;
    zero.a = 0;
    zero.d = 0;
    const eng::Vec2 p = zero.inverse().apply({10, 10});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(NodeTest, SceneAndLayerFillTheDesignArea) {
    auto scene = eng::Scene::create();
    eng::Layer layer;
    for (const eng::Node* n :
         {static_cast<const eng::Node*>(scene.get()), static_cast<const eng::Node*>(&layer)}) {
        SCOPED_TRACE(n->typeName());
        EXPECT_EQ(n->getContentSize(), (eng::Size{768, 1024}));
        EXPECT_EQ(n->getAnchorPoint(), (eng::Vec2{0.5f, 0.5f}));
        EXPECT_TRUE(n->isIgnoreAnchorForPosition());
        // Ignoring the centred anchor is what puts the corner at (0, 0); otherwise it would lie at
        // (-384, -512).
        expectRect(n->getBoundingBox(), 0, 0, 768, 1024);
    }
}

}  // namespace
