// What the page asks the game for the player's own controls (web/src/player.js): the keys
// that play, whether a screen wants the pause card and the card's text, and whether a game
// is in progress (the page keeps the screen awake then).
#include <emscripten.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "engine/device.h"
#include "game/board.h"
#include "host/builtin_host.h"
#include "host/leaderboard_card.h"
#include "host/local_leaderboard.h"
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

EM_JS(void, js_show_leaderboard, (const char* json), {
    if (Module.quaverlyLeaderboard) Module.quaverlyLeaderboard(JSON.parse(UTF8ToString(json)));
});

// The computer's own leaderboard as the page draws it (player.js): every text already in
// the game's language, and which way it reads.
void showLeaderboardOnPage(int mode) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&w](const std::string& s) {
        w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    };
    w.StartObject();
    w.Key("title");
    text(LanguageManager::getString(textkey::kLeaderboard));
    w.Key("empty");
    text(LanguageManager::getString(textkey::kNoScoresYet));
    w.Key("rtl");
    w.Bool(eng::Device::currentLanguage() == eng::Language::Arabic);
    w.Key("tables");
    w.StartArray();
    for (int m = 1; m <= LocalLeaderboard::kModes; ++m) {
        if (mode != LeaderboardCard::kAllModes && m != mode) continue;
        w.StartObject();
        w.Key("name");
        text(LeaderboardCard::modeName(m));
        w.Key("rows");
        w.StartArray();
        for (const LeaderboardEntry& e : LocalLeaderboard::instance().table(m)) {
            w.StartObject();
            w.Key("score");
            w.Int64(e.score);
            w.Key("date");
            text(e.date);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    js_show_leaderboard(buffer.GetString());
}

}  // namespace

extern "C" {

/// Called once the game is up: the page answers the share and leaderboard buttons itself.
EMSCRIPTEN_KEEPALIVE void quaverly_player_start() {
    setHostShareHandler(shareOnPage);
    setHostLeaderboardHandler(showLeaderboardOnPage);
}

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
