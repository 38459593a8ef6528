// What the page asks the game for the player's own controls (web/src/player.js): the keys
// that play, whether a screen wants the pause card and the card's text, and whether a game
// is in progress (the page keeps the screen awake then).
#include <emscripten.h>

#include <string>

#include "game/board.h"
#include "host/builtin_host.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"
#include "runner/hands.h"
#include "runner/play_keys.h"

namespace {

EM_JS(void, js_share, (const char* text, const char* shared, const char* copied), {
    if (Module.quaverlyShare)
        Module.quaverlyShare(UTF8ToString(text), UTF8ToString(shared), UTF8ToString(copied));
});

// The page's share sheet where the browser has one, else its clipboard; the page gives the
// notice once it knows which (the texts are handed over in the game's language).
void shareOnPage(const std::string& text) {
    js_share(text.c_str(), LanguageManager::getString(textkey::kShared).c_str(),
             LanguageManager::getString(textkey::kCopied).c_str());
}

}  // namespace

extern "C" {

/// Called once the game is up: the page answers the share buttons itself.
EMSCRIPTEN_KEEPALIVE void quaverly_player_start() { setHostShareHandler(shareOnPage); }

/// A play key by its action (playkeys::Action: 1 to 4 the columns, 5 Enter, 6 M); whether
/// its tap was delivered.
EMSCRIPTEN_KEEPALIVE int quaverly_play_key(int action) {
    if (action < static_cast<int>(playkeys::Action::Column1) ||
        action > static_cast<int>(playkeys::Action::Sound))
        return 0;
    return playkeys::press(static_cast<playkeys::Action>(action)) ? 1 : 0;
}

/// 1 when the running screen is a mode screen: it comes back under the pause card.
EMSCRIPTEN_KEEPALIVE int quaverly_pause_wanted() { return hands::board() ? 1 : 0; }

/// The card's text in the game's language; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* quaverly_paused_text() {
    static std::string text;
    text = LanguageManager::getString(textkey::kPaused);
    return text.c_str();
}

/// 1 while a game is in progress: started, and no result popup shows yet.
EMSCRIPTEN_KEEPALIVE int quaverly_in_game() {
    const PianoBoard* board = hands::board();
    return board && board->started && !hands::find("replay_button") ? 1 : 0;
}

}  // extern "C"
