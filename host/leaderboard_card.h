// The card with which the window answers the host's leaderboard request: the computer's own
// leaderboard (local_leaderboard.h), one mode's best ten or all five modes' side by side,
// in the player's language over a dimmed game. Escape, the back key or a click closes it;
// the window routes input to it while it is open.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/types.h"

class LeaderboardCard {
public:
    /// Every mode's table (the main screen's button).
    static constexpr int kAllModes = 0;

    /// A mode's name in the game's language, on one line (1..5, as the host numbers them).
    static std::string modeName(int mode);

    /// Opens on one mode's table (1..5, as the host numbers them) or on kAllModes.
    void open(int mode);
    void close();
    bool isOpen() const { return open_; }
    int mode() const { return mode_; }

    /// Lays the card out over game, the game's rectangle in output pixels (origin
    /// bottom-left, y up). Its columns swap sides when the game's texts read right to left.
    void place(const eng::Rect& game, bool rightToLeft);
    /// Whether the card looks different since it was last added to an overlay (a new
    /// score since counts as a change only once it is opened again).
    bool changed() const { return stale_; }
    /// Adds the open card, as placed, with the tables as they are now, to root, a tree in
    /// output pixels (y up).
    void addTo(eng::Node& root);

private:
    void addTable(eng::Node& root, int mode, const eng::Rect& area) const;

    bool open_ = false;
    int mode_ = kAllModes;
    bool stale_ = false;
    bool rightToLeft_ = false;
    eng::Rect game_, panel_;
};
