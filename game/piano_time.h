// Time: as many black tiles as possible in ten seconds on the Classic board.
#pragma once

#include <memory>
#include <string>

#include "engine/scene.h"
#include "game/board.h"

class Piano_Time : public PianoBoard {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Piano_Time";
    /// A new scene holding a freshly built Time screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    Piano_Time() : PianoBoard(ModeId::Time) {}

    /// The countdown: takes 0.1 s off per call and ends the game at 0 or below. The time
    /// step is ignored, so a game lasts exactly 100 calls.
    void score_timer(float dt);

    /// Seconds left; starts at 10.0.
    float time_left = 0;

protected:
    void setUpMode() override;
    void startClock() override;
    void stopClock() override;
    void onBlackHit() override;
    float result() const override { return static_cast<float>(tapped_count); }
    std::string resultText() const override;
    std::string scoreLabelStartText() const override;
};
