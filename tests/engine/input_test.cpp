/*
 * Sends touches and keys through the director's dispatcher and checks who hears them, in what
 * order, by means of one shared log of strings. Listening nodes append their name and phase to
 * that log, and menu buttons append "button". A down goes from the topmost node towards the
 * bottom; a listener that returns true from it gets the later phases, and one that also swallows
 * keeps it from those beneath. The menu tests put a button over a listening layer, so a logged
 * layer entry means that the menu let the touch through.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/menu.h"
#include "engine_test_util.h"

using enginetest::EngineTest;

namespace {

// Design point to view point under the default 768 x 1024 window.
eng::Vec2 view(float x, float y) { return {x, 1024 - y}; }

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = show(eng::Scene::create());
    }

    // A node in the running scene whose listener logs its phases into calls.
    eng::Node* listeningNode(eng::Node* parent, const std::string& name, int z, bool claims,
                             bool swallow = false) {
        auto n = std::make_unique<eng::Node>();
        n->setName(name);
        eng::TouchListener l;
        l.swallow = swallow;
        // The name and the claim are captured by value because the listener outlives this call.
        // The value returned here decides whether the node gets the move, up or cancel that
        // follows.
        l.onBegan = [this, name, claims](eng::Touch&) {
            calls.push_back(name + ":down");
            return claims;
        };
        l.onMoved = [this, name](eng::Touch&) { calls.push_back(name + ":move"); };
        l.onEnded = [this, name](eng::Touch&) { calls.push_back(name + ":up"); };
        l.onCancelled = [this, name](eng::Touch&) { calls.push_back(name + ":cancel"); };
        n->addTouchListener(std::move(l));
        // The parent takes ownership and the caller gets a borrowed pointer. Whether the node
        // hears anything depends on the parent being part of the running scene.
        return parent->addChild(std::move(n), z);
    }

    // Gives back the dispatcher's answer: true for a claimed down, false while input is switched
    // off.
    static bool touch(eng::TouchPhase phase, eng::Vec2 p) {
        return eng::Director::instance().dispatcher().dispatchTouch(phase, p);
    }

    eng::Scene* scene = nullptr;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Hearing order is drawing order reversed. "later_same_z" arrived after "first" at z 2, so it lies
// on top and hears first; "below" at z -1 is drawn under its own parent and so comes after
// "layer". Nobody claims or swallows, so all six are reached.
TEST_F(InputTest, TopmostListenerFirstInDrawingOrder) {
    eng::Node* layer = listeningNode(scene, "layer", 0, false);
    listeningNode(layer, "below", -1, false);
    listeningNode(layer, "first", 2, false);
    listeningNode(layer, "later_same_z", 2, false);
    eng::Node* over = listeningNode(scene, "over", 1, false);
    listeningNode(over, "over_child", 0, false);
    touch(eng::TouchPhase::Down, view(1, 1));
    EXPECT_EQ(calls, (Calls{"over_child:down", "over:down", "later_same_z:down", "first:down",
                            "layer:down", "below:down"}));
}

TEST_F(InputTest, OnlyClaimersFollowTheTouchAndSwallowingHidesIt) {
    listeningNode(scene, "declines", 0, false);
    listeningNode(scene, "claims", 1, true);
    touch(eng::TouchPhase::Down, view(10, 10));
    touch(eng::TouchPhase::Move, view(12, 10));
    touch(eng::TouchPhase::Up, view(12, 10));
    touch(eng::TouchPhase::Move, view(12, 10));  // no touch in progress: nobody
    // "claims" is on top but does not swallow, so "declines" still hears the down; having returned
    // false, it hears nothing more.
    EXPECT_EQ(calls, (Calls{"claims:down", "declines:down", "claims:move", "claims:up"}));

    calls.clear();
    // At z 2 it lies above both earlier nodes, which are still listening but must now stay silent.
    listeningNode(scene, "swallows", 2, true, true);
    touch(eng::TouchPhase::Down, view(10, 10));
    touch(eng::TouchPhase::Cancel, view(10, 10));
    EXPECT_EQ(calls, (Calls{"swallows:down", "swallows:cancel"}));
}

TEST_F(InputTest, ListenersOutsideTheRunningSceneGetNothing) {
    eng::Node loose;
    listeningNode(&loose, "loose", 0, true);
    auto other = eng::Scene::create();
    listeningNode(other.get(), "other_scene", 0, true);
    listeningNode(scene, "running", 0, true);
    // The down is claimed by the running scene's node alone; the two others would claim it too if
    // they were asked.
    EXPECT_TRUE(touch(eng::TouchPhase::Down, view(1, 1)));
    EXPECT_EQ(calls, Calls{"running:down"});
}

TEST_F(InputTest, TheInputSwitchStopsEveryEvent) {
    listeningNode(scene, "node", 0, true);
    int keys = 0;
    scene->addKeyListener({[&keys](eng::KeyCode) { ++keys; }});
    // Leaves a touch in progress, so the up sent below has a claimer that would log it if the
    // switch let it pass.
    touch(eng::TouchPhase::Down, view(1, 1));  // claimed while on

    eng::setInputEnabled(false);
    EXPECT_FALSE(eng::isInputEnabled());
    EXPECT_FALSE(touch(eng::TouchPhase::Up, view(1, 1)));
    EXPECT_FALSE(touch(eng::TouchPhase::Down, view(1, 1)));
    EXPECT_FALSE(eng::Director::instance().dispatcher().dispatchKey(eng::KeyCode::Back, true));
    EXPECT_FALSE(eng::Director::instance().dispatcher().dispatchKey(eng::KeyCode::Back, false));
    EXPECT_EQ(calls, Calls{"node:down"});
    EXPECT_EQ(keys, 0);

    eng::setInputEnabled(true);
    EXPECT_TRUE(eng::Director::instance().dispatcher().dispatchKey(eng::KeyCode::Back, false));
    EXPECT_EQ(keys, 1);

    // Each flip of the switch leaves one event in the trace, off first and then on.
    const auto switched = eventsOf("input");
    ASSERT_EQ(switched.size(), 2u);
    EXPECT_EQ(std::get<bool>(*switched[0].field("enabled")), false);
    EXPECT_EQ(std::get<bool>(*switched[1].field("enabled")), true);
}

TEST_F(InputTest, AHandlerThatSwitchesInputOffStopsTheRestOfTheDelivery) {
    listeningNode(scene, "below", 0, true);
    auto n = std::make_unique<eng::Node>();
    eng::TouchListener l;
    // Returns false and does not swallow, so the node below would be next to hear the down. Only
    // the switch explains the empty log.
    l.onBegan = [](eng::Touch&) {
        eng::setInputEnabled(false);
        return false;
    };
    n->addTouchListener(l);
    scene->addChild(std::move(n), 1);
    touch(eng::TouchPhase::Down, view(1, 1));
    EXPECT_TRUE(calls.empty());
}

TEST_F(InputTest, ListenersAddedOrRemovedDuringADispatch) {
    eng::Node* victim = listeningNode(scene, "victim", 0, true);
    auto n = std::make_unique<eng::Node>();
    // Taken before n is moved into the scene, because the handler needs the node as a parent
    // later.
    eng::Node* raw = n.get();
    eng::TouchListener l;
    l.onBegan = [this, victim, raw](eng::Touch&) {
        calls.push_back("top:down");
        // The victim is still due to hear this very touch, so its removal has to count at once and
        // not from the next touch.
        eng::Director::instance().dispatcher().removeListeners(victim);
        listeningNode(raw, "newcomer", 0, true);
        return true;
    };
    n->addTouchListener(l);
    scene->addChild(std::move(n), 1);

    touch(eng::TouchPhase::Down, view(1, 1));
    EXPECT_EQ(calls, Calls{"top:down"});  // the victim is gone, the newcomer waits
    calls.clear();
    touch(eng::TouchPhase::Down, view(1, 1));
    // The newcomer is a child of the top node, so it is drawn over it and hears first. The handler
    // adds a second newcomer during this touch, and that one waits in its turn, so the name
    // appears once.
    EXPECT_EQ(calls, (Calls{"newcomer:down", "top:down"}));
}

TEST_F(InputTest, KeysReachEveryKeyListenerOfTheScene) {
    struct KeyLayer : eng::Layer {
        std::vector<eng::KeyCode>* seen = nullptr;
        void onKeyReleased(eng::KeyCode code) override { seen->push_back(code); }
    };
    std::vector<eng::KeyCode> seen;
    for (int i = 0; i < 2; ++i) {
        auto layer = std::make_unique<KeyLayer>();
        // Set before the layer can hear a key, since onKeyReleased follows the pointer without a
        // check.
        layer->seen = &seen;
        layer->listenForKeys();
        scene->addChild(std::move(layer));
    }
    auto& d = eng::Director::instance().dispatcher();
    d.dispatchKey(eng::KeyCode::Back, true);  // presses do not reach onKeyReleased
    d.dispatchKey(eng::KeyCode::Back, false);
    // One release gives two entries, one from each layer: the first layer to hear a key does not
    // keep it from the other.
    EXPECT_EQ(seen, (std::vector<eng::KeyCode>{eng::KeyCode::Back, eng::KeyCode::Back}));
}

// ---- button menus --------------------------------------------------------------------

class MenuTest : public InputTest {
protected:
    // A 120 x 120 button in a menu at (x, y) of a plain layer that also listens.
    void SetUp() override {
        // Must come first: it makes the scene that the layer is added to.
        InputTest::SetUp();
        layer = listeningNode(scene, "layer", 0, true);
        auto item = std::make_unique<eng::MenuItem>();
        item->setContentSize({120, 120});
        item->setCallback([this](eng::Node*) { calls.push_back("button"); });
        // Read before the item is moved into the menu, which owns it from then on.
        button = item.get();
        menu = layer->addChild(eng::Menu::create(std::move(item)), 1);
        // The item is centred on this point, so it covers x 324 to 444 and y 140 to 260.
        menu->setPosition(384, 200);
    }
    void tap(eng::Vec2 design) {
        touch(eng::TouchPhase::Down, view(design.x, design.y));
        touch(eng::TouchPhase::Up, view(design.x, design.y));
    }

public:  // the case table below reaches these through a plain MenuTest&
    eng::Node* layer = nullptr;
    eng::Menu* menu = nullptr;
    eng::MenuItem* button = nullptr;
};

TEST_F(MenuTest, SwallowsATouchOnItsItemButNotOneBesideIt) {
    tap({384, 200});
    EXPECT_EQ(calls, Calls{"button"});
    calls.clear();
    // x is 445, one point past the edge at 444.
    tap({384 + 61, 200});  // just beside the right edge
    EXPECT_EQ(calls, (Calls{"layer:down", "layer:up"}));
}

TEST_F(MenuTest, SelectedWhilePressedAndFiresOnlyOnAnUpInside) {
    touch(eng::TouchPhase::Down, view(384, 200));
    EXPECT_TRUE(button->isSelected());
    touch(eng::TouchPhase::Move, view(600, 600));
    EXPECT_FALSE(button->isSelected());
    touch(eng::TouchPhase::Up, view(600, 600));
    EXPECT_FALSE(button->isSelected());
    // Empty also means that the layer heard nothing: the menu swallowed the down, so the move and
    // the up were not offered to the layer, even far from the button.
    EXPECT_TRUE(calls.empty());

    touch(eng::TouchPhase::Down, view(384, 200));
    touch(eng::TouchPhase::Cancel, view(384, 200));
    EXPECT_FALSE(button->isSelected());
    EXPECT_TRUE(calls.empty());
}

TEST_F(MenuTest, HiddenOrCollapsedItemsCannotBeHit) {
    struct Case {
        const char* what;
        void (*hide)(MenuTest&);
        void (*show)(MenuTest&);
    };
    const Case cases[] = {
        {"item scaled to 0", [](MenuTest& t) { t.button->setScale(0); },
         [](MenuTest& t) { t.button->setScale(1); }},
        {"menu scaled to 0", [](MenuTest& t) { t.menu->setScale(0); },
         [](MenuTest& t) { t.menu->setScale(1); }},
        {"item invisible", [](MenuTest& t) { t.button->setVisible(false); },
         [](MenuTest& t) { t.button->setVisible(true); }},
        {"menu invisible", [](MenuTest& t) { t.menu->setVisible(false); },
         [](MenuTest& t) { t.menu->setVisible(true); }},
        {"ancestor invisible", [](MenuTest& t) { t.layer->setVisible(false); },
         [](MenuTest& t) { t.layer->setVisible(true); }},
    };
    // All cases share one scene, so each must undo its own change. The second tap proves that it
    // did, and that hiding leaves no lasting mark on the button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        c.hide(*this);
        tap({384, 200});
        // The layer hears the tap even in the case where it is itself invisible: being hidden
        // stops a menu item from being hit but not a plain listener.
        EXPECT_EQ(calls, (Calls{"layer:down", "layer:up"}));
        c.show(*this);
        calls.clear();
        tap({384, 200});
        EXPECT_EQ(calls, Calls{"button"});
    }
}

TEST_F(MenuTest, HitWhereTheItemIsDrawnNow) {
    // A menu growing in (scale 0.5 about its position) and a squeezed, lowered layer.
    menu->setScale(0.5f);
    layer->setScaleY(0.85f);
    layer->setContentSize({768, 1024});
    layer->setAnchorPoint({0.5f, 0.5f});
    // The position now places the layer's origin while scaling still pivots about its centre. A
    // height y lands at 512 + 0.85 * (y - 512) - 90, which is 0.85 * y - 13.2.
    layer->setIgnoreAnchorForPosition(true);
    layer->setPosition(0, -90);
    const float drawnY = 0.85f * 200 - 13.2f;  // 156.8; half height 0.5 * 60 * 0.85 = 25.5
    // The menu's scale halves the half width of 60 to 30, so 29 across is inside, as is 25 up
    // against 25.5. The next tap, 27 up, is just outside.
    tap({384 + 29, drawnY + 25});
    EXPECT_EQ(calls, Calls{"button"});
    calls.clear();
    tap({384, drawnY + 27});
    EXPECT_EQ(calls, (Calls{"layer:down", "layer:up"}));
}

}  // namespace
