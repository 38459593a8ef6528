// Arcade: the endless board that glides down one row every 0.37 s from the first touch.
// A white tap or an untapped black tile leaving the bottom ends the game.
#pragma once

#include <memory>
#include <string>

#include "engine/scene.h"
#include "game/board.h"

class Piano_Arcade : public PianoBoard {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Piano_Arcade";
    /// A new scene holding a freshly built Arcade screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    Piano_Arcade() : PianoBoard(ModeId::Arcade) {}

    /// Starts the tick; run once, on the frame after the first touch-down.
    void start_game(float dt);
    /// One tick: every tile glides one row down; an untapped opening black tile that has
    /// left the board ends the game; the leaving row comes back in at the top, refilled.
    void scroll(float dt) override;

    /// Points of this game; one per black hit.
    float score = 0;

protected:
    explicit Piano_Arcade(ModeId mode) : PianoBoard(mode) {}
    void startClock() override;
    void stopClock() override;
    void onBlackHit() override;
    float result() const override { return score; }
    std::string resultText() const override;

private:
    void missedTile(int index);
};
