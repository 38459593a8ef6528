// The tile board and the result popup shared by every mode screen.
#include "game/board.h"

#include <algorithm>
#include <cstdio>

#include "app/shared_state.h"
#include "engine/action.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "host/admob_helper.h"
#include "i18n/language_manager.h"

namespace {

std::string lookUp(const char* key) { return LanguageManager::getInstance()->getStringForKey(key); }

/// Window size over the design size, per axis; 1 under the fixed design resolution.
eng::Vec2 windowFactors() {
    eng::Size win = eng::Director::instance().getWinSize();
    return {win.width / 768, win.height / 1024};
}

std::string indexed(const char* name, int i) {
    return std::string(name) + "[" + std::to_string(i) + "]";
}

/// The popup's grow-in with a short bounce: 0.9 s in all.
std::unique_ptr<eng::Action> popIn() {
    using namespace eng::act;
    return sequence(delay(0.3f), scaleTo(0.2f, 1.1f), scaleTo(0.2f, 0.9f), scaleTo(0.2f, 1.0f));
}

void goTo(SceneFactory factory) {
    auto scene = factory ? factory() : nullptr;
    if (!scene) {
        eng::log("GAME: the next screen could not be built; staying");
        return;
    }
    eng::Director::instance().replaceScene(std::move(scene));
}

constexpr eng::Color3B kBackdropRose{244, 143, 177};
constexpr float kCaptionSmall = 0.7f;  // captions whose words run long in that language

}  // namespace

PianoBoard::PianoBoard(ModeId mode) : rules_(&modeRules(mode)) {}

PianoBoard::~PianoBoard() = default;

// --- build ------------------------------------------------------------------------------

bool PianoBoard::init() {
    if (!eng::Layer::init()) return false;
    const ModeRules& r = rules();
    if (r.setsClassId) class_id = r.modeNumber;
    eng::setInputEnabled(true);
    start_label_pending = true;
    target_count = r.targetCount;
    setUpMode();
    AdmobHelper::set_level(r.setsClassId ? class_id : r.modeNumber);
    eng::AudioEngine::instance().pauseBackgroundMusic();

    addUnderlay();
    if (r.linesBeforeTiles) {
        buildLines();
        buildTiles();
    } else {
        buildTiles();
        buildLines();
    }
    for (int k = 1; k <= tileCount(); k += 4) dealBlack(k, true);
    placeTiles();
    buildLabels();
    scheduleOnce(&PianoBoard::set_keypad_enable, 1.0f);

    setScaleY(board::kSqueeze);
    if (r.layerDrop != 0) setPosition(getPositionX(), getPositionY() - r.layerDrop);
    listenForTouches();
    listenForKeys();
    return true;
}

void PianoBoard::buildTiles() {
    const ModeRules& r = rules();
    eng::Vec2 f = windowFactors();
    for (int k = 1; k <= tileCount(); ++k) {
        auto sprite = eng::Sprite::create(r.tileImage);
        sprite->setName(indexed("tile", k));
        sprite->setPosition(0, 1024);
        if (r.scaleTilesByWindow) sprite->setScale((f.x + f.y) / 2);
        sprite->setColor(r.plainColor);
        tile[k] = addChild(std::move(sprite), 0);
        tile[k]->setOpacity(r.plainOpacity);
    }
}

void PianoBoard::buildLines() {
    // Final x of the three lines between the four columns, in design points.
    static constexpr float kLineX[4] = {0, 194.37694f, 383.08145f, 576.72937f};
    eng::Vec2 f = windowFactors();
    for (int j = 1; j <= 3; ++j) {
        auto sprite = eng::Sprite::create("Black_line.png");
        sprite->setName(indexed("line", j));
        sprite->setScale(f.x);
        sprite->setScaleY(f.y);
        sprite->setPosition(f.x * 512, f.y * 384);
        line[j] = addChild(std::move(sprite), 5);  // over the tiles
    }
    for (int j = 1; j <= 3; ++j) line[j]->setPosition(kLineX[j], 600);
}

void PianoBoard::placeTiles() {
    for (int k = 1; k + 3 <= tileCount(); k += 4) {
        float rowY = board::kFirstRowY + board::kRowStep * static_cast<float>((k - 1) / 4);
        tile[k]->setPosition(board::kFirstColumnX, rowY);
        // The other columns follow from the first tile's x: 192 apart.
        float x1 = tile[k]->getPositionX();
        float y1 = tile[k]->getPositionY();
        tile[k + 1]->setPosition(2 * x1 + 96, y1);
        tile[k + 2]->setPosition(3 * x1 + 192, y1);
        tile[k + 3]->setPosition(4 * x1 + 288, y1);
    }
}

