// The five rows of the mode table. Each row starts from Classic's values (the defaults of
// ModeRules) and changes only what makes its mode different.
#include "game/mode_rules.h"

#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "menus/main_level_screen.h"
#include "menus/piano_bg_level_screen.h"

namespace {

ModeRules classic() {
    ModeRules r;
    r.levelTarget = &Main_LevelScreen::createScene;
    r.replayTarget = &Piano_Classic::createScene;
    return r;
}

// Classic over a picture: plain tiles are invisible, so only black tiles and red finish
// rows show; a tap on the picture loses. Started from the picture screen, so it goes back there.
ModeRules classicPicture() {
    ModeRules r = classic();
    r.id = ModeId::ClassicPicture;
    r.tileImage = "White_Piano_tile.png";
    r.resetImageOnRefill = true;
    r.plainColor = eng::colors::kRed;
    r.plainOpacity = 0;
    r.finishColor = eng::colors::kRed;
    r.modeNumber = 5;
    r.setsClassId = true;
    r.wrongTapKey = "Do Not Touch Image";
    r.storedKey = "Classic_BG_best_score";
    r.submitAt = SubmitAt::AfterPopupLayer;
    r.tintVideoButton = true;
    r.advertOnBack = true;
    r.levelTarget = &Piano_BG_level_screen::createScene;
    r.replayTarget = &Piano_Classic_BG::createScene;
    return r;
}

// The endless board: seven rows so the top stays filled while a row glides in from above;
// no goal, no finish rows; untapped opening black tiles end the game when they pass.
ModeRules arcade() {
    ModeRules r = classic();
    r.id = ModeId::Arcade;
    r.rows = 7;
    r.scaleTilesByWindow = true;
    r.reentryY = 1940;
    r.wrapAtOrBelowY = -165;
    r.layerDrop = 0;
    r.scrolling = Scrolling::Glide;
    r.hasFinishRows = false;
    r.tagsMissableBlacks = true;
    r.targetCount = 0;
    r.modeNumber = 2;
    r.setsClassId = true;
    r.introKey = "Don't let any black \n tile left untapped";
    r.hideStartOnFirstTouch = false;
    r.wrongTapMessageAt = WrongTapMessageAt::AfterStop;
    r.inputPauseAfterWrongTap = 1.0f;
    r.wrongTapRestartsPopup = true;
    r.completionRestartsPopup = false;
    r.storedKey = "Arcade_best_score";
    r.bestKind = BestKind::HigherCountAsInt;
    r.popupStoresBest = true;
    r.submitAt = SubmitAt::AfterPopupLayer;
    r.backdropMenuPos = {384, 512};
    r.replayTarget = &Piano_Arcade::createScene;
    return r;
}

// Arcade over a white backdrop with red decoys: a wrong tap shows red, a missed tile stays black.
ModeRules alert() {
    ModeRules r = arcade();
    r.id = ModeId::Alert;
    r.linesBeforeTiles = true;
    r.wrongTapColor = eng::colors::kRed;
    r.missedColor = eng::colors::kBlack;
    r.modeNumber = 4;
    r.storedKey = "Alert_best_score";
    r.replayTarget = &Piano_Alert::createScene;
    return r;
}

// Ten seconds on the Classic board; the count of black tiles is the score.
ModeRules timed() {
    ModeRules r = classic();
    r.id = ModeId::Time;
    r.modeNumber = 3;
    r.setsClassId = true;
    r.introKey = "How many black tiles can \n you tap in 10 seconds";
    r.smallStartLabelIn = eng::Language::Russian;
    r.wrongTapMessageAt = WrongTapMessageAt::AfterSound;
    r.popupDelayAfterWrongTap = 1.0f;
    r.lossVoidsGoal = false;  // the count stands: the popup stores it after a loss anyway
    r.completionRestartsPopup = false;
    r.storedKey = "Time_best_score";
    r.bestKind = BestKind::HigherCountAsInt;
    r.popupStoresBest = true;
    r.popupSubmitsNewBest = true;
    r.bestShowsZero = true;
    r.submitAt = SubmitAt::BeforePopupLayer;
    r.replayTarget = &Piano_Time::createScene;
    return r;
}

}  // namespace

const ModeRules kModeRules[5] = {classic(), classicPicture(), arcade(), alert(), timed()};

const ModeRules& modeRules(ModeId id) { return kModeRules[static_cast<int>(id)]; }
