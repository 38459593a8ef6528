// The card that covers a game the player left and came back to: "Paused" in the player's
// language over a dimmed board, until the player's next click, tap or key, which only takes
// the card away. The window shows it (the page has its own, in its markup); the game stays
// in the background under it, so nothing moves before the player is ready.
#pragma once

#include "engine/node.h"
#include "engine/types.h"

class PauseCard {
public:
    void show();
    void hide();
    bool isShown() const { return shown_; }

    /// Lays the card out over game, the game's rectangle in output pixels (origin
    /// bottom-left, y up).
    void place(const eng::Rect& game);
    /// Whether the card looks different since it was last added to an overlay.
    bool changed() const { return stale_; }
    /// Adds the shown card, as placed, to root, a tree in output pixels (y up).
    void addTo(eng::Node& root);
    /// The card's panel, as placed.
    const eng::Rect& panel() const { return panel_; }

private:
    bool shown_ = false;
    bool stale_ = false;
    eng::Rect game_, panel_;
};
