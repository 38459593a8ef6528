// Classic: tap 100 black tiles against a clock that counts up; the lower time is the better.
#pragma once

#include <memory>
#include <string>

#include "engine/scene.h"
#include "game/board.h"

class Piano_Classic : public PianoBoard {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Piano_Classic";
    /// A new scene holding a freshly built Classic screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    Piano_Classic() : PianoBoard(ModeId::Classic) {}

    /// The clock: adds 0.1 s per call, whatever time has passed.
    void score_timer(float dt);

    /// Seconds since the first touch-down, in steps of 0.1; the score.
    float elapsed = 0;

protected:
    explicit Piano_Classic(ModeId mode) : PianoBoard(mode) {}
    void startClock() override;
    void stopClock() override;
    void onBlackHit() override;
    float result() const override { return elapsed; }
    std::string resultText() const override;
};
