#include "host/leaderboard_card.h"

#include <algorithm>
#include <string>

#include "host/local_leaderboard.h"
#include "host/overlay_parts.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

// Parts of the game's width and height, so the card keeps its look at any window size.
constexpr float kPanelWidth = 0.92f, kPanelHeight = 0.9f;
constexpr float kTitleText = 0.07f;
constexpr float kTitleBand = 0.1f;  // of the panel's height, above the tables
const eng::Color3B kPanelColour{24, 24, 30};
const eng::Color3B kTitleColour{255, 214, 0};
const eng::Color3B kHeadingColour{255, 255, 255};
const eng::Color3B kFirstColour{255, 214, 0};
const eng::Color3B kRowColour{210, 210, 220};
const eng::Color3B kEmptyColour{150, 150, 160};

// The modes' own names, as the mode buttons show them, by the host's numbers.
const char* const kModeNames[] = {textkey::kClassic, textkey::kArcade, textkey::kTime,
                                  textkey::kAlert, textkey::kClassicPic};

}  // namespace

std::string LeaderboardCard::modeName(int mode) {
    if (mode < 1 || mode > LocalLeaderboard::kModes) return "";
    // A name the mode button breaks over two lines takes one here.
    std::string name = LanguageManager::getString(kModeNames[mode - 1]);
    std::replace(name.begin(), name.end(), '\n', ' ');
    return name;
}

void LeaderboardCard::open(int mode) {
    open_ = true;
    mode_ = mode >= 1 && mode <= LocalLeaderboard::kModes ? mode : kAllModes;
    stale_ = true;
}

void LeaderboardCard::close() {
    if (open_) stale_ = true;
    open_ = false;
}

void LeaderboardCard::place(const eng::Rect& game, bool rightToLeft) {
    game_ = game;
    rightToLeft_ = rightToLeft;
    const float w = kPanelWidth * game.size.width, h = kPanelHeight * game.size.height;
    panel_ = {game.minX() + (game.size.width - w) / 2, game.minY() + (game.size.height - h) / 2, w,
              h};
    stale_ = true;
}

// One mode's name over its rows: rank, score and day in three columns that read from the
// side the game's texts start on.
void LeaderboardCard::addTable(eng::Node& root, int mode, const eng::Rect& area) const {
    const auto& rows = LocalLeaderboard::instance().table(mode);
    const float line = area.size.height / (LocalLeaderboard::kKept + 1.5f);
    const float text = line * 0.72f, width = area.size.width;
    const float cx = area.minX() + width / 2;
    float y = area.maxY() - line * 0.6f;
    overlay::addText(&root, modeName(mode), text * 1.15f, width * 0.9f, cx, y, kHeadingColour);
    y -= line * 1.3f;
    if (rows.empty()) {
        overlay::addText(&root, LanguageManager::getString(textkey::kNoScoresYet), text,
                         width * 0.9f, cx, y, kEmptyColour);
        return;
    }
    // Where each column's centre lies, as a part of the width from the reading side.
    auto at = [&](float part) {
        return rightToLeft_ ? area.maxX() - part * width : area.minX() + part * width;
    };
    for (std::size_t i = 0; i < rows.size(); ++i, y -= line) {
        const eng::Color3B colour = i == 0 ? kFirstColour : kRowColour;
        overlay::addText(&root, std::to_string(i + 1), text, width * 0.14f, at(0.08f), y, colour);
        overlay::addText(&root, std::to_string(rows[i].score), text, width * 0.3f, at(0.33f), y,
                         colour);
        overlay::addText(&root, rows[i].date, text * 0.8f, width * 0.46f, at(0.74f), y, colour);
    }
}

void LeaderboardCard::addTo(eng::Node& root) {
    stale_ = false;
    if (!open_) return;
    overlay::addBox(&root, game_, eng::colors::kWhite, overlay::kShade);
    overlay::addBox(&root, panel_, kPanelColour);
    const float titleBand = kTitleBand * panel_.size.height;
    overlay::addText(&root, LanguageManager::getString(textkey::kLeaderboard),
                     kTitleText * game_.size.width, panel_.size.width * 0.85f,
                     panel_.minX() + panel_.size.width / 2, panel_.maxY() - titleBand / 2,
                     kTitleColour);
    const float margin = 0.03f * panel_.size.width;
    const eng::Rect body{panel_.minX() + margin, panel_.minY() + margin,
                         panel_.size.width - 2 * margin,
                         panel_.size.height - titleBand - 2 * margin};
    if (mode_ != kAllModes) {
        const float w = std::min(body.size.width, 0.8f * panel_.size.width);
        addTable(root, mode_,
                 {body.minX() + (body.size.width - w) / 2, body.minY(), w, body.size.height});
        return;
    }
    // Five tables in two columns of three, the first column on the reading side.
    const float cellW = body.size.width / 2, cellH = body.size.height / 3;
    for (int mode = 1; mode <= LocalLeaderboard::kModes; ++mode) {
        const int col = (mode - 1) % 2, row = (mode - 1) / 2;
        const int side = rightToLeft_ ? 1 - col : col;
        addTable(root, mode,
                 {body.minX() + side * cellW + margin / 2, body.maxY() - (row + 1) * cellH,
                  cellW - margin, cellH});
    }
}
