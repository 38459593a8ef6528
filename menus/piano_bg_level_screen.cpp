/*
 * Builds the picture selection layer and routes its taps. init lays and tints the tiles, starts
 * the four fly-ins and creates the back button, and only then registers for touches and keys. A
 * touch is tested against the back button first and then the pictures; the outcome is a scene
 * change through nav::goTo or a call to a host link. The shared flag is_Classic_bg_selected
 * decides the picture set in init and, read again at the tap, what a picture does.
 */
#include "menus/piano_bg_level_screen.h"

#include <string>
#include <utility>

#include "app/navigation.h"
#include "app/shared_state.h"
#include "app/window_fit.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "game/mode_id.h"
#include "host/admob_helper.h"
#include "menus/main_level_screen.h"
#include "menus/menu_helpers.h"

namespace {

// The fly-in of picture n (index n-1): it jumps to `start`, waits `delay` seconds, then
// glides to `end` over 1.0 s.
struct FlyIn {
    eng::Vec2 start;
    float delay;
    eng::Vec2 end;
};

// Odd pictures enter from the left and even ones from the right, 1 and 2 in the upper row. Starts
// are half a second apart: picture 4 leaves at 1.5 s and lands last, at 2.5 s.
const FlyIn kFlyIns[4] = {
    {{-500, 800}, 0.0f, {180, 800}},
    {{1200, 800}, 0.5f, {590, 800}},
    {{-500, 300}, 1.0f, {180, 320}},
    {{1200, 300}, 1.5f, {590, 320}},
};

void (*const kGameLinks[4])() = {AdmobHelper::game1_link, AdmobHelper::game2_link,
                                 AdmobHelper::game3_link, AdmobHelper::game4_link};

}  // namespace

std::unique_ptr<eng::Scene> Piano_BG_level_screen::createScene() {
    return eng::createSceneWith<Piano_BG_level_screen>();
}

std::unique_ptr<eng::Scene> nav::pictureScreen() { return Piano_BG_level_screen::createScene(); }

Piano_BG_level_screen::~Piano_BG_level_screen() = default;

bool Piano_BG_level_screen::init() {
    if (!eng::Layer::init()) return false;

    // Input may arrive switched off: a tap on this screen's own back button, for one, disables it
    // just before navigating.
    eng::setInputEnabled(true);
    eng::AudioEngine::instance().pauseBackgroundMusic();

    const eng::Vec2 f = fit::windowFactors();
    const float wf = f.x;
    const float hf = f.y;

    const float rows[3] = {860, 529, 198};
    menus::layTiles(*this, deco_tile, rows, eng::colors::kRed);
    const float tileScaleY = static_cast<float>(static_cast<double>(hf) * 1.17);
    for (int k = 1; k <= 12; ++k) {
        deco_tile[k]->setScale(wf, tileScaleY);
        deco_tile[k]->setColor(menus::checkerColor(k));
    }

    // The picture set is chosen once, here; a later change of the flag does not swap it.
    const bool classic = is_Classic_bg_selected;
    // With wf = 1 and n = 3 this gives Piano_bg_3.png at scale 0.4, or Game_3.png at 0.8.
    const double factor = classic ? 0.4 : 0.8;
    const float pictureScale = static_cast<float>(static_cast<double>(wf) * factor);
    for (int n = 1; n <= 4; ++n) {
        const std::string image = (classic ? "Piano_bg_" : "Game_") + std::to_string(n) + ".png";
        auto sprite = eng::Sprite::create(image);
        sprite->setName("picture[" + std::to_string(n) + "]");
        sprite->setScale(pictureScale);
        // A temporary place only: the zero-second moveTo that opens the sequence below replaces it
        // with the fly-in's start.
        sprite->setPosition(1212 * wf, 132132);
        picture[n] = addChild(std::move(sprite));
        const FlyIn& fly = kFlyIns[n - 1];
        picture[n]->runAction(
            eng::act::sequence(eng::act::moveTo(0, fly.start), eng::act::delay(fly.delay),
                               eng::act::easeBackInOut(eng::act::moveTo(1.0f, fly.end))));
    }

    auto back = eng::Sprite::create("COMPLETE_SCREEN_menu.png");
    back->setName("back_button");
    back->setPosition(86.88761f, 952.96582f);
    back->setScale(wf, hf);
    back_button = addChild(std::move(back), 100);

    scheduleOnce(&Piano_BG_level_screen::set_keypad_enable, 1.0f);
    // Registered after the children exist, because onTouchBegan dereferences back_button and all
    // four pictures without a null check.
    listenForTouches();
    listenForKeys();
    return true;
}

bool Piano_BG_level_screen::onTouchBegan(eng::Touch& touch) {
    const eng::Vec2 p = convertTouchToNodeSpace(touch);
    if (back_button->getBoundingBox().containsPoint(p)) {
        menus::playTapSound();
        eng::setInputEnabled(false);
        nav::goTo(&Main_LevelScreen::createScene);
        return true;
    }
    // Boxes are where the pictures are now, so one still flying in is hit where it shows.
    for (int n = 1; n <= 4; ++n) {
        if (!picture[n]->getBoundingBox().containsPoint(p)) continue;
        Bg_image_selected = n;
        // The two turns cancel out, +5 then -5, so a picture that stays on screen after its link
        // opens ends at the angle it had.
        picture[n]->runAction(
            eng::act::sequence(eng::act::rotateBy(0.2f, 5), eng::act::rotateBy(0.3f, -5)));
        if (is_Classic_bg_selected) {
            nav::goTo([] { return nav::gameScreen(ModeId::ClassicPicture); });
        } else {
            kGameLinks[n - 1]();
        }
        // One touch picks one picture: where two overlap in flight, the lower number wins.
        break;
    }
    return true;
}

void Piano_BG_level_screen::onTouchMoved(eng::Touch&) {}

void Piano_BG_level_screen::onTouchEnded(eng::Touch&) {}

void Piano_BG_level_screen::onKeyReleased(eng::KeyCode code) {
    if (code == eng::KeyCode::Back) nav::goTo(&Main_LevelScreen::createScene);
}

void Piano_BG_level_screen::set_keypad_enable(float) { eng::setInputEnabled(true); }
