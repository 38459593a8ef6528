/*
 * Builds the title screen over a board of twelve tiles and turns presses on its sprite buttons
 * into host requests or a move to the mode selection screen. The sound switch is a menu item with
 * its own callback, so the touch handler does not test for it. Building the screen turns input on
 * and sets the audio from is_music_on, the flag the switch flips later. Input is one shared
 * switch: the video and play buttons turn it off, and a timer or the next screen's build turns it
 * on again.
 */
#include "menus/main_screen.h"

#include <utility>

#include "app/font.h"
#include "app/navigation.h"
#include "app/shared_state.h"
#include "app/window_fit.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "host/admob_helper.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"
#include "menus/main_level_screen.h"
#include "menus/menu_helpers.h"

namespace {

constexpr const char* kSoundOnImage = "Main_screen_sound-on.png";
constexpr const char* kSoundOffImage = "Main_screen_sound-off.png";

// The sprite buttons' pulse: shrink a little, then back to full size.
std::unique_ptr<eng::Action> buttonPulse() { return menus::pulse(0.85f, 0.8f, 1.0f, 0.5f); }

// A press feedback that runs beside the pulse; both write the same scale.
void bounce(eng::Sprite* button) {
    // With a factor of 1 the button shrinks to 0.5, overshoots to 1.2 and settles at 1, in 0.8
    // seconds altogether.
    const float k = fit::meanFactor();  // read at each use: a resized window is honoured
    const float overshoot = static_cast<float>(1.2 * static_cast<double>(k));
    button->runAction(eng::act::sequence(eng::act::scaleTo(0.3f, 0.5f * k),
                                         eng::act::scaleTo(0.3f, overshoot),
                                         eng::act::scaleTo(0.2f, k)));
}

// The dark rim of the white captions, as a share of their size: they sit on bright discs.
constexpr float kCaptionEdge = 0.08f;

// A white caption centred on its button, drawn as the button's child so it pulses with it.
eng::Label* addCaption(eng::Sprite* button, const char* key, const char* name) {
    auto label = eng::Label::create(LanguageManager::getString(key), kGameFont, 25,
                                    eng::TextHAlign::Center, eng::TextVAlign::Top);
    label->setName(name);
    label->setColor(eng::colors::kWhite);
    label->setEdge(kCaptionEdge);
    // A child is placed in its parent's own coordinates, so half the unscaled content size is the
    // middle at whatever scale the button has.
    const eng::Size s = button->getContentSize();
    label->setPosition(s.width / 2, s.height / 2);
    return button->addChild(std::move(label), 100);
}

// The layer takes ownership; the returned pointer is only for reaching the button later and must
// not be deleted.
eng::Sprite* addButton(eng::Layer& layer, const char* image, const char* name, eng::Vec2 pos) {
    auto sprite = eng::Sprite::create(image);
    sprite->setName(name);
    sprite->setPosition(pos);
    return layer.addChild(std::move(sprite), 100);
}

}  // namespace

std::unique_ptr<eng::Scene> MainScreen::createScene() { return eng::createSceneWith<MainScreen>(); }

// Lets other screens build this one through the navigation header, without including this class.
std::unique_ptr<eng::Scene> nav::mainScreen() { return MainScreen::createScene(); }

MainScreen::~MainScreen() = default;

bool MainScreen::init() {
    if (!eng::Layer::init()) return false;
    auto& audio = eng::AudioEngine::instance();

    // The mode selection screen's back button turns input off before coming here, so the build has
    // to turn it on again.
    eng::setInputEnabled(true);
    // Paused first in either case; the branch for music switched on resumes it below.
    audio.pauseBackgroundMusic();
    scheduleOnce(&MainScreen::more_games, 1.0f);

    const float rows[3] = {860, 529, 198};
    menus::layTiles(*this, deco_tile, rows, eng::colors::kWhite);
    // Tiles count from 1, so slot 0 is skipped.
    for (int k = 1; k <= 12; ++k) deco_tile[k]->setColor(menus::checkerColor(k));

    share_button =
        addButton(*this, "Main_screen_share.png", "share_button", {90.48168f, 439.11972f});
    share_button->runAction(buttonPulse());

    more_button = addButton(*this, "Main_screen_more.png", "more_button", {490, 174});
    more_button->runAction(buttonPulse());
    more_caption = addCaption(more_button, textkey::kMoreApps, "more_caption");

    rate_button = addButton(*this, "Main_screen_rate-us.png", "rate_button", {310, 174.55426f});
    rate_button->setColor(eng::colors::kWhite);
    rate_button->runAction(buttonPulse());

    // The switch only reflects is_music_on; the music itself stays paused when it is off.
    std::unique_ptr<eng::ImageButton> item;
    // The callback holds a bare this; the item lives in a menu that this layer owns.
    auto onTap = [this](eng::Node* sender) { func_sound_Action(sender); };
    if (is_music_on) {
        item = eng::ImageButton::create(kSoundOnImage, kSoundOnImage, onTap);
        audio.setBackgroundMusicVolume(0.5f);
        audio.setEffectsVolume(1.0f);
        audio.resumeBackgroundMusic();
    } else {
        audio.setEffectsVolume(0);
        audio.setBackgroundMusicVolume(0);
        item = eng::ImageButton::create(kSoundOffImage, kSoundOffImage, onTap);
    }
    item->setName("sound_item");
    // Taken before the move below, which leaves item empty; the menu owns the button from then on.
    sound_item = item.get();
    auto menu = eng::Menu::create(std::move(item));
    menu->setName("sound_item_menu");
    menu->setPosition(698.48303f, 182.54114f);
    menu->setAnchorPoint({0, 0});
    menu->setColor({255, 127, 0});
    sound_menu = addChild(std::move(menu), 100);
    sound_menu->runAction(buttonPulse());

    video_button = addButton(*this, "Video_Ad.png", "video_button", {120.41609f, 183.53949f});
    video_button->setScale(1.0f);
    video_button->setColor(eng::colors::kWhite);
    video_button->runAction(buttonPulse());
    video_caption = addCaption(video_button, textkey::kVideoAds, "video_caption");

    leaderboard_button = addButton(*this, "leaderboard.png", "leaderboard_button", {68, 957});
    leaderboard_button->setScale(1.0f);
    leaderboard_button->runAction(buttonPulse());

    play_button = addButton(*this, "Main_screen_play.png", "play_button", {288.157f, 547.941f});
    play_button->setScale(1.5f);
    // This button's full size is 1.5, so it has a pulse of its own that ends there; the shared one
    // would leave it at 1.
    play_button->runAction(menus::pulse(1.0f, 0.8f, 1.5f, 0.5f));

    scheduleOnce(&MainScreen::set_keypad_enable, 1.0f);
    listenForTouches();
    listenForKeys();
    return true;
}

