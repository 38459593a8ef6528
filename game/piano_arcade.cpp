// Arcade's gliding tick, its miss rule and its points.
#include "game/piano_arcade.h"

#include <cstdio>

#include "engine/action.h"
#include "engine/assert.h"
#include "engine/input.h"
#include "i18n/language_keys.h"

namespace {
/// One tick: the move of one row and the tick's period, equal so the board never pauses.
constexpr float kStep = 0.37f;
/// A missed tile switches input off this long, so the player sees the board step back.
constexpr float kInputPauseAfterMiss = 1.0f;
/// The board steps back up one row this fast when a black tile was missed.
constexpr float kStepBackDuration = 0.2f;
/// Marks the tick's glide moves, so that a miss can stop them and leave every other move.
constexpr int kGlideMove = 330;
}  // namespace

std::unique_ptr<eng::Scene> Piano_Arcade::createScene() {
    return eng::createSceneWith<Piano_Arcade>();
}

void Piano_Arcade::startClock() { scheduleOnce(&Piano_Arcade::start_game, 0); }

void Piano_Arcade::stopClock() {
    unschedule(&Piano_Arcade::scroll);
    // A wrong first touch ends the game before the board ever started: it must not start.
    unschedule(&Piano_Arcade::start_game);
}

void Piano_Arcade::start_game(float dt) {
    (void)dt;
    schedule(&Piano_Arcade::scroll, kStep, eng::kRepeatForever, 0);
}

void Piano_Arcade::scroll(float dt) {
    (void)dt;
    const ModeRules& r = rules();
    tile_touched = true;  // one refill per tick
    bool gliding = true;
    for (int i = 1; i <= tileCount(); ++i) {
        // Both tests read y from before this tick's move has had any effect.
        eng::Vec2 p = tile[i]->getPosition();
        if (gliding) {
            auto glide = eng::act::moveTo(kStep, {p.x, p.y - board::kRowStep});
            glide->setTag(kGlideMove);
            tile[i]->runAction(std::move(glide));
        }
        if (p.y > r.wrapAtOrBelowY) continue;
        // One miss per pass: the game is over, and a second step back would lift the board
        // two rows. The rest of the pass wraps and refills but no longer glides.
        if (gliding && tile[i]->getTag() == board::kMissableTag) {
            missedTile(i);
            gliding = false;
            continue;
        }
        // The zero-length move adds to the tick's move, so the row lands one step below.
        tile[i]->runAction(eng::act::moveTo(0, {p.x, r.reentryY}));
        // Only from a row's first tile: after a miss in the first column, the next tile
        // would start a refill that runs across into the row above.
        if (tile_touched && isRowStart(i)) {
            tile_touched = false;
            refillRow(i);
        }
    }
    // Refilled black tiles become missable only now, once their own row has wrapped.
    for (int i = 1; i <= tileCount(); ++i) {
        if (tile[i]->getTag() == kFreshBlackTag) tile[i]->setTag(board::kMissableTag);
    }
}

void Piano_Arcade::missedTile(int index) {
    eng::setInputEnabled(false);
    scheduleOnce(&Piano_Arcade::set_touch_enable, kInputPauseAfterMiss);
    unschedule(&Piano_Arcade::scroll);
    for (int k = 1; k <= tileCount(); ++k) {
        // The glide stops with its moves: otherwise the move back only cancels the tick's
        // move down and the missed tile stays below the edge, out of the player's sight.
        // A wrapped tile keeps its jump to the top and comes back one row above it.
        tile[k]->stopActionsByTag(kGlideMove);
        eng::Vec2 p = tile[k]->getPosition();
        tile[k]->runAction(eng::act::moveTo(kStepBackDuration, {p.x, p.y + board::kRowStep}));
    }
    tile[index]->setColor(rules().missedColor);
    setStatus(textkey::kArcadeIntro);  // a miss repeats the rule it broke
    full_ad(1.0f);
    schedulePopup(rules().popupDelayAfterEnd, false);
}

void Piano_Arcade::onBlackHit() {
    playNote();
    score += 1.0f;
    start_label->setVisible(false);
    score_label->setString(resultText());
    // Still opacity 254: a grey tile can be tapped again and scores again.
    ENG_ASSERT(hit_index > 0 && "a black hit is a touch on a tile");
    tile[hit_index]->setTag(board::kTappedTag);
    tile[hit_index]->setColor(board::kTappedGrey);
}

std::string Piano_Arcade::resultText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(score));
    return text;
}
