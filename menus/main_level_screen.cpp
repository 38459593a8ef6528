#include "menus/main_level_screen.h"

#include <utility>

#include "app/font.h"
#include "app/navigation.h"
#include "app/shared_state.h"
#include "app/window_fit.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "game/mode_id.h"
#include "host/admob_helper.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"
#include "menus/main_screen.h"
#include "menus/menu_helpers.h"
#include "menus/piano_bg_level_screen.h"
#include "menus/rate_us_popup_screen.h"

namespace {

// The values are used as indices, so their order must match the rows of kButtons and the tiles on
// screen; kButtonCount has to stay last.
enum Button { kClassic, kArcade, kTime, kAlert, kClassicPic, kTimePic, kButtonCount };

// One row per two-tile button, in the order they are built and hit-tested.
// Button b owns tiles 2b+1 (left) and 2b+2 (right).
struct ButtonDef {
    const char* captionKey;
    const char* captionName;
    eng::Color3B tileColor;
    eng::Color3B captionColor;
    // Names the label member that init fills for this button, which lets one loop set six separate
    // fields.
    eng::Label* Main_LevelScreen::*caption;
};

const ButtonDef kButtons[kButtonCount] = {
    {textkey::kClassic, "classic_caption", eng::colors::kRed, eng::colors::kBlack,
     &Main_LevelScreen::classic_caption},
    {textkey::kArcade, "arcade_caption", eng::colors::kBlack, eng::colors::kWhite,
     &Main_LevelScreen::arcade_caption},
    {textkey::kTime, "time_caption", eng::colors::kBlack, eng::colors::kWhite,
     &Main_LevelScreen::time_caption},
    {textkey::kAlert, "alert_caption", eng::colors::kRed, eng::colors::kBlack,
     &Main_LevelScreen::alert_caption},
    {textkey::kClassicPic, "classic_pic_caption", eng::colors::kRed, eng::colors::kBlack,
     &Main_LevelScreen::classic_pic_caption},
    {textkey::kTimePic, "time_pic_caption", eng::colors::kBlack, eng::colors::kWhite,
     &Main_LevelScreen::time_pic_caption},
};

// Tile and caption heights, top row first. Two buttons share a row, so button b stands in row b /
// 2.
const float kRowY[3] = {856, 524, 191};
constexpr float kLeftCaptionX = 186.32426f;
constexpr float kRightCaptionX = 582.67328f;

// A button is two tiles side by side, and the seam between them (their rims and the gap)
// would run through the caption ("Al|ert"): a narrow strip of the tiles' own colour lies
// over the seam, under the caption.
void coverSeam(eng::Layer& layer, const eng::Sprite* left, const eng::Sprite* right,
               const eng::Rect& caption) {
    constexpr float kStripWidth = 48;
    auto strip = eng::Sprite::create("Plain.png");
    const eng::Size image = strip->getContentSize();
    if (image.width <= 0 || image.height <= 0) return;
    strip->setName("seam_cover");
    // A little taller than the caption's box, so the seam stops clear of its letters.
    strip->setScale(kStripWidth / image.width, (caption.size.height + 16) / image.height);
    strip->setPosition((left->getPositionX() + right->getPositionX()) / 2,
                       caption.minY() + caption.size.height / 2);
    strip->setColor(left->getColor());
    layer.addChild(std::move(strip), 99);
}

bool isAlertUnlocked() {
    // Reads the store on each call, so an unlock written while the screen is open counts at once.
    return eng::SettingsStore::instance().getInteger(keys::kAlertUnlock) == keys::kAlertUnlocked;
}

}  // namespace

std::unique_ptr<eng::Scene> Main_LevelScreen::createScene() {
    return eng::createSceneWith<Main_LevelScreen>();
}

std::unique_ptr<eng::Scene> nav::modeScreen() { return Main_LevelScreen::createScene(); }

Main_LevelScreen::~Main_LevelScreen() = default;

