// The result popup every board opens at the end of a game, laid out in the design area and
// scaled with the window.
#include "game/result_popup.h"

#include <cstdio>
#include <string>

#include "app/navigation.h"
#include "app/window_fit.h"
#include "engine/action.h"
#include "engine/assert.h"
#include "engine/device.h"
#include "engine/settings.h"
#include "game/board.h"
#include "game/mode_rules.h"
#include "host/admob_helper.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

/// The popup's grow-in with a short bounce: 0.9 s in all.
std::unique_ptr<eng::Action> popIn() {
    using namespace eng::act;
    // Each call makes a new action, because a node takes ownership of the one it runs. The target
    // waits until 0.3 s, peaks at 1.1 at 0.5 s, dips to 0.9 at 0.7 s and settles at exactly 1 at
    // 0.9 s.
    return sequence(delay(0.3f), scaleTo(0.2f, 1.1f), scaleTo(0.2f, 0.9f), scaleTo(0.2f, 1.0f));
}

constexpr eng::Color3B kBackdropRose{244, 143, 177};
constexpr float kCaptionSmall = 0.7f;  // captions whose words run long in that language

}  // namespace

// Positions are given in design units and scaled here, so {530, 630} with factors of 0.5 lands at
// (265, 315). The position goes on a one-button menu and the scale on the button itself. The layer
// owns the menu and the menu owns the button, so the returned pointer is only for later access.
// The tap callback keeps this popup's address, so the popup must live as long as its buttons.
eng::ImageButton* ResultPopup::addButton(const char* name, const char* image, eng::Vec2 pos,
                                         void (ResultPopup::*callback)(eng::Node*)) {
    ENG_ASSERT(popup_layer && "the popup's parts go on its layer, which is made first");
    const eng::Vec2 f = fit::windowFactors();
    auto button = eng::ImageButton::create(
        image, image, [this, callback](eng::Node* s) { (this->*callback)(s); });
    button->setName(name);
    button->setScaleX(f.x);
    button->setScaleY(f.y);
    // Taken before the move below, which leaves the unique_ptr empty.
    eng::ImageButton* raw = button.get();
    auto menu = eng::Menu::create(std::move(button));
    menu->setName(std::string(name) + "_menu");
    menu->setPosition(f.x * pos.x, f.y * pos.y);
    popup_layer->addChild(std::move(menu));
    return raw;
}

// Scales and places text as addButton does for images, but adds it straight to the layer, which
// owns it.
eng::Label* ResultPopup::addPopupLabel(const char* name, const std::string& text, float size,
                                       eng::Vec2 pos, eng::Color3B color) {
    ENG_ASSERT(popup_layer && "the popup's parts go on its layer, which is made first");
    const eng::Vec2 f = fit::windowFactors();
    auto label = eng::Label::create(text, board::kFont, size);
    label->setName(name);
    label->setScaleX(f.x);
    label->setScaleY(f.y);
    label->setColor(color);
    label->setPosition(f.x * pos.x, f.y * pos.y);
    return popup_layer->addChild(std::move(label));
}

// The best is read from the settings under the mode's own key. A new best was stored before the
// popup opened, so it already shows here as the best.
void ResultPopup::addScores(const std::string& scoreText) {
    const ModeRules& r = *rules_;
    const eng::Language language = eng::Device::currentLanguage();
    score_caption = addPopupLabel("score_caption", LanguageManager::getString(textkey::kYourScore),
                                  40, {300, 630}, eng::colors::kBlack);
    if (language == eng::Language::Italian) score_caption->setScale(kCaptionSmall);
    score_value = addPopupLabel("score_value", scoreText, 60, {300, 580}, eng::colors::kRed);
    score_value->setEdge(board::kTextEdge);

    best_caption = addPopupLabel("best_caption", LanguageManager::getString(textkey::kBestScore),
                                 40, {300, 480}, eng::colors::kBlack);
    if (language == eng::Language::Russian) best_caption->setScale(kCaptionSmall);
    // Room for any 32-bit int: "-2147483648" takes 11 characters and the terminator.
    char best[16];
    int stored = eng::SettingsStore::instance().getInteger(r.storedKey);
    // "%.d" prints a stored 0 as nothing at all; Time's "%d" shows it.
    if (r.bestShowsZero) {
        std::snprintf(best, sizeof best, "%d", stored);
    } else {
        std::snprintf(best, sizeof best, "%.d", stored);
    }
    best_value = addPopupLabel("best_value", best, 60, {300, 420}, eng::colors::kRed);
    best_value->setEdge(board::kTextEdge);
}