void PianoBoard::buildLabels() {
    auto score = eng::Label::create(scoreLabelStartText(), board::kFont, 60);
    score->setName("score_label");
    score->setPosition(384, 950);
    score->setVisible(false);
    score->setEdge(board::kTextEdge);
    score_label = addChild(std::move(score), 0);
    score_label->setColor(eng::colors::kWhite);

    auto intro = eng::Label::create(lookUp(rules().introKey), board::kFont, 40);
    intro->setName("intro_label");
    intro->setPosition(384, 950);
    intro->setEdge(board::kTextEdge);
    intro_label = addChild(std::move(intro), 0);
    intro_label->setColor(eng::colors::kWhite);

    auto status = eng::Label::create("", board::kFont, 40);
    status->setName("status_label");
    status->setPosition(384, 950);
    status->setScale(0);
    status_label = addChild(std::move(status), 10000);  // over the popup
    status_label->setColor(eng::colors::kBlack);
}

void PianoBoard::dealBlack(int first, bool opening) {
    const ModeRules& r = rules();
    unsigned column = eng::arc4random() & 3u;
    beforeBlack(first, column);
    int k = first + static_cast<int>(column);
    if (k > tileCount() || !tile[k]) return;
    eng::Sprite* black = tile[k];
    black->setColor(eng::colors::kBlack);
    black->setOpacity(board::kBlackOpacity);
    // A tile that already waits to be missed in this pass keeps its mark.
    if (r.tagsMissableBlacks && black->getTag() != board::kMissableTag)
        black->setTag(opening ? board::kMissableTag : kFreshBlackTag);

    if (start_label_pending) {
        start_label_pending = false;
        auto label = eng::Label::create(lookUp("Start"), board::kFont, 50);
        label->setName("start_label");
        eng::Size size = black->getContentSize();
        label->setPosition(size.width / 2, size.height / 2);
        label->setColor(eng::colors::kYellow);
        label->setEdge(board::kTextEdge);
        label->setScale(eng::Device::currentLanguage() == r.smallStartLabelIn ? 0.7f : 1.0f);
        start_label = black->addChild(std::move(label), 100);  // rides with its tile
    }
}

// --- play -------------------------------------------------------------------------------

bool PianoBoard::onTouchBegan(eng::Touch& touch) {
    eng::Vec2 p = convertTouchToNodeSpace(touch);
    if (!started) firstTouch();

    // Boxes share their edges; the later (higher) index wins.
    for (int k = 1; k <= tileCount(); ++k) {
        if (tile[k] && tile[k]->getBoundingBox().containsPoint(p)) {
            tile_touched = true;
            hit_index = k;
        }
    }
    eng::Sprite* t = hit_index > 0 ? tile[hit_index] : nullptr;
    if (!t || !t->getBoundingBox().containsPoint(p)) return true;  // off the tiles
    if (t->getOpacity() == board::kBlackOpacity) {
        onBlackHit();
    } else if (!rules().hasFinishRows || t->getTag() != board::kFinishTag) {
        wrongTap();
    }
    return true;
}

void PianoBoard::onTouchMoved(eng::Touch& touch) { (void)convertTouchToNodeSpace(touch); }

void PianoBoard::onTouchEnded(eng::Touch& touch) { (void)convertTouchToNodeSpace(touch); }

void PianoBoard::onKeyReleased(eng::KeyCode code) {
    if (code != eng::KeyCode::Back) return;
    if (rules().advertOnBack) AdmobHelper::showAdFullScreen();
    goTo(rules().levelTarget);
}

void PianoBoard::firstTouch() {
    started = true;
    if (rules().hideStartOnFirstTouch && start_label) start_label->setVisible(false);
    score_label->setVisible(true);
    intro_label->setVisible(false);
    startClock();
}

