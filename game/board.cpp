// The tile board shared by every mode screen; its result popup is in result_popup.cpp.
#include "game/board.h"

#include <algorithm>
#include <cstdio>

#include "app/navigation.h"
#include "app/shared_state.h"
#include "app/window_fit.h"
#include "engine/action.h"
#include "engine/assert.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "host/admob_helper.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

// Runs a board of tiles in rows of four, with one black tile dealt at random per row. init builds
// and deals the rows, then places them; a touch finds its tile and goes to onBlackHit or wrongTap.
// countHit either ends the game or scrolls the rows down by one step, and a row that leaves at the
// bottom re-enters at the top and is dealt again. Differences between modes come from the rules
// table, and a tile's state lives in its colour, opacity and tag.
std::string lookUp(const char* key) { return LanguageManager::getInstance()->getStringForKey(key); }

std::string indexed(const char* name, int i) {
    return std::string(name) + "[" + std::to_string(i) + "]";
}

// A soft dark panel under a text that lies over white tiles, so that its letters read at any
// window size and in every script (at a phone's 360 points wide they are about 11 pixels
// high, and a thin rim alone clogs CJK strokes and runs the two lines together).
void addShade(eng::Label* label) {
    auto shade = eng::Sprite::create("black_bg.png");
    shade->setName(label->getName() + "_shade");
    const eng::Size text = label->getContentSize();
    const eng::Size image = shade->getContentSize();
    const float pad = label->getFontSize() * 0.35f;
    if (image.width > 0 && image.height > 0)
        shade->setScale((text.width + 2 * pad) / image.width, (text.height + pad) / image.height);
    shade->setPosition(text.width / 2, text.height / 2);
    label->addChild(std::move(shade), -1);  // under its own text
}

}  // namespace

PianoBoard::PianoBoard(ModeId mode) : rules_(&modeRules(mode)), popup_(*rules_) {}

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
    preloadSounds();

    addUnderlay();
    if (r.linesBeforeTiles) {
        buildLines();
        buildTiles();
    } else {
        buildTiles();
        buildLines();
    }
    for (int k = 1; k <= tileCount(); k += 4) dealBlack(k, true);
    ENG_ASSERT(start_label && "the opening deal puts the start label on row 1's black tile");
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
    const eng::Vec2 f = fit::windowFactors();
    for (int k = 1; k <= tileCount(); ++k) {
        auto sprite = eng::Sprite::create(r.tileImage);
        sprite->setName(indexed("tile", k));
        // A temporary spot: placeTiles sets the real one once the rows are dealt.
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
    const eng::Vec2 f = fit::windowFactors();
    for (int j = 1; j <= 3; ++j) {
        auto sprite = eng::Sprite::create("Black_line.png");
        sprite->setName(indexed("line", j));
        sprite->setScale(f.x);
        sprite->setScaleY(f.y);
        sprite->setPosition(f.x * 512, f.y * 384);
        line[j] = addChild(std::move(sprite), 5);  // over the tiles
    }
    // Replaces the window-scaled position given above, so the window factors affect only the
    // lines' scale. Slot 0 of kLineX is unused, which lets j index it directly.
    for (int j = 1; j <= 3; ++j) line[j]->setPosition(kLineX[j], 600);
}

