// The keys a desktop or page player plays with, as taps: one key a column (D F J K, or
// 1 2 3 4) taps that column's tile in the row in play, Enter on a result popup taps its
// replay button, M taps the sound switch. Each answers where the tap lands, in view pixels,
// and the caller delivers it down and up through the same input path as a touch (so the
// input switch and the one-touch-at-a-time rule hold for keys as for fingers).
#pragma once

#include <optional>

#include "engine/types.h"

namespace playkeys {

/// What a key does on the running screen.
enum class Action { None, Column1, Column2, Column3, Column4, Replay, Sound };

/// The action of a key given by its character as typed, lower case ('d', '1', '\r' for
/// Enter, 'm'); Action::None for any other. (Inline: the command reader uses it and stays
/// free of the game.)
constexpr Action actionForChar(char c) {
    switch (c) {
        case 'd':
        case '1':
            return Action::Column1;
        case 'f':
        case '2':
            return Action::Column2;
        case 'j':
        case '3':
            return Action::Column3;
        case 'k':
        case '4':
            return Action::Column4;
        case '\r':
            return Action::Replay;
        case 'm':
            return Action::Sound;
        default:
            return Action::None;
    }
}

/// Where the action taps now, in view pixels (origin top-left): for a column, the centre of
/// that column's tile within the window in the row in play (the lowest row that still holds
/// an unplayed black tile, or before the first tap the start tile's row); for Replay, the
/// replay button of a popup that shows; for Sound, the sound switch that shows. Nothing when
/// there is nothing to tap (another screen, a popup over the board, a game that is over).
std::optional<eng::Vec2> tapPoint(Action action);

/// tapPoint, then a touch down and up there at once; whether the down was delivered.
bool press(Action action);

}  // namespace playkeys