void PianoBoard::playEffect(const char* file) {
    eng::AudioEngine::instance().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

void PianoBoard::playNote() {
    char file[16];
    std::snprintf(file, sizeof file, "note%u.mp3", eng::arc4random() % 21 + 1);
    playEffect(file);
}

void PianoBoard::countHit() {
    ++tapped_count;
    playNote();
    if (tapped_count == target_count && !(lost && rules().lossVoidsGoal)) {
        endGame(rules().completeKey);
    } else {
        scroll(1.0f);
    }
}

void PianoBoard::endGame(const char* messageKey) {
    stopClock();
    storeIfBetter();
    setStatus(messageKey);
    full_ad(1.0f);
    schedulePopup(rules().popupDelayAfterEnd, rules().completionRestartsPopup);
}

void PianoBoard::wrongTap() {
    const ModeRules& r = rules();
    lost = true;
    if (r.wrongTapMessageAt == WrongTapMessageAt::First) setStatus(r.wrongTapKey);
    playEffect("gameover.mp3");
    if (r.wrongTapMessageAt == WrongTapMessageAt::AfterSound) setStatus(r.wrongTapKey);
    if (hit_index > 0 && tile[hit_index]) tile[hit_index]->setColor(r.wrongTapColor);
    stopClock();
    if (r.wrongTapMessageAt == WrongTapMessageAt::AfterStop) setStatus(r.wrongTapKey);
    full_ad(1.0f);
    schedulePopup(r.popupDelayAfterWrongTap, r.wrongTapRestartsPopup);
    eng::setInputEnabled(false);
    scheduleOnce(&PianoBoard::set_touch_enable, r.inputPauseAfterWrongTap);
}

bool PianoBoard::storeIfBetter() {
    const ModeRules& r = rules();
    eng::SettingsStore& store = eng::SettingsStore::instance();
    // Both kinds compare against the integer read: a stored time counts by its whole part.
    float best = static_cast<float>(store.getInteger(r.storedKey));
    float now = result();
    bool better = r.bestKind == BestKind::LowerTimeAsFloat ? now < best : now > best;
    if (!better) return false;
    if (r.bestKind == BestKind::LowerTimeAsFloat) {
        store.setFloat(r.storedKey, now);
    } else {
        store.setInteger(r.storedKey, static_cast<int>(now));
    }
    store.flush();
    return true;
}

void PianoBoard::setStatus(const char* key) { status_label->setString(lookUp(key)); }

void PianoBoard::schedulePopup(float delay, bool restart) {
    if (restart) unschedule(&PianoBoard::complete_popup);
    scheduleOnce(&PianoBoard::complete_popup, delay);
}

void PianoBoard::scroll(float dt) {
    (void)dt;
    const ModeRules& r = rules();
    for (int k = 1; k <= tileCount(); ++k) {
        if (!tile[k]) continue;
        eng::Vec2 p = tile[k]->getPosition();
        tile[k]->setPosition(p.x, p.y - board::kRowStep);
        if (tile[k]->getPositionY() <= r.wrapAtOrBelowY) {
            tile[k]->setPosition(p.x, r.reentryY);
            // Rows share one y, so the first wrapped tile met is its row's first tile.
            if (tile_touched) {
                tile_touched = false;
                refillRow(k);
            }
        }
    }
}

void PianoBoard::refillRow(int first) {
    const ModeRules& r = rules();
    int last = std::min(first + 3, tileCount());
    bool finish = r.hasFinishRows && tapped_count >= target_count - 4;
    for (int k = first; k <= last; ++k) {
        if (!tile[k]) continue;
        if (r.resetImageOnRefill) tile[k]->setImage(r.tileImage);
        if (finish) {
            tile[k]->setOpacity(255);
            tile[k]->setColor(r.finishColor);
            tile[k]->setTag(board::kFinishTag);
        } else {
            tile[k]->setOpacity(r.plainOpacity);
            tile[k]->setColor(r.plainColor);
        }
    }
    if (!finish) dealBlack(first, false);
}

void PianoBoard::set_touch_enable(float dt) {
    (void)dt;
    eng::setInputEnabled(true);
}

void PianoBoard::set_keypad_enable(float dt) {
    (void)dt;
    eng::setInputEnabled(true);
}

void PianoBoard::full_ad(float dt) {
    (void)dt;
    AdmobHelper::showAdFullScreen();
}

// --- result popup -----------------------------------------------------------------------

eng::ImageButton* PianoBoard::addButton(const char* name, const char* image, eng::Vec2 pos,
                                        void (PianoBoard::*callback)(eng::Node*)) {
    eng::Vec2 f = windowFactors();
    auto button = eng::ImageButton::create(
        image, image, [this, callback](eng::Node* s) { (this->*callback)(s); });
    button->setName(name);
    button->setScaleX(f.x);
    button->setScaleY(f.y);
    eng::ImageButton* raw = button.get();
    auto menu = eng::Menu::create(std::move(button));
    menu->setName(std::string(name) + "_menu");
    menu->setPosition(f.x * pos.x, f.y * pos.y);
    popup_layer->addChild(std::move(menu));
    return raw;
}

eng::Label* PianoBoard::addPopupLabel(const char* name, const std::string& text, float size,
                                      eng::Vec2 pos, eng::Color3B color) {
    eng::Vec2 f = windowFactors();
    auto label = eng::Label::create(text, board::kFont, size);
    label->setName(name);
    label->setScaleX(f.x);
    label->setScaleY(f.y);
    label->setColor(color);
    label->setPosition(f.x * pos.x, f.y * pos.y);
    return popup_layer->addChild(std::move(label));
}

void PianoBoard::addScores() {
    const ModeRules& r = rules();
    const eng::Language language = eng::Device::currentLanguage();
    score_caption =
        addPopupLabel("score_caption", lookUp("YOUR SCORE"), 40, {300, 630}, eng::colors::kBlack);
    if (language == eng::Language::Italian) score_caption->setScale(kCaptionSmall);
    score_value = addPopupLabel("score_value", resultText(), 60, {300, 580}, eng::colors::kRed);
    score_value->setEdge(board::kTextEdge);

    best_caption =
        addPopupLabel("best_caption", lookUp("BEST SCORE"), 40, {300, 480}, eng::colors::kBlack);
    if (language == eng::Language::Russian) best_caption->setScale(kCaptionSmall);
    if (r.popupStoresBest && storeIfBetter() && r.popupSubmitsNewBest)
        AdmobHelper::submitScore(static_cast<long>(result()));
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

void PianoBoard::complete_popup(float dt) {
    (void)dt;
    if (popup_layer) return;  // one popup per screen
    const ModeRules& r = rules();
    const int submitted = static_cast<int>(result());  // truncated toward zero

    if (r.submitAt == SubmitAt::BeforePopupLayer) AdmobHelper::Submit_Score(submitted);
    auto layer = eng::createLayer<eng::Layer>();
    layer->setName("popup_layer");
    popup_layer = addChild(std::move(layer), 990);  // squeezed with the board
    popup_layer->setScale(0);
    if (r.submitAt == SubmitAt::AfterPopupLayer) AdmobHelper::Submit_Score(submitted);
    popup_layer->runAction(popIn());
    status_label->runAction(popIn());

    eng::Vec2 f = windowFactors();
    backdrop_button = addButton("backdrop_button", "White_Piano_tile.png", r.backdropMenuPos,
                                &PianoBoard::complete_bg);
    backdrop_button->setScaleX(f.x * 10);
    backdrop_button->setScaleY(f.y * 10);
    backdrop_button->setColor(kBackdropRose);

    level_button =
        addButton("level_button", "COMPLETE_SCREEN_menu.png", {530, 630}, &PianoBoard::level);
    replay_button =
        addButton("replay_button", "COMPLETE_SCREEN_replay.png", {530, 480}, &PianoBoard::replay);

    addScores();

    facebook_button =
        addButton("facebook_button", "FaceBook_sharing.png", {226, 300}, &PianoBoard::facebook);
    twitter_button =
        addButton("twitter_button", "Twitter_sharing.png", {530, 300}, &PianoBoard::Twitter);
    video_button = addButton("video_button", "Video_Ad.png", {384, 300}, &PianoBoard::VideoAd);
    if (r.tintVideoButton) video_button->setColor(eng::colors::kBlack);

    auto caption = eng::Label::create(LanguageManager::getString("Video Ads"), board::kFont, 25);
    caption->setName("video_caption");
    eng::Size size = video_button->getContentSize();
    caption->setPosition(size.width / 2, size.height / 2);
    caption->setColor(eng::colors::kWhite);
    caption->setEdge(board::kTextEdge);
    video_caption = video_button->addChild(std::move(caption), 100);

    if (r.submitAt == SubmitAt::Last) AdmobHelper::Submit_Score(submitted);
}

void PianoBoard::level(eng::Node* sender) {
    (void)sender;
    playEffect("Tap sound.mp3");
    goTo(rules().levelTarget);
}

void PianoBoard::replay(eng::Node* sender) {
    (void)sender;
    playEffect("Tap sound.mp3");
    goTo(rules().replayTarget);
}

void PianoBoard::facebook(eng::Node* sender) {
    (void)sender;
    playEffect("Tap sound.mp3");
    AdmobHelper::ShareFb();
}

void PianoBoard::Twitter(eng::Node* sender) {
    (void)sender;
    playEffect("Tap sound.mp3");
    AdmobHelper::shareTwitter();
}

void PianoBoard::VideoAd(eng::Node* sender) {
    (void)sender;
    playEffect("Tap sound.mp3");
    AdmobHelper::showVideo();
}

void PianoBoard::complete_bg(eng::Node* sender) {
    (void)sender;
    // The first advert on the 10th tap, then every 9th: the count restarts at 1, not 0.
    if (++popup_tap_count == 10) {
        popup_tap_count = 1;
        AdmobHelper::showAdFullScreen();
    }
}
