// The result popup a board opens over itself once its game is over: score, best, the way
// back, a new game and the sharing buttons. The board owns it and has it built once its result
// is final; the popup holds its parts and their callbacks, and reads the best it shows
// without ever writing one.
#pragma once

#include <string>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scene.h"

struct ModeRules;

/// What the board hands its popup: the game's result as it stands when the popup opens.
struct GameResult {
    float value = 0;   ///< the time, the points or the tiles tapped
    std::string text;  ///< the value as the popup shows it
    /// False for a time trial lost before its end: it has no time for the leaderboard.
    bool posts = true;
    /// The board stored value as the new best just before the popup opened.
    bool newBest = false;
};

class ResultPopup {
public:
    explicit ResultPopup(const ModeRules& rules) : rules_(&rules) {}
    ResultPopup(const ResultPopup&) = delete;
    ResultPopup& operator=(const ResultPopup&) = delete;

    bool isBuilt() const { return popup_layer != nullptr; }
    /// Builds the popup on board (at z-order 990) and grows it in together with the board's
    /// end message; submits the result to the host's leaderboard. Once per board.
    void build(eng::Layer& board, eng::Label& endMessage, const GameResult& result);

    // --- result popup members ---------------------------------------------------------------
    int popup_tap_count = 0;
    eng::Layer* popup_layer = nullptr;
    eng::ImageButton* backdrop_button = nullptr;
    eng::ImageButton* level_button = nullptr;
    eng::ImageButton* replay_button = nullptr;
    eng::Label* score_value = nullptr;
    eng::Label* score_caption = nullptr;
    eng::Label* best_value = nullptr;
    eng::Label* best_caption = nullptr;
    eng::ImageButton* facebook_button = nullptr;
    eng::ImageButton* twitter_button = nullptr;
    eng::ImageButton* video_button = nullptr;
    eng::Label* video_caption = nullptr;

private:
    // Popup buttons; the tapped button is ignored.
    void level(eng::Node* sender);
    void replay(eng::Node* sender);
    void facebook(eng::Node* sender);
    void Twitter(eng::Node* sender);
    void VideoAd(eng::Node* sender);
    void complete_bg(eng::Node* sender);

    eng::ImageButton* addButton(const char* name, const char* image, eng::Vec2 pos,
                                void (ResultPopup::*callback)(eng::Node*));
    eng::Label* addPopupLabel(const char* name, const std::string& text, float size, eng::Vec2 pos,
                              eng::Color3B color);
    /// The score and best captions and values.
    void addScores(const std::string& scoreText);

    const ModeRules* rules_;
};