void PianoBoard::placeTiles() {
    // k is the first tile of a row and (k - 1) / 4 its row counted from 0, so tile 5 sits one
    // kRowStep above tile 1. A row with fewer than four tiles is not placed.
    for (int k = 1; k + 3 <= tileCount(); k += 4) {
        float rowY = board::kFirstRowY + board::kRowStep * static_cast<float>((k - 1) / 4);
        tile[k]->setPosition(board::kFirstColumnX, rowY);
        // The other columns follow from the first tile's x: 192 apart.
        float x1 = tile[k]->getPositionX();
        float y1 = tile[k]->getPositionY();
        // These multiples of x1 give even steps of 192 only for x1 = 96, where the columns fall at
        // 96, 288, 480 and 672. Another first column needs other formulas.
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
    addShade(intro_label);

    auto status = eng::Label::create("", board::kFont, 40);
    status->setName("status_label");
    status->setPosition(384, 950);
    status->setScale(0);
    status_label = addChild(std::move(status), 10000);  // over the popup
    status_label->setColor(eng::colors::kBlack);
}

void PianoBoard::dealBlack(int first, bool opening) {
    ENG_ASSERT(isRowStart(first) && "a black tile is dealt into a row, by its first tile");
    const ModeRules& r = rules();
    unsigned column = eng::arc4random() & 3u;
    beforeBlack(first, column);
    int k = first + static_cast<int>(column);
    if (k > tileCount()) return;
    eng::Sprite* black = tile[k];
    black->setColor(eng::colors::kBlack);
    black->setOpacity(board::kBlackOpacity);
    // A tile that already waits to be missed in this pass keeps its mark.
    if (r.tagsMissableBlacks && black->getTag() != board::kMissableTag)
        black->setTag(opening ? board::kMissableTag : kFreshBlackTag);

    if (start_label_pending) {
        start_label_pending = false;
        auto label = eng::Label::create(lookUp(textkey::kStart), board::kFont, 50);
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
        if (tile[k]->getBoundingBox().containsPoint(p)) {
            tile_touched = true;
            hit_index = k;
        }
    }
    ENG_ASSERT(hit_index >= 0 && hit_index <= tileCount());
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
    nav::goTo(rules().levelTarget);
}

void PianoBoard::firstTouch() {
    started = true;
    if (rules().hideStartOnFirstTouch) start_label->setVisible(false);
    score_label->setVisible(true);
    intro_label->setVisible(false);
    startClock();
}

void PianoBoard::playEffect(const char* file) {
    eng::AudioEngine::instance().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

namespace {
std::string noteFile(unsigned n) {
    char file[16];
    std::snprintf(file, sizeof file, "note%u.mp3", n);
    return file;
}
}  // namespace

void PianoBoard::preloadSounds() {
    // Every sound a tap on this screen can play, decoded now rather than inside a tap.
    eng::AudioEngine& audio = eng::AudioEngine::instance();
    for (unsigned n = 1; n <= 21; ++n) audio.preloadEffect(noteFile(n));
    audio.preloadEffect("gameover.mp3");
    audio.preloadEffect("Tap sound.mp3");
}

void PianoBoard::playNote() { playEffect(noteFile(eng::arc4random() % 21 + 1).c_str()); }

void PianoBoard::countHit() {
    ++tapped_count;
    playNote();
    // The equality lets only the hit that reaches the target end the game, and that hit does not
    // scroll. Where lossVoidsGoal is set, a wrong tap made earlier turns it into an ordinary hit.
    if (tapped_count == target_count && !(lost && rules().lossVoidsGoal)) {
        endGame(textkey::kLevelComplete);
    } else {
        scroll(1.0f);
    }
}

void PianoBoard::endGame(const char* messageKey) {
    finished = true;
    stopClock();
    storeIfBetter();
    setStatus(messageKey);
    full_ad(1.0f);
    schedulePopup(rules().popupDelayAfterEnd, rules().completionRestartsPopup);
}

void PianoBoard::wrongTap() {
    const ModeRules& r = rules();
    lost = true;
    // The message is set at one of three points, chosen by the mode, relative to the sound and the
    // stopping of the clock.
    if (r.wrongTapMessageAt == WrongTapMessageAt::First) setStatus(r.wrongTapKey);
    playEffect("gameover.mp3");
    if (r.wrongTapMessageAt == WrongTapMessageAt::AfterSound) setStatus(r.wrongTapKey);
    ENG_ASSERT(hit_index > 0 && "a wrong tap is a touch on a tile");
    tile[hit_index]->setColor(r.wrongTapColor);
    stopClock();
    if (r.wrongTapMessageAt == WrongTapMessageAt::AfterStop) setStatus(r.wrongTapKey);
    full_ad(1.0f);
    schedulePopup(r.popupDelayAfterWrongTap, r.wrongTapRestartsPopup);
    // Blocks input until set_touch_enable turns it on again after the mode's pause.
    eng::setInputEnabled(false);
    scheduleOnce(&PianoBoard::set_touch_enable, r.inputPauseAfterWrongTap);
}

bool PianoBoard::hasResult() const {
    // A time trial lost before its end has no time: what its clock read would go on a
    // lower-is-better board above every finished run.
    return finished || rules().bestKind != BestKind::LowerTimeAsFloat;
}

bool PianoBoard::storeIfBetter() {
    if (!hasResult()) return false;
    const ModeRules& r = rules();
    eng::SettingsStore& store = eng::SettingsStore::instance();
    // A time is compared with the stored float itself (23.2 beats a stored 23.8); an absent
    // key reads 0, which no time is below.
    const float best = r.bestKind == BestKind::LowerTimeAsFloat
                           ? store.getFloat(r.storedKey)
                           : static_cast<float>(store.getInteger(r.storedKey));
    const float now = result();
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

void PianoBoard::complete_popup(float dt) {
    (void)dt;
    if (popup_.isBuilt()) return;  // one popup per screen
    // The result is final only now: Time counts the hits between its end and the popup, and
    // a gliding board ends without endGame. A best already stored at the end is not beaten
    // again by the same result, so a second look writes nothing.
    GameResult outcome;
    outcome.value = result();
    outcome.text = resultText();
    outcome.posts = hasResult();
    outcome.newBest = storeIfBetter();
    popup_.build(*this, *status_label, outcome);
}

void PianoBoard::setStatus(const char* key) { status_label->setString(lookUp(key)); }

void PianoBoard::schedulePopup(float delay, bool restart) {
    // Drops a popup that is already waiting, so the delay counts from this call.
    if (restart) unschedule(&PianoBoard::complete_popup);
    scheduleOnce(&PianoBoard::complete_popup, delay);
}

void PianoBoard::scroll(float dt) {
    (void)dt;
    const ModeRules& r = rules();
    for (int k = 1; k <= tileCount(); ++k) {
        eng::Vec2 p = tile[k]->getPosition();
        tile[k]->setPosition(p.x, p.y - board::kRowStep);
        if (tile[k]->getPositionY() <= r.wrapAtOrBelowY) {
            tile[k]->setPosition(p.x, r.reentryY);
            // Rows share one y, so the first wrapped tile met is its row's first tile.
            if (tile_touched) {
                tile_touched = false;
                ENG_ASSERT(isRowStart(k) && "a row wraps as one, its first tile first");
                refillRow(k);
            }
        }
    }
}

void PianoBoard::refillRow(int first) {
    ENG_ASSERT(isRowStart(first) && "a row is refilled from its first tile");
    const ModeRules& r = rules();
    int last = std::min(first + 3, tileCount());
    bool finish = r.hasFinishRows && tapped_count >= target_count - 4;
    for (int k = first; k <= last; ++k) {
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

// endGame and wrongTap call this directly, so the 1.0f they pass is no delay: the ad is requested
// immediately.
void PianoBoard::full_ad(float dt) {
    (void)dt;
    AdmobHelper::showAdFullScreen();
}
