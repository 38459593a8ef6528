// The desktop window: the game keeps its portrait shape in a resizable window, with black
// bars around it and a band below for the built-in host's notices; the mouse and touches
// are touches, Escape / Backspace the back key; the host's exit request opens a dialog that
// can quit. The picture is drawn and shown only when it changes, and nothing runs while the
// window is in the background.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/window_layout.h"
#include "desktop/window_pacing.h"
#include "engine/application.h"
#include "engine/frame_watch.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/renderer.h"
#include "host/exit_dialog.h"
#include "host/leaderboard_card.h"
#include "host/notice_board.h"
#include "host/pause_card.h"
#include "runner/frame_clock.h"
#include "runner/options.h"

/// Plays until the player quits. Without a display it plays the demo into ./quaverly-demo
/// instead; with one that cannot show a window it says so and returns kNoWindowStatus
/// (window_start.h). Returns the process exit code.
int runWindow(const Options& opts);

/// The game in a window the caller made, driven by the caller's loop (runWindow's, or a
/// test's): events go to handle(), and update() runs whatever is due.
/// The keys that act as the phone's back key: Escape, Backspace and the back key itself.
bool isBackKey(SDL_Keycode code);

class WindowRunner {
public:
    /// app is the launched game (startGame). clock gives seconds; a test passes its own.
    WindowRunner(SDL_Window* window, eng::Application* app, const Options& opts,
                 std::function<double()> clock = {});
    ~WindowRunner();
    WindowRunner(const WindowRunner&) = delete;
    WindowRunner& operator=(const WindowRunner&) = delete;

    /// False when the window cannot be drawn on (logged).
    bool ready() const { return renderer_ != nullptr; }
    /// The window starts in software; gl is the display's GL renderer (GlProbe's answer):
    /// on a real GPU the window draws with it from the next picture on.
    void useGpuIfThere(const std::string& gl);
    void handle(const SDL_Event& e);
    /// Shows a picture held for its time when that has come; runs the frames that time
    /// calls for (none in the background), then draws the picture if it would look
    /// different from the one shown (or it was lost). A picture drawn for a step is held
    /// and shown a steady delay after the step was due (ShowDelay), any other at once.
    void update();
    /// How long the loop may wait for an event before update() has something to do:
    /// seconds, or a negative number for as long as it takes.
    double idleSeconds() const;
    /// The player chose Quit, or closed the window.
    bool finished() const { return finished_; }

    /// Pictures shown so far (sent to the display; a draw that changed no pixel shows none).
    unsigned long long presents() const { return presents_; }
    /// Pictures drawn so far, shown at once or held for their time.
    unsigned long long draws() const { return draws_; }
    /// How long after its step a picture is shown now, in seconds.
    double showDelay() const;
    const WindowLayout& layout() const { return layout_; }
    const ExitDialog& dialog() const { return dialog_; }
    bool inBackground() const { return background_; }
    /// The pause card covers a game the window came back to, until the player's next press.
    bool pauseShown() const { return pause_.isShown(); }
    const PauseCard& pauseCard() const { return pause_; }
    /// The computer's own leaderboard, shown for the host's leaderboard request.
    const LeaderboardCard& leaderboardCard() const { return card_; }
    const NoticeBoard& notices() const { return notices_; }
    bool inFullScreen() const;

    /// The smallest window the game can be played in.
    static constexpr int kMinimumWidth = 240, kMinimumHeight = 320;

private:
    void relayout();
    void windowEvent(const SDL_WindowEvent& w);
    void key(const SDL_KeyboardEvent& k);
    void dialogKey(SDL_Keycode code);
    void pointer(eng::TouchPhase phase, float x, float y);
    void choose(ExitDialog::Choice choice);
    void goBackground();
    void goForeground();
    const eng::Node* overlay();
    void showHeld();
    bool stopped() const { return background_ || pause_.isShown(); }
    // window_player.cpp
    void applyMinimumSize();
    void toggleFullScreen();
    bool playerKey(const SDL_KeyboardEvent& k);
    bool holdUnderCard();
    bool pauseTakes(const SDL_Event& e);
    bool cardTakes(const SDL_Event& e);
    void resumeFromCard();
    void shareToClipboard(const std::string& text);
    eng::Vec2 outputPoint(float windowX, float windowY) const;
    eng::Vec2 dialogPoint(eng::Vec2 out) const;

    SDL_Window* window_;
    eng::Application* app_;
    std::function<double()> clock_;
    std::unique_ptr<eng::Renderer> renderer_;
    eng::FrameWatch watch_;
    WindowLayout layout_;
    int outputW_ = 1, outputH_ = 1;
    double shape_;
    bool withBand_;
    bool rightToLeft_;
    NoticeBoard notices_;
    ExitDialog dialog_;
    PauseCard pause_;
    LeaderboardCard card_;
    std::unique_ptr<eng::Node> overlay_;
    bool overlayStale_ = true;
    FrameClock frames_{0};
    unsigned long long presents_ = 0;
    unsigned long long draws_ = 0;
    bool holds_ = false;  ///< the renderer holds pictures until asked to show them
    bool held_ = false;   ///< a picture waits for showAt_
    double showAt_ = 0;
    ShowDelay delay_;
    bool mustDraw_ = true;
    bool background_ = false;
    bool finished_ = false;
    bool touching_ = false;  ///< a touch is in progress, from the mouse or a finger
    bool byFinger_ = false;
    SDL_FingerID finger_ = 0;
    bool dialogPointer_ = false;  ///< the touch in progress belongs to the dialog
    /// Keys whose press went to the dialog or the pause card: their release must not reach
    /// the game.
    std::vector<SDL_Keycode> heldForDialog_;
};
