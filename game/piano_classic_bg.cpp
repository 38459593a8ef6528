// Classic over a picture: the picture under the board; the rest is Classic's with this
// mode's row of the table.
#include "game/piano_classic_bg.h"

#include <cstdio>

#include "app/shared_state.h"
#include "app/window_fit.h"

std::unique_ptr<eng::Scene> Piano_Classic_BG::createScene() {
    return eng::createSceneWith<Piano_Classic_BG>();
}

void Piano_Classic_BG::addUnderlay() {
    const eng::Vec2 f = fit::windowFactors();
    const float fx = f.x, fy = f.y;
    char file[32];
    std::snprintf(file, sizeof file, "Piano_bg_%d.png", Bg_image_selected);
    auto picture = eng::Sprite::create(file);
    picture->setName("background_picture");
    picture->setScaleX(fx);
    picture->setScaleY(fy);
    picture->setPosition(fx * 384, fy * 572);
    background_picture = addChild(std::move(picture), 0);  // before the tiles: drawn under them
}
