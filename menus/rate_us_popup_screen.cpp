#include "menus/rate_us_popup_screen.h"

#include <utility>

#include "app/navigation.h"
#include "app/shared_state.h"
#include "app/window_fit.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/settings.h"
#include "host/admob_helper.h"
#include "menus/main_screen.h"
#include "menus/menu_helpers.h"

namespace {

// Where hidden parts go: outside the screen, so they neither show nor take touches.
const eng::Vec2 kHiddenPos{2000, 2000};

// Differs from menus::playTapSound() only in the sound file.
void playClickSound() {
    eng::AudioEngine::instance().playEffect("clicksound.mp3", false, 1.0f, 0.0f, 1.0f);
}

}  // namespace

Rate_Us_Popup_screen::~Rate_Us_Popup_screen() = default;

bool Rate_Us_Popup_screen::init() {
    if (!eng::Layer::init()) return false;
    setName(kName);

    eng::setInputEnabled(true);
    listenForKeys();

    const eng::Vec2 f = fit::windowFactors();
    sx = f.x;
    sy = f.y;

    // Children arrive without z-order: each one is drawn above those before it.
    // No callback: the backdrop is there to take the taps, as a button menu swallows
    // every touch that starts on its button.
    auto backdrop = eng::ImageButton::create("black_bg.png", "black_bg.png", nullptr);
    backdrop->setName("backdrop_item");
    backdrop->setScale(sx, sy);
    backdrop_item = backdrop.get();
    auto menu = eng::Menu::create(std::move(backdrop));
    menu->setName("backdrop_item_menu");
    menu->setPosition(384 * sx, 512 * sy);
    backdrop_menu = addChild(std::move(menu));

    auto frame = eng::Sprite::create("rate_popup.png");
    frame->setName("panel");
    frame->setPosition(384 * sx, 512 * sy);
    frame->setScale(sx, sy);
    panel = addChild(std::move(frame));

    auto unlock = eng::Label::create("To Unlock This View", "Marker Felt.ttf", 40,
                                     eng::TextHAlign::Left, eng::TextVAlign::Top);
    unlock->setName("unlock_label");
    unlock->setPosition(384.997955f * sx, 605.857361f * sy);
    unlock->setColor(eng::colors::kWhite);
    unlock_label = addChild(std::move(unlock));

    auto rate = eng::Label::create("Rate This Game", "Marker Felt.ttf", 40, eng::TextHAlign::Left,
                                   eng::TextVAlign::Top);
    rate->setName("rate_label");
    rate->setPosition(384.997955f * sx, 550 * sy);
    rate->setColor(eng::colors::kWhite);
    rate_label = addChild(std::move(rate));

    auto rateItem = eng::ImageButton::create("rateus_button.png", "rateus_button.png",
                                             [this](eng::Node* s) { rate_TouchMethod(s); });
    rateItem->setName("rate_button");
    rateItem->setScale(0.9f * sx, 0.9f * sy);
    rateItem->runAction(eng::act::repeatForever(
        eng::act::sequence(eng::act::scaleTo(0.8f, 0.85f), eng::act::scaleTo(0.8f, 0.9f))));
    rate_button = rateItem.get();
    menu = eng::Menu::create(std::move(rateItem));
    menu->setName("rate_button_menu");
    menu->setPosition(293.14389f * sx, 391.198425f * sy);
    rate_menu = addChild(std::move(menu));

    auto cancelItem = eng::ImageButton::create("cancel.png", "cancel.png",
                                               [this](eng::Node* s) { cancel_TouchMethod(s); });
    cancelItem->setName("cancel_button");
    cancelItem->setScale(0.8f * sx, 0.8f * sy);
    cancel_button = cancelItem.get();
    menu = eng::Menu::create(std::move(cancelItem));
    menu->setName("cancel_button_menu");
    menu->setPosition(481.835602f * sx, 391.198425f * sy);
    menu->setScale(sx, sy);
    cancel_menu = addChild(std::move(menu));

    listenForTouches();
    return true;
}

// Claims without swallowing: what blocks the screen beneath is the backdrop's menu, which
// swallows every touch that starts on it.
bool Rate_Us_Popup_screen::onTouchBegan(eng::Touch&) { return true; }

void Rate_Us_Popup_screen::onTouchMoved(eng::Touch&) {}

void Rate_Us_Popup_screen::onTouchEnded(eng::Touch&) {}

void Rate_Us_Popup_screen::onKeyReleased(eng::KeyCode code) {
    // A hidden prompt stays attached but is no longer there for the player: the back key is
    // the mode selection screen's again, and answering it too would build a second screen.
    if (shown && code == eng::KeyCode::Back) nav::goTo(&MainScreen::createScene);
}

void Rate_Us_Popup_screen::rate_TouchMethod(eng::Node*) {
    playClickSound();
    AdmobHelper::rateUs();
    // The unlock is granted at the tap; nothing waits for an actual rating.
    auto& store = eng::SettingsStore::instance();
    store.setInteger(keys::kAlertUnlock, keys::kAlertUnlocked);
    // The flush follows the write directly, so the unlock does not wait for a later save while the
    // player is away on the rating page.
    store.flush();
    hide();
}

void Rate_Us_Popup_screen::cancel_TouchMethod(eng::Node*) {
    playClickSound();
    hide();
}

void Rate_Us_Popup_screen::hide() {
    shown = false;
    backdrop_menu->setPosition(kHiddenPos);
    panel->setPosition(kHiddenPos);
    unlock_label->setPosition(kHiddenPos);
    rate_label->setPosition(kHiddenPos);
    rate_button->setPosition(kHiddenPos);
    cancel_button->setPosition(kHiddenPos);
}
