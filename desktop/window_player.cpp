// What a desktop player reaches for beyond the phone's touches: the pause card over a game
// the window left, keys that play (a key a column, Enter for replay, M for the sound
// switch), full screen, and a window that cannot be made too small to play in.
#include <SDL.h>

#include <algorithm>

#include "desktop/window.h"
#include "engine/director.h"
#include "engine/log.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"
#include "runner/hands.h"
#include "runner/play_keys.h"

namespace {

playkeys::Action playAction(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_KP_1:
            return playkeys::Action::Column1;
        case SDLK_KP_2:
            return playkeys::Action::Column2;
        case SDLK_KP_3:
            return playkeys::Action::Column3;
        case SDLK_KP_4:
            return playkeys::Action::Column4;
        case SDLK_KP_ENTER:
            return playkeys::Action::Replay;
        default:
            break;
    }
    // Letters by their place on the keyboard, so a French or German layout plays with the
    // same four keys under the fingers.
    switch (key.scancode) {
        case SDL_SCANCODE_D:
            return playkeys::Action::Column1;
        case SDL_SCANCODE_F:
            return playkeys::Action::Column2;
        case SDL_SCANCODE_J:
            return playkeys::Action::Column3;
        case SDL_SCANCODE_K:
            return playkeys::Action::Column4;
        default:
            break;
    }
    if (key.sym == SDLK_m) return playkeys::Action::Sound;
    if (key.sym >= SDLK_1 && key.sym <= SDLK_4)
        return playkeys::actionForChar(static_cast<char>(key.sym));
    if (key.sym == SDLK_RETURN) return playkeys::Action::Replay;
    return playkeys::Action::None;
}

bool isFullScreenKey(const SDL_Keysym& key) {
    return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

}  // namespace

void WindowRunner::applyMinimumSize() {
    SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w < kMinimumWidth || h < kMinimumHeight)
        SDL_SetWindowSize(window_, std::max(w, kMinimumWidth), std::max(h, kMinimumHeight));
}

bool WindowRunner::inFullScreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowRunner::toggleFullScreen() {
    const bool to = !inFullScreen();
    if (SDL_SetWindowFullscreen(window_, to ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        eng::log("WINDOW: full screen cannot be %s: %s", to ? "entered" : "left", SDL_GetError());
        return;
    }
    eng::log("WINDOW: %s full screen", to ? "entered" : "left");
    relayout();
}

bool WindowRunner::playerKey(const SDL_KeyboardEvent& k) {
    if (k.type != SDL_KEYDOWN) return false;
    if (isFullScreenKey(k.keysym)) {
        toggleFullScreen();
        return true;
    }
    if (dialog_.isOpen()) return false;
    const playkeys::Action action = playAction(k.keysym);
    if (action == playkeys::Action::None) return false;
    // One touch at a time: a key does not tap while the mouse or a finger is down.
    if (touching_) return true;
    playkeys::press(action);
    return true;
}

// A mode screen keeps the card until the player's next press; a menu goes on at once.
bool WindowRunner::holdUnderCard() {
    if (!pause_.isShown() && !hands::board()) return false;
    pause_.show();
    overlayStale_ = true;
    return true;
}

bool WindowRunner::pauseTakes(const SDL_Event& e) {
    if (!pause_.isShown() || background_) return false;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                resumeFromCard();
            return true;
        case SDL_FINGERDOWN:
            resumeFromCard();
            return true;
        case SDL_KEYDOWN:
            if (!e.key.repeat) {
                // Its release must not reach the game either (Escape's would leave the board).
                heldForDialog_.push_back(e.key.keysym.sym);
                resumeFromCard();
            }
            return true;
        case SDL_KEYUP:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            return true;
        default:
            return false;
    }
}

// The leaderboard lies over the game until the player closes it: a click or tap anywhere,
// Escape or the back key. Nothing under it hears of that input, its release included.
bool WindowRunner::cardTakes(const SDL_Event& e) {
    if (!card_.isOpen() || background_) return false;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                card_.close();
            return true;
        case SDL_FINGERDOWN:
            card_.close();
            return true;
        case SDL_KEYDOWN:
            if (isFullScreenKey(e.key.keysym)) return false;
            if (!e.key.repeat && isBackKey(e.key.keysym.sym)) {
                heldForDialog_.push_back(e.key.keysym.sym);
                card_.close();
            }
            return true;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            // The touch that opened the card (the main screen's button answers the press)
            // ends where it began, in the game.
            return !touching_;
        case SDL_KEYUP:
            return true;
        default:
            return false;
    }
}

void WindowRunner::resumeFromCard() {
    pause_.hide();
    overlayStale_ = true;
    // Time under the card is not played back.
    frames_.restart(clock_());
    if (app_) app_->onForeground();
}

// A computer shares through its clipboard: the text goes there, and the band says so.
void WindowRunner::shareToClipboard(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        eng::log("WINDOW: the clipboard cannot take the share (%s)", SDL_GetError());
        return;
    }
    eng::log("WINDOW: \"%s\" is on the clipboard", text.c_str());
    if (withBand_) notices_.add(LanguageManager::getString(textkey::kCopied), clock_());
}
