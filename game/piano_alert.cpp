// Alert: the white backdrop and the red decoys; everything else is Arcade's with this
// mode's row of the table.
#include "game/piano_alert.h"

#include "app/window_fit.h"
#include "engine/random.h"

std::unique_ptr<eng::Scene> Piano_Alert::createScene() {
    return eng::createSceneWith<Piano_Alert>();
}

void Piano_Alert::addUnderlay() {
    const eng::Vec2 f = fit::windowFactors();
    const float fx = f.x, fy = f.y;
    auto backdrop = eng::Sprite::create("White_tile.png");
    backdrop->setName("board_backdrop");
    backdrop->setScaleX(fx * 10);
    backdrop->setScaleY(fy * 10);
    backdrop->setPosition(fx * 512, fy * 384);
    board_backdrop = addChild(std::move(backdrop), 0);  // before the tiles: drawn under them
}

void Piano_Alert::beforeBlack(int first, unsigned column) {
    // Only the leftmost tile is ever a decoy, and never in a row whose black tile it is.
    if (column != 0 && eng::arc4random() % 2 == 0) tile[first]->setColor(eng::colors::kRed);
}
