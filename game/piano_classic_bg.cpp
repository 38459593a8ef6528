// Classic over a picture: the picture under the board; the rest is Classic's with this
// mode's row of the table.
#include "game/piano_classic_bg.h"

#include <cstdio>

#include "app/shared_state.h"
#include "engine/director.h"

std::unique_ptr<eng::Scene> Piano_Classic_BG::createScene() {
    return eng::createSceneWith<Piano_Classic_BG>("Piano_Classic_BG");
}

void Piano_Classic_BG::addUnderlay() {
    eng::Size win = eng::Director::instance().getWinSize();
    float fx = win.width / 768, fy = win.height / 1024;
    char file[32];
    std::snprintf(file, sizeof file, "Piano_bg_%d.png", Bg_image_selected);
    auto picture = eng::Sprite::create(file);
    picture->setName("background_picture");
    picture->setScaleX(fx);
    picture->setScaleY(fy);
    picture->setPosition(fx * 384, fy * 572);
    background_picture = addChild(std::move(picture), 0);  // before the tiles: drawn under them
}
