// The tile board that every mode screen carries, written once and tuned by the mode's row of
// mode_rules.h; at the end of a game it builds its result popup (result_popup.h).
// The mode classes derive from PianoBoard and add their clock, their score rule and their end
// rules through the hooks below.
#pragma once

#include <memory>
#include <string>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "game/mode_rules.h"
#include "game/result_popup.h"

class PianoBoard : public eng::Layer {
public:
    /// Largest board: seven rows of four; entry 0 is never filled.
    static constexpr int kMaxTiles = 28;

    explicit PianoBoard(ModeId mode);
    ~PianoBoard() override;

    const ModeRules& rules() const { return *rules_; }
    /// True once a wrong tap has lost this game.
    bool isLost() const { return lost; }

    /// Builds the board; false only when the engine layer's own set-up fails.
    bool init() override;
    /// First-touch step, hit test, then a black hit or a wrong tap. Always claims the touch.
    bool onTouchBegan(eng::Touch& touch) override;
    void onTouchMoved(eng::Touch& touch) override;
    void onTouchEnded(eng::Touch& touch) override;
    /// The back key leaves for the mode's level target (picture mode: after an advert).
    void onKeyReleased(eng::KeyCode code) override;

    // --- board members --------------------------------------------------------------------
    eng::Sprite* tile[kMaxTiles + 1] = {};
    eng::Sprite* line[4] = {};
    eng::Label* intro_label = nullptr;
    eng::Label* status_label = nullptr;
    eng::Label* score_label = nullptr;
    eng::Label* start_label = nullptr;
    int tapped_count = 0;
    int target_count = 0;
    bool started = false;

    /// The result popup; its layer and parts are empty until the game's end builds it.
    ResultPopup* popup() { return &popup_; }
    const ResultPopup* popup() const { return &popup_; }

    static void playEffect(const char* file);

protected:
    // --- the board's own state, for it and the modes ------------------------------------
    bool tile_touched = false;
    int hit_index = 0;
    bool start_label_pending = false;
    /// Set by a wrong tap: the game is lost, whatever the board does until the popup.
    bool lost = false;
    /// Set when the game reaches its end (the goal or the time-out), lost or not afterwards.
    bool finished = false;

    // --- scheduled steps ------------------------------------------------------------------
    /// One row step down with the refill of the row that wraps.
    /// Gliding boards override it with their scheduled tick.
    virtual void scroll(float dt);
    void set_touch_enable(float dt);
    void set_keypad_enable(float dt);
    void full_ad(float dt);

    /// Stores the result if it is the new best, then builds the result popup; runs once,
    /// from the scheduler.
    void complete_popup(float dt);

    int tileCount() const { return 4 * rules_->rows; }
    /// Tiles are numbered from 1, four a row: a row starts at 4r + 1.
    bool isRowStart(int k) const { return k >= 1 && k <= tileCount() && (k - 1) % 4 == 0; }

    // --- hooks for the modes ----------------------------------------------------------------
    /// Mode members set at build time (before the tiles), after the host has the mode number.
    virtual void setUpMode() {}
    /// Sprites drawn under the tiles (picture, backdrop); added before the tiles.
    virtual void addUnderlay() {}
    /// Starts the mode's clock on the first touch-down.
    virtual void startClock() = 0;
    /// Stops it at the end of a game.
    virtual void stopClock() = 0;
    virtual void onBlackHit() = 0;
    /// The game's result: the time, the points or the tiles tapped.
    virtual float result() const = 0;
    /// The result as the popup shows it.
    virtual std::string resultText() const = 0;
    /// What score_label reads before the first touch: "0", or Time's seconds left.
    virtual std::string scoreLabelStartText() const { return "0"; }
    /// Between drawing a row's black column and marking it (Alert's decoys go here).
    virtual void beforeBlack(int first, unsigned column) {
        (void)first;
        (void)column;
    }

    // --- shared steps -----------------------------------------------------------------------
    /// tapped_count + 1, a note, then completion at the goal or one row step.
    void countHit();
    /// Plays one of the 21 notes at random.
    void playNote();
    /// The end of a won or timed-out game: message, store, advert, popup.
    void endGame(const char* messageKey);
    void wrongTap();
    /// Whether the game has a result to store and post: a count always does, a time trial's
    /// time only once the game has finished.
    bool hasResult() const;
    /// Writes result() under the mode's key when the game has one and it beats the stored
    /// best; true if written. The one place a best is written.
    bool storeIfBetter();
    /// Whitens (or hides) tiles first..first+3 and deals a black one among them, or puts in
    /// a finish row once the goal is near. Entries past the board are skipped.
    void refillRow(int first);
    /// Draws a column for the row starting at first and marks that tile black.
    void dealBlack(int first, bool opening);
    void setStatus(const char* key);
    void schedulePopup(float delay, bool restart);
    static void preloadSounds();
    /// Gliding boards mark refilled black tiles with this until their tick's pass is over,
    /// so the miss test cannot catch a tile refilled while its row is still below the edge.
    static constexpr int kFreshBlackTag = 101;

private:
    void buildTiles();
    void buildLines();
    void placeTiles();
    void buildLabels();
    void firstTouch();

    const ModeRules* rules_;
    ResultPopup popup_;
};
