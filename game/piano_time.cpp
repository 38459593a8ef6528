// Time's countdown and score: the count of black tiles tapped in ten seconds.
#include "game/piano_time.h"

#include <cstdio>

#include "i18n/language_keys.h"

std::unique_ptr<eng::Scene> Piano_Time::createScene() { return eng::createSceneWith<Piano_Time>(); }

namespace {
constexpr float kSeconds = 10.0f;

std::string seconds(float s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(s));
    return text;
}
}  // namespace

void Piano_Time::setUpMode() { time_left = kSeconds; }

std::string Piano_Time::scoreLabelStartText() const { return seconds(time_left); }

void Piano_Time::score_timer(float dt) {
    (void)dt;
    // Formed in double, stored as float: the 100th call lands just below zero ("-0.0").
    time_left = static_cast<float>(static_cast<double>(time_left) - 0.1);
    score_label->setString(seconds(time_left));
    if (time_left <= 0) endGame(textkey::kTimeOver);
}

void Piano_Time::startClock() { schedule(&Piano_Time::score_timer, 0.1f); }

void Piano_Time::stopClock() { unschedule(&Piano_Time::score_timer); }

void Piano_Time::onBlackHit() { countHit(); }

std::string Piano_Time::resultText() const { return std::to_string(tapped_count); }
