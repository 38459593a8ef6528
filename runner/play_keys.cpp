/*
 * Turns a key's action into the point a finger would touch, and taps there. tapPoint takes a
 * column to a tile of the row in play and the other actions to a node found by name; both end in
 * centreOf, which keeps the point inside the window. Nothing is remembered between presses: the
 * row is worked out again from the board each time.
 */
#include "runner/play_keys.h"

#include <algorithm>
#include <limits>

#include "engine/director.h"
#include "engine/input.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "game/board.h"
#include "game/mode_rules.h"
#include "runner/hands.h"

namespace playkeys {
namespace {

struct ViewBox {
    float left, top, right, bottom;  // view pixels, y down
};

// Converts two opposite corners and sorts them, because the y axis may turn over on the way to
// view pixels and swap top with bottom.
ViewBox viewBox(const eng::Node& node) {
    const eng::Director& d = eng::Director::instance();
    const eng::Size s = node.getContentSize();
    const eng::Vec2 a = d.convertToUI(node.convertToWorldSpace({0, 0}));
    const eng::Vec2 b = d.convertToUI(node.convertToWorldSpace({s.width, s.height}));
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The part of box inside the window, or nothing when none of it is.
std::optional<ViewBox> inWindow(const ViewBox& box) {
    const eng::Size frame = eng::Director::instance().getView()->getFrameSize();
    const ViewBox clipped{std::max(box.left, 0.0f), std::max(box.top, 0.0f),
                          std::min(box.right, frame.width), std::min(box.bottom, frame.height)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return std::nullopt;
    return clipped;
}

bool unplayedBlack(const eng::Sprite& t) {
    return t.isVisible() && t.getOpacity() == board::kBlackOpacity &&
           t.getColor() == eng::colors::kBlack;
}

// The first tile index (1, 5, 9, ...) of the row the column keys play, or 0 for none.
int rowInPlay(const PianoBoard& b) {
    const int count = 4 * b.rules().rows;
    // Four tiles make a row and indices start at 1, so k - (k - 1) % 4 is the row's first tile: 7
    // gives 5. If no tile holds the label, the scan below decides.
    if (!b.started && b.start_label) {
        for (int k = 1; k <= count; ++k)
            if (b.tile[k] == b.start_label->getParent()) return k - (k - 1) % 4;
    }
    int row = 0;
    float lowest = -std::numeric_limits<float>::infinity();
    for (int k = 1; k <= count; ++k) {
        const eng::Sprite* t = b.tile[k];
        if (!t || !unplayedBlack(*t)) continue;
        const std::optional<ViewBox> shown = inWindow(viewBox(*t));
        // Lowest on screen is the largest y in view pixels.
        if (shown && shown->bottom > lowest) {
            lowest = shown->bottom;
            row = k - (k - 1) % 4;
        }
    }
    return row;
}

// Centres the part that shows, not the whole node: a tile from y -200 to 56 has its own centre at
// -72, off the window, but is tapped at 28.
std::optional<eng::Vec2> centreOf(const eng::Node& node) {
    const std::optional<ViewBox> shown = inWindow(viewBox(node));
    if (!shown) return std::nullopt;
    return eng::Vec2{(shown->left + shown->right) / 2, (shown->top + shown->bottom) / 2};
}

std::optional<eng::Vec2> columnPoint(int column) {
    const PianoBoard* b = hands::board();
    // Over a result popup the keys play nothing; Enter is its replay button.
    if (!b || hands::find("replay_button")) return std::nullopt;
    const int first = rowInPlay(*b);
    if (first == 0) return std::nullopt;
    // The tile need not be black, so a key for the wrong column taps a plain tile, as a misplaced
    // finger would.
    const eng::Sprite* t = b->tile[first + column];
    if (!t) return std::nullopt;
    return centreOf(*t);
}

std::optional<eng::Vec2> shownNode(const char* name) {
    const eng::Node* node = hands::find(name);
    return node ? centreOf(*node) : std::nullopt;
}

}  // namespace

std::optional<eng::Vec2> tapPoint(Action action) {
    switch (action) {
        case Action::Column1:
        case Action::Column2:
        case Action::Column3:
        case Action::Column4:
            // Gives 0 to 3, which relies on the four Column enumerators staying consecutive and in
            // order.
            return columnPoint(static_cast<int>(action) - static_cast<int>(Action::Column1));
        case Action::Replay:
            return shownNode("replay_button");
        case Action::Sound:
            return shownNode("sound_item");
        case Action::None:
            break;
    }
    return std::nullopt;
}

bool press(Action action) {
    const std::optional<eng::Vec2> at = tapPoint(action);
    return at && hands::tapView(*at);
}

}  // namespace playkeys