void ResultPopup::build(eng::Layer& board, eng::Label& endMessage, const GameResult& result) {
    ENG_ASSERT(!popup_layer && "one popup per board");
    const ModeRules& r = *rules_;
    // Called at three points of the build, of which the mode's row selects at most one, so this
    // path submits a result no more than once. With posts false it submits nothing.
    auto post = [&r, &result](SubmitAt at) {
        if (result.posts && r.submitAt == at)
            AdmobHelper::Submit_Score(static_cast<int>(result.value));  // truncated toward zero
    };

    post(SubmitAt::BeforePopupLayer);
    auto layer = eng::createLayer<eng::Layer>();
    layer->setName("popup_layer");
    // Must exist before the first addButton or addPopupLabel, as both assert it. It also makes
    // isBuilt() true.
    popup_layer = board.addChild(std::move(layer), 990);  // squeezed with the board
    // Hidden until the grow-in starts, so the parts added below are not seen during its 0.3 s
    // delay.
    popup_layer->setScale(0);
    post(SubmitAt::AfterPopupLayer);
    popup_layer->runAction(popIn());
    endMessage.runAction(popIn());

    const eng::Vec2 f = fit::windowFactors();
    // Added before the other parts, so it lies under them.
    backdrop_button = addButton("backdrop_button", "White_Piano_tile.png", r.backdropMenuPos,
                                &ResultPopup::complete_bg);
    // Replaces the plain window scale set by addButton: a factor of 0.5 becomes 5, not 0.5.
    backdrop_button->setScaleX(f.x * 10);
    backdrop_button->setScaleY(f.y * 10);
    backdrop_button->setColor(kBackdropRose);

    level_button =
        addButton("level_button", "COMPLETE_SCREEN_menu.png", {530, 630}, &ResultPopup::level);
    replay_button =
        addButton("replay_button", "COMPLETE_SCREEN_replay.png", {530, 480}, &ResultPopup::replay);

    addScores(result.text);
    // A separate route from post: this reaches the host's 64-bit method, so one game can be sent
    // through both.
    if (result.newBest && r.submitsLateBest)
        AdmobHelper::submitScore(static_cast<long>(result.value));

    facebook_button =
        addButton("facebook_button", "FaceBook_sharing.png", {226, 300}, &ResultPopup::facebook);
    twitter_button =
        addButton("twitter_button", "Twitter_sharing.png", {530, 300}, &ResultPopup::Twitter);
    video_button = addButton("video_button", "Video_Ad.png", {384, 300}, &ResultPopup::VideoAd);

    auto caption =
        eng::Label::create(LanguageManager::getString(textkey::kVideoAds), board::kFont, 25);
    caption->setName("video_caption");
    eng::Size size = video_button->getContentSize();
    // Centred in the button's own unscaled coordinates. As the button's child, the caption follows
    // its scale, so no window factor is applied here.
    caption->setPosition(size.width / 2, size.height / 2);
    caption->setColor(eng::colors::kWhite);
    caption->setEdge(board::kTextEdge);
    video_caption = video_button->addChild(std::move(caption), 100);

    post(SubmitAt::Last);
}

void ResultPopup::level(eng::Node* sender) {
    (void)sender;
    ENG_ASSERT(popup_layer && "the popup's buttons exist only while it does");
    PianoBoard::playEffect("Tap sound.mp3");
    // The target comes from the mode's row, so one popup class serves every mode.
    nav::goTo(rules_->levelTarget);
}

void ResultPopup::replay(eng::Node* sender) {
    (void)sender;
    ENG_ASSERT(popup_layer && "the popup's buttons exist only while it does");
    PianoBoard::playEffect("Tap sound.mp3");
    nav::goTo(rules_->replayTarget);
}

void ResultPopup::facebook(eng::Node* sender) {
    (void)sender;
    PianoBoard::playEffect("Tap sound.mp3");
    // No score is passed; the built-in host words the share from the last score submitted to it.
    AdmobHelper::ShareFb();
}

void ResultPopup::Twitter(eng::Node* sender) {
    (void)sender;
    PianoBoard::playEffect("Tap sound.mp3");
    AdmobHelper::shareTwitter();
}

void ResultPopup::VideoAd(eng::Node* sender) {
    (void)sender;
    PianoBoard::playEffect("Tap sound.mp3");
    AdmobHelper::showVideo();
}

void ResultPopup::complete_bg(eng::Node* sender) {
    (void)sender;
    // The first advert on the 10th tap, then every 9th: the count restarts at 1, not 0.
    if (++popup_tap_count == 10) {
        // Adverts therefore come on taps 10, 19, 28 and so on, counted afresh for each popup.
        popup_tap_count = 1;
        AdmobHelper::showAdFullScreen();
    }
}
