// The automation mode's command reader: one JSON line in, one validated command (or the
// reason it was refused) out. Pure: it touches no game state, so it can be fuzzed and
// tested on its own.
//
// A new command starts here: its `Cmd`, its fields in `Command`, its reading in
// automation_command.cpp; then what it does in the session (automation_session.cpp) and its
// line in docs/automation.md.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "engine/input.h"
#include "runner/play_keys.h"

namespace automation {

/// The most frames one command may run (an hour of game time), so that a stray number
/// cannot hang the driver.
constexpr long long kMaxFrames = 216000;
/// The same limit for `advance`, in seconds.
constexpr double kMaxSeconds = 3600.0;
/// Touch coordinates beyond this many pixels from the window's origin are refused; any
/// point inside it is delivered as is, even off the window (the game ignores it).
constexpr double kMaxCoordinate = 100000.0;
/// Longest line read; a longer one is refused whole.
constexpr std::size_t kMaxLineBytes = 1 << 20;
/// Longest store key accepted by store_set, and longest screenshot path.
constexpr std::size_t kMaxKeyBytes = 256;
constexpr std::size_t kMaxPathBytes = 4096;

enum class Cmd {
    Frames,
    Advance,
    Touch,
    Tap,
    Key,
    Background,
    Foreground,
    Tree,
    Events,
    Store,
    StoreSet,
    State,
    Screenshot,
    Quit
};

enum class StoreSetType { Int, Float, Absent };

struct Command {
    Cmd cmd = Cmd::State;
    long long frames = 0;                               ///< frames, advance (already converted)
    eng::TouchPhase phase = eng::TouchPhase::Down;      ///< touch
    float x = 0, y = 0;                                 ///< touch, tap (view pixels)
    int keyCode = 0;                                    ///< key
    playkeys::Action playKey = playkeys::Action::None;  ///< key, by a play key's name
    std::string key;                                    ///< store_set
    StoreSetType type = StoreSetType::Int;              ///< store_set
    int intValue = 0;                                   ///< store_set int
    float floatValue = 0;                               ///< store_set float
    std::string path;                                   ///< screenshot
};

struct CommandError {
    std::string message;
};

using ParsedCommand = std::variant<Command, CommandError>;

/// Parses and validates one line (without its line feed; a trailing carriage return is
/// allowed). Never throws.
ParsedCommand parseCommand(std::string_view line);

}  // namespace automation