// Buttons act on the press, not the release. The boxes are tested in a fixed order and the first
// hit wins, so where two overlap the earlier one answers. A bounding box follows the sprite's
// current scale, so the area that takes a press grows and shrinks with the pulse.
bool MainScreen::onTouchBegan(eng::Touch& touch) {
    const eng::Vec2 p = convertTouchToNodeSpace(touch);
    if (leaderboard_button->getBoundingBox().containsPoint(p)) {
        AdmobHelper::showLeaderboards();
    } else if (video_button->getBoundingBox().containsPoint(p)) {
        menus::playTapSound();
        AdmobHelper::showVideo();
        // Keeps a second tap from asking for another video while the host opens this one.
        eng::setInputEnabled(false);
        // No new screen is built here to turn input on again, so a timer does it after 0.8
        // seconds.
        scheduleOnce(&MainScreen::set_touch_enable, 0.8f);
    } else if (rate_button->getBoundingBox().containsPoint(p)) {
        bounce(rate_button);
        menus::playTapSound();
        AdmobHelper::rateUs();
    } else if (share_button->getBoundingBox().containsPoint(p)) {
        menus::playTapSound();
        share_button->runAction(
            eng::act::sequence(eng::act::scaleTo(0.2f, 0.9f), eng::act::scaleTo(0.2f, 1.0f)));
        AdmobHelper::shareApp();
    } else if (more_button->getBoundingBox().containsPoint(p)) {
        bounce(more_button);
        menus::playTapSound();
        AdmobHelper::moreGames();
    } else if (play_button->getBoundingBox().containsPoint(p)) {
        menus::playTapSound();
        // Off until the next screen's build, so a double tap cannot start two screens.
        eng::setInputEnabled(false);
        // Hands over the function itself, not a finished scene, so the building is left to the
        // navigation.
        nav::goTo(&Main_LevelScreen::createScene);
    }
    // The touch is claimed even when it hit no button.
    return true;
}

void MainScreen::onTouchMoved(eng::Touch&) {}

void MainScreen::onTouchEnded(eng::Touch&) {}

// Back leaves the decision to the host's exit dialog instead of changing screens.
void MainScreen::onKeyReleased(eng::KeyCode code) {
    if (code == eng::KeyCode::Back) AdmobHelper::exitDialog();
}

// Flips the flag, then brings images and volumes into line with it, using the same volumes as
// init. Music is neither paused nor resumed here; only its loudness changes.
void MainScreen::func_sound_Action(eng::Node*) {
    auto& audio = eng::AudioEngine::instance();
    if (is_music_on) {
        is_music_on = false;
        sound_item->setNormalImage(kSoundOffImage);
        // Both images change together, so holding the switch down never shows the opposite state.
        sound_item->setSelectedImage(kSoundOffImage);
        audio.setEffectsVolume(0);
        audio.setBackgroundMusicVolume(0);
    } else {
        is_music_on = true;
        sound_item->setNormalImage(kSoundOnImage);
        sound_item->setSelectedImage(kSoundOnImage);
        audio.setEffectsVolume(1.0f);
        audio.setBackgroundMusicVolume(0.5f);
        // Played after the effects volume is back at 1, otherwise the tap would be silent;
        // switching off makes no sound.
        menus::playTapSound();
    }
}

void MainScreen::more_games(float) { AdmobHelper::moreGames(); }

// Despite the name this turns on all input, through the same switch as set_touch_enable.
void MainScreen::set_keypad_enable(float) { eng::setInputEnabled(true); }

void MainScreen::set_touch_enable(float) { eng::setInputEnabled(true); }
