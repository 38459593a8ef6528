/*
 * Plays the game as a person would, by finding what is on screen and touching it. Nodes are looked
 * up by name or, for tiles, by their look on the board; viewCentre turns a node into a point in
 * view pixels, and touch, tapView and key send the input through the director's dispatcher. Game
 * time passes only through stepFrame, called by frames, waitFor and the helpers built on them.
 * enterMode chains these steps to walk through the menus.
 */
#include "runner/hands.h"

#include <functional>

#include "engine/director.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "game/board.h"
#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "menus/main_level_screen.h"
#include "menus/main_screen.h"
#include "menus/piano_bg_level_screen.h"

namespace hands {
namespace {

eng::Director& director() { return eng::Director::instance(); }

// A node counts as shown only if every ancestor is visible too, since hiding a parent leaves the
// child's own flag set.
bool shown(const eng::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// Depth first, a node before its children, so with duplicate names the first shown one in child
// order wins and hidden ones are passed over.
eng::Node* findIn(eng::Node* node, const std::string& name) {
    if (node->getName() == name && shown(node)) return node;
    for (eng::Node* child : node->getChildren())
        if (eng::Node* found = findIn(child, name)) return found;
    return nullptr;
}

// The board's shown tiles inside the window that pass keep, in the board's order, with their
// view centres.
void eachTile(const std::function<bool(const eng::Sprite&)>& keep,
              const std::function<void(eng::Sprite*, eng::Vec2)>& visit) {
    PianoBoard* b = board();
    if (!b) return;
    // Tiles are numbered from 1, four to a row: 5 rows give k from 1 to 20. Empty slots are
    // skipped below.
    for (int k = 1, count = 4 * b->rules().rows; k <= count; ++k) {
        eng::Sprite* t = b->tile[k];
        if (!t || !shown(t) || !keep(*t)) continue;
        const eng::Vec2 view = viewCentre(*t);
        if (insideWindow(view)) visit(t, view);
    }
}

}  // namespace

std::string screen() {
    const eng::Scene* s = director().getRunningScene();
    return s ? s->screenName() : std::string();
}

PianoBoard* board() {
    eng::Scene* s = director().getRunningScene();
    if (!s) return nullptr;
    // Looks only at the scene's direct children; a board nested deeper would not be found.
    for (eng::Node* child : s->getChildren())
        if (auto* b = dynamic_cast<PianoBoard*>(child)) return b;
    return nullptr;
}

eng::Node* find(const std::string& name) {
    eng::Scene* s = director().getRunningScene();
    return s ? findIn(s, name) : nullptr;
}

// Needs the director to have a view. Points exactly on the edge count as outside.
bool insideWindow(eng::Vec2 view) {
    const eng::Size frame = director().getView()->getFrameSize();
    return view.x > 0 && view.x < frame.width && view.y > 0 && view.y < frame.height;
}

eng::Vec2 viewCentre(const eng::Node& node) {
    const eng::Size s = node.getContentSize();
    return director().convertToUI(node.convertToWorldSpace({s.width / 2, s.height / 2}));
}

// Keeps trying after a step that did not run, and returns only the number that did.
int frames(int n) {
    int ran = 0;
    for (int i = 0; i < n; ++i)
        if (director().stepFrame()) ++ran;
    return ran;
}

// Tests before each step and once after the last, so a condition already met costs no frame and a
// limit of 0 is a plain test.
bool waitFor(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        director().stepFrame();
    }
    return done();
}

bool waitForScreen(const std::string& name, int limit) {
    return waitFor([&] { return screen() == name; }, limit);
}

bool touch(eng::TouchPhase phase, eng::Vec2 view) {
    return director().dispatcher().dispatchTouch(phase, view);
}

// The result is that of the down; the up's is ignored.
bool tapView(eng::Vec2 view, int heldFrames) {
    const bool delivered = touch(eng::TouchPhase::Down, view);
    frames(heldFrames);
    touch(eng::TouchPhase::Up, view);  // a finger lifts, even when the down switched input off
    return delivered;
}

bool tap(const std::string& name) {
    const eng::Node* node = find(name);
    return node && tapView(viewCentre(*node));
}

// Press and release go out with no frame between them; the result is that of the press.
bool key(eng::KeyCode code) {
    auto& d = director().dispatcher();
    const bool delivered = d.dispatchKey(code, true);
    d.dispatchKey(code, false);
    return delivered;
}

namespace {

// Each mode's button on the mode selection screen, by its left tile.
const char* buttonOf(ModeId mode) {
    switch (mode) {
        case ModeId::Classic:
            return "deco_tile[1]";
        case ModeId::Arcade:
            return "deco_tile[3]";
        case ModeId::Time:
            return "deco_tile[5]";
        case ModeId::Alert:
            return "deco_tile[7]";
        case ModeId::ClassicPicture:
            return "deco_tile[9]";
    }
    return "";
}

// The four pictures fly in one after another; a tap before they land can miss.
constexpr int kPicturesFlyIn = 200;

bool paced(const std::string& name, const Pace& pace) {
    frames(pace.settleFrames);
    // Looked up after the settling frames, so the tap aims at where the node is now. True means
    // the node was found and tapped; whether the screen changed is checked by the caller's
    // waitForScreen.
    const eng::Node* node = find(name);
    if (!node) return false;
    tapView(viewCentre(*node), pace.heldFrames);
    frames(pace.framesAfterTap);
    return true;
}

}  // namespace

const char* screenOf(ModeId mode) {
    switch (mode) {
        case ModeId::Classic:
            return Piano_Classic::kName;
        case ModeId::ClassicPicture:
            return Piano_Classic_BG::kName;
        case ModeId::Arcade:
            return Piano_Arcade::kName;
        case ModeId::Alert:
            return Piano_Alert::kName;
        case ModeId::Time:
            return Piano_Time::kName;
    }
    return "";
}

// Works from the main screen or the mode selection screen and returns false from any other. A
// false part way leaves the game on the screen it had reached.
bool enterMode(ModeId mode, const Pace& pace) {
    if (screen() == MainScreen::kName) {
        if (!paced("play_button", pace) || !waitForScreen(Main_LevelScreen::kName)) return false;
    }
    if (screen() != Main_LevelScreen::kName) return false;
    if (!paced(buttonOf(mode), pace)) return false;
    // This mode has one more screen, where the first picture is always chosen.
    if (mode == ModeId::ClassicPicture) {
        if (!waitForScreen(Piano_BG_level_screen::kName)) return false;
        frames(kPicturesFlyIn);
        if (!paced("picture[1]", pace)) return false;
    }
    return waitForScreen(screenOf(mode));
}

eng::Node* lowestBlackTile() {
    eng::Node* lowest = nullptr;
    // View y grows downwards, so the lowest tile has the largest y. Tiles visited have y above 0,
    // so the first one always beats -1; on a tie the earlier tile stays.
    float lowestY = -1;
    eachTile(
        [](const eng::Sprite& t) {
            return t.getOpacity() == board::kBlackOpacity && t.getColor() == eng::colors::kBlack;
        },
        [&](eng::Sprite* t, eng::Vec2 view) {
            if (view.y > lowestY) {
                lowestY = view.y;
                lowest = t;
            }
        });
    return lowest;
}

// Judged by opacity and tag, not colour. eachTile cannot stop early, so the first match is kept
// and later ones are ignored.
eng::Node* plainTile() {
    eng::Node* found = nullptr;
    eachTile(
        [](const eng::Sprite& t) {
            return t.getOpacity() != board::kBlackOpacity && t.getTag() != board::kFinishTag;
        },
        [&](eng::Sprite* t, eng::Vec2) {
            if (!found) found = t;
        });
    return found;
}

}  // namespace hands
