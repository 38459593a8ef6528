// Everything that tunes one mode's board and result popup against another, one row per mode.
// The board and the popup (board.h) read only this table; the mode classes add behaviour.
// Distances are design points in the mode layer's own space, times are seconds.
// A sixth mode: a ModeId, a row in mode_rules.cpp (starting from the closest mode), a class
// deriving from one of the five for what the row cannot say, its stored key in
// app/shared_state.h and its texts in i18n/language_keys.h.
#pragma once

#include <memory>

#include "app/font.h"
#include "app/navigation.h"
#include "app/shared_state.h"
#include "engine/device.h"
#include "engine/types.h"
#include "game/mode_id.h"
#include "i18n/language_keys.h"

/// What counts as a better result and how it is written.
enum class BestKind {
    LowerTimeAsFloat,  ///< a time in seconds; stored as a float and compared as one
    HigherCountAsInt,  ///< points or tiles; stored and compared as an integer
};

/// Where complete_popup sends the int score to the host leaderboard (Submit_Score).
enum class SubmitAt { BeforePopupLayer, AfterPopupLayer, Last };

/// Where the wrong-tap sequence sets the end message relative to its sound and to stopping
/// the clock (the order differs between modes; the rest of the sequence does not).
enum class WrongTapMessageAt { First, AfterSound, AfterStop };

/// One mode's constants. The defaults are Classic's, the reference board; every other row
/// states only how it differs (mode_rules.cpp).
struct ModeRules {
    // --- board geometry -----------------------------------------------------------------
    int rows = 5;  ///< tiles 1..4*rows; the board loops always run over all of them
    const char* tileImage = "White_tile.png";
    bool resetImageOnRefill = false;  ///< set the tile image again on every refill
    /// Gliding boards scale tiles by the window's mean factor; 1 under the design size.
    bool scaleTilesByWindow = false;
    /// The top row slot. A Classic board sets a wrapped tile straight there.
    float reentryY = 1610;
    /// A tile at or below this y has left the board. Gliding boards wait half a row below
    /// the edge (-165), so the player sees the row leave before it wraps.
    float wrapAtOrBelowY = 0;
    /// How far the squeezed layer is lowered, so that row 1 sits near the bottom edge.
    float layerDrop = 90;
    bool linesBeforeTiles = false;  ///< Alert builds its column lines before its tiles

    // --- tile marks ---------------------------------------------------------------------
    eng::Color3B plainColor = eng::colors::kWhite;  ///< an untapped tile that is not black
    uint8_t plainOpacity = 255;                     ///< 0 lets a picture show through
    bool hasFinishRows = true;  ///< rows of tag 1000 come in once the goal is near
    eng::Color3B finishColor = eng::colors::kGreen;
    /// Gliding boards tag dealt black tiles so that the miss test can find them.
    bool tagsMissableBlacks = false;
    eng::Color3B wrongTapColor = eng::colors::kYellow;
    eng::Color3B missedColor = eng::colors::kYellow;  ///< gliding boards only

    // --- game ---------------------------------------------------------------------------
    int targetCount = 100;     ///< black hits that win; 0: no goal (the gliding modes)
    int modeNumber = 1;        ///< handed to the host with AdmobHelper::set_level
    bool setsClassId = false;  ///< Classic passes its number straight, the others via class_id
    const char* introKey = textkey::kClassicIntro;
    const char* wrongTapKey = textkey::kWhiteTileTapped;
    /// A device in this language draws the start label at 0.7: the word is long there.
    eng::Language smallStartLabelIn = eng::Language::Spanish;
    /// Classic boards hide the start label on the first touch; gliding boards on the first hit.
    bool hideStartOnFirstTouch = true;
    WrongTapMessageAt wrongTapMessageAt = WrongTapMessageAt::First;
    /// Input off after a wrong tap, so that a flurry of taps cannot reach the popup early.
    float inputPauseAfterWrongTap = 0.4f;
    float popupDelayAfterWrongTap = 0.8f;
    float popupDelayAfterEnd = 1.0f;  ///< completion, time-out or a missed tile
    /// Time trials: a game lost by a wrong tap has no time, so a later goal hit (the input
    /// comes back before the popup) neither completes nor stores; the board still answers.
    bool lossVoidsGoal = true;
    /// Whether an end restarts an already pending popup instead of keeping its timing.
    bool wrongTapRestartsPopup = false;
    bool completionRestartsPopup = true;

    // --- best score and popup -----------------------------------------------------------
    const char* storedKey = keys::kClassicBest;
    BestKind bestKind = BestKind::LowerTimeAsFloat;
    /// Time only: a best first reached when the popup opens (after a wrong tap, or by hits
    /// after the end) also goes to the 64-bit leaderboard call.
    bool submitsLateBest = false;
    /// "%d" shows a best of 0 as "0"; "%.d" shows it as nothing.
    bool bestShowsZero = false;
    SubmitAt submitAt = SubmitAt::Last;
    /// Where the full-screen backdrop's menu sits, in popup space (before the window factors).
    eng::Vec2 backdropMenuPos{384, 582};
    bool advertOnBack = false;            ///< picture mode asks for an advert before leaving
    SceneFactory levelTarget = nullptr;   ///< the popup's level button and the back key
    SceneFactory replayTarget = nullptr;  ///< a new screen of the same mode
};

/// The row for a mode.
const ModeRules& modeRules(ModeId id);

/// All rows, in ModeId order (for tools and benchmarks that visit every mode).
extern const ModeRules kModeRules[5];

// Values every mode shares, named once.
namespace board {
constexpr float kRowStep = 330;      ///< one tile height; a board step moves this far
constexpr float kFirstRowY = 290;    ///< centre of row 1
constexpr float kFirstColumnX = 96;  ///< centre of column 1; columns are 192 apart
constexpr float kSqueeze = 0.85f;    ///< the layer's vertical scale, so rows look taller than wide
constexpr uint8_t kBlackOpacity = 254;  ///< the one mark the tap test reads
constexpr int kFinishTag = 1000;
constexpr int kMissableTag = 100;  ///< an untapped black tile that ends the game if it passes
constexpr int kTappedTag = 200;
constexpr eng::Color3B kTappedGrey{128, 128, 128};
constexpr const char* kFont = kGameFont;
/// The dark rim of the light texts drawn over tiles (score, instruction, "Start", the
/// popup's figures and video caption), as a share of their size: a white text still reads
/// over a white tile, in every face and at every window size.
constexpr float kTextEdge = 0.08f;
}  // namespace board
