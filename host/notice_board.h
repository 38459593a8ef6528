// The built-in host's notices as a window shows them: one short line in the player's
// language at the corner of a band that the game's view leaves free, so it never covers a
// tile. Each notice stays for two seconds; the newest stand last.
#pragma once

#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/types.h"

class NoticeBoard {
public:
    static constexpr double kShownSeconds = 2.0;

    /// Shows text from now on; a notice already shown with the same text stays once and is
    /// shown for longer (the Time mode posts its score twice).
    void add(const std::string& text, double now);
    /// Lets go of the notices shown long enough; returns whether any went.
    bool expire(double now);
    bool empty() const { return notices_.empty(); }
    /// When the next notice is due to go; negative when none is shown.
    double nextExpiry() const;

    /// Whether the notices changed since they were last added to an overlay.
    bool changed() const { return stale_; }
    /// Adds the notices to root, a tree laid out in output pixels (origin bottom-left, y up),
    /// in band, a rectangle of the same pixels: one line at its left corner, or at its right
    /// one when the game's texts read right to left.
    void addTo(eng::Node& root, const eng::Rect& band, bool rightToLeft);

    /// The line the overlay shows: as many of the newest notices as fit width pixels.
    std::string line(float width, float fontPixels) const;

private:
    struct Notice {
        std::string text;
        double until;
    };

    std::vector<Notice> notices_;  // oldest first
    bool stale_ = false;
};