bool Main_LevelScreen::init() {
    if (!eng::Layer::init()) return false;

    // Cleared on every visit so "Time Pic" leads to the game links even after "Classic Pic".
    is_Classic_bg_selected = false;
    AdmobHelper::showAdFullScreen();
    eng::setInputEnabled(true);
    eng::AudioEngine::instance().resumeBackgroundMusic();

    menus::layTiles(*this, deco_tile, kRowY, eng::colors::kRed);
    for (int b = 0; b < kButtonCount; ++b) {
        deco_tile[2 * b + 1]->setColor(kButtons[b].tileColor);
        deco_tile[2 * b + 2]->setColor(kButtons[b].tileColor);
    }

    auto lock = eng::Sprite::create("Level_lock.png");
    lock->setName("lock_sprite");
    const eng::Vec2 alertLeft = deco_tile[7]->getPosition();
    lock->setPosition(alertLeft.x + 100, alertLeft.y);
    lock->setScale(1.0f, 1.0f);
    lock_sprite = addChild(std::move(lock), 110);

    schedule(&Main_LevelScreen::lockopen, 0);

    for (int b = 0; b < kButtonCount; ++b) {
        const ButtonDef& def = kButtons[b];
        auto label = eng::Label::create(LanguageManager::getString(def.captionKey), kGameFont, 60,
                                        eng::TextHAlign::Center, eng::TextVAlign::Top);
        label->setName(def.captionName);
        label->setPosition(b % 2 == 0 ? kLeftCaptionX : kRightCaptionX, kRowY[b / 2]);
        label->setColor(def.captionColor);
        this->*def.caption = addChild(std::move(label), 100);
        coverSeam(*this, deco_tile[2 * b + 1], deco_tile[2 * b + 2],
                  (this->*def.caption)->getBoundingBox());
    }

    auto back = eng::Sprite::create("COMPLETE_SCREEN_menu.png");
    back->setName("back_button");
    back->setPosition(86.88761f, 952.96582f);
    const eng::Vec2 f = fit::windowFactors();
    back->setScale(f.x, f.y);
    back_button = addChild(std::move(back), 100);

    listenForTouches();
    listenForKeys();
    return true;
}

void Main_LevelScreen::lockopen(float) {
    if (!isAlertUnlocked()) return;
    // Moved far out of view rather than removed, so lock_sprite still points to a live node.
    // Unscheduling afterwards ends the per-frame read of the store.
    lock_sprite->setPosition(2000, 2000);
    unschedule(&Main_LevelScreen::lockopen);
}

// Claiming the down is what brings the up; the buttons act on the up.
bool Main_LevelScreen::onTouchBegan(eng::Touch&) { return true; }

void Main_LevelScreen::onTouchMoved(eng::Touch&) {}

void Main_LevelScreen::onTouchEnded(eng::Touch& touch) {
    const eng::Vec2 p = convertTouchToNodeSpace(touch);
    if (back_button->getBoundingBox().containsPoint(p)) {
        menus::playTapSound();
        eng::setInputEnabled(false);
        nav::goTo(&MainScreen::createScene);
        return;
    }
    for (int b = 0; b < kButtonCount; ++b) {
        if (deco_tile[2 * b + 1]->getBoundingBox().containsPoint(p) ||
            deco_tile[2 * b + 2]->getBoundingBox().containsPoint(p)) {
            startMode(b);
            return;
        }
    }
}

void Main_LevelScreen::startMode(int button) {
    if (button == kAlert && !isAlertUnlocked()) {
        // The prompt runs over this screen; input stays on so its buttons can be tapped.
        if (auto built = eng::createLayer<Rate_Us_Popup_screen>())
            prompt = addChild(std::move(built), 500);
        else
            eng::log("MENUS: the rate prompt could not be built");
        return;
    }
    // Set before the picture screen is built: its build reads the flag.
    if (button == kClassicPic) is_Classic_bg_selected = true;
    menus::playTapSound();
    eng::setInputEnabled(false);
    switch (button) {
        case kClassic:
            nav::goTo([] { return nav::gameScreen(ModeId::Classic); });
            break;
        case kArcade:
            nav::goTo([] { return nav::gameScreen(ModeId::Arcade); });
            break;
        case kTime:
            nav::goTo([] { return nav::gameScreen(ModeId::Time); });
            break;
        case kAlert:
            nav::goTo([] { return nav::gameScreen(ModeId::Alert); });
            break;
        default:
            nav::goTo(&Piano_BG_level_screen::createScene);
            break;
    }
}

void Main_LevelScreen::onKeyReleased(eng::KeyCode code) {
    // A shown prompt is drawn above this screen and answers the back key itself.
    if (prompt && prompt->isShown()) return;
    if (code == eng::KeyCode::Back) nav::goTo(&MainScreen::createScene);
}
