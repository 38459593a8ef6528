// The five rows of the mode table. Each row starts from Classic's values (the defaults of
// ModeRules) and changes only what makes its mode different.
#include "game/mode_rules.h"

#include "engine/assert.h"
#include "game/board.h"
#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"

namespace {

constexpr ModeRules classic() {
    ModeRules r;
    r.levelTarget = &nav::modeScreen;
    r.replayTarget = &Piano_Classic::createScene;
    return r;
}

// Classic over a picture: plain tiles are invisible, so only black tiles and red finish
// rows show; a tap on the picture loses. Started from the picture screen, so it goes back there.
constexpr ModeRules classicPicture() {
    ModeRules r = classic();
    r.tileImage = "White_Piano_tile.png";
    r.resetImageOnRefill = true;
    r.plainColor = eng::colors::kRed;
    r.plainOpacity = 0;
    r.finishColor = eng::colors::kRed;
    r.modeNumber = 5;
    r.setsClassId = true;
    r.wrongTapKey = textkey::kPictureTapped;
    r.storedKey = keys::kClassicPictureBest;
    r.submitAt = SubmitAt::AfterPopupLayer;
    r.advertOnBack = true;
    r.levelTarget = &nav::pictureScreen;
    r.replayTarget = &Piano_Classic_BG::createScene;
    return r;
}

// The endless board: seven rows so the top stays filled while a row glides in from above;
// no goal, no finish rows; untapped opening black tiles end the game when they pass.
constexpr ModeRules arcade() {
    ModeRules r = classic();
    r.rows = 7;
    r.scaleTilesByWindow = true;
    r.reentryY = 1940;
    r.wrapAtOrBelowY = -165;
    r.layerDrop = 0;
    r.hasFinishRows = false;
    r.tagsMissableBlacks = true;
    r.targetCount = 0;
    r.modeNumber = 2;
    r.setsClassId = true;
    r.introKey = textkey::kArcadeIntro;
    r.hideStartOnFirstTouch = false;
    r.wrongTapMessageAt = WrongTapMessageAt::AfterStop;
    r.inputPauseAfterWrongTap = 1.0f;
    r.wrongTapRestartsPopup = true;
    r.completionRestartsPopup = false;
    r.storedKey = keys::kArcadeBest;
    r.bestKind = BestKind::HigherCountAsInt;
    r.submitAt = SubmitAt::AfterPopupLayer;
    r.backdropMenuPos = {384, 512};
    r.replayTarget = &Piano_Arcade::createScene;
    return r;
}

// Arcade over a white backdrop with red decoys: a wrong tap shows red, a missed tile stays black.
constexpr ModeRules alert() {
    ModeRules r = arcade();
    r.linesBeforeTiles = true;
    r.wrongTapColor = eng::colors::kRed;
    r.missedColor = eng::colors::kBlack;
    r.modeNumber = 4;
    r.storedKey = keys::kAlertBest;
    r.replayTarget = &Piano_Alert::createScene;
    return r;
}

// Ten seconds on the Classic board; the count of black tiles is the score.
constexpr ModeRules timed() {
    ModeRules r = classic();
    r.modeNumber = 3;
    r.setsClassId = true;
    r.introKey = textkey::kTimeIntro;
    r.smallStartLabelIn = eng::Language::Russian;
    r.wrongTapMessageAt = WrongTapMessageAt::AfterSound;
    r.popupDelayAfterWrongTap = 1.0f;
    r.lossVoidsGoal = false;  // the count stands: the popup stores it after a loss anyway
    r.completionRestartsPopup = false;
    r.storedKey = keys::kTimeBest;
    r.bestKind = BestKind::HigherCountAsInt;
    r.submitsLateBest = true;
    r.bestShowsZero = true;
    r.submitAt = SubmitAt::BeforePopupLayer;
    r.replayTarget = &Piano_Time::createScene;
    return r;
}

}  // namespace

constexpr ModeRules kModeRules[5] = {classic(), classicPicture(), arcade(), alert(), timed()};

namespace {
constexpr bool everyRowFitsTheBoard() {
    for (const ModeRules& r : kModeRules)
        if (r.rows <= 0 || 4 * r.rows > PianoBoard::kMaxTiles) return false;
    return true;
}
}  // namespace
static_assert(everyRowFitsTheBoard(), "every row's tiles fit the board's tile array");

const ModeRules& modeRules(ModeId id) {
    const int row = static_cast<int>(id);
    ENG_ASSERT(row >= 0 && row < 5 && "a mode id names a row of the table");
    const ModeRules& r = kModeRules[row];
    // Not a static_assert: some compilers will not compare a function's address at compile time.
    ENG_ASSERT(r.levelTarget && r.replayTarget && "every board can leave and start again");
    return r;
}

std::unique_ptr<eng::Scene> nav::gameScreen(ModeId mode) { return modeRules(mode).replayTarget(); }
