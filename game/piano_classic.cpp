// Classic's clock and score; the board and the popup do the rest.
#include "game/piano_classic.h"

#include <cstdio>

std::unique_ptr<eng::Scene> Piano_Classic::createScene() {
    return eng::createSceneWith<Piano_Classic>();
}

void Piano_Classic::score_timer(float dt) {
    (void)dt;
    // Summed in double and stored as float, so 100 calls read exactly "10.0".
    elapsed = static_cast<float>(static_cast<double>(elapsed) + 0.1);
    score_label->setString(resultText());
}

void Piano_Classic::startClock() { schedule(&Piano_Classic::score_timer, 0.1f); }

void Piano_Classic::stopClock() { unschedule(&Piano_Classic::score_timer); }

void Piano_Classic::onBlackHit() { countHit(); }

std::string Piano_Classic::resultText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(elapsed));
    return text;
}
